#pragma once

#include "XbaseResult.h"

#include <QDate>
#include <QList>
#include <QString>

namespace dataset {
class DataSet;
}

// The one day count of a stay that payment, reports and the standard-of-care comparison rest on: nights for a
// 24-hour hospital, treated working days (six-day week, Sundays and holidays off) for day and home hospitals.
namespace db {

// One row of holiday.DBF: a day and month that applies to every year.
struct Holiday
{
    int day = 0;
    int month = 0;
    int ident = 1; // 1 a day off, 2 a working exception

    static constexpr int DayOff = 1;
    static constexpr int WorkingException = 2;

    // The row's date in year `year`; invalid when the day does not exist that year (29.02) or the text is not dd.mm.
    QDate in(int year) const;
    // Reads a stored "dd.mm" text; an unreadable text gives a row that names no date in any year.
    static Holiday fromText(const QString &dayMonth, int ident);
};

using Holidays = QList<Holiday>;

// holiday.DBF of the reference directory in the order the rows were entered, deleted rows left out. A table
// from before IDENT existed holds only days off.
xbase::XbaseResult<Holidays> loadHolidays(const QString &spravDir);
// The rows of an open holiday table (the data module's "Holiday"), read without moving its cursor.
Holidays holidaysOf(dataset::DataSet &table);

// Day count as a currency value: whole days times 10,000. `programType` is the hospital type the program runs
// in, `stayType` the stay's TIP_STAC; times are "hh:mm" texts, possibly empty.
qint64 Day_Kalc(const QString &outTime, const QString &inTime, const QDate &outDate, const QDate &inDate,
                int holidayFlag, int stayType, int programType, const Holidays &holidays);
// The count in whole days, as callers show it.
int wholeDays(qint64 dayKalc);

// Sundays d with first < d <= last.
int In_Day(const QDate &first, const QDate &last);
// Years y of year(first)..year(last) with first < dd.mm.y < last; a year in which the day does not exist is skipped.
int In_Day_Kalc(const Holiday &holiday, const QDate &first, const QDate &last);
int In_Day_Kalc(const QString &dayMonth, const QDate &first, const QDate &last);
// A Sunday or a listed holiday, unless a later row names the date as an exception.
bool Free_Day(const QDate &date, const Holidays &holidays);

} // namespace db
