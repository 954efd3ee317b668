/*
 * Reads and writes the dBase file header. parse turns the fixed 32 bytes and the 32-byte field
 * descriptors after them into a DbfHeader, refusing layouts that would misplace records. forFields
 * builds a new header from field definitions, and toBytes and fixedBytes write it back with all
 * integers little-endian. Field offsets start at 1 because byte 0 of every record is the deletion
 * flag.
 */
#include "DbfHeader.h"

#include <QtEndian>

using namespace Qt::StringLiterals;

namespace xbase {

namespace {

XbaseError badFile(const QString &fileName, const QString &what)
{
    return xbaseError(XbaseErrorCode::BadFile, u"%1: %2"_s.arg(fileName, what));
}

bool knownType(char type)
{
    return type == 'C' || type == 'N' || type == 'F' || type == 'D' || type == 'L' || type == 'M';
}

} // namespace

XbaseResult<DbfHeader> DbfHeader::parse(const QByteArray &bytes, const QString &fileName)
{
    // Checked before any byte is read through p, so the fixed fields below stay within bytes.
    if (bytes.size() < kFixedSize)
        return badFile(fileName, u"the header is truncated (%1 of 32 bytes)"_s.arg(bytes.size()));
    const auto *p = reinterpret_cast<const uchar *>(bytes.constData());

    DbfHeader h;
    h.version = p[0];
    // Byte 1 counts years since 1900; an impossible date leaves lastUpdate invalid rather than
    // failing the parse.
    h.lastUpdate = QDate(1900 + p[1], p[2], p[3]);
    h.recordCount = qFromLittleEndian<quint32>(p + 4);
    h.headerLength = qFromLittleEndian<quint16>(p + 8);
    h.recordLength = qFromLittleEndian<quint16>(p + 10);
    h.productionIndex = p[28] != 0;
    h.languageDriver = p[29];

    // The header needs at least the fixed part plus the 0x0D terminator, 33 bytes.
    if (h.headerLength < kFixedSize + 1)
        return badFile(fileName, u"header length %1 is too small"_s.arg(h.headerLength));
    if (bytes.size() < h.headerLength)
        return badFile(fileName, u"the header is truncated (%1 of %2 bytes)"_s.arg(bytes.size()).arg(h.headerLength));

    int offset = 1;
    int pos = kFixedSize;
    bool terminated = false;
    while (pos < h.headerLength) {
        if (p[pos] == 0x0D) {
            terminated = true;
            break;
        }
        // A descriptor that would reach the last header byte is not read. The loop stops with
        // terminated still false, so the header is refused below.
        if (pos + kDescriptorSize > h.headerLength - 1)
            break;
        const uchar *desc = p + pos;
        int nameLength = 0;
        // The name runs up to the first NUL within the first 11 bytes; the type is at byte 11,
        // width at 16 and decimals at 17.
        while (nameLength < 11 && desc[nameLength] != 0)
            ++nameLength;
        DbfField field;
        field.name = QString::fromLatin1(reinterpret_cast<const char *>(desc), nameLength).trimmed();
        field.type = char(desc[11]);
        field.width = desc[16];
        field.decimals = desc[17];
        field.hasTag = desc[31] != 0;
        field.offset = offset;
        if (!knownType(field.type))
            return badFile(fileName, u"field %1 has an unknown type \"%2\""_s.arg(field.name,
                                                                                 QString::fromLatin1(&field.type, 1)));
        // A width of zero is refused, since it would give two fields the same offset.
        if (field.width == 0)
            return badFile(fileName, u"field %1 has width 0"_s.arg(field.name));
        offset += field.width;
        h.fields.append(field);
        pos += kDescriptorSize;
    }
    // Some writers leave a byte after the terminator, Visual FoxPro 263 more; a longer gap would put the first
    // record where the header is not, and every record would be read askew.
    constexpr int kLongestGap = 264;
    // With two fields the terminator sits at byte 96, so header lengths from 97 to 361 are
    // accepted.
    if (!terminated || h.headerLength - (pos + 1) > kLongestGap)
        return badFile(fileName, u"header length %1 does not fit its field descriptors"_s.arg(h.headerLength));
    if (h.fields.isEmpty())
        return badFile(fileName, u"the table has no fields"_s);
    // The widths plus the flag byte must equal the stored record length: C(10) and N(5) need 16.
    if (offset != h.recordLength)
        return badFile(fileName, u"record length %1 disagrees with the fields (%2)"_s.arg(h.recordLength).arg(offset));
    return h;
}

XbaseResult<DbfHeader> DbfHeader::forFields(const QList<DbfField> &fields)
{
    if (fields.isEmpty())
        return xbaseError(XbaseErrorCode::InvalidArgument, u"A table needs at least one field"_s);
    if (fields.size() > 255)
        return xbaseError(XbaseErrorCode::InvalidArgument, u"A table holds at most 255 fields"_s);
    DbfHeader h;
    h.lastUpdate = QDate::currentDate();
    int offset = 1;
    for (const DbfField &source : fields) {
        DbfField field = source;
        // Names are upper-cased before validation and the duplicate test, so "name" and "NAME"
        // clash.
        field.name = field.name.toUpper();
        if (XbaseStatus valid = field.validate(); !valid)
            return valid.error();
        for (const DbfField &other : std::as_const(h.fields)) {
            if (other.name == field.name)
                return xbaseError(XbaseErrorCode::InvalidArgument, u"Field %1 is given twice"_s.arg(field.name));
        }
        field.offset = offset;
        offset += field.width;
        h.fields.append(field);
    }
    // The record length is stored in 16 bits.
    if (offset > 0xFFFF)
        return xbaseError(XbaseErrorCode::InvalidArgument, u"The record would be longer than 65535 bytes"_s);
    h.recordLength = offset;
    // Three fields give 32 + 3 * 32 + 1 = 129 bytes: the terminator and no gap.
    h.headerLength = kFixedSize + kDescriptorSize * int(h.fields.size()) + 1;
    return h;
}

QByteArray DbfHeader::fixedBytes() const
{
    QByteArray bytes(kFixedSize, '\0');
    auto *p = reinterpret_cast<uchar *>(bytes.data());
    // An invalid lastUpdate is written as today.
    const QDate date = lastUpdate.isValid() ? lastUpdate : QDate::currentDate();
    p[0] = version;
    // The year is clamped to 1900..2155 so that it fits one byte.
    p[1] = uchar(qBound(0, date.year() - 1900, 255));
    p[2] = uchar(date.month());
    p[3] = uchar(date.day());
    // recordCount is stored in 32 bits, and the cast keeps only its low 32 bits.
    qToLittleEndian<quint32>(quint32(recordCount), p + 4);
    qToLittleEndian<quint16>(quint16(headerLength), p + 8);
    qToLittleEndian<quint16>(quint16(recordLength), p + 10);
    p[28] = productionIndex ? 1 : 0;
    p[29] = languageDriver;
    return bytes;
}

QByteArray DbfHeader::toBytes() const
{
    QByteArray bytes = fixedBytes();
    for (const DbfField &field : fields) {
        QByteArray desc(kDescriptorSize, '\0');
        // Names are written upper-case, cut to 10 bytes and NUL-padded within the descriptor.
        const QByteArray name = field.name.toUpper().toLatin1().left(10);
        desc.replace(0, name.size(), name);
        desc[11] = field.type;
        desc[16] = char(field.width);
        desc[17] = char(field.decimals);
        desc[31] = field.hasTag ? 1 : 0;
        bytes += desc;
    }
    bytes += char(0x0D);
    // Padding up to headerLength keeps a gap read by parse, so records stay at the offset the
    // header names.
    if (bytes.size() < headerLength)
        bytes += QByteArray(headerLength - bytes.size(), '\0');
    return bytes;
}

} // namespace xbase
