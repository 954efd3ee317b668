// The index side of a table: production tags and attached .NTX files kept current with the records.
#include "DbfTablePrivate.h"

#include "CrashPoint.h"
#include "DbfCheck.h"
#include "FileNames.h"
#include "ReplacementFile.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace xbase {

namespace {

// Hands the enumerator's underlying value over unchanged as the type letter that DbfTagInfo
// carries, so the enumerators' values must be those letters.
char keyTypeChar(IndexKeyType type)
{
    return static_cast<char>(type);
}

} // namespace

// Drops the current production index and its orders before anything else, since orders for
// production tags call through `mdx`; an early return below therefore leaves no order pointing at
// a closed index.
XbaseStatus DbfTablePrivate::openProductionIndex()
{
    mdx.reset();
    orders.clear();
    brokenTags.clear();
    if (header.productionIndex) {
        const QString indexPath = FileNames::sibling(path, u"mdx"_s);
        XbaseStatus opened;
        auto index = std::make_unique<MdxFile>();
        // A missing file is reported as NotFound before any open is tried; a file that is present
        // but fails to open keeps the open's own error code, with the reason added.
        if (!QFileInfo(indexPath).isFile())
            opened = error(XbaseErrorCode::NotFound,
                           u"its production index %1 is missing"_s.arg(QDir::toNativeSeparators(indexPath)));
        else if (opened = index->open(indexPath, !writable); !opened)
            opened = error(opened.code(), u"its production index cannot be opened: %1"_s.arg(opened.errorString()));
        // A writer must keep the index current, so it cannot do without it; a reader can.
        if (!opened && mode != DbfOpenMode::ReadOnly)
            return opened;
        // Only a ReadOnly opener reaches here without the index: it goes on without the production
        // tags and keeps the reason as a warning.
        if (opened)
            mdx = std::move(index);
        else
            warnings.append(opened.errorString());
    }
    // Runs even when no production index is flagged, so the attached .NTX orders in `ntxFiles` are
    // listed again.
    loadOrders();
    return {};
}

// Orders come out production tags first, in the index's tag order, then the .NTX files in attach
// order. Each tag is checked against the current fields; a tag that cannot be kept current goes to
// `brokenTags` instead of `orders`, and that blocks writes through requireMaintainable.
void DbfTablePrivate::loadOrders()
{
    orders.clear();
    brokenTags.clear();
    if (mdx) {
        for (const MdxTagInfo &tag : mdx->tags()) {
            DbfTagInfo info{tag.name, tag.expression, keyTypeChar(tag.keyType), tag.keyLength, tag.unique,
                            tag.descending, false, mdx->fileName()};
            XbaseResult<KeyExpression> key = KeyExpression::parse(tag.expression, header.fields);
            // A tag is broken if its expression fails to parse, gives another key type, or is a
            // character key whose length differs. For example, NAME on a 20-byte field in a tag
            // stating 30 bytes is broken. The stated length of non-character keys is not compared.
            if (!key || key.value().type() != tag.keyType ||
                (tag.keyType == IndexKeyType::Character && key.value().keyLength() != tag.keyLength)) {
                brokenTags.append(tag.name);
                warnings.append(error(XbaseErrorCode::BadFile,
                                      u"tag %1 (%2) does not match the table's fields"_s.arg(tag.name, tag.expression))
                                    .message);
                continue;
            }
            // The length the expression produces replaces the stated one; for non-character keys
            // the two may differ, as they were not compared.
            info.keyLength = key.value().keyLength();
            orders.append(DbfIndexOrder{info, std::move(key).value(), nullptr});
        }
    }
    for (const std::unique_ptr<NtxFile> &ntx : ntxFiles) {
        const QString expression = QString::fromLatin1(ntx->keyExpression());
        XbaseResult<KeyExpression> key = KeyExpression::parse(expression, header.fields);
        // The order's name is the file's base name in capitals. For example, "cust.ntx" becomes
        // CUST and "a.b.ntx" becomes A.B.
        const QString name = QFileInfo(ntx->fileName()).completeBaseName().toUpper();
        // A broken .NTX goes into `brokenTags` with no warning, unlike a broken production tag.
        if (!key || key.value().keyLength() != ntx->keyLength()) {
            brokenTags.append(name);
            continue;
        }
        // An .NTX order is always recorded as a character key and never as descending, with the
        // expression text the parsed key gives.
        DbfTagInfo info{name, key.value().text(), 'C', ntx->keyLength(), ntx->isUnique(), false, true,
                        ntx->fileName()};
        orders.append(DbfIndexOrder{info, std::move(key).value(), ntx.get()});
    }
}

