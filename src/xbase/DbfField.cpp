/*
 * Converts between the bytes of one dBase field and QVariant values, and checks field descriptors.
 * kind maps the stored type letter, width and decimals to the value type callers get.
 * decodeChecked turns raw bytes into that type or a BadValue error, and decode falls back to a
 * typed null on error. encode goes the other way and produces exactly width bytes: text
 * left-justified in code page 866, numbers right-justified, dates as yyyyMMdd, logicals as T or F,
 * and nulls as blanks. validate checks name, type, width and decimals before a field is created,
 * and the padding helpers strip blanks and NULs for decoding.
 */
#include "DbfField.h"

#include "Codepage.h"

#include <QDate>
#include <QDateTime>

#include <cmath>

using namespace Qt::StringLiterals;

namespace xbase {

namespace {

// A null QVariant that still carries T's type, so isNull() is true and typeId() still tells the
// kind.
template <typename T>
QVariant typedNull()
{
    return QVariant(QMetaType::fromType<T>());
}

// Unsupported kinds get an invalid QVariant with no type.
QVariant nullFor(DbfFieldKind kind)
{
    switch (kind) {
    case DbfFieldKind::Character:
        return typedNull<QString>();
    case DbfFieldKind::SmallInt:
    case DbfFieldKind::Integer:
        return typedNull<qint64>();
    case DbfFieldKind::Float:
        return typedNull<double>();
    case DbfFieldKind::Date:
        return typedNull<QDate>();
    case DbfFieldKind::Logical:
        return typedNull<bool>();
    case DbfFieldKind::Unsupported:
        break;
    }
    return QVariant();
}

// Accepts an optional sign, then digits with at most one point, and needs at least one digit.
// "-1.5", "+3", "5." and ".5" pass; "", "-", "." and "1e5" fail. Blanks fail as well, so callers
// trim first.
bool isNumberText(QByteArrayView text)
{
    qsizetype i = 0;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        ++i;
    bool digits = false;
    bool point = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9') {
            digits = true;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            return false;
        }
    }
    return digits;
}

// "-0.00" is how printf rounds a tiny negative; dBase writes zero unsigned.
bool isNegativeZero(const QString &text)
{
    if (!text.startsWith(u'-'))
        return false;
    // Only zeros and points may follow the sign, so "-0.00" and "-0" match and "-0.01" does not.
    for (qsizetype i = 1; i < text.size(); ++i) {
        if (text[i] != u'0' && text[i] != u'.')
            return false;
    }
    return true;
}

// An integer written as text, normalised the way it is stored: no sign for positives, no leading zeros.
QString canonicalInteger(QString text)
{
    // "+007" becomes "7", "-042" becomes "-42", and "-000" becomes "0", since zero loses its
    // minus. The loop always keeps one last character, so "000" stays "0".
    bool negative = false;
    if (text.startsWith(u'+') || text.startsWith(u'-')) {
        negative = text.startsWith(u'-');
        text.remove(0, 1);
    }
    while (text.size() > 1 && text.startsWith(u'0'))
        text.remove(0, 1);
    return negative && text != u"0"_s ? u'-' + text : text;
}

QString display(const QVariant &value)
{
    // Cut to 40 characters plus an ellipsis, so a long text stays short in the error message.
    QString text = value.toString();
    if (text.size() > 40)
        text = text.left(40) + u"…"_s;
    return text;
}

XbaseError badValue(const DbfField &field, const QString &what)
{
    return xbaseError(XbaseErrorCode::BadValue, u"Field %1: %2"_s.arg(field.name, what));
}

bool isFieldNameChar(QChar c, bool first)
{
    // ASCII only: code units from 0x80 up are refused before isLetter, which would accept letters
    // such as Cyrillic.
    if (c.unicode() >= 0x80)
        return false;
    if (c.isLetter())
        return true;
    // Digits and underscores are allowed after the first character only.
    return !first && (c.isDigit() || c == u'_');
}

} // namespace

// The factories upper-case the name and leave offset 0 and hasTag false; they do not check width,
// which only validate does.
DbfField DbfField::character(const QString &name, int width)
{
    return DbfField{name.toUpper(), 'C', width, 0, false, 0};
}

