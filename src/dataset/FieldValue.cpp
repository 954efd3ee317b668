/*
 * Converts, parses, formats and orders field values, and maps dBase column letters to field types.
 * A null is always an invalid or null QVariant; fromText(), coerce() and toText() map it to and
 * from empty text. coerce() sends any string input through fromText(), so text from filters,
 * ranges and editors goes through one parser.
 */
#include "FieldValue.h"

#include <QLocale>

#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace dataset {

FieldType fieldTypeForDbase(char dbaseType, int width, int decimals)
{
    switch (dbaseType) {
    case 'N':
    case 'F':
        // Examples: N 4,0 gives SmallInt, N 9,0 gives Integer, N 10,0 gives Float, and N 5,2 gives
        // Float because it has decimals.
        if (decimals > 0 || width >= 10)
            return FieldType::Float;
        return width <= 4 ? FieldType::SmallInt : FieldType::Integer;
    case 'D':
        return FieldType::Date;
    case 'L':
        return FieldType::Boolean;
    default:
        return FieldType::String;
    }
}

namespace FieldValue {

namespace {

bool isNull(const QVariant &v)
{
    return !v.isValid() || v.isNull();
}

QString normalisedNumberText(QString text)
{
    text = text.trimmed();
    // Accepts the decimal comma that toText() writes, so "3,5" parses as 3.5.
    text.replace(u',', u'.');
    return text;
}

} // namespace

QVariant fromText(const QString &text, FieldType type, bool *ok)
{
    *ok = true;
    const QString trimmed = text.trimmed();
    // Text fields keep the untrimmed text, spaces included. Every other type parses the trimmed
    // text.
    if (type == FieldType::String)
        return text;
    // Blank input is null with ok left true, so clearing a number or date editor is not an error.
    if (trimmed.isEmpty())
        return {};
    switch (type) {
    case FieldType::SmallInt:
    case FieldType::Integer: {
        const int v = trimmed.toInt(ok);
        if (*ok && type == FieldType::SmallInt && (v < -32768 || v > 32767))
            *ok = false;
        return *ok ? QVariant(v) : QVariant();
    }
    case FieldType::Float: {
        const double v = normalisedNumberText(trimmed).toDouble(ok);
        return *ok ? QVariant(v) : QVariant();
    }
    case FieldType::Date: {
        // The formats are tried in order: the program's two-digit dd.MM.yyyy, then the same
        // without leading zeros, then ISO yyyy-MM-dd.
        QDate d = QDate::fromString(trimmed, u"dd.MM.yyyy"_s);
        if (!d.isValid())
            d = QDate::fromString(trimmed, u"d.M.yyyy"_s);
        if (!d.isValid())
            d = QDate::fromString(trimmed, Qt::ISODate);
        *ok = d.isValid();
        return *ok ? QVariant(d) : QVariant();
    }
    case FieldType::Boolean: {
        const QString t = trimmed.toLower();
        if (t == u"true"_s || t == u"t"_s || t == u"y"_s || t == u"1"_s)
            return true;
        if (t == u"false"_s || t == u"f"_s || t == u"n"_s || t == u"0"_s)
            return false;
        *ok = false;
        return {};
    }
    case FieldType::String:
        break;
    }
    return text;
}

QVariant coerce(const QVariant &value, FieldType type, bool *ok)
{
    bool dummy = true;
    // Callers may pass no ok pointer; the flag is then written to a local.
    bool &good = ok ? *ok : dummy;
    good = true;
    if (isNull(value))
        return {};
    const int meta = value.metaType().id();
    if (meta == QMetaType::QString)
        return fromText(value.toString(), type, &good);
    switch (type) {
    case FieldType::String:
        if (meta == QMetaType::QDate)
            return toText(value, FieldType::Date);
        if (meta == QMetaType::Bool)
            return toText(value, FieldType::Boolean);
        if (meta == QMetaType::Double || meta == QMetaType::Float)
            return toText(value, FieldType::Float);
        return value.toString();
    case FieldType::SmallInt:
    case FieldType::Integer: {
        if (meta == QMetaType::QDate) {
            good = false;
            return {};
        }
        const double d = value.toDouble(&good);
        if (!good)
            return {};
        // Whole numbers round half to even, as the original runtime did.
        const double r = std::nearbyint(d);
        // nearbyint follows the current rounding mode, which by default rounds half to even, so
        // 2.5 becomes 2 and 3.5 becomes 4. The limits are the full signed 16- and 32-bit ranges,
        // and out-of-range values become null with ok false.
        const double limit = type == FieldType::SmallInt ? 32767.0 : 2147483647.0;
        if (r > limit || r < -limit - 1) {
            good = false;
            return {};
        }
        return QVariant(int(r));
    }
    case FieldType::Float: {
        if (meta == QMetaType::QDate) {
            good = false;
            return {};
        }
        const double d = value.toDouble(&good);
        return good ? QVariant(d) : QVariant();
    }
    case FieldType::Date:
        if (meta == QMetaType::QDate)
            return value.toDate().isValid() ? value : QVariant();
        // A date-time keeps only its date part.
        if (meta == QMetaType::QDateTime)
            return value.toDateTime().date();
        good = false;
        return {};
    case FieldType::Boolean:
        if (meta == QMetaType::QDate) {
            good = false;
            return {};
        }
        return value.toBool();
    }
    return value;
}

int compare(const QVariant &a, const QVariant &b, bool caseInsensitive)
{
    const bool na = isNull(a), nb = isNull(b);
    if (na || nb)
        return na == nb ? 0 : (na ? -1 : 1);
    const int ta = a.metaType().id(), tb = b.metaType().id();
    // If either side is a string, both are compared as text, so a number compared with a string is
    // ordered by its digits.
    if (ta == QMetaType::QString || tb == QMetaType::QString) {
        const int c =
            QString::compare(a.toString(), b.toString(), caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive);
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    if (ta == QMetaType::QDate || tb == QMetaType::QDate) {
        const qint64 ja = a.toDate().toJulianDay(), jb = b.toDate().toJulianDay();
        return ja < jb ? -1 : (ja > jb ? 1 : 0);
    }
    // Every other pair compares as doubles, so int 3 and double 3.0 are equal.
    const double da = a.toDouble(), db = b.toDouble();
    return da < db ? -1 : (da > db ? 1 : 0);
}

QString toText(const QVariant &value, FieldType type)
{
    if (isNull(value))
        return {};
    switch (type) {
    case FieldType::Date:
        return value.toDate().toString(u"dd.MM.yyyy"_s);
    case FieldType::Boolean:
        return value.toBool() ? u"True"_s : u"False"_s;
    case FieldType::Float: {
        // General format with 15 significant digits and the Russian decimal comma.
        QString text = QString::number(value.toDouble(), 'g', 15);
        // The 'g' format switches to an exponent for large magnitudes. Such values are rewritten
        // with no decimals, so 1e20 prints as 100000000000000000000.
        if (text.contains(u'e'))
            text = QLocale::c().toString(value.toDouble(), 'f', 0);
        text.replace(u'.', u',');
        return text;
    }
    case FieldType::SmallInt:
    case FieldType::Integer:
        return QString::number(value.toLongLong());
    case FieldType::String:
        return value.toString();
    }
    return value.toString();
}

} // namespace FieldValue

} // namespace dataset