// This is a linear, case-insensitive search that returns the first match. The pointer goes into
// `orders`, so any loadOrders call (which clears the list) leaves it dangling.
const DbfIndexOrder *DbfTablePrivate::order(QStringView name) const
{
    for (const DbfIndexOrder &o : orders) {
        if (name.compare(o.info.name, Qt::CaseInsensitive) == 0)
            return &o;
    }
    return nullptr;
}

XbaseStatus DbfTablePrivate::reloadIndexes()
{
    // In shared use another process may have changed the index files since we last read them.
    if (mode == DbfOpenMode::Exclusive || (heldFileLock && indexesReloaded))
        return {};
    // With the file lock held, the first call reloads and sets the flag, and later calls return at
    // once. Without the file lock the flag stays false, so every call reads the files again.
    indexesReloaded = heldFileLock;
    if (mdx) {
        if (XbaseStatus reloaded = mdx->reload(); !reloaded)
            return error(reloaded.code(), u"cannot read the production index: %1"_s.arg(reloaded.errorString()));
    }
    for (const std::unique_ptr<NtxFile> &ntx : ntxFiles) {
        if (XbaseStatus reloaded = ntx->reload(); !reloaded)
            return error(reloaded.code(), u"cannot read %1: %2"_s.arg(ntx->fileName(), reloaded.errorString()));
    }
    return {};
}

// The locks go into the caller's vector, so they stay held for as long as the caller keeps it.
// Those taken before a failure stay there too. The production index gets no lock here.
XbaseStatus DbfTablePrivate::lockIndexPages(std::vector<std::unique_ptr<ScopedRangeLock>> &locks)
{
    // Exclusive use shuts out other writers, and a read-only handle changes no pages, so neither
    // needs these locks.
    if (mode == DbfOpenMode::Exclusive || !writable)
        return {};
    for (const std::unique_ptr<NtxFile> &ntx : ntxFiles) {
        QFile *indexFile = ntx->lockableFile();
        if (!indexFile)
            continue;
        auto lock = std::make_unique<ScopedRangeLock>();
        // The lock is taken on the .NTX at Clipper's base offset, waiting up to
        // kHeaderLockTimeoutMs.
        if (!lock->acquire(*indexFile, kClipperBase, kHeaderLockTimeoutMs))
            return error(XbaseErrorCode::Locked, u"the index %1 is locked by another program"_s.arg(
                                                     QDir::toNativeSeparators(ntx->fileName())));
        // The lock is kept before the reload, so the pages read in cannot change while it is held.
        locks.push_back(std::move(lock));
        // Another program may have changed pages we hold.
        if (XbaseStatus reloaded = ntx->reload(); !reloaded)
            return error(reloaded.code(), u"cannot read %1: %2"_s.arg(ntx->fileName(), reloaded.errorString()));
    }
    return {};
}

// A single broken tag or .NTX refuses every write, because updateKeys could not keep that index in
// step with the records.
XbaseStatus DbfTablePrivate::requireMaintainable() const
{
    if (!brokenTags.isEmpty())
        return error(XbaseErrorCode::BadFile,
                     u"the index %1 cannot be kept current; rebuild the indexes first"_s.arg(brokenTags.join(u", "_s)));
    return {};
}

// Only unique production tags are checked; unique .NTX orders are not. The error names the tag and
// shows the key as the record's key fields decode, joined with '+'.
XbaseStatus DbfTablePrivate::checkUnique(const QByteArray &record, const QByteArray *oldRecord)
{
    for (const DbfIndexOrder &o : std::as_const(orders)) {
        // Every order without `ntx` came from `mdx` in loadOrders, so `mdx` is set for the orders
        // that pass this test.
        if (o.ntx || !o.info.unique)
            continue;
        XbaseResult<QByteArray> key = o.key.evaluate(record);
        if (!key)
            return error(key.code(), key.errorString());
        // A rewrite that keeps its own key does not collide with itself. If the old key cannot be
        // evaluated, the new key is checked as for an insert.
        if (oldRecord) {
            XbaseResult<QByteArray> oldKey = o.key.evaluate(*oldRecord);
            if (oldKey && oldKey.value() == key.value())
                continue;
        }
        // During a bulk the tag holds only the records from before it; the bulk's own keys are kept aside.
        const auto bulkKeys = bulkUniqueKeys.constFind(o.info.name);
        const bool inBulk = bulkKeys != bulkUniqueKeys.cend() && bulkKeys->contains(key.value());
        // A key the bulk already took counts as present without reading the tag.
        const XbaseResult<bool> present = inBulk ? XbaseResult<bool>(true) : mdx->contains(o.info.name, key.value());
        if (!present)
            return error(present.code(), u"cannot read tag %1: %2"_s.arg(o.info.name, present.errorString()));
        if (present.value()) {
            QStringList shown;
            for (int field : o.key.fieldIndexes()) {
                const DbfField &f = header.fields.at(field);
                shown.append(f.decode(QByteArrayView(record).sliced(f.offset, f.width)).toString());
            }
            return error(XbaseErrorCode::DuplicateKey,
                         u"key violation: the unique tag %1 already holds the key \"%2\"; nothing was written"_s.arg(
                             o.info.name, shown.join(u'+')));
        }
    }
    return {};
}

