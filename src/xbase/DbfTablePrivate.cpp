/*
 * Opens a table file and keeps its header, record count and bulk-append buffer in step with the
 * disk. openFile() takes the open marks (a one-byte lock plus a whole-file lock, shared or
 * exclusive) and retries until it holds the file that really carries the name, then loadHeader()
 * sets the record count from the file size. Reads come from the file or, past fileCount, from the
 * pending buffer of bulk-appended records. Writes go through writeAt() and appendBytes(), and
 * settlePending() and writeCount() make appended records visible only after their bytes are
 * written. rewrite() builds a whole new table in a temporary file and puts it in place of the old
 * one.
 */
#include "DbfTablePrivate.h"

#include "CrashPoint.h"
#include "FileLock.h"
#include "FileNames.h"
#include "ReadAt.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QThread>
#include <QtEndian>

#include <cerrno>
#include <cstring>
#include <filesystem>

using namespace Qt::StringLiterals;

namespace xbase {

namespace {

// Wide characters on Windows and the local 8-bit file name encoding elsewhere, so
// std::filesystem::rename names the same file QFile opens.
std::filesystem::path fileSystemPath(const QString &path)
{
#ifdef Q_OS_WIN
    return std::filesystem::path(path.toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(path).toStdString());
#endif
}

} // namespace

XbaseError DbfTablePrivate::error(XbaseErrorCode code, const QString &what) const
{
    // Every message starts with the table's path in native separators, so callers can tell which
    // table failed.
    return xbaseError(code, u"%1: %2"_s.arg(QDir::toNativeSeparators(path), what));
}

XbaseError DbfTablePrivate::ioError(const QString &what) const
{
    return error(XbaseErrorCode::Io, u"%1 (%2)"_s.arg(what, file.errorString()));
}

XbaseStatus DbfTablePrivate::requireOpen() const
{
    if (!file.isOpen())
        return xbaseError(XbaseErrorCode::NotOpen, u"The table is not open"_s);
    return {};
}

XbaseStatus DbfTablePrivate::requireWritable() const
{
    if (XbaseStatus open = requireOpen(); !open)
        return open;
    if (!writable)
        return error(XbaseErrorCode::ReadOnly, u"the table is open read-only"_s);
    return {};
}

// The checks run in order (open, writable, exclusive, no bulk), so the first one that fails gives
// the error.
XbaseStatus DbfTablePrivate::requireExclusive(const QString &operation) const
{
    if (XbaseStatus w = requireWritable(); !w)
        return w;
    if (mode != DbfOpenMode::Exclusive)
        return error(XbaseErrorCode::NeedExclusive, u"%1 needs the table opened exclusively"_s.arg(operation));
    return requireNoBulk();
}

// path and mode are set before anything can fail, so error() and busyError() can name the table
// even when it never opens.
XbaseStatus DbfTablePrivate::openFile(const QString &resolvedPath, DbfOpenMode openMode)
{
    path = resolvedPath;
    mode = openMode;
    file.setFileName(resolvedPath);
    if (!QFileInfo(resolvedPath).isFile())
        return error(XbaseErrorCode::NotFound, u"no such table"_s);

    // Another user's exclusive use (a restructure, a pack, a reindex) is waited out for a short while. A
    // restructure puts its new file in place before it lets go, so an opener that got the old file finds
    // the name now belongs to another one and opens that.
    QDeadlineTimer deadline(kOpenWaitMs);
    // The retry wait doubles from 2 ms up to a cap of 50 ms: 2, 4, 8, 16, 32, 50, 50…
    int pause = 2;
    for (;;) {
        // Reset on each pass, because a Shared opening that cannot get write access falls back to
        // read-only and the next pass tries again.
        writable = false;
        if (openMode != DbfOpenMode::ReadOnly) {
            writable = file.open(QIODevice::ReadWrite | QIODevice::Unbuffered);
            if (!writable && openMode == DbfOpenMode::Exclusive)
                return error(XbaseErrorCode::ReadOnly,
                             u"the file cannot be opened for writing (%1)"_s.arg(file.errorString()));
        }
        if (!writable && !file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
            return error(XbaseErrorCode::Io, u"cannot open the file (%1)"_s.arg(file.errorString()));
        const bool marked = takeOpenMarks(file, openMode == DbfOpenMode::Exclusive);
        // Holding the marks is not enough: the handle must still be the file at resolvedPath, and
        // not one a restructure has just moved aside.
        if (marked && platform::FileLock::isSameFile(file, resolvedPath))
            break;
        file.close();
        if (!QFileInfo(resolvedPath).isFile())
            return error(XbaseErrorCode::NotFound, u"no such table"_s);
        if (deadline.hasExpired())
            return busyError();
        // When the marks were taken but the name now points to another file, the loop retries at
        // once without sleeping.
        if (!marked) {
            QThread::msleep(pause);
            pause = qMin(pause * 2, 50);
        }
    }
    return loadHeader();
}

// A shared mark fails while anyone holds an exclusive one, and an exclusive mark fails while
// anyone holds either kind. When the whole-file lock fails, the one-byte lock is released, so a
// failed try holds nothing.
bool DbfTablePrivate::takeOpenMarks(QFile &target, bool exclusive)
{
    const auto kind = exclusive ? platform::FileLock::Kind::Exclusive : platform::FileLock::Kind::Shared;
    if (!platform::FileLock::tryLock(target, kOpenLock, 1, kind))
        return false;
    if (platform::FileLock::tryLockWhole(target, kind))
        return true;
    platform::FileLock::unlock(target, kOpenLock, 1);
    return false;
}

XbaseError DbfTablePrivate::busyError() const
{
    return xbaseError(XbaseErrorCode::Locked,
                      u"Таблица %1 занята другой программой"_s.arg(QDir::toNativeSeparators(path)));
}

XbaseStatus DbfTablePrivate::requireCurrentFile()
{
    // An exclusive holder's marks keep others from replacing the file, so only shared users check
    // that the name still leads to their handle.
    if (mode == DbfOpenMode::Exclusive || platform::FileLock::isSameFile(file, path))
        return {};
    return error(XbaseErrorCode::Locked,
                 u"another program has replaced the table since it was opened; nothing was written, open it again"_s);
}

XbaseStatus DbfTablePrivate::lockHeader(ScopedRangeLock &lock)
{
    // The file lock already covers the header, so nothing more is taken. The ScopedRangeLock stays
    // empty and frees nothing when it goes out of scope.
    if (heldFileLock)
        return {};
    // Taken again and released, a lock held explicitly would be lost.
    if (!heldHeaderLock && !lock.acquire(file, headerLockOffset(), kHeaderLockTimeoutMs))
        return busyError();
    return requireCurrentFile();
}

XbaseStatus DbfTablePrivate::lockRecord(ScopedRangeLock &lock, qint64 recno, int timeoutMs)
{
    if (heldFileLock)
        return {};
    // A record this table already holds is not locked again, and the explicit lock is left to
    // unlockRecord().
    if (!heldRecordLocks.contains(recno) && !lock.acquire(file, recordLockOffset(recno), timeoutMs))
        return error(XbaseErrorCode::Locked, u"record %1 is locked by another user"_s.arg(recno));
    return requireCurrentFile();
}

XbaseStatus DbfTablePrivate::loadHeader()
{
    if (!file.seek(0))
        return ioError(u"cannot read the header"_s);
    // The fixed part gives the full header length as a 16-bit value at byte 8, and the rest (field
    // descriptors and terminator) is read after it.
    QByteArray bytes = file.read(DbfHeader::kFixedSize);
    if (bytes.size() == DbfHeader::kFixedSize) {
        const int length = qFromLittleEndian<quint16>(bytes.constData() + 8);
        if (length > DbfHeader::kFixedSize)
            bytes += file.read(length - DbfHeader::kFixedSize);
    }
    XbaseResult<DbfHeader> parsed = DbfHeader::parse(bytes, QDir::toNativeSeparators(path));
    if (!parsed)
        return parsed.error();
    header = std::move(parsed).value();

    // The count comes from the file size and not from the header, because a writer may have died
    // between writing records and writing the count. A mismatch is only a warning here.
    const qint64 held = recordsInFile();
    count = held;
    fileCount = held;
    pending.clear();
    if (held != header.recordCount)
        warnings.append(countWarning());
    return {};
}

QString DbfTablePrivate::countWarning() const
{
    return u"%1: the header says %2 records, the file holds %3"_s.arg(QDir::toNativeSeparators(path))
        .arg(header.recordCount)
        .arg(count);
}

qint64 DbfTablePrivate::recordsInFile() const
{
    // Example: a 1000-byte file with headerLength 98 and recordLength 30 holds 902 / 30 = 30
    // records. The 2 bytes left over (the end byte, or a record cut short) are not counted.
    const qint64 data = file.size() - header.headerLength;
    return data > 0 && header.recordLength > 0 ? data / header.recordLength : 0;
}

// Only the 32-byte fixed part is read again. A changed header or record length means the field
// layout this object parsed no longer holds, so the table has to be opened again.
XbaseStatus DbfTablePrivate::refreshCount()
{
    if (!file.seek(0))
        return ioError(u"cannot read the header"_s);
    const QByteArray bytes = file.read(DbfHeader::kFixedSize);
    if (bytes.size() != DbfHeader::kFixedSize)
        return error(XbaseErrorCode::BadFile, u"the header is truncated"_s);
    const int headerLength = qFromLittleEndian<quint16>(bytes.constData() + 8);
    const int recordLength = qFromLittleEndian<quint16>(bytes.constData() + 10);
    if (headerLength != header.headerLength || recordLength != header.recordLength)
        return error(XbaseErrorCode::BadFile, u"the table was restructured by another user; open it again"_s);
    header.recordCount = qFromLittleEndian<quint32>(bytes.constData() + 4);
    header.productionIndex = bytes[28] != 0;
    fileCount = recordsInFile();
    // Bulk records held in memory count too. Example: fileCount 100 and 150 pending bytes with
    // recordLength 50 give count 103.
    count = fileCount + pending.size() / header.recordLength;
    return {};
}

XbaseResult<QByteArray> DbfTablePrivate::readRaw(qint64 recno) const
{
    // Both refreshCount() and the positional read need a non-const file.
    auto *self = const_cast<DbfTablePrivate *>(this);
    if (recno < 1)
        return error(XbaseErrorCode::NotFound, u"there is no record %1"_s.arg(recno));
    // Refreshed only when the record lies beyond the known count, so records appended by another
    // process become readable without a call to refresh().
    if (recno > count) {
        if (XbaseStatus refreshed = self->refreshCount(); !refreshed)
            return refreshed.error();
        if (recno > count)
            return error(XbaseErrorCode::NotFound, u"there is no record %1 (the table has %2)"_s.arg(recno).arg(count));
    }
    if (recno > fileCount)
        return pending.mid((recno - fileCount - 1) * header.recordLength, header.recordLength);
    QByteArray bytes(header.recordLength, Qt::Uninitialized);
    const qint64 got = platform::readAt(self->file, recordOffset(recno), bytes.data(), header.recordLength);
    if (got < 0)
        return ioError(u"cannot read record %1"_s.arg(recno));
    if (got != header.recordLength)
        return error(XbaseErrorCode::BadFile, u"record %1 is cut short"_s.arg(recno));
    return bytes;
}

XbaseStatus DbfTablePrivate::scan(qint64 first, qint64 last, const RawVisitor &visit) const
{
    auto *self = const_cast<DbfTablePrivate *>(this);
    const qint64 length = header.recordLength;
    first = qMax<qint64>(first, 1);
    last = qMin(last, count);
    // At least one record per block, even when a record is longer than kScanBlockBytes.
    const qint64 perBlock = qMax<qint64>(1, kScanBlockBytes / length);
    const qint64 lastInFile = qMin(last, fileCount);
    QByteArray block;
    qint64 recno = first;
    while (recno <= lastInFile) {
        const qint64 records = qMin(perBlock, lastInFile - recno + 1);
        const qint64 bytes = records * length;
        if (block.size() < bytes)
            block.resize(bytes);
        const qint64 got = platform::readAt(self->file, recordOffset(recno), block.data(), bytes);
        if (got < 0)
            return ioError(u"cannot read record %1"_s.arg(recno));
        if (got != bytes)
            return error(XbaseErrorCode::BadFile, u"record %1 is cut short"_s.arg(recno + got / length));
        for (qint64 i = 0; i < records; ++i) {
            if (!visit(recno + i, block.constData() + i * length))
                return {};
        }
        recno += records;
    }
    // Records past fileCount exist only in the pending buffer, so this loop reads no file.
    for (; recno <= last; ++recno) {
        if (!visit(recno, pending.constData() + (recno - fileCount - 1) * length))
            return {};
    }
    return {};
}

XbaseStatus DbfTablePrivate::requireNoBulk() const
{
    if (bulk)
        return error(XbaseErrorCode::InvalidArgument, u"a bulk append is in progress; end it first"_s);
    return {};
}

// Moves the bulk buffer into the file. With `counted`, the header count follows. Without it, the
// records sit past the header's count until a later writeCount(). With nothing pending during a
// bulk, only a header count left behind fileCount is brought up to it.
XbaseStatus DbfTablePrivate::settlePending(bool counted)
{
    if (pending.isEmpty())
        return counted && bulk && header.recordCount != fileCount ? writeCount(fileCount) : XbaseStatus();
    ScopedRangeLock headerLock;
    if (XbaseStatus locked = lockHeader(headerLock); !locked)
        return locked;
    // The records reach the file before the count that makes them visible.
    const qint64 total = fileCount + pending.size() / header.recordLength;
    // The end byte goes after the records in the same write, then comes off again so pending still
    // holds whole records only.
    pending.append(char(0x1A));
    const XbaseStatus written = appendBytes(recordOffset(fileCount + 1), pending);
    pending.chop(1);
    if (!written)
        return written;
    crashPoint("bulk-records-written");
    if (counted) {
        if (XbaseStatus w = writeCount(total); !w)
            return w;
    }
    // fileCount moves even when the header was not counted, so later reads find these records in
    // the file rather than in pending.
    fileCount = total;
    pending.clear();
    return {};
}

XbaseStatus DbfTablePrivate::writeAt(qint64 offset, const QByteArray &bytes)
{
    // Cleared first, so an errno left over from an earlier call is not reported as the reason.
    errno = 0;
    if (platform::writeAt(file, offset, bytes.constData(), bytes.size()) != bytes.size()) {
        // The system's own reason ("No space left on device"), which the file object may have lost.
        const int reason = errno;
        return error(XbaseErrorCode::Io, u"cannot write at offset %1 (%2)"_s.arg(offset).arg(
                                             reason ? QString::fromLocal8Bit(std::strerror(reason)) : file.errorString()));
    }
    return {};
}

XbaseStatus DbfTablePrivate::appendBytes(qint64 offset, const QByteArray &bytes)
{
    // The bytes from offset onward (usually the old end byte) are saved, so a failed write can cut
    // the file back and put them back.
    const qint64 oldSize = file.size();
    QByteArray overwritten;
    if (oldSize > offset && file.seek(offset))
        overwritten = file.read(oldSize - offset);
    const XbaseStatus written = writeAt(offset, bytes);
    if (!written) {
        // Best effort: when even this fails the header's count still keeps the partial record out of sight.
        if (file.resize(oldSize) && !overwritten.isEmpty())
            (void)writeAt(offset, overwritten);
    }
    return written;
}

// Writes 7 bytes at offset 1: the year less 1900 (clamped to 0..255), the month, the day, then the
// 32-bit little-endian count.
XbaseStatus DbfTablePrivate::writeCount(qint64 newCount)
{
    // Only the date and the count: other bytes of the header may have been changed by another program.
    QByteArray bytes(7, '\0');
    auto *p = reinterpret_cast<uchar *>(bytes.data());
    const QDate today = QDate::currentDate();
    p[0] = uchar(qBound(0, today.year() - 1900, 255));
    p[1] = uchar(today.month());
    p[2] = uchar(today.day());
    qToLittleEndian<quint32>(quint32(newCount), p + 3);
    if (XbaseStatus written = writeAt(1, bytes); !written)
        return written;
    header.recordCount = newCount;
    header.lastUpdate = today;
    return {};
}

QString DbfTablePrivate::mdxPath() const
{
    // An existing .mdx is found whatever its case. Otherwise the table's suffix decides:
    // "ORDERS.DBF" gives ORDERS.MDX, and "orders.dbf" or a name with no suffix gives orders.mdx.
    const QString existing = FileNames::sibling(path, u"mdx"_s);
    if (QFileInfo(existing).isFile())
        return existing;
    const QFileInfo info(path);
    const bool upper = info.suffix() == info.suffix().toUpper() && !info.suffix().isEmpty();
    return info.path() + u'/' + info.completeBaseName() + (upper ? u".MDX"_s : u".mdx"_s);
}

// The temporary file sits next to the table, so the rename below stays within one directory.
// `convert` gets each record's bytes and number, and a failure stops the rewrite before the old
// table is touched.
XbaseStatus DbfTablePrivate::rewrite(const DbfHeader &newHeader,
                                     const std::function<XbaseResult<QByteArray>(const QByteArray &, qint64)> &convert,
                                     bool dropDeleted)
{
    QTemporaryFile out(path + u".XXXXXX"_s);
    if (!out.open())
        return error(XbaseErrorCode::Io, u"cannot write the new table (%1)"_s.arg(out.errorString()));
    const auto writeFailed = [&] {
        return error(XbaseErrorCode::Io, u"cannot write the new table (%1)"_s.arg(out.errorString()));
    };
    DbfHeader h = newHeader;
    h.lastUpdate = QDate::currentDate();
    if (out.write(h.toBytes()) < 0)
        return writeFailed();
    qint64 written = 0;
    XbaseError failed;
    // The whole known range is scanned, pending bulk records included.
    const XbaseStatus scanned = scan(1, count, [&](qint64 recno, const char *raw) {
        if (dropDeleted && *raw == '*')
            return true;
        const QByteArray record = QByteArray::fromRawData(raw, header.recordLength);
        XbaseResult<QByteArray> converted = convert(record, recno);
        if (!converted) {
            failed = converted.error();
            return false;
        }
        if (out.write(converted.value()) != converted.value().size()) {
            failed = writeFailed();
            return false;
        }
        ++written;
        return true;
    });
    if (!scanned)
        return scanned;
    if (failed.code != XbaseErrorCode::None)
        return failed;
    // Now the count is known: patch it into the header written first.
    h.recordCount = written;
    // The end byte is written before the header, and only fixedBytes() is rewritten, because the
    // descriptors written first do not change. The data is synced before the rename, so the name
    // never points to a file whose bytes have not reached the disk.
    if (out.write(QByteArray(1, char(0x1A))) != 1 || !out.seek(0) ||
        out.write(h.fixedBytes()) != DbfHeader::kFixedSize || !platform::FileLock::syncData(out))
        return writeFailed();
    (void)out.setPermissions(QFileInfo(path).permissions());

    // The new file is ours alone before it takes the name, and the old one stays ours until then: no other
    // writer can open either in between and write to a file that is about to be replaced.
    if (!takeOpenMarks(out, true))
        return busyError();
    std::error_code renamed;
    std::filesystem::rename(fileSystemPath(out.fileName()), fileSystemPath(path), renamed);
    // openFile() and loadHeader() can add a count warning for the new file. The table's earlier
    // warnings are put back in place of those.
    const QStringList keepWarnings = warnings;
    if (renamed) {
        // Some systems refuse to replace a file that is open: let go of both and open the new one by its name.
        const QString fresh = out.fileName();
        out.setAutoRemove(false);
        out.close();
        file.close();
        heldRecordLocks.clear();
        std::filesystem::rename(fileSystemPath(fresh), fileSystemPath(path), renamed);
        // When even the second try fails, the new file is removed and the old table is opened
        // again, so the caller gets an error with the old table still usable.
        if (renamed)
            QFile::remove(fresh);
        const XbaseStatus reopened = openFile(path, mode);
        warnings = keepWarnings;
        if (renamed)
            return error(XbaseErrorCode::Io,
                         u"cannot replace the table (%1)"_s.arg(QString::fromStdString(renamed.message())));
        return reopened;
    }
    // The new file now carries the table's name, so it must not be removed when out is destroyed.
    out.setAutoRemove(false);
    file.close();
    heldRecordLocks.clear();
    // The table's file object is opened on the new file through out before out closes, so the file
    // is held without a moment in which no handle has it.
    if (!platform::FileLock::shareOpenFile(out, file, QIODevice::ReadWrite | QIODevice::Unbuffered))
        return error(XbaseErrorCode::Io, u"cannot open the new table (%1)"_s.arg(file.errorString()));
    out.close();
    writable = true;
    const XbaseStatus loaded = loadHeader();
    // As above: the warnings from before the rewrite stay, and those from reloading the new header
    // are dropped.
    warnings = keepWarnings;
    return loaded;
}

} // namespace xbase
