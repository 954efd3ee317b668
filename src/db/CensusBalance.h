#pragma once

#include <QtGlobal>

namespace db {

// Patients at the end of a census day: those at its start, plus admissions and transfers in from other
// departments, minus transfers out, discharges and deaths. The parts of admissions and discharges (N5–N8,
// N12–N14) do not enter it.
inline qint64 censusEndOfDay(qint64 n3, qint64 n4, qint64 n9, qint64 n10, qint64 n11, qint64 n15)
{
    return n3 + n4 + n9 - n10 - n11 - n15;
}

} // namespace db