// For each order the old key is removed and the new one inserted. An order whose key does not
// change is left untouched. With a null `oldRecord` this inserts only; with a null `newRecord` it
// removes only.
XbaseStatus DbfTablePrivate::updateKeys(const QByteArray *oldRecord, const QByteArray *newRecord, qint64 recno)
{
    QStringList failed;
    for (const DbfIndexOrder &o : std::as_const(orders)) {
        std::optional<QByteArray> oldKey;
        std::optional<QByteArray> newKey;
        if (oldRecord) {
            // An old key that cannot be evaluated is simply not removed.
            if (XbaseResult<QByteArray> k = o.key.evaluate(*oldRecord))
                oldKey = k.value();
        }
        if (newRecord) {
            XbaseResult<QByteArray> k = o.key.evaluate(*newRecord);
            // A new key that cannot be evaluated stops the update at once; orders handled before
            // this one keep their change.
            if (!k)
                return error(k.code(), k.errorString());
            newKey = k.value();
        }
        if (oldKey && newKey && *oldKey == *newKey)
            continue;
        XbaseStatus done;
        if (oldKey)
            done = o.ntx ? o.ntx->remove(*oldKey, quint32(recno)) : mdx->remove(o.info.name, *oldKey, quint32(recno));
        if (done && newKey)
            done = o.ntx ? o.ntx->insert(*newKey, quint32(recno)) : mdx->insert(o.info.name, *newKey, quint32(recno));
        // A failed index operation does not stop the loop: the other orders still follow the
        // record, and all failures are reported together.
        if (!done)
            failed.append(u"%1 (%2)"_s.arg(o.info.name, done.errorString()));
        crashPoint("append-key-written");
    }
    if (!failed.isEmpty())
        return error(XbaseErrorCode::BadFile, u"record %1 is written but the index %2 could not follow it; "
                                              u"rebuild the indexes"_s.arg(recno)
                                                  .arg(failed.join(u", "_s)));
    return {};
}

// The record is checked and its keys computed before anything is buffered, so a refused record
// leaves `pending`, `count` and `bulkUniqueKeys` as they were. It returns the new record's number:
// with `count` at 100, it returns 101.
XbaseResult<qint64> DbfTablePrivate::appendPending(QByteArray data)
{
    // Any deletion byte other than '*' becomes a blank, so the record goes in as not deleted.
    if (data[0] != '*')
        data[0] = ' ';
    if (XbaseStatus unique = checkUnique(data, nullptr); !unique)
        return unique.error();
    QList<std::pair<QString, QByteArray>> uniqueKeys;
    // Every order's key is evaluated here only to refuse a record that catchUpIndexes could not
    // index later. Only the unique production tags' keys are kept.
    for (const DbfIndexOrder &o : std::as_const(orders)) {
        XbaseResult<QByteArray> key = o.key.evaluate(data);
        if (!key)
            return error(key.code(), key.errorString());
        if (!o.ntx && o.info.unique)
            uniqueKeys.append({o.info.name, key.value()});
    }
    // The buffer stays at or below 1 MiB. With 1,048,000 bytes pending and a 1,000-byte record,
    // 1,049,000 would exceed 1,048,576, so the buffer is settled first, without updating the
    // count.
    if (pending.size() + data.size() > kPendingBytes) {
        if (XbaseStatus settled = settlePending(false); !settled)
            return settled.error();
    }
    pending += data;
    // These keys are recorded only after the record is buffered, so later records in the same bulk
    // are checked against them in checkUnique.
    for (const auto &[tag, key] : std::as_const(uniqueKeys))
        bulkUniqueKeys[tag].insert(key);
    return ++count;
}

