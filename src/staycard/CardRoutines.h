#pragma once

#include <QString>
#include <QVariant>

namespace staycard {

// A date text "dd.mm.yyyy" as a masked edit shows it: "01.01.0001" when the day, the month or the year is
// left blank, otherwise the text unchanged.
QString Date_kontrol(const QString &text);

// `a` when the condition holds, else `b`.
inline QVariant iif(bool condition, const QVariant &a, const QVariant &b)
{
    return condition ? a : b;
}

} // namespace staycard
