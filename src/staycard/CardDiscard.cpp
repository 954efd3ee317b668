/*
 * Cancels the unposted edits of the card's data sets and, for a card being inserted, deletes the
 * rows already stored under its ID from three tables and refreshes their open data sets.
 */
#include "CardDiscard.h"

#include "DataSet.h"
#include "Field.h"
#include "Query.h"
#include "TData.h"
#include "Table.h"

namespace staycard {

using namespace Qt::StringLiterals;

bool discardCardChanges(db::TData &data, QString *error)
{
    dataset::Table *stay = data.stacion();
    // Read before the cancel, which takes the table out of Insert state.
    const bool inserting = stay && stay->state() == dataset::DataSetState::Insert;
    // Taken before the cancel: afterwards the cursor is back on another stay, whose rows must not go.
    const QString id = stay ? stay->fieldByName(u"ID"_s)->asString().trimmed() : QString();

    for (const char16_t *name : {u"Parents", u"Stacion", u"Operat", u"Death", u"MTL"}) {
        if (dataset::DataSet *set = data.dataSet(QString::fromUtf16(name)); set && set->isEditing())
            set->cancel();
    }
    // An empty or "0" ID means nothing was stored under the number, so no rows are deleted.
    if (!inserting || id.isEmpty() || id == u"0")
        return true;

    for (const char16_t *table : {u"stacion", u"operat", u"death"}) {
        dataset::Query query;
        query.setDatabaseName(data.dataDir());
        query.setSql(u"delete from "_s + QString::fromUtf16(table) + u" where id="_s + id);
        // The first failed delete stops the loop; deletions in the tables before it stay done.
        if (!query.execSql()) {
            *error = query.errorString();
            return false;
        }
    }
    for (const char16_t *name : {u"Stacion", u"Operat", u"Death"}) {
        // Only active data sets are refreshed, so they drop the rows just deleted.
        if (dataset::DataSet *set = data.dataSet(QString::fromUtf16(name)); set && set->isActive())
            set->refresh();
    }
    return true;
}

} // namespace staycard