XbaseStatus DbfTablePrivate::catchUpIndexes()
{
    // This counts the records from `bulkFirst` through `count`. If `bulkFirst` is `count` + 1,
    // nothing was appended and nothing is done.
    const qint64 added = count - bulkFirst + 1;
    if (added <= 0)
        return {};
    // Many new records: a fresh build costs less than inserting them one by one.
    const bool rebuild = added * 4 >= count;
    for (const DbfIndexOrder &o : std::as_const(orders)) {
        if (rebuild) {
            if (XbaseStatus built = buildOrder(o); !built)
                return built;
            continue;
        }
        XbaseError failed;
        // The first record whose key cannot be made or inserted stops the scan. Its error, naming
        // the record, is returned after the scan.
        const XbaseStatus scanned = scan(bulkFirst, count, [&](qint64 recno, const char *raw) {
            XbaseResult<QByteArray> key = o.key.evaluate(QByteArrayView(raw, header.recordLength));
            XbaseStatus done = key ? (o.ntx ? o.ntx->insert(key.value(), quint32(recno))
                                            : mdx->insert(o.info.name, key.value(), quint32(recno)))
                                   : XbaseStatus(key.error());
            if (!done)
                failed = error(done.code(), u"record %1: %2"_s.arg(recno).arg(done.errorString()));
            return bool(done);
        });
        if (!scanned)
            return scanned;
        if (failed.code != XbaseErrorCode::None)
            return failed;
    }
    return {};
}

XbaseStatus DbfTablePrivate::collectKeys(const KeyExpression &expression, IndexKeyList &keys) const
{
    // This covers records 1 through `count`, deleted ones included. One buffer of the key's length
    // is filled anew for each record.
    keys.reserve(count);
    QByteArray key(expression.keyLength(), ' ');
    XbaseError failed;
    const XbaseStatus scanned = scan(1, count, [&](qint64 recno, const char *raw) {
        // The first record whose key cannot be made stops the scan; its number goes into the
        // error.
        if (XbaseStatus made = expression.evaluateInto(QByteArrayView(raw, header.recordLength), key); !made) {
            failed = error(made.code(), u"record %1: %2"_s.arg(recno).arg(made.errorString()));
            return false;
        }
        keys.append(key, quint32(recno));
        return true;
    });
    if (!scanned)
        return scanned;
    if (failed.code != XbaseErrorCode::None)
        return failed;
    return {};
}

// The order is rebuilt whole from records 1..count.
XbaseStatus DbfTablePrivate::buildOrder(const DbfIndexOrder &o)
{
    IndexKeyList keys(o.key.keyLength());
    if (XbaseStatus collected = collectKeys(o.key, keys); !collected)
        return collected;
    XbaseStatus built;
    if (o.ntx) {
        // The .NTX definition is read before the close, so the rewrite uses what the open file
        // stated.
        const QString target = o.ntx->fileName();
        const QByteArray expression = o.ntx->keyExpression();
        const int keyLength = o.ntx->keyLength();
        const bool unique = o.ntx->isUnique();
        // Closed first: some systems cannot replace a file that is open.
        o.ntx->close();
        built = NtxFile::writeWhole(target, expression, keyLength, unique, keys);
        // The file is reopened whether or not the write succeeded, so the order's NtxFile refers
        // to whatever file now stands at the path. A failed reopen is reported only when the write
        // itself succeeded.
        if (XbaseStatus reopened = o.ntx->open(target, !writable); built && !reopened)
            built = reopened;
    } else {
        built = mdx->build(o.info.name, keys);
    }
    if (!built)
        return error(built.code(), u"cannot build the index %1: %2"_s.arg(o.info.name, built.errorString()));
    return {};
}

// This feeds `salvagedTags`, which rebuildAll writes out as a fresh production index.
QList<MdxTagInfo> DbfTablePrivate::salvageTags() const
{
    QList<MdxTagInfo> tags;
    for (const MdxTagInfo &tag : MdxFile::salvageTags(FileNames::sibling(path, u"mdx"_s))) {
        // A legible tag whose expression no longer parses against the fields is dropped.
        if (KeyExpression::parse(tag.expression, header.fields))
            tags.append(tag);
    }
    // A tagged field whose tag could not be read gets one of its name (its options are lost with it).
    for (const DbfField &field : header.fields) {
        // A field counts as covered only by a tag whose whole expression, trimmed, is its name in
        // any case: " name " covers NAME, but UPPER(NAME) does not.
        const bool covered = std::any_of(tags.cbegin(), tags.cend(), [&](const MdxTagInfo &tag) {
            return tag.expression.trimmed().compare(field.name, Qt::CaseInsensitive) == 0;
        });
        if (field.hasTag && !covered)
            tags.append(MdxTagInfo{field.name.left(10), field.name, IndexKeyType::Character, 0, false, false});
    }
    return tags;
}

