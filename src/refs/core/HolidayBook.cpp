/*
 * Checks one day and appends it to the holiday data set with its date text, trimmed name and kind
 * (working exception or public holiday), then flushes.
 */
#include "HolidayBook.h"

#include "DataSet.h"
#include "Field.h"

using namespace Qt::Literals::StringLiterals;

namespace refs {

bool addHoliday(dataset::DataSet &holidays, const QString &dayText, const QString &name, bool exception,
                QString *why)
{
    const QString day = dayText.trimmed();
    // Four characters or fewer are refused: "1.5" fails, while "01.05" (five) passes.
    if (day.size() <= 4) {
        *why = u"Неверно указана дата"_s;
        return false;
    }
    // A non-null lookup means this day text already has a row, so a duplicate is refused before
    // anything is appended.
    if (!holidays.lookup(u"DATA"_s, {day}, u"DATA"_s).isNull()) {
        *why = u"Такая дата в справочнике уже есть!"_s;
        return false;
    }
    const bool written = holidays.append() && holidays.field(u"DATA"_s).setAsString(day) &&
                         holidays.field(u"NAIM"_s).setAsString(name.trimmed()) &&
                         holidays.field(u"IDENT"_s).setAsInteger(exception ? kWorkingException : kPublicHoliday) &&
                         holidays.post() && holidays.flushBuffers();
    if (!written) {
        *why = holidays.errorString();
        if (holidays.isEditing())
            holidays.cancel();
    }
    return written;
}

} // namespace refs
