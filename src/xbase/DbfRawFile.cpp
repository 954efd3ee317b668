/*
 * Byte-level helpers that read or patch a .dbf header directly through QFile without opening a
 * DbfTable, plus Sost_clipper_index, which rebuilds a Clipper .ntx index through DbfTable. Every
 * file name goes through FileNames::resolve first. The field lookups find descriptors from the
 * header length alone, and DeleteIndexDBFFile clears production-index flag bytes in place.
 */
#include "DbfRawFile.h"

#include "DbfHeader.h"
#include "DbfTable.h"
#include "FileNames.h"
#include "KeyExpression.h"
#include "NtxFile.h"

#include <QDir>
#include <QFile>
#include <QtEndian>

using namespace Qt::StringLiterals;

namespace xbase {

namespace {

QString shown(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// Descriptors as the byte-level helpers see them: at most (header length - 33) / 32 of them.
QList<QByteArray> readDescriptors(QFile &file)
{
    QList<QByteArray> descriptors;
    const QByteArray header = file.read(DbfHeader::kFixedSize);
    if (header.size() != DbfHeader::kFixedSize)
        return descriptors;
    const int headerLength = qFromLittleEndian<quint16>(header.constData() + 8);
    // A header length of 97 gives (97 - 33) / 32 = 2 descriptors. The terminator is not looked
    // for, and a short read ends the list early.
    const int fieldCount = (headerLength - 33) / 32;
    for (int i = 0; i < fieldCount; ++i) {
        const QByteArray descriptor = file.read(DbfHeader::kDescriptorSize);
        if (descriptor.size() != DbfHeader::kDescriptorSize)
            break;
        descriptors.append(descriptor);
    }
    return descriptors;
}

QString descriptorName(const QByteArray &descriptor)
{
    // The name is the first 11 bytes up to the first NUL, trimmed and upper-cased, so lookups
    // ignore case and surrounding blanks.
    QByteArray name = descriptor.left(11);
    const qsizetype zero = name.indexOf('\0');
    if (zero >= 0)
        name.truncate(zero);
    return QString::fromLatin1(name).trimmed().toUpper();
}

int findField(const QString &file, const QString &fieldName)
{
    QFile f(FileNames::resolve(file));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QString wanted = fieldName.trimmed().toUpper();
    for (const QByteArray &descriptor : readDescriptors(f)) {
        if (descriptorName(descriptor) == wanted)
            return static_cast<unsigned char>(descriptor[16]);
    }
    return -1;
}

} // namespace

XbaseResult<QByteArray> ReadDBFHeader(const QString &file)
{
    QFile f(FileNames::resolve(file));
    if (!f.open(QIODevice::ReadOnly))
        return xbaseError(XbaseErrorCode::NotFound, u"%1: cannot open (%2)"_s.arg(shown(f.fileName()), f.errorString()));
    QByteArray header = f.read(DbfHeader::kFixedSize);
    // Only the fixed 32 bytes are returned, not the descriptors.
    if (header.size() != DbfHeader::kFixedSize)
        return xbaseError(XbaseErrorCode::BadFile, u"%1: the header is truncated"_s.arg(shown(f.fileName())));
    return header;
}

bool FindFieldDBFFile(const QString &file, const QString &fieldName)
{
    return findField(file, fieldName) >= 0;
}

int ShowDBFFile(const QString &file, const QString &fieldName)
{
    // The field's width, or 0 for a missing field or a file that cannot be opened.
    return qMax(0, findField(file, fieldName));
}

XbaseStatus DeleteIndexDBFFile(const QString &file)
{
    QFile f(FileNames::resolve(file));
    if (!f.open(QIODevice::ReadWrite))
        return xbaseError(XbaseErrorCode::ReadOnly,
                          u"%1: cannot open for writing (%2)"_s.arg(shown(f.fileName()), f.errorString()));
    const QList<QByteArray> descriptors = readDescriptors(f);
    // No descriptors means the fixed header could not be read or the header length is under 65.
    if (descriptors.isEmpty())
        return xbaseError(XbaseErrorCode::BadFile, u"%1: the header is truncated"_s.arg(shown(f.fileName())));
    // Byte 28, the production-index flag, is cleared first, then byte 31 of each descriptor that
    // holds exactly 1. ok stops at the first failed seek or write, and bytes written before it
    // stay changed.
    bool ok = f.seek(28) && f.write(QByteArray(1, '\0')) == 1;
    for (int i = 0; ok && i < descriptors.size(); ++i) {
        if (descriptors[i][31] == 1)
            ok = f.seek(DbfHeader::kFixedSize + qint64(i) * DbfHeader::kDescriptorSize + 31) &&
                 f.write(QByteArray(1, '\0')) == 1;
    }
    if (!ok || !f.flush())
        return xbaseError(XbaseErrorCode::Io, u"%1: cannot write the header (%2)"_s.arg(shown(f.fileName()), f.errorString()));
    return {};
}

XbaseStatus Sost_clipper_index(const QString &indexFile, const QString &tableFile, const QString &keyExpression)
{
    // Exclusive use, as Clipper's INDEX ON: nobody may change the table while its index is rebuilt.
    DbfTable table;
    if (XbaseStatus opened = table.open(tableFile, DbfOpenMode::Exclusive); !opened)
        return opened;
    XbaseResult<KeyExpression> key = KeyExpression::parse(keyExpression, table.fields());
    if (!key)
        return xbaseError(key.code(), u"%1: %2"_s.arg(shown(table.fileName()), key.errorString()));
    if (key.value().type() != IndexKeyType::Character)
        return xbaseError(XbaseErrorCode::InvalidArgument,
                          u"%1: a Clipper index here joins character fields only (\"%2\")"_s.arg(
                              shown(table.fileName()), keyExpression));

    // One key length for all entries, with room reserved for every record.
    IndexKeyList keys(key.value().keyLength());
    keys.reserve(table.recordCount());
    QByteArray k;
    if (XbaseStatus scanned = table.scan([&](qint64 recno, QByteArrayView record) {
            // Character keys only: evaluating one cannot fail.
            (void)key.value().evaluateInto(record, k);
            // Each key is paired with its record number.
            keys.append(k, quint32(recno));
            return true;
        });
        !scanned)
        return scanned;
    // The old index is replaced only by a complete new one, so a rebuild cut short leaves it usable.
    const QString target = FileNames::resolve(indexFile);
    // The key expression's text is stored in the index as Latin-1.
    const XbaseStatus done = NtxFile::writeWhole(target, key.value().text().toLatin1(), key.value().keyLength(), false, keys);
    if (!done)
        return xbaseError(done.code(), u"%1: %2"_s.arg(shown(target), done.errorString()));
    return {};
}

} // namespace xbase
