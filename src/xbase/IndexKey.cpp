/*
 * Encodes field values into the byte keys of index tags and orders those keys. Numbers become
 * 12-byte BCD through encodeDecimal(), which numeric() and numericFromText() both feed with a
 * digit string and a decimal-point position. Dates become a little-endian double of the Julian
 * day, and character keys are blank-padded bytes. compare() and startsWith() read those same
 * layouts, and numericValue() and dateValue() decode them.
 */
#include "IndexKey.h"

#include <QtEndian>

#include <charconv>
#include <cmath>
#include <cstring>

namespace xbase {

namespace {

// dBase IV numeric key: byte 0 = 0x34 + digits left of the decimal point, byte 1 = significant digits << 2
// with 0x80 for a negative number, bytes 2..11 = up to 20 digits as packed BCD, most significant first.
constexpr int BcdExponentBias = 0x34;
constexpr int BcdMaxDigits = 20;
constexpr quint8 BcdNegative = 0x80;

QByteArray encodeDecimal(bool negative, QByteArrayView digits, int pointPosition)
{
    // pointPosition = number of digits of `digits` left of the decimal point (may be negative or beyond).
    qsizetype first = 0;
    // Leading zeros move the point left and trailing zeros are dropped, so the first stored digit
    // is never 0. Example: digits "0012500" with point 4 (0012.500) become "125" with point 2,
    // giving bytes 0x36, 0x0C, 0x12, 0x50 and then zeros.
    while (first < digits.size() && digits[first] == '0') {
        ++first;
        --pointPosition;
    }
    qsizetype last = digits.size();
    while (last > first && digits[last - 1] == '0')
        --last;
    QByteArray key(IndexKey::NumericLength, '\0');
    // Zero of either sign is 0x34 with a count of one and all digit bytes 0, so "-0" is not marked
    // negative.
    if (first == last) {
        key[0] = char(BcdExponentBias);
        key[1] = char(1 << 2);
        return key;
    }
    // Digits past the twentieth are cut, not rounded.
    const int count = int(qMin<qsizetype>(last - first, BcdMaxDigits));
    const int exponent = BcdExponentBias + pointPosition;
    if (exponent < 0) { // too small to show: zero
        key[0] = char(BcdExponentBias);
        key[1] = char(1 << 2);
        return key;
    }
    if (exponent > 0xFF) { // too large: saturate rather than wrap around
        key[0] = char(0xFF);
        key[1] = char((BcdMaxDigits << 2) | (negative ? BcdNegative : 0));
        std::memset(key.data() + 2, 0x99, 10);
        return key;
    }
    key[0] = char(exponent);
    key[1] = char((count << 2) | (negative ? BcdNegative : 0));
    for (int i = 0; i < count; ++i) {
        const int nibble = digits[first + i] - '0';
        char &byte = key[2 + i / 2];
        // Even digit indexes fill the high nibble and odd ones the low nibble of the same byte.
        byte = char(quint8(byte) | (i % 2 == 0 ? nibble << 4 : nibble));
    }
    return key;
}

bool bcdIsZero(QByteArrayView key)
{
    // Only the digit bytes are checked, so all-zero digits mean zero whatever the exponent and
    // sign bytes hold.
    for (qsizetype i = 2; i < key.size(); ++i) {
        if (key[i] != 0)
            return false;
    }
    return true;
}

int bcdSign(QByteArrayView key)
{
    if (key.size() < IndexKey::NumericLength || bcdIsZero(key))
        return 0;
    return (quint8(key[1]) & BcdNegative) ? -1 : 1;
}

double readDouble(QByteArrayView key)
{
    if (key.size() < IndexKey::DateLength)
        return 0.0;
    return qFromLittleEndian<double>(key.data());
}

} // namespace

QByteArray IndexKey::character(QByteArrayView cp866, int length)
{
    QByteArray key(length, ' ');
    std::memcpy(key.data(), cp866.data(), size_t(qMin<qsizetype>(cp866.size(), length)));
    return key;
}

QByteArray IndexKey::numeric(double value)
{
    // Infinities take the exponent overflow path in encodeDecimal() and come out as the saturated
    // largest key, keeping their sign.
    if (std::isnan(value) || value == 0.0)
        return encodeDecimal(false, "0", 1);
    if (std::isinf(value))
        return encodeDecimal(value < 0, "9", 1000);
    char text[64];
    // Scientific form yields one digit before the point: 12.5 writes "1.25e+01", which gives
    // digits "125" and point position 2 (the exponent 1 plus one).
    const auto result = std::to_chars(text, text + sizeof(text), std::fabs(value), std::chars_format::scientific);
    // d.ddddde±xx
    const QByteArrayView written(text, result.ptr - text);
    const qsizetype e = written.indexOf('e');
    QByteArray digits;
    for (qsizetype i = 0; i < e; ++i) {
        if (written[i] != '.')
            digits.append(written[i]);
    }
    const int exponent = written.sliced(e + 1).toByteArray().toInt();
    return encodeDecimal(value < 0, digits, exponent + 1);
}

std::optional<QByteArray> IndexKey::numericFromText(QByteArrayView ascii)
{
    const QByteArrayView text = ascii.trimmed();
    if (text.isEmpty())
        return encodeDecimal(false, "0", 1);
    qsizetype i = 0;
    bool negative = false;
    if (text[0] == '-' || text[0] == '+') {
        negative = text[0] == '-';
        ++i;
    }
    QByteArray digits;
    // The value -1 means no point seen yet. With no point at all, every digit is left of it.
    int pointPosition = -1;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9') {
            digits.append(c);
        } else if (c == '.' && pointPosition < 0) {
            pointPosition = int(digits.size());
        } else {
            // A second point, a sign that is not first, or a blank inside the number is refused
            // here. "-12.50" gives digits "1250" with point 2, and ".5" gives point 0.
            return std::nullopt;
        }
    }
    if (digits.isEmpty())
        return std::nullopt;
    if (pointPosition < 0)
        pointPosition = int(digits.size());
    return encodeDecimal(negative, digits, pointPosition);
}