XbaseStatus DbfTablePrivate::mendInterruptedAppend()
{
    // A table kept with .ntx files is shared with Clipper-compatible programs, whose locks count here before its
    // indexes are attached. Such a program counts records from the file's size, puts the blank record's keys in
    // at once and fills the record under its lock afterwards: records past the count may be its append at work.
    const QStringList companions = DbfCheck::companionNtxFiles(path);
    // If any companion .ntx sits beside the table, Clipper's offsets are used, even when our own
    // scheme is the table's.
    const DbfLockScheme lockedAs = companions.isEmpty() ? scheme : DbfLockScheme::Clipper;
    ScopedRangeLock headerLock;
    if (!headerLock.acquire(file, headerLockOffset(lockedAs), kHeaderLockTimeoutMs))
        return busyError();
    if (XbaseStatus current = requireCurrentFile(); !current)
        return current;
    // The writer may have finished while we waited for the lock.
    if (XbaseStatus refreshed = refreshCount(); !refreshed)
        return refreshed;
    // `counted` is the header's stated count. The records from `counted` + 1 through `count` are
    // the ones to mend.
    const qint64 counted = header.recordCount;
    if (counted >= count)
        return {};
    ScopedRangeLock recordsLock;
    // For Clipper, the records past the count are locked with no wait, for example offset base +
    // 101 and length 3 when `counted` is 100 and `count` is 103. If any of them is held, another
    // program's append may still be under way, so nothing is touched.
    if (lockedAs == DbfLockScheme::Clipper &&
        !recordsLock.acquire(file, recordLockOffset(lockedAs, counted + 1), 0, platform::FileLock::Kind::Exclusive,
                             count - counted))
        return error(XbaseErrorCode::Locked, u"records past %1 are being appended by another program"_s.arg(counted));
    std::vector<std::unique_ptr<ScopedRangeLock>> pageLocks;
    if (XbaseStatus locked = lockIndexPages(pageLocks); !locked)
        return locked;
    if (XbaseStatus reloaded = reloadIndexes(); !reloaded)
        return reloaded;

    // A record whose key cannot be made or taken stays out of that index, as it would have after a failed
    // write; the check names it.
    QStringList failed;
    // A Clipper append puts in the blank record's keys before it fills the record, so the blank
    // record's key is the one to take out.
    const QByteArray blankRecord(header.recordLength, ' ');
    const auto mendIndex = [&](const KeyExpression &key, const QString &name, const auto &remove, const auto &insert) {
        const XbaseResult<QByteArray> blank = key.evaluate(blankRecord);
        // The visitor always returns true, so one bad record never cuts the mend short; the scan
        // fails only when it cannot read.
        return scan(counted + 1, count, [&](qint64 recno, const char *raw) {
            const XbaseResult<QByteArray> k = key.evaluate(QByteArrayView(raw, header.recordLength));
            if (!k) {
                failed.append(u"record %1 (%2)"_s.arg(recno).arg(k.errorString()));
                return true;
            }
            // The writer may have been killed after the index took the key, or the blank record's key of a
            // Clipper append: out with them before the key goes in.
            (void)remove(k.value(), quint32(recno));
            if (blank && blank.value() != k.value())
                (void)remove(blank.value(), quint32(recno));
            if (const XbaseStatus done = insert(k.value(), quint32(recno)); !done)
                failed.append(u"record %1, index %2 (%3)"_s.arg(recno).arg(name, done.errorString()));
            return true;
        });
    };
    // The loop above covers the attached orders; the loop below covers companion files not yet
    // attached.
    for (const DbfIndexOrder &o : std::as_const(orders)) {
        const XbaseStatus scanned = mendIndex(
            o.key, o.info.name,
            [&](const QByteArray &k, quint32 recno) {
                return o.ntx ? o.ntx->remove(k, recno) : mdx->remove(o.info.name, k, recno);
            },
            [&](const QByteArray &k, quint32 recno) {
                return o.ntx ? o.ntx->insert(k, recno) : mdx->insert(o.info.name, k, recno);
            });
        if (!scanned)
            return scanned;
    }
    // Clipper indexes are attached only after the opening, but the writer kept them current too.
    for (const QString &ntxPath : companions) {
        const bool attached = std::any_of(ntxFiles.cbegin(), ntxFiles.cend(), [&](const auto &ntx) {
            // Files are compared through QFileInfo, which compares the files the paths resolve to,
            // not the spelling of the paths.
            return QFileInfo(ntx->fileName()) == QFileInfo(ntxPath);
        });
        NtxFile ntx;
        // A companion that is already attached was mended above. One that cannot be opened, or
        // whose key does not fit the fields, is passed over.
        if (attached || !ntx.open(ntxPath))
            continue;
        XbaseResult<KeyExpression> key = KeyExpression::parse(QString::fromLatin1(ntx.keyExpression()), header.fields);
        if (!key || key.value().keyLength() != ntx.keyLength())
            continue;
        const QString shownPath = QDir::toNativeSeparators(ntxPath);
        ScopedRangeLock pagesLock;
        // An exclusive page lock at Clipper's base keeps a Clipper writer off the pages while this
        // process changes them.
        if (!pagesLock.acquire(*ntx.lockableFile(), kClipperBase, kHeaderLockTimeoutMs))
            return error(XbaseErrorCode::Locked, u"the index %1 is locked by another program"_s.arg(shownPath));
        if (XbaseStatus reloaded = ntx.reload(); !reloaded)
            return error(reloaded.code(), u"cannot read %1: %2"_s.arg(shownPath, reloaded.errorString()));
        const XbaseStatus scanned = mendIndex(
            key.value(), shownPath, [&](const QByteArray &k, quint32 recno) { return ntx.remove(k, recno); },
            [&](const QByteArray &k, quint32 recno) { return ntx.insert(k, recno); });
        if (!scanned)
            return scanned;
        // A failed flush becomes a warning, not an error, so the count is still written.
        if (XbaseStatus flushed = ntx.flush(); !flushed)
            failed.append(flushed.errorString());
    }
    if (!failed.isEmpty())
        warnings.append(error(XbaseErrorCode::BadFile, u"an interrupted append could not be fully mended: %1"_s.arg(
                                                           failed.join(u"; "_s)))
                            .message);
    crashPoint("mend-before-count");
    // The count is written last. A crash before this leaves the records past the count, so the
    // next open mends them again.
    if (XbaseStatus w = writeCount(count); !w)
        return w;
    mended = count - counted;
    return {};
}

