#pragma once

#include <QString>

namespace db {
class TData;
}

namespace staycard {

// "Не сохранять внесенные изменения": the unposted changes of the card's tables are cancelled, its
// representative and sheets before the stay they follow; a card that was being inserted also loses what was
// already stored under its number. False with `error` when that failed.
bool discardCardChanges(db::TData &data, QString *error);

} // namespace staycard
