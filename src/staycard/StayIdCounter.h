#pragma once

#include <QString>

namespace db {
class TData;
}

namespace staycard {

// Takes the next stay identifier from the "recno" row of Init.dbf: the row is locked and read afresh, raised by
// one and written back before the lock goes, so two desks never get the same number. Returns the new identifier,
// 0 when there is no "recno" row (the card then stays without one), -1 on failure with `error` set.
qint64 nextStayId(db::TData &data, QString *error);

} // namespace staycard