DbfField DbfField::numeric(const QString &name, int width, int decimals)
{
    return DbfField{name.toUpper(), 'N', width, decimals, false, 0};
}

// Dates are always 8 bytes and logicals 1 byte, the widths validate demands.
DbfField DbfField::date(const QString &name)
{
    return DbfField{name.toUpper(), 'D', 8, 0, false, 0};
}

DbfField DbfField::logical(const QString &name)
{
    return DbfField{name.toUpper(), 'L', 1, 0, false, 0};
}

DbfFieldKind DbfField::kind() const
{
    switch (type) {
    case 'C':
        return DbfFieldKind::Character;
    case 'N':
        // N(4,0) is SmallInt and N(9,0) is Integer, while N(10,0) and N(5,2) are Float.
        if (decimals > 0 || width >= 10)
            return DbfFieldKind::Float;
        return width <= 4 ? DbfFieldKind::SmallInt : DbfFieldKind::Integer;
    case 'F':
        return DbfFieldKind::Float;
    case 'D':
        return DbfFieldKind::Date;
    case 'L':
        return DbfFieldKind::Logical;
    default:
        return DbfFieldKind::Unsupported;
    }
}

XbaseResult<QVariant> DbfField::decodeChecked(QByteArrayView raw) const
{
    const DbfFieldKind k = kind();
    switch (k) {
    case DbfFieldKind::Character:
        // Text keeps its leading blanks; only trailing blanks and NULs are dropped before the code
        // page decode.
        return QVariant(Codepage::decode(withoutTrailingPadding(raw)));
    case DbfFieldKind::SmallInt:
    case DbfFieldKind::Integer:
    case DbfFieldKind::Float: {
        const QByteArrayView text = trimmedFieldBytes(raw);
        // A field of nothing but padding is a null of the kind's type, not zero.
        if (text.isEmpty())
            return nullFor(k);
        bool ok = isNumberText(text);
        const double number = ok ? text.toDouble(&ok) : 0.0;
        if (!ok)
            return badValue(*this, u"\"%1\" is not a number"_s.arg(QString::fromLatin1(text)));
        if (k == DbfFieldKind::Float)
            return QVariant(number);
        // Integer kinds round the parsed double to nearest, so "12.6" in an N(5,0) field reads as
        // 13.
        return QVariant(qint64(std::llround(number)));
    }
    case DbfFieldKind::Date: {
        const QByteArrayView text = trimmedFieldBytes(raw);
        // All zeros is read as an empty date, just like blanks.
        if (text.isEmpty() || text == "00000000")
            return nullFor(k);
        // Only exactly 8 characters are parsed. Any other length is reported as not a date, and so
        // is an impossible date such as month 13.
        const QDate date = text.size() == 8 ? QDate::fromString(QString::fromLatin1(text), u"yyyyMMdd"_s) : QDate();
        if (!date.isValid())
            return badValue(*this, u"\"%1\" is not a date"_s.arg(QString::fromLatin1(text)));
        return QVariant(date);
    }
    case DbfFieldKind::Logical: {
        // Only the first byte counts; a blank, '?' or any other byte is the unknown value, a null
        // bool.
        const char c = raw.isEmpty() ? ' ' : raw[0];
        if (c == 'T' || c == 't' || c == 'Y' || c == 'y')
            return QVariant(true);
        if (c == 'F' || c == 'f' || c == 'N' || c == 'n')
            return QVariant(false);
        return nullFor(k);
    }
    case DbfFieldKind::Unsupported:
        break;
    }
    // Unsupported types, including M (which the header parser accepts), come back as trimmed text.
    return QVariant(Codepage::decode(trimmedFieldBytes(raw)));
}

QVariant DbfField::decode(QByteArrayView raw) const
{
    XbaseResult<QVariant> checked = decodeChecked(raw);
    // Errors are dropped here, so a bad number or date reads as a null of the field's kind.
    return checked ? std::move(checked).value() : nullFor(kind());
}

