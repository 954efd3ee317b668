// The stay-ID counter of Init.dbf. Several desks and command-line jobs take numbers from it at once, so
// every change reads the counter after its row is locked and writes it before the lock goes.
#include "TData.h"

#include "Table.h"

using namespace Qt::Literals::StringLiterals;

namespace db {

int TData::editCounterRow()
{
    if (!openInitIfClosed())
        return -1;
    dataset::Table *t = init();
    t->setFiltered(false);
    if (!t->locate(QStringLiteral("ID"), {QStringLiteral("recno")}))
        return 0;
    if (!t->edit()) {
        fail(t->errorString());
        return -1;
    }
    return 1;
}

bool TData::raiseCounter(qint64 maxId)
{
    const int row = editCounterRow();
    // Without a "recno" row the counter stays as it is.
    if (row <= 0)
        return row == 0;
    dataset::Table *t = init();
    if (maxId <= t->fieldByName(QStringLiteral("PATH"))->asString().trimmed().toLongLong())
        return t->cancel() || fail(t->errorString());
    t->fieldByName(QStringLiteral("PATH"))->setAsString(QString::number(maxId));
    if (!t->post() || !t->flushBuffers()) {
        fail(t->errorString());
        t->cancel();
        return false;
    }
    return true;
}

qint64 TData::nextStayId()
{
    const int row = editCounterRow();
    if (row <= 0)
        return row;
    dataset::Table *t = init();
    bool numeric = false;
    const QString last = t->fieldByName(QStringLiteral("PATH"))->asString().trimmed();
    // An empty counter is a new installation's; anything else that is not a number is damage, which would
    // hand out identifiers already in use.
    const qint64 previous = last.isEmpty() ? 0 : last.toLongLong(&numeric);
    if ((!numeric && !last.isEmpty()) || previous < 0) {
        t->cancel();
        fail(u"Счетчик номеров карт в Init.dbf (строка \"recno\") содержит не число: \"%1\"."_s.arg(last));
        return -1;
    }
    const qint64 next = previous + 1;
    t->fieldByName(QStringLiteral("PATH"))->setAsString(QString::number(next));
    if (!t->post() || !t->flushBuffers()) {
        fail(t->errorString());
        t->cancel();
        return -1;
    }
    return next;
}

} // namespace db
