#pragma once

#include <QString>

// A department's KO text flags the bed-profile types it may hold: the character at position i (from 1) is "1"
// when type i is allowed.
namespace db {

// The filter on the bed-profile table `Koika` that leaves the types KO allows: "(tip='1' or tip='4')", or
// "tip=0" when KO allows none.
QString bedProfileFilter(const QString &ko);

} // namespace db
