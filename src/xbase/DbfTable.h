#pragma once

#include "DbfField.h"
#include "DbfHeader.h"
#include "DbfRecord.h"
#include "DbfTagInfo.h"
#include "XbaseResult.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>

namespace xbase {

class DbfTablePrivate;

// What a writer left wrong in a table and an opening or a write put right.
enum class DbfRepairKind {
    InterruptedAppend, // records past the header's count got their index entries and their place in the count
    OverstatedCount,   // the header counted more records than the file holds; the count came down to them
};

struct DbfRepair
{
    DbfRepairKind kind = DbfRepairKind::InterruptedAppend;
    QString path;
    qint64 records = 0;     // mended records (InterruptedAppend), the records the file holds (OverstatedCount)
    qint64 headerCount = 0; // what the header said before
};

// When a shared opening mends an append a killed writer left half done.
enum class DbfMending {
    AtOpen,           // the program's own tables: mended as they open
    BeforeFirstWrite, // a reader writes nothing; the first write through the table mends first
};

enum class DbfOpenMode {
    Shared,    // other processes may read and write the table too
    Exclusive, // refused while any other user has the table open; needed to restructure, pack, zap, add tags
    ReadOnly,  // shared, never writes (also for read-only files); a missing .MDX is only a warning
};

// Where a table's byte-range locks sit. Clipper-compatible programs lock other bytes than dBase programs do,
// and locks protect only where every program takes the same ones.
enum class DbfLockScheme {
    Own,     // header 0x7FFFFFFE, record n at 0x40000000 + n
    Clipper, // header/append 1,000,000,000, record n at 1,000,000,000 + n, the file lock above it
};

// A dBase III/IV table with its production .MDX and any attached Clipper .NTX files.
//
// Records are numbered from 1. Every write goes straight to the file; the record bytes are written
// before the header count that makes an appended record visible, and every index of the table is
// updated in the same call. Writes by several processes are serialised by byte-range locks.
class DbfTable
{
public:
    DbfTable();
    ~DbfTable();
    DbfTable(const DbfTable &) = delete;
    DbfTable &operator=(const DbfTable &) = delete;

    // --- files -----------------------------------------------------------------------------------
    // `path` is matched without regard to case; "\" and "/" both separate directories. A table whose
    // header says it has a production index opens that .MDX too (an error when it is missing).
    // A writer that finds records past the header's count (an append cut short) mends them first; an exclusive
    // one brings a count larger than the file holds down to it. Both are kept for takeRepairs().
    XbaseStatus open(const QString &path, DbfOpenMode mode = DbfOpenMode::Shared,
                     DbfMending mending = DbfMending::AtOpen);
    // Exclusive use for reindex(), whatever state the index files are in: a production index that is missing
    // or cannot be read is written anew, with the tags that can still be read from it, else one for each
    // field the table marks as tagged.
    XbaseStatus openForReindex(const QString &path);
    // The repairs made in this process since the last call, oldest first.
    static QList<DbfRepair> takeRepairs();
    void close();
    bool isOpen() const;
    DbfOpenMode openMode() const;
    // Chosen after open, before any record lock; attaching an .NTX chooses Clipper's.
    XbaseStatus setLockScheme(DbfLockScheme scheme);
    DbfLockScheme lockScheme() const;
    QString fileName() const; // the real path on disk

    // Creates a table (replacing nothing: an existing file is an error) with language driver cp866;
    // with tags, also its production .MDX.
    static XbaseStatus create(const QString &path, const QList<DbfField> &fields,
                              const QList<DbfTagInfo> &tags = {});
    // An empty table with this table's fields (and tags when `withTags`).
    XbaseStatus copyStructure(const QString &path, bool withTags = false) const;

    // --- structure -------------------------------------------------------------------------------
    const QList<DbfField> &fields() const;
    int fieldCount() const;
    int fieldIndex(QStringView name) const; // case-insensitive, -1 when absent
    const DbfField *field(QStringView name) const;
    DbfHeader header() const;     // as read at open / last refresh
    QByteArray rawHeader() const; // the header bytes from the file: 32 bytes, descriptors, terminator
    // Problems found at open that did not stop it, e.g. a record count the file cannot hold.
    QStringList warnings() const;

    // Restructure (exclusive only). Values are kept; tags are rebuilt; the table stays open.
    XbaseStatus addField(const DbfField &field);
    XbaseStatus dropField(QStringView name);
    // The field gets the new type/width/decimals (and name) and becomes the last field; each value is
    // converted, and a value that does not fit the new definition fails the whole change.
    XbaseStatus changeField(QStringView name, const DbfField &newDefinition);

    // --- records ---------------------------------------------------------------------------------
    // Records in the table, deleted ones included. Another process may append: refresh() re-reads it.
    qint64 recordCount() const;
    XbaseStatus refresh();

    DbfRecord newRecord() const; // a blank record with this table's fields
    XbaseResult<DbfRecord> readRecord(qint64 recno) const;
    XbaseResult<QVariant> value(qint64 recno, int field) const;
    XbaseResult<bool> isDeleted(qint64 recno) const;

