#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDate>

#include <functional>
#include <optional>

namespace xbase {

// Key types of index tags: character (raw cp866 bytes), numeric (dBase BCD), date (Julian day as double).
enum class IndexKeyType : char { Character = 'C', Numeric = 'N', Date = 'D' };

// One entry of an index: the encoded key and the 1-based record number it points to.
struct IndexEntry
{
    QByteArray key;
    quint32 recno = 0;
};

// Called for each entry of a walk, in index order; returning false stops the walk.
using IndexVisitor = std::function<bool(QByteArrayView key, quint32 recno)>;

// Encoding and ordering of the key bytes that .MDX and .NTX files store.
class IndexKey
{
public:
    static constexpr int NumericLength = 12;
    static constexpr int DateLength = 8;
    static constexpr int MaxCharacterLength = 100;

    // Raw cp866 bytes blank-padded (or cut) to the key length.
    static QByteArray character(QByteArrayView cp866, int length);

    // dBase 12-byte BCD of a number; at most 20 significant digits are kept.
    static QByteArray numeric(double value);
    // From the text of an N field ("  -12.50"); blanks mean 0, anything else that is not a number is refused.
    static std::optional<QByteArray> numericFromText(QByteArrayView ascii);
    // The value a numeric key stands for (rounded to double).
    static double numericValue(QByteArrayView key);

    // IEEE double of the Julian day number; an invalid (empty) date is 0, so it sorts first.
    static QByteArray date(const QDate &date);
    // From the text of a D field ("YYYYMMDD" or blanks); a date that does not exist is refused.
    static std::optional<QByteArray> dateFromText(QByteArrayView yyyymmdd);
    static QDate dateValue(QByteArrayView key);

    // Key length a tag of this type stores: the field width for C, fixed for N and D.
    static int lengthFor(IndexKeyType type, int characterWidth);

    // Index order of two encoded keys of the same type: bytes unsigned for C, value for N and D.
    static int compare(IndexKeyType type, QByteArrayView a, QByteArrayView b);

    // Clipper SEEK with SET EXACT OFF: the key begins with the given bytes.
    static bool startsWith(QByteArrayView key, QByteArrayView prefix);
};

} // namespace xbase
