/*
 * Checks dBase tables and their Clipper indexes, and returns each problem found as one readable
 * line. An empty list means nothing was found. checkTable takes the header lock on one DbfTable
 * handle, then opens a second handle to read, attaches the .ntx files that companionNtxFiles finds
 * and scans every record once. The scan counts bad deletion flags, decodes each value through
 * checkedValue and computes each tag's key with keyOf. checkOrder then walks each tag and compares
 * it with those scanned keys, and checkDirectory runs checkTable on every table tablesUnder finds,
 * in sorted path order.
 */
#include "DbfCheck.h"

#include "DbfTable.h"
#include "IndexKey.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <iterator>

using namespace Qt::StringLiterals;

namespace xbase {

namespace {

// Bad values are listed one by one only up to this count per table; the rest are summed into a
// single line after the scan.
constexpr int kMaxValueProblems = 20;

// Paths in messages use the platform's own separators, so backslashes on Windows.
QString shown(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// The index lists every record once, with the key the record has, in key order.
void checkOrder(const DbfTable &table, const DbfTagInfo &tag, const QList<QByteArray> &keys, QStringList &problems)
{
    const QString where = u"%1: index %2"_s.arg(shown(table.fileName()), tag.name);
    const qint64 count = table.recordCount();
    const auto type = static_cast<IndexKeyType>(tag.keyType);
    const int direction = tag.descending ? -1 : 1;
    // Indexed by record number, so slot 0 is never used and a table of 3 records gets 4 slots; it
    // marks the records the index has listed.
    QList<bool> seen(count + 1, false);
    qint64 entries = 0;
    // Counts entries whose record number lies outside 1..count or repeats one already listed.
    qint64 strangers = 0;
    qint64 wrongKeys = 0;
    qint64 firstWrong = 0;
    QByteArray previous;
    bool outOfOrder = false;
    const XbaseStatus walked = table.walkTag(tag.name, [&](QByteArrayView key, qint64 recno) {
        ++entries;
        // A bad or repeated record number is counted and skipped so the walk goes on; seen[recno]
        // is read only after the range test has passed.
        if (recno < 1 || recno > count || seen[recno]) {
            ++strangers;
            return true;
        }
        seen[recno] = true;
        // keys holds the scan's key of record recno at recno - 1; firstWrong is set only on the
        // first mismatch, because the post-increment compares the old count with 0.
        if (key != keys[recno - 1] && wrongKeys++ == 0)
            firstWrong = recno;
        // A descending tag flips the comparison's sign: keys "B" then "A" compare > 0, and times
        // -1 that is < 0, so they count as in order. The first entry has no predecessor and is not
        // compared.
        if (entries > 1 && direction * IndexKey::compare(type, previous, key) > 0)
            outOfOrder = true;
        // Kept as an owned copy, because the next entry's comparison needs it after this callback
        // has returned.
        previous = key.toByteArray();
        return true;
    });
    // A failed walk reports only its error, since the counts gathered so far would be partial.
    if (!walked) {
        problems.append(u"%1 cannot be read: %2"_s.arg(where, walked.errorString()));
        return;
    }
    // Records the walk never reached; begin() + 1 skips the unused slot 0.
    const qint64 missing = std::count(seen.begin() + 1, seen.end(), false);
    if (missing || strangers)
        problems.append(u"%1 has %2 entries for %3 records (%4 records missing, %5 entries too many)"_s.arg(where)
                            .arg(entries)
                            .arg(count)
                            .arg(missing)
                            .arg(strangers));
    if (wrongKeys)
        problems.append(u"%1 holds a stale key for %2 records (first: record %3)"_s.arg(where)
                            .arg(wrongKeys)
                            .arg(firstWrong));
    if (outOfOrder)
        problems.append(u"%1 is out of key order"_s.arg(where));
}

// Version bytes of dBase III/IV, FoxPro and Visual FoxPro tables, with and without memo files.
bool knownVersion(quint8 version)
{
    static constexpr quint8 known[] = {0x02, 0x03, 0x04, 0x05, 0x30, 0x31, 0x32, 0x43, 0x63,
                                       0x83, 0x8B, 0x8E, 0xCB, 0xF5, 0xFB};
    return std::find(std::begin(known), std::end(known), version) != std::end(known);
}

} // namespace

// Prefix and extension are both matched without regard to case, and the prefix is completeBaseName
// (all before the last dot). So for PATIENT.DBF both patient.ntx and PATIENT2.NTX are returned, in
// name order.
QStringList DbfCheck::companionNtxFiles(const QString &tablePath)
{
    const QFileInfo table(tablePath);
    const QString stem = table.completeBaseName();
    QStringList files;
    const QStringList entries = table.dir().entryList(QDir::Files, QDir::Name);
    for (const QString &entry : entries) {
        if (entry.endsWith(u".ntx"_s, Qt::CaseInsensitive) && entry.startsWith(stem, Qt::CaseInsensitive))
            files.append(table.dir().filePath(entry));
    }
    return files;
}

QStringList DbfCheck::checkTable(const QString &path)
{
    // Writers of other processes are held off while the table and its indexes are read, so that what is
    // compared is one state of them. The lock lives on a handle of its own: the table below reads its header
    // only once the lock is held.
    DbfTable guard;
    // guard is opened read-only and serves only to hold the header lock; it stays in scope until
    // the function returns.
    if (XbaseStatus opened = guard.open(path, DbfOpenMode::ReadOnly); !opened)
        return {opened.errorString()};
    if (XbaseStatus locked = guard.lockHeader(); !locked)
        return {locked.errorString()};

    QStringList problems;
    DbfTable table;
    // If the reading handle cannot be opened, only that error is returned, with no other problems.
    if (XbaseStatus opened = table.open(path, DbfOpenMode::ReadOnly); !opened)
        return {opened.errorString()};
    // Warnings the table gave while opening are reported as problems too.
    problems += table.warnings();
    // An unknown version byte is reported and the check goes on; it is shown as two zero-padded
    // hex digits.
    if (!knownVersion(table.header().version))
        problems.append(u"%1: version byte 0x%2 is not that of a dBase table"_s.arg(shown(table.fileName()))
                            .arg(int(table.header().version), 2, 16, QChar(u'0')));
    // An index that cannot be attached is reported, and the check goes on with the rest.
    for (const QString &ntx : companionNtxFiles(table.fileName())) {
        if (XbaseStatus attached = table.attachNtx(ntx); !attached)
            problems.append(attached.errorString());
    }

    const QList<DbfTagInfo> tags = table.tags();
    // One key list per tag, filled in scan order; checkOrder reads keys[t][recno - 1], which
    // relies on the scan visiting every record in record-number order.
    QList<QList<QByteArray>> keys(tags.size());
    int valueProblems = 0;
    qint64 badFlags = 0;
    qint64 firstBadFlag = 0;
    const XbaseStatus scanned = table.scan([&](qint64 recno, QByteArrayView raw) {
        // Byte 0 is the deletion flag; any byte other than a blank or '*' is counted, and the
        // first such record number is kept.
        if (raw[0] != ' ' && raw[0] != '*' && badFlags++ == 0)
            firstBadFlag = recno;
        const DbfRecord record(table.fields(), raw.toByteArray(), recno);
        for (int f = 0; f < table.fieldCount(); ++f) {
            const XbaseResult<QVariant> value = record.checkedValue(f);
            // Only the first kMaxValueProblems bad values are listed, but the counter keeps
            // counting for the summary line.
            if (!value && ++valueProblems <= kMaxValueProblems)
                problems.append(u"%1: record %2: %3"_s.arg(shown(table.fileName())).arg(recno).arg(value.errorString()));
        }
        for (qsizetype t = 0; t < tags.size(); ++t) {
            const XbaseResult<QByteArray> key = table.keyOf(tags[t].name, record);
            // A key that cannot be computed is stored as empty, so checkOrder reports it as stale
            // if the index holds any other key for that record.
            keys[t].append(key ? key.value() : QByteArray());
        }
        return true;
    });
    // A failed scan returns at once: the key lists would be incomplete, so no index is checked.
    if (!scanned) {
        problems.append(scanned.errorString());
        return problems;
    }
    // With 25 bad values, 20 are listed and then one line says "5 more bad values".
    if (valueProblems > kMaxValueProblems)
        problems.append(u"%1: %2 more bad values"_s.arg(shown(table.fileName())).arg(valueProblems - kMaxValueProblems));
    if (badFlags)
        problems.append(u"%1: %2 records have a deletion flag other than \" \" or \"*\" (first: record %3)"_s
                            .arg(shown(table.fileName()))
                            .arg(badFlags)
                            .arg(firstBadFlag));
    for (qsizetype t = 0; t < tags.size(); ++t)
        checkOrder(table, tags[t], keys[t], problems);
    return problems;
}

QStringList DbfCheck::tablesUnder(const QString &directory)
{
    QStringList tables;
    // Sub-directories are searched too; the suffix test ignores case, so FOO.DBF and foo.dbf both
    // count.
    QDirIterator it(directory, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        if (file.endsWith(u".dbf"_s, Qt::CaseInsensitive))
            tables.append(file);
    }
    // Sorted, so tables are checked and reported in path order whatever order the file system
    // gives.
    std::sort(tables.begin(), tables.end());
    return tables;
}

QStringList DbfCheck::checkDirectory(const QString &directory)
{
    // A missing directory yields one problem line rather than an empty list, which would read as
    // no problems.
    if (!QFileInfo(directory).isDir())
        return {u"%1: no such directory"_s.arg(shown(directory))};
    QStringList problems;
    // Each table's problems are appended in turn; a table that cannot be opened adds its error,
    // and the later tables are still checked.
    for (const QString &table : tablesUnder(directory))
        problems += checkTable(table);
    return problems;
}

} // namespace xbase
