/*
 * Builds cell values, with each factory setting the kind and the payload: booleans keep 1 or 0 in
 * the number slot, and errors keep their code in the text slot. The values are rendered as text by
 * shownText. formatNumber is the general number format. It writes magnitudes of 1e15 or more, or
 * below 1e-9, with an exponent, and everything else in fixed notation with 15 significant digits
 * and trailing zeros dropped.
 */
#include "CellValue.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace spreadsheet {

CellValue CellValue::number(double value)
{
    CellValue v;
    // Infinity and NaN become #NUM!, so a number value is always finite.
    if (!std::isfinite(value))
        return error(errors::num());
    v.m_type = Type::Number;
    v.m_number = value == 0.0 ? 0.0 : value; // no "-0"
    return v;
}

CellValue CellValue::text(const QString &value)
{
    CellValue v;
    v.m_type = Type::Text;
    v.m_text = value;
    return v;
}

CellValue CellValue::boolean(bool value)
{
    CellValue v;
    v.m_type = Type::Boolean;
    v.m_number = value ? 1.0 : 0.0;
    return v;
}

CellValue CellValue::error(const QString &code)
{
    CellValue v;
    v.m_type = Type::Error;
    v.m_text = code;
    return v;
}

QString CellValue::shownText() const
{
    switch (m_type) {
    case Type::Empty:
        return {};
    case Type::Number:
        return formatNumber(m_number);
    case Type::Boolean:
        return m_number != 0.0 ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    case Type::Text:
    case Type::Error:
        return m_text;
    }
    return {};
}

bool CellValue::operator==(const CellValue &other) const
{
    // Compares all three members. Because each factory leaves the unused slots at their defaults,
    // a number 1 and TRUE differ only by type, and they are unequal.
    return m_type == other.m_type && m_number == other.m_number && m_text == other.m_text;
}

QString CellValue::formatNumber(double value)
{
    if (!std::isfinite(value))
        return errors::num();
    if (value == 0.0)
        return QStringLiteral("0");
    const double magnitude = std::fabs(value);
    char buffer[64];
    if (magnitude >= 1e15 || magnitude < 1e-9) {
        // "%.14E" gives 15 significant digits. The mantissa loses its trailing zeros, and the
        // exponent keeps its sign and at least two digits, so 1e-10 shows as "1E-10" and 1e-100 as
        // "1E-100".
        std::snprintf(buffer, sizeof buffer, "%.14E", value);
        // 1.50000000000000E+020 -> 1.5E+20
        QString s = QString::fromLatin1(buffer);
        const qsizetype e = s.indexOf(QLatin1Char('E'));
        QString mantissa = s.left(e);
        QString exponent = s.mid(e + 1);
        if (mantissa.contains(QLatin1Char('.'))) {
            while (mantissa.endsWith(QLatin1Char('0')))
                mantissa.chop(1);
            if (mantissa.endsWith(QLatin1Char('.')))
                mantissa.chop(1);
        }
        const QChar sign = exponent.at(0);
        QString digits = exponent.mid(1);
        while (digits.size() > 2 && digits.startsWith(QLatin1Char('0')))
            digits.remove(0, 1);
        return mantissa + QLatin1Char('E') + sign + digits;
    }
    // 15 significant digits in fixed notation.
    const int intDigits = magnitude >= 1.0 ? int(std::floor(std::log10(magnitude))) + 1 : 0;
    int decimals = 15 - intDigits;
    if (magnitude < 1.0)
        decimals = 15 - int(std::floor(std::log10(magnitude))) - 1;
    decimals = std::clamp(decimals, 0, 30);
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    QString s = QString::fromLatin1(buffer);
    if (s.contains(QLatin1Char('.'))) {
        while (s.endsWith(QLatin1Char('0')))
            s.chop(1);
        if (s.endsWith(QLatin1Char('.')))
            s.chop(1);
    }
    // A negative value that prints as all zeros would read "-0", so it is shown as "0".
    if (s == QLatin1String("-0"))
        return QStringLiteral("0");
    return s;
}

} // namespace spreadsheet
