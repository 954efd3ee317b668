/*
 * Reads a stored value the way the card check needs it: as text, a whole number or a date. Empty
 * or unreadable values become empty text, zero or an invalid date.
 */
#include "StayValues.h"

#include <cmath>

namespace staycard {

using namespace Qt::StringLiterals;

QString StayValues::text(const QString &field) const
{
    const QVariant v = value(field);
    if (v.isNull())
        return {};
    switch (v.typeId()) {
    case QMetaType::QDate:
        return v.toDate().toString(u"dd.MM.yyyy"_s);
    case QMetaType::Double: {
        const double d = v.toDouble();
        // 12.0 gives "12", and 12.5 gives "12.5", with up to 15 significant digits.
        if (std::floor(d) == d && std::abs(d) < 1e15)
            return QString::number(qint64(d));
        return QString::number(d, 'g', 15);
    }
    default:
        return v.toString().trimmed();
    }
}

qint64 StayValues::integer(const QString &field) const
{
    const QVariant v = value(field);
    if (v.isNull())
        return 0;
    if (v.typeId() == QMetaType::Double)
        return qint64(std::llround(v.toDouble()));
    bool ok = false;
    const qint64 n = v.toString().trimmed().toLongLong(&ok);
    return ok ? n : 0;
}

QDate StayValues::date(const QString &field) const
{
    const QVariant v = value(field);
    // Only a value stored as a date counts; a text such as "01.02.2020" gives an invalid date.
    return v.typeId() == QMetaType::QDate ? v.toDate() : QDate();
}

} // namespace staycard