double IndexKey::numericValue(QByteArrayView key)
{
    const int sign = bcdSign(key);
    if (sign == 0)
        return 0.0;
    // Bits 2 to 6 of byte 1 hold the digit count. The digits are read back as a fraction scaled by
    // the exponent, so bytes 0x36, 0x0C, 0x12, 0x50 give "0.125e2", which is 12.5.
    const int count = (quint8(key[1]) & 0x7C) >> 2;
    QByteArray text = "0.";
    for (int i = 0; i < count; ++i) {
        const quint8 byte = quint8(key[2 + i / 2]);
        text.append(char('0' + (i % 2 == 0 ? byte >> 4 : byte & 0x0F)));
    }
    text.append('e');
    text.append(QByteArray::number(int(quint8(key[0])) - BcdExponentBias));
    return sign * text.toDouble();
}

QByteArray IndexKey::date(const QDate &date)
{
    QByteArray key(DateLength, '\0');
    qToLittleEndian<double>(date.isValid() ? double(date.toJulianDay()) : 0.0, key.data());
    return key;
}

std::optional<QByteArray> IndexKey::dateFromText(QByteArrayView yyyymmdd)
{
    if (yyyymmdd.trimmed().isEmpty())
        return date(QDate());
    // The untrimmed view must hold exactly eight digits. QDate then refuses a month of 13 or a day
    // past the end of its month.
    if (yyyymmdd.size() != 8)
        return std::nullopt;
    for (const char c : yyyymmdd) {
        if (c < '0' || c > '9')
            return std::nullopt;
    }
    const QDate parsed(yyyymmdd.first(4).toInt(), yyyymmdd.sliced(4, 2).toInt(), yyyymmdd.sliced(6, 2).toInt());
    if (!parsed.isValid())
        return std::nullopt;
    return date(parsed);
}

QDate IndexKey::dateValue(QByteArrayView key)
{
    const double day = readDouble(key);
    // A zero or negative day, including the key of an empty date, decodes to an invalid QDate.
    if (day <= 0.0)
        return {};
    return QDate::fromJulianDay(qint64(day));
}

int IndexKey::lengthFor(IndexKeyType type, int characterWidth)
{
    switch (type) {
    case IndexKeyType::Numeric:
        return NumericLength;
    case IndexKeyType::Date:
        return DateLength;
    case IndexKeyType::Character:
        break;
    }
    return characterWidth;
}

int IndexKey::compare(IndexKeyType type, QByteArrayView a, QByteArrayView b)
{
    switch (type) {
    case IndexKeyType::Numeric: {
        const int signA = bcdSign(a);
        const int signB = bcdSign(b);
        // Sign decides first, putting negatives before zero and zero before positives. Two zeros
        // are equal.
        if (signA != signB)
            return signA < signB ? -1 : 1;
        if (signA == 0)
            return 0;
        // Normalised digits: the exponent orders the magnitudes first, then the digits bytewise.
        int magnitude = int(quint8(a[0])) - int(quint8(b[0]));
        // The exponent byte is compared first, then the digit bytes, and multiplying by the sign
        // reverses the order for negatives. So 12.5 (0x36) is above 3 (0x35), while -12.5 sorts
        // below -3.
        if (magnitude == 0)
            magnitude = std::memcmp(a.data() + 2, b.data() + 2, 10);
        magnitude = magnitude < 0 ? -1 : (magnitude > 0 ? 1 : 0);
        return signA * magnitude;
    }
    case IndexKeyType::Date: {
        const double x = readDouble(a);
        const double y = readDouble(b);
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    case IndexKeyType::Character:
        break;
    }
    // Bytes compare as unsigned over the common length. When one key is a prefix of the other, the
    // shorter one sorts first.
    const qsizetype common = qMin(a.size(), b.size());
    const int c = common ? std::memcmp(a.data(), b.data(), size_t(common)) : 0;
    if (c != 0)
        return c < 0 ? -1 : 1;
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool IndexKey::startsWith(QByteArrayView key, QByteArrayView prefix)
{
    // An empty prefix matches every key.
    return key.size() >= prefix.size() &&
           (prefix.isEmpty() || std::memcmp(key.data(), prefix.data(), size_t(prefix.size())) == 0);
}

} // namespace xbase
