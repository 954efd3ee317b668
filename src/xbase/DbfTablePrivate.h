#pragma once

#include "DbfTable.h"
#include "KeyExpression.h"
#include "MdxFile.h"
#include "NtxFile.h"
#include "ScopedRangeLock.h"

#include <QFile>
#include <QHash>
#include <QSet>

#include <functional>
#include <memory>
#include <vector>

namespace xbase {

// One index order the table keeps current: a production tag or an attached .NTX.
struct DbfIndexOrder
{
    DbfTagInfo info;
    KeyExpression key;
    NtxFile *ntx = nullptr; // null for a production tag
};

class DbfTablePrivate
{
public:
    // Lock bytes far past any real data, so they never cover records other programs read.
    static constexpr qint64 kOpenLock = 0x7FFFFFF0;
    static constexpr qint64 kHeaderLock = 0x7FFFFFFE;
    static constexpr qint64 kRecordLockBase = 0x40000000;
    // Clipper's scheme: header/append lock at the base, record n at base + n, the whole file from base + 1;
    // an .NTX is locked at the base while its pages change.
    static constexpr qint64 kClipperBase = 1000000000;
    static constexpr qint64 kClipperFileLockLength = 1000000000;
    static constexpr int kHeaderLockTimeoutMs = 10000;
    static constexpr int kRecordLockTimeoutMs = 2000;
    // How long an opener waits for another user's exclusive use (or, opening exclusively, for other users) to end.
    static constexpr int kOpenWaitMs = 3000;
    static constexpr qint64 kScanBlockBytes = 256 * 1024;
    static constexpr qsizetype kPendingBytes = 1024 * 1024;

    QFile file;
    QString path;
    DbfOpenMode mode = DbfOpenMode::Shared;
    DbfLockScheme scheme = DbfLockScheme::Own;
    bool writable = false;
    DbfHeader header;
    qint64 count = 0;
    QStringList warnings;
    qint64 mended = 0; // records of an interrupted append mended at open
    bool mendBeforeWrite = false; // opened with DbfMending::BeforeFirstWrite and not yet mended
    QSet<qint64> heldRecordLocks;
    bool heldHeaderLock = false;
    // The file lock (every record lock's byte and the header): nobody else locks a record, appends or changes
    // an index meanwhile, so writes need no locks of their own and the indexes need no re-reading.
    bool heldFileLock = false;
    bool headerLockedForFile = false; // the header lock came with the file lock and goes with it
    bool indexesReloaded = false; // since the file lock was taken

    // Bulk appends (exclusive use only): records past the file's end wait in `pending` until settled; the
    // indexes catch up when the bulk ends.
    bool bulk = false;
    qint64 fileCount = 0; // records in the file; count - fileCount are pending
    qint64 bulkFirst = 0; // first record appended in the bulk
    QByteArray pending;
    QHash<QString, QSet<QByteArray>> bulkUniqueKeys; // keys the bulk gave each unique tag

    std::unique_ptr<MdxFile> mdx;
    std::vector<std::unique_ptr<NtxFile>> ntxFiles;
    QList<DbfIndexOrder> orders;
    QStringList brokenTags; // tags whose expression we cannot evaluate: writes are refused
    // Opened for a rebuild with index files that cannot be read: what the rebuild writes anew in their place.
    QList<MdxTagInfo> salvagedTags;
    struct UnreadableNtx
    {
        QString path;
        QString expression;
    };
    QList<UnreadableNtx> unreadableNtx;

    XbaseError error(XbaseErrorCode code, const QString &what) const;
    XbaseError ioError(const QString &what) const;
    XbaseStatus requireOpen() const;
    XbaseStatus requireWritable() const;
    XbaseStatus requireExclusive(const QString &operation) const;