XbaseResult<QByteArray> DbfField::encode(const QVariant &value) const
{
    const DbfFieldKind k = kind();
    const QByteArray blank(width, ' ');
    // Null or invalid values write blanks, whatever the kind.
    if (value.isNull() || !value.isValid())
        return blank;

    switch (k) {
    case DbfFieldKind::Character: {
        // A date given for a text field is written as dd.MM.yyyy. Trailing spaces are stripped so
        // they do not count against width, and the padding puts blanks back.
        QString text =
            value.typeId() == QMetaType::QDate ? value.toDate().toString(u"dd.MM.yyyy"_s) : value.toString();
        qsizetype end = text.size();
        while (end > 0 && text[end - 1] == u' ')
            --end;
        text.truncate(end);
        bool lossless = true;
        QByteArray bytes = Codepage::encode(text, Codepage::Cp866, &lossless);
        // Characters that cp866 cannot map make the write fail instead of being replaced.
        if (!lossless)
            return badValue(*this, u"\"%1\" has characters that code page 866 cannot store"_s.arg(display(value)));
        // Width is checked in bytes after encoding; the value is never cut.
        if (bytes.size() > width)
            return badValue(*this, u"\"%1\" is longer than %2 characters"_s.arg(display(value)).arg(width));
        return bytes.leftJustified(width, ' ');
    }
    case DbfFieldKind::SmallInt:
    case DbfFieldKind::Integer:
    case DbfFieldKind::Float: {
        QString text;
        const int typeId = value.typeId();
        if (typeId == QMetaType::QString || typeId == QMetaType::QByteArray) {
            const QString source = value.toString().trimmed();
            if (source.isEmpty())
                return blank;
            bool ok = isNumberText(source.toLatin1());
            const double number = ok ? source.toDouble(&ok) : 0.0;
            if (!ok)
                return badValue(*this, u"\"%1\" is not a number"_s.arg(display(value)));
            // Whole numbers written as text keep every digit; a double would lose some beyond 15.
            text = decimals == 0 && !source.contains(u'.') ? canonicalInteger(source)
                                                            : QString::number(number, 'f', decimals);
        } else if (typeId == QMetaType::Bool) {
            // Bools are written as 1 or 0.
            text = value.toBool() ? u"1"_s : u"0"_s;
        } else if (typeId == QMetaType::Double || typeId == QMetaType::Float) {
            const double number = value.toDouble();
            // NaN, infinities and magnitudes from 1e20 up are refused before formatting; 1e20
            // already has 21 digits, more than the widest field validate allows.
            if (!std::isfinite(number) || std::fabs(number) >= 1e20)
                return badValue(*this, u"%1 does not fit in %2 digits"_s.arg(number).arg(width));
            // With no decimals the double is rounded to nearest, so 2.6 is written as 3.
            text = decimals == 0 ? QString::number(std::llround(number)) : QString::number(number, 'f', decimals);
        } else {
            // Any other type goes through toLongLong; a variant that cannot convert is an error.
            bool ok = false;
            const qint64 number = value.toLongLong(&ok);
            if (!ok)
                return badValue(*this, u"\"%1\" is not a number"_s.arg(display(value)));
            text = decimals == 0 ? QString::number(number) : QString::number(double(number), 'f', decimals);
        }
        // -0.001 with 2 decimals formats as "-0.00" and is written as "0.00".
        if (isNegativeZero(text))
            text.remove(0, 1);
        // Sign and point count toward width: -12.50 needs width 6. What fits is right-justified,
        // so 12 in N(5) becomes "   12".
        if (text.size() > width)
            return badValue(*this, u"%1 does not fit in %2 digits"_s.arg(text).arg(width));
        return text.toLatin1().rightJustified(width, ' ');
    }
    case DbfFieldKind::Date: {
        QDate date;
        const int typeId = value.typeId();
        // An invalid QDate is how callers say "no date"; Qt 6 does not count it as a null variant.
        if (typeId == QMetaType::QDate || typeId == QMetaType::QDateTime) {
            // A date-time keeps only its date.
            date = typeId == QMetaType::QDate ? value.toDate() : value.toDateTime().date();
            if (!date.isValid())
                return blank;
        } else {
            const QString text = value.toString().trimmed();
            if (text.isEmpty())
                return blank;
            // Text dates are tried as dd.MM.yyyy, then yyyyMMdd, then yyyy-MM-dd, and the first
            // valid parse wins.
            for (const QString &format : {u"dd.MM.yyyy"_s, u"yyyyMMdd"_s, u"yyyy-MM-dd"_s}) {
                date = QDate::fromString(text, format);
                if (date.isValid())
                    break;
            }
        }
        // Years outside 1..9999 are refused, since they would not fit the eight digits.
        if (!date.isValid() || date.year() < 1 || date.year() > 9999)
            return badValue(*this, u"\"%1\" is not a date"_s.arg(display(value)));
        return date.toString(u"yyyyMMdd"_s).toLatin1();
    }
    case DbfFieldKind::Logical: {
        // Text is matched without regard to case; blank or "?" writes the unknown value, one blank
        // byte.
        if (value.typeId() == QMetaType::QString) {
            const QString text = value.toString().trimmed().toUpper();
            if (text.isEmpty() || text == u"?"_s)
                return blank;
            if (text == u"T"_s || text == u"Y"_s || text == u"TRUE"_s || text == u"1"_s)
                return QByteArray("T");
            if (text == u"F"_s || text == u"N"_s || text == u"FALSE"_s || text == u"0"_s)
                return QByteArray("F");
            return badValue(*this, u"\"%1\" is not a logical value"_s.arg(display(value)));
        }
        // Any other type goes through toBool, so a non-zero number writes T.
        return QByteArray(value.toBool() ? "T" : "F");
    }
    case DbfFieldKind::Unsupported:
        break;
    }
    // Unsupported types reach here and cannot be encoded.
    return xbaseError(XbaseErrorCode::InvalidArgument,
                      u"Field %1: type %2 cannot be written"_s.arg(name, QChar::fromLatin1(type)));
}

