#include "BedDays.h"

#include "DataSet.h"
#include "DbfTable.h"
#include "Field.h"
#include "FileNames.h"

#include <QTime>

#include <algorithm>

#include <cmath>

namespace db {

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 CurrencyScale = 10000;
const QDate FirstCountedDay(1900, 1, 1);

// Delphi's StrToTime accepts hh:mm and hh:mm:ss with one- or two-digit hours.
QTime readTime(const QString &text)
{
    for (const QString &format : {u"H:mm"_s, u"H:mm:ss"_s}) {
        const QTime time = QTime::fromString(text, format);
        if (time.isValid())
            return time;
    }
    return {};
}

// Same day or discharge before admission: a stay counts as a day only when the times are at least half an
// hour apart. An unreadable time is treated as a missing one; the card's time guard reports it.
qint64 sameDayCount(const QString &outTime, const QString &inTime, const QDate &outDate, const QDate &inDate)
{
    const QString out = outTime.trimmed();
    const QString in = inTime.trimmed();
    if (out.size() <= 1 || in.size() <= 1)
        return 0;
    const QTime outAt = readTime(out);
    const QTime inAt = readTime(in);
    if (!outAt.isValid() || !inAt.isValid())
        return 0;
    if (std::abs(inAt.secsTo(outAt)) < 30 * 60)
        return 0;
    return inDate.daysTo(outDate) + 1;
}

bool isSunday(const QDate &date)
{
    return date.dayOfWeek() == Qt::Sunday;
}

bool namesSameDay(const Holiday &a, const Holiday &b)
{
    return a.day == b.day && a.month == b.month;
}

// An exception only undoes a deduction: the count removed its date as a Sunday in (in, out] or as a holiday
// strictly between the dates. Anywhere else (a plain weekday, a holiday on the discharge day, which was never
// deducted) giving a day back would count a day the patient was not treated. One day per row at most, and a
// date repeated in several exception rows is given back once.
int exceptionDaysBack(const Holidays &holidays, const QDate &inDate, const QDate &outDate)
{
    int back = 0;
    Holidays seen;
    for (const Holiday &exception : holidays) {
        if (exception.ident != Holiday::WorkingException)
            continue;
        if (std::any_of(seen.cbegin(), seen.cend(), [&](const Holiday &h) { return namesSameDay(h, exception); }))
            continue;
        seen.append(exception);
        const bool isHoliday = std::any_of(holidays.cbegin(), holidays.cend(), [&](const Holiday &h) {
            return h.ident == Holiday::DayOff && namesSameDay(h, exception);
        });
        for (int year = inDate.year(); year <= outDate.year(); ++year) {
            const QDate date = exception.in(year);
            if (!date.isValid())
                continue;
            const bool sundayTaken = isSunday(date) && date > inDate && date <= outDate;
            const bool holidayTaken = isHoliday && date > inDate && date < outDate;
            if (sundayTaken || holidayTaken) {
                ++back;
                break;
            }
        }
    }
    return back;
}

} // namespace

QDate Holiday::in(int year) const
{
    return QDate(year, month, day);
}

Holiday Holiday::fromText(const QString &dayMonth, int ident)
{
    Holiday h;
    h.ident = ident;
    const QStringList parts = dayMonth.trimmed().split(u'.');
    if (parts.size() != 2)
        return h;
    bool dayOk = false;
    bool monthOk = false;
    const int day = parts.at(0).trimmed().toInt(&dayOk);
    const int month = parts.at(1).trimmed().toInt(&monthOk);
    if (dayOk && monthOk) {
        h.day = day;
        h.month = month;
    }
    return h;
}

xbase::XbaseResult<Holidays> loadHolidays(const QString &spravDir)
{
    xbase::DbfTable table;
    const QString path = xbase::FileNames::resolve(xbase::FileNames::join(spravDir, u"holiday.DBF"_s));
    if (const auto opened = table.open(path, xbase::DbfOpenMode::ReadOnly); !opened)
        return opened.error();
    if (!table.field(u"DATA"))
        return xbase::xbaseError(xbase::XbaseErrorCode::NotFound, path + u": нет поля DATA"_s);
    const bool hasIdent = table.field(u"IDENT") != nullptr;
    Holidays rows;
    for (qint64 recno = 1; recno <= table.recordCount(); ++recno) {
        const auto record = table.readRecord(recno);
        if (!record)
            return record.error();
        if (record.value().isDeleted())
            continue;
        const int ident = hasIdent ? record.value().value(u"IDENT").toInt() : Holiday::DayOff;
        rows.append(Holiday::fromText(record.value().value(u"DATA").toString(), ident));
    }
    return rows;
}

Holidays holidaysOf(dataset::DataSet &table)
{
    Holidays rows;
    const dataset::Field *data = table.findField(u"DATA"_s);
    if (!table.isActive() || !data)
        return rows;
    const dataset::Field *ident = table.findField(u"IDENT"_s);
    for (int row = 0; row < table.recordCount(); ++row) {
        const int kind = ident ? table.valueAt(row, ident->index()).toInt() : Holiday::DayOff;
        rows.append(Holiday::fromText(table.valueAt(row, data->index()).toString(), kind));
    }
    return rows;
}

qint64 Day_Kalc(const QString &outTime, const QString &inTime, const QDate &outDate, const QDate &inDate,
                int holidayFlag, int stayType, int programType, const Holidays &holidays)
{
    if (!outDate.isValid() || !inDate.isValid() || outDate <= FirstCountedDay || inDate <= FirstCountedDay)
        return 0;
    qint64 days = outDate > inDate ? inDate.daysTo(outDate) : sameDayCount(outTime, inTime, outDate, inDate);
    if (programType > 1 || stayType > 1) {
        if (holidayFlag == 1) {
            for (const Holiday &holiday : holidays) {
                if (holiday.ident == Holiday::DayOff)
                    days -= In_Day_Kalc(holiday, inDate, outDate);
            }
            days -= In_Day(inDate, outDate);
            days += exceptionDaysBack(holidays, inDate, outDate);
        }
        days += 1;
    }
    return days * CurrencyScale;
}

int wholeDays(qint64 dayKalc)
{
    return int(std::llround(double(dayKalc) / double(CurrencyScale)));
}

int In_Day(const QDate &first, const QDate &last)
{
    if (!first.isValid() || !last.isValid())
        return 0;
    // Qt counts Monday = 1 … Sunday = 7; the first Sunday strictly after `first`.
    const QDate sunday = first.addDays(7 - first.dayOfWeek() % 7);
    if (sunday > last)
        return 0;
    return int(sunday.daysTo(last) / 7) + 1;
}

int In_Day_Kalc(const Holiday &holiday, const QDate &first, const QDate &last)
{
    if (!first.isValid() || !last.isValid())
        return 0;
    int count = 0;
    for (int year = first.year(); year <= last.year(); ++year) {
        const QDate date = holiday.in(year);
        if (date.isValid() && date > first && date < last)
            ++count;
    }
    return count;
}

int In_Day_Kalc(const QString &dayMonth, const QDate &first, const QDate &last)
{
    return In_Day_Kalc(Holiday::fromText(dayMonth, Holiday::DayOff), first, last);
}

bool Free_Day(const QDate &date, const Holidays &holidays)
{
    bool off = isSunday(date);
    for (const Holiday &holiday : holidays) {
        if (holiday.in(date.year()) == date)
            off = holiday.ident == Holiday::DayOff;
    }
    return off;
}

} // namespace db
