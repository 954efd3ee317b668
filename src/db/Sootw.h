#pragma once

#include <QString>

namespace db {

// Whether an ICD-10 code belongs to a list such as "A00-A09,B15": an item names a code with all its
// sub-codes, a range "X-Y" takes every code whose prefix of the item's length lies between X and Y.
// An empty list matches nothing.
bool Sootw(const QString &list, const QString &code);

} // namespace db
