/*
 * Implements DbfTable over a private object that holds the open file, parsed header, record count,
 * index orders and lock state. Opening reads the file and its production index. It then gives a
 * header count that trails the records their place, or lowers one that overstates them. Each
 * repair goes to a process-wide list that takeRepairs drains. Record writes keep one order:
 * writability, layout and bulk checks, a deferred mend, record, header and index-page locks, an
 * index reload, unique and key checks, then the data before the keys and the count. Structure
 * changes need exclusive use and end in index rebuilds, and bulk appends queue records until
 * endBulkAppend settles them.
 */
#include "DbfTable.h"

#include "CrashPoint.h"
#include "DbfTablePrivate.h"
#include "FileLock.h"
#include "FileNames.h"
#include "ReplacementFile.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>

#include <algorithm>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

namespace xbase {

namespace {

XbaseError notOpen()
{
    return xbaseError(XbaseErrorCode::NotOpen, u"The table is not open"_s);
}

// Only offsets and widths are compared, not names or types. A record built for another table of
// the same shape is accepted.
bool sameLayout(const QList<DbfField> &a, const QList<DbfField> &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a[i].offset != b[i].offset || a[i].width != b[i].width)
            return false;
    }
    return true;
}

} // namespace

DbfTable::DbfTable() : d(std::make_unique<DbfTablePrivate>()) {}

DbfTable::~DbfTable()
{
    // Closing also ends a pending bulk append and drops its result.
    close();
}

// --- files ---------------------------------------------------------------------------------------------------

namespace {

// One list for all tables in the process, guarded by the mutex. logRepair appends to it and
// takeRepairs empties it.
QMutex repairLogMutex;
QList<DbfRepair> repairLog;

void logRepair(DbfRepair repair)
{
    const QMutexLocker lock(&repairLogMutex);
    repairLog.append(std::move(repair));
}

// Records past the header's count, left by a writer killed in an append, get their index entries and their
// place in the count.
XbaseStatus mendInterruptedAppend(DbfTablePrivate *d)
{
    // The flag is cleared first, so a mend that fails here is not tried again by this table's
    // later writes.
    d->mendBeforeWrite = false;
    d->mended = 0;
    // The count warning is taken as it reads now, so that exact text can be removed once the count
    // is mended.
    const QString stale = d->countWarning();
    // The stated count is captured before the mend, so the repair log can show the count that was
    // found.
    const qint64 stated = d->header.recordCount;
    if (XbaseStatus mended = d->mendInterruptedAppend(); !mended) {
        // Not mended now (another user holds the header too long), it is mended by a later opening.
        d->warnings.append(mended.errorString());
        // A failed mend still returns success, so the opening or write that asked for it goes on.
        return {};
    }
    d->warnings.removeAll(stale);
    // A repair is logged only when records were actually given their place.
    if (d->mended > 0)
        logRepair(DbfRepair{DbfRepairKind::InterruptedAppend, d->path, d->mended, stated});
    return {};
}

// Before a write through a table opened to mend only then.
XbaseStatus mendBeforeWrite(DbfTablePrivate *d)
{
    if (!d->mendBeforeWrite)
        return {};
    // The count is re-read first, because another user may have mended or appended since this
    // table opened.
    if (XbaseStatus refreshed = d->refreshCount(); !refreshed)
        return refreshed;
    if (d->header.recordCount < d->count)
        return mendInterruptedAppend(d);
    // With no records past the count, nothing is left to mend, and later writes skip this check.
    d->mendBeforeWrite = false;
    return {};
}

// A header count larger than the file holds, brought down to the records there (exclusive use).
XbaseStatus correctOverstatedCount(DbfTablePrivate *d)
{
    const qint64 stated = d->header.recordCount;
    // The header gets the number of records the file holds. For example, a header saying 120 over
    // 100 records is written as 100 and logged as (100, 120).
    if (XbaseStatus fixed = d->writeCount(d->count); !fixed)
        return fixed;
    logRepair(DbfRepair{DbfRepairKind::OverstatedCount, d->path, d->count, stated});
    return {};
}

} // namespace

XbaseStatus DbfTable::open(const QString &path, DbfOpenMode mode, DbfMending mending)
{
    // Any table open before is closed, and the warnings and mend count start empty.
    close();
    d->warnings.clear();
    d->mended = 0;
    XbaseStatus opened = d->openFile(FileNames::resolve(path), mode);
    if (opened)
        opened = d->openProductionIndex();
    // Only a writable table mends. A read-only one leaves the mismatch in place.
    if (opened && d->writable && d->header.recordCount < d->count) {
        // A shared opening that asked to wait defers the mend to the first write. Any other
        // opening mends now, and still succeeds when the header cannot be taken.
        if (mode == DbfOpenMode::Shared && mending == DbfMending::BeforeFirstWrite)
            d->mendBeforeWrite = true;
        else
            opened = mendInterruptedAppend(d.get());
    }
    if (!opened) {
        // Any failure closes again, so no half-open state is left.
        close();
        return opened;
    }
    // An overstated count is corrected at opening only under exclusive writable use. Otherwise
    // appendRecord writes its own count over it.
    if (d->writable && mode == DbfOpenMode::Exclusive && d->header.recordCount > d->count) {
        if (XbaseStatus fixed = correctOverstatedCount(d.get()); !fixed) {
            close();
            return fixed;
        }
    }
    return {};
}

QList<DbfRepair> DbfTable::takeRepairs()
{
    const QMutexLocker lock(&repairLogMutex);
    // The whole list is handed over and left empty in one step under the lock.
    return std::exchange(repairLog, {});
}

XbaseStatus DbfTable::openForReindex(const QString &path)
{
    close();
    d->warnings.clear();
    XbaseStatus opened = d->openFile(FileNames::resolve(path), DbfOpenMode::Exclusive);
    if (opened) {
        // An unreadable production index does not stop a reindex. It becomes a warning, and the
        // tags that can still be read are kept for the rebuild.
        if (XbaseStatus indexed = d->openProductionIndex(); !indexed) {
            d->warnings.append(indexed.errorString());
            d->salvagedTags = d->salvageTags();
        }
        if (d->header.recordCount > d->count) {
            opened = correctOverstatedCount(d.get());
        } else if (d->header.recordCount < d->count) {
            // The rebuild gives the records past the count their index entries.
            const qint64 stated = d->header.recordCount;
            // The count rises to the records present. For example, a stated 98 over 100 records
            // writes 100 and logs 2 records at 98.
            opened = d->writeCount(d->count);
            if (opened)
                logRepair(DbfRepair{DbfRepairKind::InterruptedAppend, d->path, d->count - stated, stated});
        }
    }
    if (!opened)
        close();
    return opened;
}

