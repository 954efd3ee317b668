#pragma once

#include <QString>

namespace db {

// The identification stamp of a stay (its HASH): MD5 of the trimmed ID, MCOD and POLIS written one after
// another, as 32 upper-case hexadecimal digits. `id` is the whole number in decimal.
QString identificationStamp(const QString &id, const QString &mcod, const QString &polis);

// The decimal text of a stay identifier as the stamp takes it (a whole number, no decimals).
QString stayIdText(double id);

} // namespace db
