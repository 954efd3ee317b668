#pragma once

#include <QString>

namespace dataset {
class DataSet;
}

namespace refs {

// Kinds of day in holiday.DBF (IDENT).
inline constexpr int kPublicHoliday = 1;
inline constexpr int kWorkingException = 2;

// Adds a day ("dd.mm") to the holiday book and saves it. False with the reason when the day is incomplete, already
// in the book, or the row could not be written; nothing is written then.
bool addHoliday(dataset::DataSet &holidays, const QString &dayText, const QString &name, bool exception,
                QString *why);

} // namespace refs