// This builds the production index anew with `tags` and makes it the table's index. On any
// failure, `giveUp` reopens the old index if the header still flags one.
XbaseStatus DbfTablePrivate::rebuildProductionIndex(const QList<MdxTagInfo> &tags)
{
    const QString indexPath = mdxPath();
    // The handle is closed first, so the file can be removed or replaced.
    mdx.reset();
    // With no tags, the index file is removed and the header flag cleared; loadOrders then lists
    // only the .NTX orders.
    if (tags.isEmpty()) {
        QFile::remove(indexPath);
        header.productionIndex = false;
        loadOrders();
        return writeTagFlags();
    }
    // Built whole under another name: until it takes the index's name, the old index stays as it was.
    ReplacementFile replacement(indexPath);
    const auto giveUp = [&](const XbaseError &failed) -> XbaseStatus {
        mdx.reset();
        auto old = std::make_unique<MdxFile>();
        // `header.productionIndex` becomes true only on success, so a table that had no index is
        // left without one.
        if (header.productionIndex && old->open(indexPath, !writable))
            mdx = std::move(old);
        loadOrders();
        return failed;
    };
    auto index = std::make_unique<MdxFile>();
    if (XbaseStatus created = index->create(replacement.temporaryPath(), QFileInfo(path).completeBaseName()); !created)
        return giveUp(error(created.code(), u"cannot create the production index: %1"_s.arg(created.errorString())));
    for (MdxTagInfo tag : tags) {
        XbaseResult<KeyExpression> key = KeyExpression::parse(tag.expression, header.fields);
        if (!key)
            return giveUp(error(key.code(), key.errorString()));
        // The expression, type and length are taken from the parsed key; salvaged tags arrive with
        // a zero length. Because of this, loadOrders below finds none of these tags broken, so
        // every one is built.
        tag.expression = key.value().text();
        tag.keyType = key.value().type();
        tag.keyLength = key.value().keyLength();
        if (XbaseStatus added = index->addTag(tag); !added)
            return giveUp(error(added.code(), u"cannot add tag %1: %2"_s.arg(tag.name, added.errorString())));
    }
    mdx = std::move(index);
    loadOrders();
    for (const DbfIndexOrder &o : std::as_const(orders)) {
        if (o.ntx)
            continue;
        if (XbaseStatus built = buildOrder(o); !built)
            return giveUp(built.error());
        crashPoint("mdx-tag-built");
    }
    if (XbaseStatus flushed = mdx->flush(); !flushed)
        return giveUp(error(flushed.code(), u"cannot write the production index: %1"_s.arg(flushed.errorString())));
    // The new index is closed before the commit, for the same reason the old one was closed.
    mdx.reset();
    if (XbaseStatus committed = replacement.commit(); !committed)
        return giveUp(committed.error());
    auto placed = std::make_unique<MdxFile>();
    if (XbaseStatus opened = placed->open(indexPath, !writable); !opened)
        return giveUp(error(opened.code(), u"cannot open the new production index: %1"_s.arg(opened.errorString())));
    mdx = std::move(placed);
    header.productionIndex = true;
    // Once a real index exists, the definitions salvaged at open are spent.
    salvagedTags.clear();
    loadOrders();
    return writeTagFlags();
}