void DbfTable::close()
{
    if (!d)
        return;
    // The bulk ends while the file is still open, so pending records can still be written.
    if (d->bulk)
        (void)endBulkAppend(); // what cannot be written now is reported by nobody: callers end bulks themselves
    // Per-open state goes back to its defaults, so the next open starts from an empty header and a
    // zero count.
    d->orders.clear();
    d->ntxFiles.clear();
    d->mdx.reset();
    if (d->file.isOpen())
        d->file.close();
    d->heldRecordLocks.clear();
    d->heldHeaderLock = false;
    d->heldFileLock = false;
    d->headerLockedForFile = false;
    d->mendBeforeWrite = false;
    d->salvagedTags.clear();
    d->unreadableNtx.clear();
    d->count = 0;
    d->header = DbfHeader();
}

bool DbfTable::isOpen() const
{
    return d->file.isOpen();
}

DbfOpenMode DbfTable::openMode() const
{
    return d->mode;
}

XbaseStatus DbfTable::setLockScheme(DbfLockScheme scheme)
{
    // Setting the current scheme again always succeeds. A change is refused while any record lock
    // is held.
    if (scheme == d->scheme)
        return {};
    if (!d->heldRecordLocks.isEmpty())
        return d->error(XbaseErrorCode::InvalidArgument, u"the lock scheme cannot change while records are locked"_s);
    d->scheme = scheme;
    return {};
}

DbfLockScheme DbfTable::lockScheme() const
{
    return d->scheme;
}

QString DbfTable::fileName() const
{
    return d->path;
}

XbaseStatus DbfTable::create(const QString &path, const QList<DbfField> &fields, const QList<DbfTagInfo> &tags)
{
    const QString target = FileNames::resolve(path);
    // The check gives a clear message. The NewOnly open below also refuses a file that appeared
    // after the check.
    if (QFileInfo::exists(target))
        return xbaseError(XbaseErrorCode::InvalidArgument,
                          u"%1: the file already exists"_s.arg(QDir::toNativeSeparators(target)));
    XbaseResult<DbfHeader> header = DbfHeader::forFields(fields);
    if (!header)
        return xbaseError(header.code(), u"%1: %2"_s.arg(QDir::toNativeSeparators(target), header.errorString()));
    // The file is written with no index, so no descriptor may claim a tag. The tags are built
    // afterwards on a reopened table.
    for (DbfField &field : header.value().fields)
        field.hasTag = false;
    QFile file(target);
    if (!file.open(QIODevice::NewOnly | QIODevice::WriteOnly))
        return xbaseError(XbaseErrorCode::Io,
                          u"%1: cannot create the table (%2)"_s.arg(QDir::toNativeSeparators(target), file.errorString()));
    // The header is followed by the 0x1A end-of-file marker, which makes a table with zero
    // records.
    const QByteArray bytes = header.value().toBytes() + char(0x1A);
    if (file.write(bytes) != bytes.size() || !file.flush())
        return xbaseError(XbaseErrorCode::Io,
                          u"%1: cannot write the table (%2)"_s.arg(QDir::toNativeSeparators(target), file.errorString()));
    file.close();
    if (tags.isEmpty())
        return {};

    DbfTable table;
    if (XbaseStatus opened = table.open(target, DbfOpenMode::Exclusive); !opened)
        return opened;
    QList<MdxTagInfo> mdxTags;
    for (const DbfTagInfo &tag : tags)
        mdxTags.append(MdxTagInfo{tag.name, tag.expression, IndexKeyType::Character, 0, tag.unique, tag.descending});
    return table.d->rebuildProductionIndex(mdxTags);
}

XbaseStatus DbfTable::copyStructure(const QString &path, bool withTags) const
{
    if (!isOpen())
        return notOpen();
    QList<DbfTagInfo> tags;
    if (withTags) {
        for (const DbfIndexOrder &o : std::as_const(d->orders)) {
            // Only production-index tags are copied; attached .ntx orders are left out.
            if (!o.ntx)
                tags.append(o.info);
        }
    }
    return create(path, d->header.fields, tags);
}

// --- structure -----------------------------------------------------------------------------------------------

const QList<DbfField> &DbfTable::fields() const
{
    return d->header.fields;
}

int DbfTable::fieldCount() const
{
    return int(d->header.fields.size());
}