    XbaseStatus openFile(const QString &resolvedPath, DbfOpenMode openMode);
    // The open marks other users see: ours and the flock() of Clipper-compatible programs.
    bool takeOpenMarks(QFile &target, bool exclusive);
    XbaseError busyError() const;
    // Refuses to write through a handle whose file another program has put a new file in place of.
    XbaseStatus requireCurrentFile();
    static qint64 headerLockOffset(DbfLockScheme lockScheme)
    {
        return lockScheme == DbfLockScheme::Clipper ? kClipperBase : kHeaderLock;
    }
    static qint64 recordLockOffset(DbfLockScheme lockScheme, qint64 recno)
    {
        return (lockScheme == DbfLockScheme::Clipper ? kClipperBase : kRecordLockBase) + recno;
    }
    qint64 headerLockOffset() const { return headerLockOffset(scheme); }
    qint64 recordLockOffset(qint64 recno) const { return recordLockOffset(scheme, recno); }
    // From the first record's lock: Clipper's file lock, or every record lock's byte short of the open marks.
    qint64 fileLockLength() const
    {
        return scheme == DbfLockScheme::Clipper ? kClipperFileLockLength : kOpenLock - kRecordLockBase - 1;
    }
    // Locks the header for an append or a header change; Locked naming the table when it stays held.
    XbaseStatus lockHeader(ScopedRangeLock &lock);
    XbaseStatus lockRecord(ScopedRangeLock &lock, qint64 recno, int timeoutMs = kRecordLockTimeoutMs);
    // In shared use, every attached .NTX is locked as Clipper locks it while its pages change, and re-read.
    XbaseStatus lockIndexPages(std::vector<std::unique_ptr<ScopedRangeLock>> &locks);
    XbaseStatus loadHeader();
    QString countWarning() const;
    qint64 recordsInFile() const;
    XbaseStatus refreshCount();
    XbaseResult<QByteArray> readRaw(qint64 recno) const;
    // Records first..last in physical order, read in large blocks; `visit` returns false to stop.
    using RawVisitor = std::function<bool(qint64 recno, const char *record)>;
    XbaseStatus scan(qint64 first, qint64 last, const RawVisitor &visit) const;
    XbaseStatus requireNoBulk() const;
    // With `counted`, the header's count follows the records (see endBulkAppend for why it may wait).
    XbaseStatus settlePending(bool counted);
    XbaseResult<qint64> appendPending(QByteArray data);
    XbaseStatus catchUpIndexes(); // after a bulk: the bulk's records into every order
    XbaseStatus writeAt(qint64 offset, const QByteArray &bytes);
    // Records written past the last one: a write that fails leaves the file exactly as it was.
    XbaseStatus appendBytes(qint64 offset, const QByteArray &bytes);
    XbaseStatus writeCount(qint64 newCount);
    qint64 recordOffset(qint64 recno) const { return header.headerLength + (recno - 1) * header.recordLength; }

    // Indexes
    XbaseStatus openProductionIndex();
    void loadOrders();
    const DbfIndexOrder *order(QStringView name) const;
    XbaseStatus reloadIndexes();
    XbaseStatus requireMaintainable() const;
    XbaseStatus checkUnique(const QByteArray &record, const QByteArray *oldRecord);
    XbaseStatus updateKeys(const QByteArray *oldRecord, const QByteArray *newRecord, qint64 recno);
    XbaseStatus collectKeys(const KeyExpression &key, IndexKeyList &keys) const;
    XbaseStatus buildOrder(const DbfIndexOrder &order);
    // Writes the Clipper index at `path` anew from the table (under a temporary name, renamed into place, so that
    // a cut-short run leaves the old file) and attaches it; `expression` is the key as the file states it.
    XbaseStatus writeAndAttachNtx(const QString &path, const QByteArray &expression, const KeyExpression &key,
                                  bool unique);
    // Tag definitions for an index file that cannot be opened: the legible ones of the file, else one tag
    // for each field the descriptors mark as tagged.
    QList<MdxTagInfo> salvageTags() const;
    // Records the file holds past the header's count: an append cut short. Their keys go into every order
    // (where not there yet) and the count is set, under the header lock. Left alone while another program
    // holds one of them: a Clipper-compatible program appends so.
    XbaseStatus mendInterruptedAppend();
    XbaseStatus rebuildProductionIndex(const QList<MdxTagInfo> &tags);
    XbaseStatus writeTagFlags();
    QString mdxPath() const;
    XbaseStatus walkOrder(const DbfIndexOrder &order, const QByteArray *from, const IndexVisitor &visit) const;

    // Restructure helpers
    using RecordConverter = std::function<XbaseResult<QByteArray>(const QByteArray &, qint64)>;
    // Rewrites the table with a new header, each record converted, and rebuilds its indexes.
    XbaseStatus restructure(const DbfHeader &newHeader, const RecordConverter &convert);
    XbaseStatus rebuildAll();
    XbaseStatus rewrite(const DbfHeader &newHeader,
                        const std::function<XbaseResult<QByteArray>(const QByteArray &, qint64)> &convert,
                        bool dropDeleted);
};

} // namespace xbase