// The tagged flags follow `orders` and are stored in `hasTag` as well, which salvageTags reads.
// The first failed write stops the loop, leaving the bytes already written in place.
XbaseStatus DbfTablePrivate::writeTagFlags()
{
    // dBase IV: byte 28 says a production index belongs to the table, descriptor byte 31 that a tag of it
    // is keyed on exactly that field.
    for (int i = 0; i < header.fields.size(); ++i) {
        bool tagged = false;
        for (const DbfIndexOrder &o : std::as_const(orders))
            tagged = tagged || (!o.ntx && o.key.isField(i));
        header.fields[i].hasTag = tagged;
        const QByteArray flag(1, tagged ? char(1) : char(0));
        // Descriptor `i` starts kFixedSize + i × kDescriptorSize bytes into the file, and its flag
        // is byte 31 of that descriptor.
        if (XbaseStatus w = writeAt(DbfHeader::kFixedSize + qint64(i) * DbfHeader::kDescriptorSize + 31, flag); !w)
            return w;
    }
    return writeAt(28, QByteArray(1, header.productionIndex ? char(1) : char(0)));
}

XbaseStatus DbfTablePrivate::walkOrder(const DbfIndexOrder &o, const QByteArray *from, const IndexVisitor &visit) const
{
    if (o.ntx) {
        // In shared use a Clipper-compatible writer may be changing pages: read them while it cannot.
        ScopedRangeLock pagesLock;
        QFile *indexFile = o.ntx->lockableFile();
        if (mode != DbfOpenMode::Exclusive && indexFile) {
            // A shared lock lets other readers walk at the same time, while a Clipper writer's
            // exclusive lock at the same byte shuts this reader out. The pages are read again only
            // after the lock is held.
            if (!pagesLock.acquire(*indexFile, kClipperBase, kHeaderLockTimeoutMs, platform::FileLock::Kind::Shared))
                return error(XbaseErrorCode::Locked, u"the index %1 is locked by another program"_s.arg(
                                                         QDir::toNativeSeparators(o.ntx->fileName())));
            if (XbaseStatus reloaded = o.ntx->reload(); !reloaded)
                return reloaded;
        }
        // With `from`, the walk starts at that key instead of at the start of the order.
        return from ? o.ntx->walkFrom(*from, visit) : o.ntx->walk(visit);
    }
    return from ? mdx->walkFrom(o.info.name, *from, visit) : mdx->walk(o.info.name, visit);
}