XbaseStatus DbfField::validate() const
{
    // A name has 1 to 10 characters: an ASCII letter first, then ASCII letters, digits or
    // underscores.
    if (name.isEmpty() || name.size() > 10)
        return xbaseError(XbaseErrorCode::InvalidArgument,
                          u"Field name \"%1\" must have 1 to 10 characters"_s.arg(name));
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (!isFieldNameChar(name[i], i == 0))
            return xbaseError(XbaseErrorCode::InvalidArgument, u"Field name \"%1\" is not a dBase name"_s.arg(name));
    }
    bool ok = true;
    switch (type) {
    case 'C':
        // C fields are 1..254 wide with no decimals.
        ok = width >= 1 && width <= 254 && decimals == 0;
        break;
    case 'N':
    case 'F':
        // N and F fields are 1..20 wide. Decimals may be at most 15 and at most width - 2, which
        // leaves room for a digit and the point: N(5,3) passes and N(5,4) fails.
        ok = width >= 1 && width <= 20 && decimals >= 0 &&
             (decimals == 0 || (decimals <= 15 && decimals <= width - 2));
        break;
    case 'D':
        ok = width == 8 && decimals == 0;
        break;
    case 'L':
        ok = width == 1 && decimals == 0;
        break;
    default:
        return xbaseError(XbaseErrorCode::InvalidArgument,
                          u"Field %1: unknown type %2"_s.arg(name, QChar::fromLatin1(type)));
    }
    if (!ok)
        return xbaseError(XbaseErrorCode::InvalidArgument,
                          u"Field %1: width %2 with %3 decimals does not suit type %4"_s.arg(name)
                              .arg(width)
                              .arg(decimals)
                              .arg(QChar::fromLatin1(type)));
    return {};
}

QByteArrayView withoutTrailingPadding(QByteArrayView raw)
{
    qsizetype end = raw.size();
    // Blanks and NULs at the end both count as padding, so "AB \0" becomes "AB".
    while (end > 0 && (raw[end - 1] == ' ' || raw[end - 1] == '\0'))
        --end;
    return raw.first(end);
}

QByteArrayView trimmedFieldBytes(QByteArrayView raw)
{
    const QByteArrayView text = withoutTrailingPadding(raw);
    qsizetype begin = 0;
    // Leading blanks and NULs are dropped too, for numbers and dates.
    while (begin < text.size() && (text[begin] == ' ' || text[begin] == '\0'))
        ++begin;
    return text.sliced(begin);
}

} // namespace xbase