int DbfTable::fieldIndex(QStringView name) const
{
    // Names match as in DbfRecord::indexOf: the wanted name is trimmed and compared
    // case-insensitively.
    const QStringView wanted = name.trimmed();
    for (int i = 0; i < d->header.fields.size(); ++i) {
        if (wanted.compare(d->header.fields.at(i).name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

const DbfField *DbfTable::field(QStringView name) const
{
    const int i = fieldIndex(name);
    // The pointer points into the header's field list. It stays valid only while that header is
    // not replaced, as close replaces it.
    return i < 0 ? nullptr : &d->header.fields.at(i);
}

DbfHeader DbfTable::header() const
{
    return d->header;
}

QByteArray DbfTable::rawHeader() const
{
    // An empty array is returned when the table is closed or the seek fails. The file position is
    // moved.
    if (!isOpen() || !d->file.seek(0))
        return {};
    return d->file.read(d->header.headerLength);
}

QStringList DbfTable::warnings() const
{
    return d->warnings;
}

XbaseStatus DbfTable::addField(const DbfField &field)
{
    if (XbaseStatus ok = d->requireExclusive(u"Adding a field"_s); !ok)
        return ok;
    // fieldIndex compares case-insensitively, so "name" clashes with an existing "NAME".
    if (fieldIndex(field.name) >= 0)
        return d->error(XbaseErrorCode::InvalidArgument, u"field %1 exists already"_s.arg(field.name.toUpper()));
    QList<DbfField> fields = d->header.fields;
    fields.append(field);
    // forFields lays out the longer list and may reject it, for example when the new field does
    // not fit.
    XbaseResult<DbfHeader> header = DbfHeader::forFields(fields);
    if (!header)
        return d->error(header.code(), header.errorString());
    const int oldLength = d->header.recordLength;
    const QByteArray blank(field.width, ' ');
    // The new field is last, so each old record keeps its bytes and gains blanks. For example, a
    // 50-byte record with an 8-wide field becomes 58 bytes ending in 8 spaces.
    auto convert = [oldLength, blank](const QByteArray &record, qint64) -> XbaseResult<QByteArray> {
        return record.left(oldLength) + blank;
    };
    return d->restructure(header.value(), convert);
}

XbaseStatus DbfTable::dropField(QStringView name)
{
    if (XbaseStatus ok = d->requireExclusive(u"Dropping a field"_s); !ok)
        return ok;
    const int index = fieldIndex(name);
    if (index < 0)
        return d->error(XbaseErrorCode::NotFound, u"no field %1"_s.arg(name));
    QList<DbfField> fields = d->header.fields;
    const DbfField dropped = fields.takeAt(index);
    XbaseResult<DbfHeader> header = DbfHeader::forFields(fields);
    if (!header)
        return d->error(header.code(), header.errorString());
    // The dropped field's bytes are cut at its old offset, and the fields after it move left by
    // its width.
    auto convert = [dropped](const QByteArray &record, qint64) -> XbaseResult<QByteArray> {
        QByteArray result = record;
        result.remove(dropped.offset, dropped.width);
        return result;
    };
    return d->restructure(header.value(), convert);
}

XbaseStatus DbfTable::changeField(QStringView name, const DbfField &newDefinition)
{
    if (XbaseStatus ok = d->requireExclusive(u"Changing a field"_s); !ok)
        return ok;
    const int index = fieldIndex(name);
    if (index < 0)
        return d->error(XbaseErrorCode::NotFound, u"no field %1"_s.arg(name));
    DbfField target = newDefinition;
    // An empty new name keeps the old one. Names are stored upper-cased.
    if (target.name.isEmpty())
        target.name = d->header.fields[index].name;
    target.name = target.name.toUpper();
    const int clash = fieldIndex(target.name);
    // A clash with the field itself is allowed, so a field can be changed without a rename.
    if (clash >= 0 && clash != index)
        return d->error(XbaseErrorCode::InvalidArgument, u"field %1 exists already"_s.arg(target.name));

    QList<DbfField> fields = d->header.fields;
    // The changed field moves to the end of the field list. Its old bytes are cut out and its new
    // encoding is appended to each record.
    const DbfField old = fields.takeAt(index);
    fields.append(target);
    XbaseResult<DbfHeader> header = DbfHeader::forFields(fields);
    if (!header)
        return d->error(header.code(), header.errorString());
    // The last field is the changed one, with the offset and width forFields gave it.
    const DbfField converted = header.value().fields.last();
    auto convert = [old, converted, this](const QByteArray &record, qint64 recno) -> XbaseResult<QByteArray> {
        const QByteArrayView raw = QByteArrayView(record).sliced(old.offset, old.width);
        // Each value is decoded with the old definition and encoded with the new one. The first
        // record that does not fit stops the restructure and names its record number.
        XbaseResult<QByteArray> bytes = converted.encode(old.decode(raw));
        if (!bytes)
            return d->error(bytes.code(),
                            u"record %1 does not fit the changed field: %2"_s.arg(recno).arg(bytes.errorString()));
        QByteArray result = record;
        result.remove(old.offset, old.width);
        return result + bytes.value();
    };
    return d->restructure(header.value(), convert);
}

// --- records -------------------------------------------------------------------------------------------------

qint64 DbfTable::recordCount() const
{
    // The count is as of the last refresh or write. Appends by other users show only after
    // refresh().
    return d->count;
}

XbaseStatus DbfTable::refresh()
{
    if (!isOpen())
        return notOpen();
    return d->refreshCount();
}

DbfRecord DbfTable::newRecord() const
{
    // A blank record of spaces, not deleted, with record number 0.
    return DbfRecord(d->header.fields);
}

XbaseResult<DbfRecord> DbfTable::readRecord(qint64 recno) const
{
    if (!isOpen())
        return notOpen();
    XbaseResult<QByteArray> raw = d->readRaw(recno);
    if (!raw)
        return raw.error();
    return DbfRecord(d->header.fields, std::move(raw).value(), recno);
}

XbaseResult<QVariant> DbfTable::value(qint64 recno, int field) const
{
    // The field number is checked before any read, so a bad field number costs no I/O.
    if (field < 0 || field >= fieldCount())
        return d->error(XbaseErrorCode::NotFound, u"no field number %1"_s.arg(field));
    XbaseResult<DbfRecord> record = readRecord(recno);
    if (!record)
        return record.error();
    return record.value().value(field);
}

XbaseResult<bool> DbfTable::isDeleted(qint64 recno) const
{
    XbaseResult<DbfRecord> record = readRecord(recno);
    if (!record)
        return record.error();
    return record.value().isDeleted();
}

XbaseStatus DbfTable::scan(const std::function<bool(qint64, QByteArrayView)> &visit, qint64 first, qint64 last) const
{
    if (!isOpen())
        return notOpen();
    const qsizetype length = d->header.recordLength;
    // A negative last means up to the current count. Each view is exactly one record length.
    return d->scan(first, last < 0 ? d->count : last,
                   [&](qint64 recno, const char *raw) { return visit(recno, QByteArrayView(raw, length)); });
}

XbaseResult<QList<qint64>> DbfTable::liveRecords() const
{
    if (!isOpen())
        return notOpen();
    QList<qint64> live;
    live.reserve(d->count);
    const XbaseStatus scanned = d->scan(1, d->count, [&](qint64 recno, const char *raw) {
        // A record is live when its first byte is not '*'.
        if (*raw != '*')
            live.append(recno);
        return true;
    });
    if (!scanned)
        return scanned.error();
    return live;
}

XbaseResult<QList<qint64>> DbfTable::withoutDeleted(const QList<qint64> &recnos) const
{
    if (!isOpen())
        return notOpen();
    if (recnos.isEmpty())
        return recnos;
    const auto [lowest, highest] = std::minmax_element(recnos.cbegin(), recnos.cend());
    // An index written by another user may already hold records we have not counted yet.
    if (*highest > d->count) {
        if (XbaseStatus refreshed = d->refreshCount(); !refreshed)
            return refreshed.error();
    }
    // Numbers outside 1..count are dropped. The result keeps the input order and any duplicates.
    const qint64 low = qMax<qint64>(1, *lowest);
    const qint64 high = qMin(*highest, d->count);
    QList<qint64> kept;
    kept.reserve(recnos.size());
    if (high < low)
        return kept;
    // A few records are read one by one; many are cheaper to find in one pass over their part of the file.
    const qint64 span = high - low + 1;
    // Each single read is costed at 4096 bytes against the bytes of the span. For example, 10
    // records spread over 100000 records of 100 bytes gives 40960 < 10000000, so they are read one
    // by one. 5000 records over 1000 gives 20480000 ≥ 100000, so the span is scanned.
    if (qint64(recnos.size()) * 4096 < span * d->header.recordLength) {
        for (qint64 recno : recnos) {
            if (recno < low || recno > high)
                continue;
            XbaseResult<QByteArray> raw = d->readRaw(recno);
            if (!raw)
                return raw.error();
            if (!raw.value().startsWith('*'))
                kept.append(recno);
        }
        return kept;
    }
    // One flag per record of the span, indexed by recno - low.
    std::vector<char> live(size_t(span), 0);
    const XbaseStatus scanned = d->scan(low, high, [&](qint64 recno, const char *raw) {
        live[size_t(recno - low)] = *raw != '*';
        return true;
    });
    if (!scanned)
        return scanned.error();
    for (qint64 recno : recnos) {
        if (recno >= low && recno <= high && live[size_t(recno - low)])
            kept.append(recno);
    }
    return kept;
}

XbaseStatus DbfTable::beginBulkAppend()
{
    // Beginning again while a bulk runs does nothing.
    if (d->bulk)
        return {};
    if (XbaseStatus ok = d->requireExclusive(u"A bulk append"_s); !ok)
        return ok;
    if (XbaseStatus ok = d->requireMaintainable(); !ok)
        return ok;
    d->bulk = true;
    // This is the record number the first queued record will get.
    d->bulkFirst = d->count + 1;
    d->pending.clear();
    d->bulkUniqueKeys.clear();
    return {};
}

XbaseStatus DbfTable::endBulkAppend()
{
    if (!d->bulk)
        return {};
    // Records that cannot be written stay held, and the bulk goes on, so the caller may try again. The count
    // waits for the indexes: a process that dies before they caught up leaves records past the count, which
    // the next opening gives their entries.
    if (XbaseStatus settled = d->settlePending(false); !settled)
        return settled;
    d->bulk = false;
    d->bulkUniqueKeys.clear();
    if (XbaseStatus caughtUp = d->catchUpIndexes(); !caughtUp)
        return caughtUp;
    // The header is rewritten only when its count differs from the records held.
    return d->header.recordCount == d->count ? XbaseStatus() : d->writeCount(d->count);
}

bool DbfTable::isBulkAppending() const
{
    return d->bulk;
}

XbaseResult<qint64> DbfTable::appendRecord(const DbfRecord &record)
{
    if (XbaseStatus ok = d->requireWritable(); !ok)
        return ok.error();
    // The layout and size must match the current header. A record built before a restructure is
    // refused.
    if (!sameLayout(record.fields(), d->header.fields) || record.data().size() != d->header.recordLength)
        return d->error(XbaseErrorCode::InvalidArgument, u"the record was made for another layout"_s);
    if (XbaseStatus ok = d->requireMaintainable(); !ok)
        return ok.error();
    if (d->bulk)
        return d->appendPending(record.data());
    if (XbaseStatus mended = mendBeforeWrite(d.get()); !mended)
        return mended.error();

    ScopedRangeLock headerLock;
    // The header lock serialises appenders, and the count is re-read under it so the new record
    // number is current.
    if (XbaseStatus locked = d->lockHeader(headerLock); !locked)
        return locked.error();
    if (XbaseStatus refreshed = d->refreshCount(); !refreshed)
        return refreshed.error();
    // A count larger than the file holds comes down with this append's count.
    const qint64 stated = d->header.recordCount;
    // Clipper's append holds the new record's lock too, so a file lock of another program keeps it out. That
    // program may append under its file lock alone: once the record is ours the records are counted again.
    ScopedRangeLock newRecordLock;
    // The next record number is locked, then the count is re-read. If another program appended
    // meanwhile, the new next number is locked and the check repeats until the count stays still.
    // Any lock failure returns busyError.
    for (qint64 lockedRecno = 0; d->scheme == DbfLockScheme::Clipper && lockedRecno != d->count + 1;) {
        lockedRecno = d->count + 1;
        if (XbaseStatus locked = d->lockRecord(newRecordLock, lockedRecno); !locked)
            return d->busyError();
        if (XbaseStatus refreshed = d->refreshCount(); !refreshed)
            return refreshed.error();
    }
    std::vector<std::unique_ptr<ScopedRangeLock>> pageLocks;
    // Index pages are locked before the reload, so the unique and key checks see other users'
    // current entries.
    if (XbaseStatus locked = d->lockIndexPages(pageLocks); !locked)
        return locked.error();
    if (XbaseStatus reloaded = d->reloadIndexes(); !reloaded)
        return reloaded.error();

    QByteArray data = record.data();
    // Any flag other than '*' is stored as a space.
    if (data[0] != '*')
        data[0] = ' ';
    if (XbaseStatus unique = d->checkUnique(data, nullptr); !unique)
        return unique.error();
    // Key errors (a date that does not exist in a date tag) surface before anything is written.
    for (const DbfIndexOrder &o : std::as_const(d->orders)) {
        if (XbaseResult<QByteArray> key = o.key.evaluate(data); !key)
            return d->error(key.code(), key.errorString());
    }

    // The record takes the next number and is followed by a fresh 0x1A marker.
    const qint64 recno = d->count + 1;
    // The record goes to the file before the count that makes it visible.
    if (XbaseStatus w = d->appendBytes(d->recordOffset(recno), data + char(0x1A)); !w)
        return w.error();
    crashPoint("append-record-written");
    // A key error is held back because the record is already in the file. The count is still
    // written to make the record visible, and the error is returned afterwards.
    const XbaseStatus keys = d->updateKeys(nullptr, &data, recno);
    crashPoint("append-keys-written");
    if (XbaseStatus w = d->writeCount(recno); !w)
        return w.error();
    d->count = recno;
    // Both counts advance, so later code sees the record as in the file and counted.
    d->fileCount = recno;
    if (stated >= recno)
        logRepair(DbfRepair{DbfRepairKind::OverstatedCount, d->path, recno - 1, stated});
    if (!keys)
        return keys.error();
    return recno;
}

XbaseStatus DbfTable::writeRecord(qint64 recno, const DbfRecord &record)
{
    if (XbaseStatus ok = d->requireWritable(); !ok)
        return ok;
    if (!sameLayout(record.fields(), d->header.fields) || record.data().size() != d->header.recordLength)
        return d->error(XbaseErrorCode::InvalidArgument, u"the record was made for another layout"_s);
    if (XbaseStatus ok = d->requireMaintainable(); !ok)
        return ok;
    if (XbaseStatus ok = d->requireNoBulk(); !ok)
        return ok;
    if (XbaseStatus mended = mendBeforeWrite(d.get()); !mended)
        return mended;
    // A record number past the known count may belong to another user's append, so the count is
    // re-read before refusing it.
    if (recno > d->count) {
        if (XbaseStatus refreshed = d->refreshCount(); !refreshed)
            return refreshed;
    }
    if (recno < 1 || recno > d->count)
        return d->error(XbaseErrorCode::NotFound, u"there is no record %1"_s.arg(recno));

    ScopedRangeLock recordLock;
    // The record lock comes first. Header and index-page locks are taken only when there are
    // indexes whose keys may change.
    if (XbaseStatus locked = d->lockRecord(recordLock, recno); !locked)
        return locked;
    ScopedRangeLock headerLock;
    std::vector<std::unique_ptr<ScopedRangeLock>> pageLocks;
    if (!d->orders.isEmpty()) {
        if (XbaseStatus locked = d->lockHeader(headerLock); !locked)
            return locked;
        if (XbaseStatus locked = d->lockIndexPages(pageLocks); !locked)
            return locked;
        if (XbaseStatus reloaded = d->reloadIndexes(); !reloaded)
            return reloaded;
    }

    // The stored record is read under the lock, so its old keys can be found for removal and the
    // unique check.
    XbaseResult<QByteArray> old = d->readRaw(recno);
    if (!old)
        return old.error();
    QByteArray data = record.data();
    if (data[0] != '*')
        data[0] = ' ';
    if (XbaseStatus unique = d->checkUnique(data, &old.value()); !unique)
        return unique;
    for (const DbfIndexOrder &o : std::as_const(d->orders)) {
        if (XbaseResult<QByteArray> key = o.key.evaluate(data); !key)
            return d->error(key.code(), key.errorString());
    }
    if (XbaseStatus w = d->writeAt(d->recordOffset(recno), data); !w)
        return w;
    return d->updateKeys(&old.value(), &data, recno);
}

// Only the flag byte is written. Deleted records keep their keys, so no header or index lock is
// taken.
static XbaseStatus setDeletionFlag(DbfTablePrivate *d, qint64 recno, char flag)
{
    if (XbaseStatus ok = d->requireWritable(); !ok)
        return ok;
    if (XbaseStatus ok = d->requireNoBulk(); !ok)
        return ok;
    if (XbaseStatus mended = mendBeforeWrite(d); !mended)
        return mended;
    if (recno > d->count) {
        if (XbaseStatus refreshed = d->refreshCount(); !refreshed)
            return refreshed;
    }
    if (recno < 1 || recno > d->count)
        return d->error(XbaseErrorCode::NotFound, u"there is no record %1"_s.arg(recno));
    ScopedRangeLock recordLock;
    if (XbaseStatus locked = d->lockRecord(recordLock, recno); !locked)
        return locked;
    // Deleted records keep their keys, so the indexes do not change.
    return d->writeAt(d->recordOffset(recno), QByteArray(1, flag));
}

XbaseStatus DbfTable::deleteRecord(qint64 recno)
{
    return setDeletionFlag(d.get(), recno, '*');
}

XbaseStatus DbfTable::recallRecord(qint64 recno)
{
    return setDeletionFlag(d.get(), recno, ' ');
}

XbaseStatus DbfTable::pack()
{
    if (XbaseStatus ok = d->requireExclusive(u"Packing"_s); !ok)
        return ok;
    // Each record passes through unchanged, and rewrite decides which records are kept. All
    // indexes are rebuilt afterwards.
    auto keep = [](const QByteArray &record, qint64) -> XbaseResult<QByteArray> { return record; };
    if (XbaseStatus written = d->rewrite(d->header, keep, true); !written)
        return written;
    return d->rebuildAll();
}

XbaseStatus DbfTable::zap()
{
    if (XbaseStatus ok = d->requireExclusive(u"Zapping"_s); !ok)
        return ok;
    // The file is cut back to its header, given a new end marker and a zero count. Every index is
    // then rebuilt from no records.
    if (!d->file.resize(d->header.headerLength))
        return d->ioError(u"cannot truncate the table"_s);
    if (XbaseStatus w = d->writeAt(d->header.headerLength, QByteArray(1, char(0x1A))); !w)
        return w;
    if (XbaseStatus w = d->writeCount(0); !w)
        return w;
    d->count = 0;
    d->fileCount = 0;
    return d->rebuildAll();
}

XbaseStatus DbfTable::flush()
{
    if (!isOpen())
        return notOpen();
    // Queued bulk records are written first. The data is then synced to disk, then each index is
    // flushed.
    if (XbaseStatus settled = d->settlePending(true); !settled)
        return settled;
    if (d->writable && !platform::FileLock::syncData(d->file))
        return d->ioError(u"cannot flush the table to disk"_s);
    if (d->mdx && d->writable) {
        if (XbaseStatus flushed = d->mdx->flush(); !flushed)
            return d->error(flushed.code(), u"cannot flush the production index: %1"_s.arg(flushed.errorString()));
    }
    // A read-only table breaks out on the first pass, so no .ntx is flushed.
    for (const std::unique_ptr<NtxFile> &ntx : d->ntxFiles) {
        if (!d->writable)
            break;
        if (XbaseStatus flushed = ntx->flush(); !flushed)
            return d->error(flushed.code(), u"cannot flush %1: %2"_s.arg(ntx->fileName(), flushed.errorString()));
    }
    return {};
}

XbaseStatus DbfTable::lockHeader()
{
    if (XbaseStatus ok = d->requireOpen(); !ok)
        return ok;
    // The lock is not counted: a second call does nothing, and one unlockHeader releases it.
    if (d->heldHeaderLock)
        return {};
    // A file open for reading only can hold only a shared lock; it still keeps writers out.
    const auto kind = d->writable ? platform::FileLock::Kind::Exclusive : platform::FileLock::Kind::Shared;
    if (!platform::FileLock::lock(d->file, d->headerLockOffset(), 1, kind, DbfTablePrivate::kHeaderLockTimeoutMs))
        return d->error(XbaseErrorCode::Locked, u"the table header is locked by another user"_s);
    d->heldHeaderLock = true;
    return {};
}

void DbfTable::unlockHeader()
{
    if (std::exchange(d->heldHeaderLock, false))
        platform::FileLock::unlock(d->file, d->headerLockOffset(), 1);
}

XbaseStatus DbfTable::lockFile(int timeoutMs)
{
    if (XbaseStatus ok = d->requireWritable(); !ok)
        return ok;
    if (XbaseStatus ok = d->requireNoBulk(); !ok)
        return ok;
    if (d->heldFileLock)
        return {};
    // This is remembered so that unlockFile releases the header only if this call took it.
    const bool headerWasHeld = d->heldHeaderLock;
    if (XbaseStatus header = lockHeader(); !header)
        return header;
    d->headerLockedForFile = !headerWasHeld;
    const qint64 first = d->recordLockOffset(1);
    // The range starts at record 1's lock byte and spans fileLockLength(). A negative timeout
    // means the default record-lock wait.
    if (!platform::FileLock::lock(d->file, first, d->fileLockLength(), platform::FileLock::Kind::Exclusive,
                                  timeoutMs < 0 ? DbfTablePrivate::kRecordLockTimeoutMs : timeoutMs)) {
        if (!headerWasHeld)
            unlockHeader();
        return d->error(XbaseErrorCode::Locked, u"records of the table are locked by another user"_s);
    }
    // On failure both locks are undone in reverse order, leaving the state as it was before the
    // call.
    if (XbaseStatus current = d->requireCurrentFile(); !current) {
        platform::FileLock::unlock(d->file, first, d->fileLockLength());
        if (!headerWasHeld)
            unlockHeader();
        return current;
    }
    d->heldFileLock = true;
    // The indexes are marked as not yet reloaded under this lock.
    d->indexesReloaded = false;
    return {};
}

void DbfTable::unlockFile()
{
    if (!std::exchange(d->heldFileLock, false))
        return;
    // The record locks taken before stay held: their bytes lie inside the range, so they are taken again.
    platform::FileLock::unlock(d->file, d->recordLockOffset(1), d->fileLockLength());
    // Record locks taken before the file lock are taken again one byte each; the results of these
    // calls are not checked.
    for (qint64 recno : std::as_const(d->heldRecordLocks))
        (void)platform::FileLock::tryLock(d->file, d->recordLockOffset(recno), 1, platform::FileLock::Kind::Exclusive);
    if (std::exchange(d->headerLockedForFile, false))
        unlockHeader();
}

bool DbfTable::holdsFileLock() const
{
    return d->heldFileLock;
}

XbaseStatus DbfTable::lockRecord(qint64 recno, int timeoutMs)
{
    if (XbaseStatus ok = d->requireWritable(); !ok)
        return ok;
    if (XbaseStatus ok = d->requireNoBulk(); !ok)
        return ok;
    // A record already held, or any record under the file lock, succeeds without a new lock. Under
    // the file lock it is not added to heldRecordLocks.
    if (d->heldRecordLocks.contains(recno) || d->heldFileLock)
        return {};
    if (!platform::FileLock::lock(d->file, d->recordLockOffset(recno), 1, platform::FileLock::Kind::Exclusive,
                                  timeoutMs < 0 ? DbfTablePrivate::kRecordLockTimeoutMs : timeoutMs))
        return d->error(XbaseErrorCode::Locked, u"record %1 is locked by another user"_s.arg(recno));
    d->heldRecordLocks.insert(recno);
    return {};
}

void DbfTable::unlockRecord(qint64 recno)
{
    // Under the file lock the record's byte stays locked with the rest.
    if (d->heldRecordLocks.remove(recno) && !d->heldFileLock)
        platform::FileLock::unlock(d->file, d->recordLockOffset(recno), 1);
}

bool DbfTable::holdsRecordLock(qint64 recno) const
{
    // The file lock counts as holding every record.
    return d->heldFileLock || d->heldRecordLocks.contains(recno);
}

// --- indexes -------------------------------------------------------------------------------------------------

QList<DbfTagInfo> DbfTable::tags() const
{
    QList<DbfTagInfo> result;
    for (const DbfIndexOrder &o : std::as_const(d->orders))
        result.append(o.info);
    return result;
}

QStringList DbfTable::tagNames() const
{
    QStringList names;
    for (const DbfIndexOrder &o : std::as_const(d->orders))
        names.append(o.info.name);
    return names;
}

bool DbfTable::hasTag(QStringView name) const
{
    return d->order(name) != nullptr;
}

XbaseStatus DbfTable::addTag(const QString &name, const QString &expression, bool unique, bool descending)
{
    if (XbaseStatus ok = d->requireExclusive(u"Adding an index tag"_s); !ok)
        return ok;
    // For example, "  cust_no " becomes "CUST_NO". Names of 1 to 10 characters are accepted.
    const QString tagName = name.trimmed().toUpper();
    if (tagName.isEmpty() || tagName.size() > 10)
        return d->error(XbaseErrorCode::InvalidArgument, u"tag name \"%1\" must have 1 to 10 characters"_s.arg(name));
    // An .ntx order with the same name does not block a new production tag.
    if (d->order(tagName) && !d->order(tagName)->ntx)
        return d->error(XbaseErrorCode::InvalidArgument, u"tag %1 exists already"_s.arg(tagName));
    XbaseResult<KeyExpression> key = KeyExpression::parse(expression, d->header.fields);
    if (!key)
        return d->error(key.code(), key.errorString());

    // Without a production index, one is built from scratch holding just this tag.
    if (!d->mdx)
        return d->rebuildProductionIndex({MdxTagInfo{tagName, key.value().text(), key.value().type(),
                                                     key.value().keyLength(), unique, descending}});
    if (d->mdx->tags().size() >= MdxFile::MaxTags)
        return d->error(XbaseErrorCode::InvalidArgument, u"the production index holds %1 tags already"_s.arg(
                                                             MdxFile::MaxTags));
    const MdxTagInfo tag{tagName, key.value().text(), key.value().type(), key.value().keyLength(), unique, descending};
    if (XbaseStatus added = d->mdx->addTag(tag); !added)
        return d->error(added.code(), u"cannot add tag %1: %2"_s.arg(tagName, added.errorString()));
    // The orders are reloaded so the new tag can be found and filled. If filling fails, the tag is
    // dropped and the orders are reloaded again, so no empty tag remains.
    d->loadOrders();
    const DbfIndexOrder *added = d->order(tagName);
    XbaseStatus built = added ? d->buildOrder(*added)
                              : d->error(XbaseErrorCode::BadFile, u"tag %1 did not take"_s.arg(tagName));
    if (!built) {
        d->mdx->dropTag(tagName);
        d->loadOrders();
        return built;
    }
    // The descriptors' tag flags are rewritten to match the tags now present.
    return d->writeTagFlags();
}

XbaseStatus DbfTable::deleteTag(QStringView name)
{
    if (XbaseStatus ok = d->requireExclusive(u"Deleting an index tag"_s); !ok)
        return ok;
    if (!d->mdx || !d->mdx->tag(name.toString()))
        return d->error(XbaseErrorCode::NotFound, u"no tag %1"_s.arg(name));
    // Deleting the last tag rebuilds the production index with no tags, rather than dropping from
    // it.
    if (d->mdx->tags().size() == 1)
        return d->rebuildProductionIndex({});
    if (XbaseStatus dropped = d->mdx->dropTag(name.toString()); !dropped)
        return d->error(dropped.code(), u"cannot delete tag %1: %2"_s.arg(name).arg(dropped.errorString()));
    d->loadOrders();
    return d->writeTagFlags();
}

XbaseStatus DbfTable::reindex()
{
    if (XbaseStatus ok = d->requireExclusive(u"Rebuilding the indexes"_s); !ok)
        return ok;
    // Leftover index files in the table's directory are removed before the rebuild.
    removeIndexLeftovers(QFileInfo(d->path).absolutePath());
    return d->rebuildAll();
}

void DbfTable::removeIndexLeftovers(const QString &directory)
{
    ReplacementFile::removeLeftovers(FileNames::resolve(directory), {u"*.mdx"_s, u"*.ntx"_s});
}

XbaseStatus DbfTable::attachNtx(const QString &ntxPath)
{
    if (!isOpen())
        return notOpen();
    if (XbaseStatus ok = d->requireNoBulk(); !ok)
        return ok;
    // A table kept with Clipper indexes is locked the way Clipper-compatible programs lock it.
    if (XbaseStatus scheme = setLockScheme(DbfLockScheme::Clipper); !scheme)
        return scheme;
    const QString resolved = FileNames::resolve(ntxPath);
    // The order name is the file name without its last suffix, upper-cased. For example,
    // cust.by.name.ntx gives CUST.BY.NAME.
    const QString tagName = QFileInfo(resolved).completeBaseName().toUpper();
    if (d->order(tagName))
        return d->error(XbaseErrorCode::InvalidArgument, u"an index named %1 is open already"_s.arg(tagName));
    auto ntx = std::make_unique<NtxFile>();
    // The index is opened read-only when the table is.
    if (XbaseStatus opened = ntx->open(resolved, !d->writable); !opened)
        return d->error(opened.code(), u"cannot open the index %1: %2"_s.arg(QDir::toNativeSeparators(resolved),
                                                                              opened.errorString()));
    XbaseResult<KeyExpression> key = KeyExpression::parse(QString::fromLatin1(ntx->keyExpression()), d->header.fields);
    if (!key)
        return d->error(key.code(), u"index %1: %2"_s.arg(QDir::toNativeSeparators(resolved), key.errorString()));
    // Only character keys whose expression length equals the file's stored key length are
    // accepted.
    if (key.value().type() != IndexKeyType::Character || key.value().keyLength() != ntx->keyLength())
        return d->error(XbaseErrorCode::BadFile, u"index %1: key length %2 does not match \"%3\" (%4)"_s
                                                     .arg(QDir::toNativeSeparators(resolved))
                                                     .arg(ntx->keyLength())
                                                     .arg(key.value().text())
                                                     .arg(key.value().keyLength()));
    d->ntxFiles.push_back(std::move(ntx));
    d->loadOrders();
    return {};
}

XbaseStatus DbfTable::attachNtxForReindex(const QString &ntxPath, const QString &knownExpression)
{
    const XbaseStatus attached = attachNtx(ntxPath);
    // The fallback is tried only for an exclusive, writable table. Otherwise the attach result
    // stands.
    if (attached || d->mode != DbfOpenMode::Exclusive || !d->writable)
        return attached;
    const QString resolved = FileNames::resolve(ntxPath);
    QString expression = QString::fromLatin1(NtxFile::salvageExpression(resolved));
    // A salvaged expression that does not parse gives way to the caller's known expression.
    if (!KeyExpression::parse(expression, d->header.fields))
        expression = knownExpression;
    if (expression.isEmpty() || !KeyExpression::parse(expression, d->header.fields))
        return attached;
    d->warnings.append(attached.errorString());
    // The file is not attached. It is kept with its expression for the rebuild, and this returns
    // success with a warning.
    d->unreadableNtx.append({resolved, expression});
    return {};
}

void DbfTable::detachNtx(QStringView tagName)
{
    for (auto it = d->ntxFiles.begin(); it != d->ntxFiles.end(); ++it) {
        // The first .ntx whose base name matches, ignoring case, is detached. An unknown name does
        // nothing.
        if (tagName.compare(QFileInfo((*it)->fileName()).completeBaseName(), Qt::CaseInsensitive) == 0) {
            d->ntxFiles.erase(it);
            d->loadOrders();
            return;
        }
    }
}

namespace {

// Compares an index key with a bound, as a prefix when asked to (character keys only).
int compareToBound(IndexKeyType type, QByteArrayView key, const QByteArray &bound, bool prefix)
{
    if (type == IndexKeyType::Character && prefix)
        return IndexKey::compare(type, key.first(qMin(key.size(), bound.size())), bound);
    return IndexKey::compare(type, key, bound);
}

} // namespace

XbaseResult<QList<qint64>> DbfTable::tagRecords(QStringView tag, const DbfKeyRange &range) const
{
    if (!isOpen())
        return notOpen();
    if (XbaseStatus ok = d->requireNoBulk(); !ok)
        return ok.error();
    const DbfIndexOrder *o = d->order(tag);
    if (!o)
        return d->error(XbaseErrorCode::NotFound, u"no index tag %1"_s.arg(tag));
    // Prefix matching applies to character keys only.
    const bool prefix = range.prefix && o->key.type() == IndexKeyType::Character;
    std::optional<QByteArray> low;
    std::optional<QByteArray> high;
    // A null bound leaves that side open.
    if (!range.low.isNull()) {
        XbaseResult<QByteArray> k = o->key.encode(range.low, prefix);
        if (!k)
            return k.error();
        low = k.value();
    }
    if (!range.high.isNull()) {
        XbaseResult<QByteArray> k = o->key.encode(range.high, prefix);
        if (!k)
            return k.error();
        high = k.value();
    }
    if (XbaseStatus reloaded = d->reloadIndexes(); !reloaded)
        return reloaded.error();

    const IndexKeyType type = o->key.type();
    // A descending tag walks from the top: the bounds cannot stop the walk early, only filter it.
    const bool ordered = !o->info.descending;
    QList<qint64> result;
    auto visit = [&](QByteArrayView key, quint32 recno) {
        if (low) {
            const int c = compareToBound(type, key, *low, prefix);
            if (c < 0 || (c == 0 && !range.lowInclusive))
                return true;
        }
        if (high) {
            const int c = compareToBound(type, key, *high, prefix);
            if (c > 0 || (c == 0 && !range.highInclusive))
                return !ordered;
        }
        result.append(recno);
        return true;
    };
    // Only an ascending walk can start at the low bound; a descending walk starts at its top.
    const bool fromLow = low && ordered;
    if (XbaseStatus walked = d->walkOrder(*o, fromLow ? &*low : nullptr, visit); !walked)
        return d->error(walked.code(), u"cannot read the index %1: %2"_s.arg(o->info.name, walked.errorString()));
    return result;
}

XbaseResult<qint64> DbfTable::seek(QStringView tag, const QVariant &key, DbfSeek mode) const
{
    if (!isOpen())
        return notOpen();
    if (XbaseStatus ok = d->requireNoBulk(); !ok)
        return ok.error();
    const DbfIndexOrder *o = d->order(tag);
    if (!o)
        return d->error(XbaseErrorCode::NotFound, u"no index tag %1"_s.arg(tag));
    const bool prefix = mode == DbfSeek::Prefix && o->key.type() == IndexKeyType::Character;
    XbaseResult<QByteArray> wanted = o->key.encode(key, prefix);
    if (!wanted)
        return wanted.error();
    // An .ntx is read again under its lock by the walk itself.
    if (!o->ntx) {
        if (XbaseStatus reloaded = d->reloadIndexes(); !reloaded)
            return reloaded.error();
    }
    const IndexKeyType type = o->key.type();
    const QByteArray &bound = wanted.value();
    qint64 found = 0;
    auto visit = [&](QByteArrayView entry, quint32 recno) {
        const int c = compareToBound(type, entry, bound, prefix);
        // Nearest takes the first entry at or after the key; the other modes need an equal key.
        if (mode == DbfSeek::Nearest ? c >= 0 : c == 0) {
            found = recno;
            return false;
        }
        // Past the key in an ascending walk: nothing further can match.
        return !(c > 0 && !o->info.descending);
    };
    if (XbaseStatus walked = d->walkOrder(*o, o->info.descending ? nullptr : &bound, visit); !walked)
        return d->error(walked.code(), u"cannot read the index %1: %2"_s.arg(o->info.name, walked.errorString()));
    // Returns 0 when nothing matched.
    return found;
}

XbaseResult<QList<qint64>> DbfTable::tagRecordsMatching(QStringView tag, const QVariantList &keys) const
{
    if (!isOpen())
        return notOpen();
    if (XbaseStatus ok = d->requireNoBulk(); !ok)
        return ok.error();
    const DbfIndexOrder *o = d->order(tag);
    if (!o)
        return d->error(XbaseErrorCode::NotFound, u"no index tag %1"_s.arg(tag));
    const IndexKeyType type = o->key.type();
    std::vector<QByteArray> wanted;
    wanted.reserve(size_t(keys.size()));
    for (const QVariant &key : keys) {
        XbaseResult<QByteArray> encoded = o->key.encode(key, false);
        if (!encoded)
            return encoded.error();
        wanted.push_back(std::move(encoded).value());
    }
    const auto less = [type](QByteArrayView a, QByteArrayView b) { return IndexKey::compare(type, a, b) < 0; };
    // The keys are sorted and deduplicated in index order. For example, 5, 3, 5 becomes 3, 5, so
    // the result groups records by key in that order rather than the input order.
    std::sort(wanted.begin(), wanted.end(), less);
    wanted.erase(std::unique(wanted.begin(), wanted.end(),
                             [type](const QByteArray &a, const QByteArray &b) { return IndexKey::compare(type, a, b) == 0; }),
                 wanted.end());
    if (XbaseStatus reloaded = d->reloadIndexes(); !reloaded)
        return reloaded.error();

    QList<qint64> result;
    XbaseStatus walked;
    if (o->info.descending) {
        // Keys run from the top: one walk, each entry looked up among the wanted keys.
        walked = d->walkOrder(*o, nullptr, [&](QByteArrayView entry, quint32 recno) {
            // binary_search needs the vector sorted with the same less, as above.
            if (std::binary_search(wanted.begin(), wanted.end(), entry, less))
                result.append(recno);
            return true;
        });
    } else {
        for (const QByteArray &key : wanted) {
            // Each walk starts at its key and ends at the first entry with a different key.
            walked = d->walkOrder(*o, &key, [&](QByteArrayView entry, quint32 recno) {
                if (IndexKey::compare(type, entry, key) != 0)
                    return false;
                result.append(recno);
                return true;
            });
            // The first failed walk stops the loop, and its error is reported.
            if (!walked)
                break;
        }
    }
    if (!walked)
        return d->error(walked.code(), u"cannot read the index %1: %2"_s.arg(o->info.name, walked.errorString()));
    return result;
}

XbaseStatus DbfTable::walkTag(QStringView tag, const std::function<bool(QByteArrayView, qint64)> &visit) const
{
    if (!isOpen())
        return notOpen();
    if (XbaseStatus ok = d->requireNoBulk(); !ok)
        return ok.error();
    const DbfIndexOrder *o = d->order(tag);
    if (!o)
        return d->error(XbaseErrorCode::NotFound, u"no index tag %1"_s.arg(tag));
    if (XbaseStatus reloaded = d->reloadIndexes(); !reloaded)
        return reloaded;
    if (XbaseStatus walked = d->walkOrder(*o, nullptr, [&](QByteArrayView key, quint32 recno) {
            // Record numbers are widened to qint64 for the caller.
            return visit(key, qint64(recno));
        });
        !walked)
        return d->error(walked.code(), u"cannot read the index %1: %2"_s.arg(o->info.name, walked.errorString()));
    return {};
}

XbaseResult<QByteArray> DbfTable::keyOf(QStringView tag, const DbfRecord &record) const
{
    const DbfIndexOrder *o = d->order(tag);
    if (!o)
        return d->error(XbaseErrorCode::NotFound, u"no index tag %1"_s.arg(tag));
    // The key is evaluated from the record's bytes alone; nothing is read from the file.
    if (record.data().size() != d->header.recordLength)
        return d->error(XbaseErrorCode::InvalidArgument, u"the record was made for another layout"_s);
    return o->key.evaluate(record.data());
}

} // namespace xbase