// All index definitions are captured and every handle is closed before `rewrite`, so the indexes
// can then be rebuilt against the new fields.
XbaseStatus DbfTablePrivate::restructure(const DbfHeader &newHeader, const RecordConverter &convert)
{
    const bool hadIndex = mdx != nullptr;
    QList<MdxTagInfo> tags;
    for (const DbfIndexOrder &o : std::as_const(orders)) {
        if (!o.ntx)
            tags.append(MdxTagInfo{o.info.name, o.info.expression, o.key.type(), 0, o.info.unique, o.info.descending});
    }
    struct NtxDefinition
    {
        QString path;
        QByteArray expression;
        bool unique;
    };
    QList<NtxDefinition> ntxDefinitions;
    for (const std::unique_ptr<NtxFile> &ntx : ntxFiles)
        ntxDefinitions.append({ntx->fileName(), ntx->keyExpression(), ntx->isUnique()});
    orders.clear();
    ntxFiles.clear();
    mdx.reset();

    // The rewrite keeps deleted records, since `dropDeleted` is false.
    if (XbaseStatus written = rewrite(newHeader, convert, false); !written)
        return written;

    // Tags on fields that are gone go with them.
    QList<MdxTagInfo> kept;
    for (const MdxTagInfo &tag : std::as_const(tags)) {
        if (KeyExpression::parse(tag.expression, header.fields))
            kept.append(tag);
        else
            warnings.append(error(XbaseErrorCode::NotFound, u"tag %1 (%2) was dropped with its field"_s.arg(
                                                                 tag.name, tag.expression)).message);
    }
    // A table that had an index but kept no tags goes through rebuildProductionIndex with an empty
    // list: the file is removed and the header flag cleared.
    if (hadIndex || !kept.isEmpty()) {
        if (XbaseStatus rebuilt = rebuildProductionIndex(kept); !rebuilt)
            return rebuilt;
    }
    // Each .NTX is written again at its old path from its own key. Its key length may change with
    // the fields.
    for (const auto &[ntxPath, expression, unique] : std::as_const(ntxDefinitions)) {
        XbaseResult<KeyExpression> key = KeyExpression::parse(QString::fromLatin1(expression), header.fields);
        // An .NTX whose expression no longer parses is not reattached, and its file is left as it
        // is.
        if (!key) {
            warnings.append(error(XbaseErrorCode::NotFound, u"%1 no longer fits the table and was detached"_s.arg(
                                                                 ntxPath)).message);
            continue;
        }
        if (XbaseStatus written = writeAndAttachNtx(ntxPath, expression, key.value(), unique); !written)
            return written;
    }
    loadOrders();
    return {};
}

// This adds to `ntxFiles` but does not call loadOrders; callers call it afterwards, as restructure
// and rebuildAll do.
XbaseStatus DbfTablePrivate::writeAndAttachNtx(const QString &path, const QByteArray &expression,
                                               const KeyExpression &key, bool unique)
{
    IndexKeyList keys(key.keyLength());
    if (XbaseStatus collected = collectKeys(key, keys); !collected)
        return collected;
    if (XbaseStatus written = NtxFile::writeWhole(path, expression, key.keyLength(), unique, keys); !written)
        return error(written.code(), u"cannot build the index %1: %2"_s.arg(QDir::toNativeSeparators(path),
                                                                            written.errorString()));
    auto ntx = std::make_unique<NtxFile>();
    // The file is opened read-only when the table is not writable.
    if (XbaseStatus opened = ntx->open(path, !writable); !opened)
        return opened;
    ntxFiles.push_back(std::move(ntx));
    return {};
}

XbaseStatus DbfTablePrivate::rebuildAll()
{
    // A fresh file rather than a rebuild in place, so that a damaged tree cannot survive.
    QList<MdxTagInfo> tags = salvagedTags;
    if (mdx) {
        tags.clear();
        for (const MdxTagInfo &tag : mdx->tags())
            tags.append(tag);
    }
    if (!tags.isEmpty()) {
        if (XbaseStatus rebuilt = rebuildProductionIndex(tags); !rebuilt)
            return rebuilt;
    }
    // `orders` is read after the production rebuild has called loadOrders. A broken .NTX is not in
    // it, so it is not rebuilt here.
    for (const DbfIndexOrder &o : std::as_const(orders)) {
        if (o.ntx) {
            if (XbaseStatus built = buildOrder(o); !built)
                return built;
        }
    }
    // Clipper indexes that could not be opened are written anew from their key, then kept like the others.
    while (!unreadableNtx.isEmpty()) {
        // The entry is taken off the list before the write, so if the write fails it is no longer
        // listed.
        const UnreadableNtx lost = unreadableNtx.takeFirst();
        XbaseResult<KeyExpression> key = KeyExpression::parse(lost.expression, header.fields);
        if (!key)
            return error(key.code(), u"%1: %2"_s.arg(QDir::toNativeSeparators(lost.path), key.errorString()));
        // The file is rewritten as non-unique, with the expression text the parsed key gives, in
        // Latin-1.
        if (XbaseStatus written = writeAndAttachNtx(lost.path, key.value().text().toLatin1(), key.value(), false);
            !written)
            return written;
        loadOrders();
    }
    return {};
}

} // namespace xbase
