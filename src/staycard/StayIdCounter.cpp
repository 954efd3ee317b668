#include "StayIdCounter.h"

#include "TData.h"

#include "Field.h"
#include "Table.h"

using namespace Qt::Literals::StringLiterals;

namespace staycard {

qint64 nextStayId(db::TData &data, QString *error)
{
    // Opens Init.dbf when it is closed.
    if (data.initValue(u"recno"_s).isNull())
        return 0;
    dataset::Table *init = data.init();
    init->setFiltered(false);
    if (!init->locate(u"ID"_s, {u"recno"_s}))
        return 0;
    // edit() takes the record lock and re-reads the row: what another desk wrote a moment ago counts.
    if (!init->edit()) {
        *error = init->errorString();
        return -1;
    }
    dataset::Field *path = init->fieldByName(u"PATH"_s);
    bool ok = false;
    const qint64 last = path->asString().trimmed().toLongLong(&ok);
    if (!ok || last < 0) {
        // A damaged counter would hand out identifiers already in use.
        *error = u"Счетчик номеров карт в Init.dbf (строка \"recno\") содержит не число: \"%1\"."_s.arg(
            path->asString().trimmed());
        init->cancel();
        return -1;
    }
    const qint64 id = last + 1;
    if (!path->setAsString(QString::number(id)) || !init->post() || !init->flushBuffers()) {
        *error = init->errorString();
        init->cancel();
        return -1;
    }
    return id;
}

} // namespace staycard