    // Every record from `first` to `last` (-1: the last one known) in physical order, read in large blocks:
    // `visit` gets the record number and the raw bytes (deletion flag first) and returns false to stop.
    XbaseStatus scan(const std::function<bool(qint64 recno, QByteArrayView record)> &visit, qint64 first = 1,
                     qint64 last = -1) const;
    // Records not marked deleted, in physical order, found in one pass over the file.
    XbaseResult<QList<qint64>> liveRecords() const;
    // The given records less the deleted ones and those past the end, order kept; a long list is checked in
    // one pass over the part of the file it covers.
    XbaseResult<QList<qint64>> withoutDeleted(const QList<qint64> &recnos) const;

    // Appends; returns the new record number. Unique tags are checked before anything is written.
    XbaseResult<qint64> appendRecord(const DbfRecord &record);

    // Bulk appends, for filling a table in exclusive use: appended records are kept in memory and written
    // in large blocks (flush() writes what is held), the indexes catch up when the bulk ends (rebuilt when
    // the bulk added many records). Unique tags are still checked at each append. A process that dies
    // during the bulk leaves the records it had not written yet out of the table, never a damaged one.
    // Other changes, seeks and walks are refused until endBulkAppend(); close() ends the bulk too.
    XbaseStatus beginBulkAppend();
    XbaseStatus endBulkAppend();
    bool isBulkAppending() const;
    // Writes a whole record (deletion flag included) at `recno`.
    XbaseStatus writeRecord(qint64 recno, const DbfRecord &record);
    XbaseStatus deleteRecord(qint64 recno);
    XbaseStatus recallRecord(qint64 recno);
    XbaseStatus pack(); // exclusive: drops deleted records, rebuilds indexes
    XbaseStatus zap();  // exclusive: drops every record
    XbaseStatus flush(); // data and index files to the disk

    // Holds off every user's appends and indexed writes while a reader needs records and indexes to agree;
    // released by unlockHeader() or close().
    XbaseStatus lockHeader();
    void unlockHeader();

    // Holds off every other user's record locks, appends and indexed writes while the caller changes many
    // records: one lock instead of one a record (the file lock of the table's scheme, and the header).
    // Released by unlockFile() or close(); meanwhile every record counts as locked by this table.
    XbaseStatus lockFile(int timeoutMs = -1);
    void unlockFile();
    bool holdsFileLock() const;

    // An explicit lock held while the caller edits a record; writes take it themselves when not held.
    // `timeoutMs` < 0: the usual wait.
    XbaseStatus lockRecord(qint64 recno, int timeoutMs = -1);
    bool holdsRecordLock(qint64 recno) const;
    void unlockRecord(qint64 recno);

    // --- indexes ---------------------------------------------------------------------------------
    // Production tags first, then attached .NTX files; names compare without regard to case.
    QList<DbfTagInfo> tags() const;
    QStringList tagNames() const;
    bool hasTag(QStringView name) const;

    // Production tags (exclusive only). The expression joins field names with "+".
    XbaseStatus addTag(const QString &name, const QString &expression, bool unique = false,
                       bool descending = false);
    XbaseStatus deleteTag(QStringView name);
    XbaseStatus reindex(); // rebuilds every production tag and attached .NTX from the records
    // Removes what index rebuilds killed in `directory` (written as stored: any case, either separator) left
    // behind, their temporary files; reindex() does it too.
    static void removeIndexLeftovers(const QString &directory);

    // Opens a Clipper .NTX built on this table and keeps it current on later writes; its tag name is
    // the file's base name.
    XbaseStatus attachNtx(const QString &ntxPath);
    // After openForReindex(): an .NTX that cannot be opened (missing, cut short, damaged) is written anew by
    // reindex() from the key its header still shows, else from `knownExpression`.
    XbaseStatus attachNtxForReindex(const QString &ntxPath, const QString &knownExpression = {});
    void detachNtx(QStringView tagName);

    // Record numbers in key order (ties in record order) within the range; no table scan.
    XbaseResult<QList<qint64>> tagRecords(QStringView tag, const DbfKeyRange &range = {}) const;
    // The first record with a matching key in key order, 0 when there is none.
    XbaseResult<qint64> seek(QStringView tag, const QVariant &key, DbfSeek mode = DbfSeek::Exact) const;
    // Records whose key equals one of the keys (character keys padded with blanks), in key order, repeated
    // keys counted once: many lookups for one reading of the index files.
    XbaseResult<QList<qint64>> tagRecordsMatching(QStringView tag, const QVariantList &keys) const;
    // Every entry of a tag in key order, without collecting them; `visit` returns false to stop.
    XbaseStatus walkTag(QStringView tag, const std::function<bool(QByteArrayView key, qint64 recno)> &visit) const;
    // The key a record has (or would have) in a tag, as the tag stores it.
    XbaseResult<QByteArray> keyOf(QStringView tag, const DbfRecord &record) const;

private:
    std::unique_ptr<DbfTablePrivate> d;
};

} // namespace xbase
