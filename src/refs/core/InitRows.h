#pragma once

#include <QString>

#include <optional>

namespace dataset {
class Table;
}

namespace refs {

// A row of Init.dbf as the institution windows find it: by its ID alone ("lpu"), or by SELECT and ID together
// (the parties' details).
struct InitKey
{
    std::optional<int> select; // none: any SELECT, and a row made for the key leaves SELECT empty
    QString id;
};

// The parties' details in the order they are written: the seller's address, telephone and tax number, then the
// buyer's name, address, telephone and tax number.
inline constexpr int kDetailCount = 7;
InitKey detailKey(int index);

// PATH of the row, trimmed; empty when there is none. The table's filter is switched off.
QString readInitRow(dataset::Table &init, const InitKey &key);

// Writes PATH of the row, making the row (with the key's SELECT and ID) when there is none, and flushes;
// false with the table's reason. No other row is touched.
bool writeInitRow(dataset::Table &init, const InitKey &key, const QString &value, QString *error);

} // namespace refs
