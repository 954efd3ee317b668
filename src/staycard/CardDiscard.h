#pragma once

#include <QString>

namespace db {
class TData;
}

namespace staycard {

// "Не сохранять внесенные изменения": the unposted changes of the representative, the stay, its operations,
// its death row and its current sheet are cancelled, in that order; a card that was being inserted also
// loses what was already stored under its number. False with `error` when a deletion failed.
bool discardCardChanges(db::TData &data, QString *error);

} // namespace staycard
