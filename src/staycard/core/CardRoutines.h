#pragma once

#include <QDate>
#include <QString>
#include <QVariant>

#include <optional>

namespace staycard {

// A date text "dd.mm.yyyy" as a masked edit shows it: "01.01.0001" when the day, the month or the year is
// left blank, otherwise the text unchanged.
QString Date_kontrol(const QString &text);

// `a` when the condition holds, else `b`.
inline QVariant iif(bool condition, const QVariant &a, const QVariant &b)
{
    return condition ? a : b;
}

// A time of day as the time fields take it ("h", "h:mm" or "h:mm:ss"); a text of one character or less after
// trimming counts as not entered, which is accepted too.
bool timeReadable(const QString &text);

// A "dd.mm.yyyy" text as a date; nothing when it names no day of the calendar.
std::optional<QDate> readDate(const QString &text);

// The two-line message of a date outside [min, max], dates in the short format.
QString dateRangeMessage(const QDate &min, const QDate &max);
// The message of a date text that names no day at all.
QString unreadableDateMessage(const QString &text);

// The insurer table's filter for a territory code, and the code such a filter names (the quoted text after its
// first "=").
QString insurerFilter(const QString &territory);
QString insurerFilterTerritory(const QString &filter);

// The first digit of a standard-of-care (MES) code names the hospital type it is made for: the digits a code of
// hospital type `type` (1 to 4) may start with; empty for any other type.
QString mesFirstDigits(qint64 type);

} // namespace staycard
