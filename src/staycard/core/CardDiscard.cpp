#include "CardDiscard.h"

#include "StayCardTables.h"

#include "DataSet.h"
#include "Field.h"
#include "TData.h"
#include "Table.h"

namespace staycard {

using namespace Qt::StringLiterals;

bool discardCardChanges(db::TData &data, QString *error)
{
    dataset::Table *stay = data.stacion();
    const bool inserting = stay && stay->state() == dataset::DataSetState::Insert;
    // Taken before the cancel: afterwards the cursor is back on another stay, whose rows must not go.
    const QVariant id = stay ? stay->field(u"ID"_s).value() : QVariant();

    forms::CardTables card = stayCardTables(data);
    const bool done = card.cancel() && (!inserting || id.isNull() || id.toLongLong() == 0 ||
                                        card.deleteStored(data.dataDir(), u"ID"_s, id));
    if (!done)
        *error = card.errorString();
    return done;
}

} // namespace staycard
