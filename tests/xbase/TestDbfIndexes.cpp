/*
 * Checks that the table's index orders, both production tags kept in the .mdx and .ntx files
 * attached beside the table, stay true to the records through random appends, edits, deletes,
 * recalls, packs, reindexing, bulk appends, shared access and field changes. Fixture creates
 * polis.dbf with the tags ID (unique), DR and FIO and drives seeded random edits.
 * verifyOrdersAgainstScan then reads every record and checks that each tag lists every record
 * number once, in non-decreasing key order as computed by expectedKey. Where Perl's XBase::Index
 * is installed, it walks the same files to show that another reader agrees. Further tests cover
 * refused duplicates, seeks and ranges, and multi-key lookup.
 */
#include "Codepage.h"
#include "DbfRawFile.h"
#include "DbfTable.h"
#include "XbaseTestSupport.h"

#include <QDate>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <algorithm>

using namespace Qt::StringLiterals;
using namespace xbase;

namespace {

// Descriptor positions are relied on in createdTagsSetTheHeaderFlags: FAMILY is descriptor 2, ID
// is 5 and DR is 6.
QList<DbfField> polisFields()
{
    return {DbfField::character(u"SERIA"_s, 6),  DbfField::character(u"NUMBER"_s, 10),
            DbfField::character(u"FAMILY"_s, 12), DbfField::character(u"NAME"_s, 8),
            DbfField::character(u"FATHER"_s, 10), DbfField::numeric(u"ID"_s, 10),
            DbfField::date(u"DR"_s),              DbfField::numeric(u"TIP"_s, 1)};
}

// The families mix Cyrillic names with Ё, a Latin name, a name that is a prefix of another and an
// empty string, so character keys meet blanks and shared prefixes.
const QStringList kFamilies{u"Иванов"_s,  u"Петров"_s, u"Ёлкин"_s, u"Яковлев"_s, u"Smith"_s,
                            u"Аксёнова"_s, u"Жуков"_s,  u"Иванова"_s, u"Щукин"_s,  u""_s};
const QStringList kNames{u"Анна"_s, u"Пётр"_s, u"Иван"_s, u"John"_s, u"Юлия"_s};
// Series include digits and an empty value.
const QStringList kSeries{u"АБ"_s, u"ХЮ"_s, u"12"_s, u""_s, u"ЁЁ"_s};

// One comparable value per record and order: the key the order must sort by.
struct Expected
{
    QByteArray text; // character keys: raw cp866 bytes
    double number = 0;
    bool numeric = false;
    // Only this side's numeric flag is consulted, so both operands must come from the same
    // expression.
    bool operator<(const Expected &o) const { return numeric ? number < o.number : text < o.text; }
    bool operator==(const Expected &o) const { return numeric ? number == o.number : text == o.text; }
};

Expected expectedKey(const DbfRecord &record, const QString &expression)
{
    Expected key;
    const QStringList parts = expression.split(u'+');
    // A single non-character field gives a numeric key; anything else, FAMILY+NAME included, is
    // compared as stored bytes.
    if (parts.size() == 1 && record.fields()[record.indexOf(parts[0])].type != 'C') {
        const QVariant value = record.value(parts[0]);
        key.numeric = true;
        // Dates compare by Julian day, which orders them as the calendar does.
        key.number = value.typeId() == QMetaType::QDate ? double(value.toDate().toJulianDay())
                                                        : value.toDouble(); // blank numbers index as 0
        return key;
    }
    // Raw stored values keep their blank padding, so each part starts at a fixed place in the key:
    // FAMILY+NAME joins 12 bytes and 8 bytes.
    for (const QString &part : parts)
        key.text += record.rawValue(record.indexOf(part));
    return key;
}

class Fixture
{
public:
    explicit Fixture(const QString &dir) : m_dir(dir), m_path(dir + u"/polis.dbf"_s) {}

    // ID is unique, and FIO spans two fields, so no single field carries a tag flag for it.
    bool create()
    {
        return DbfTable::create(m_path, polisFields(),
                                {DbfTagInfo::production(u"ID"_s, u"ID"_s, true),
                                 DbfTagInfo::production(u"DR"_s, u"DR"_s),
                                 DbfTagInfo::production(u"FIO"_s, u"FAMILY+NAME"_s)})
            .ok();
    }

    DbfRecord randomRecord(const DbfTable &table)
    {
        DbfRecord record = table.newRecord();
        auto *rng = &m_rng;
        // Every draw comes from the seeded generator, so the same sequence of calls gives the same
        // records on each run.
        record.setValue(u"SERIA", kSeries[rng->bounded(int(kSeries.size()))]);
        record.setValue(u"NUMBER", QString::number(rng->bounded(1000)));
        record.setValue(u"FAMILY", kFamilies[rng->bounded(int(kFamilies.size()))]);
        record.setValue(u"NAME", kNames[rng->bounded(int(kNames.size()))]);
        record.setValue(u"FATHER", kNames[rng->bounded(int(kNames.size()))] + u"ович"_s);
        // Each call takes the next ID, so records from randomRecord never repeat an ID under the
        // unique tag.
        record.setValue(u"ID", ++m_lastId);
        // Four records in five get a birth date from 1930 to about 82 years later (30000 days);
        // the rest keep a blank DR.
        if (rng->bounded(5) != 0)
            record.setValue(u"DR", QDate(1930, 1, 1).addDays(rng->bounded(30000)));
        // TIP is 1 to 4, since bounded excludes its upper bound.
        record.setValue(u"TIP", rng->bounded(1, 5));
        return record;
    }

    // Appends, edits, deletes and recalls at random; duplicates of the unique ID must be refused untouched.
    void randomEdits(DbfTable &table, int operations)
    {
        for (int i = 0; i < operations; ++i) {
            // Draws 0–4 append (half the time), 5–7 edit, 8 deletes and 9 recalls; an empty table
            // always gets an append, because the other choices need a record.
            const int op = m_rng.bounded(10);
            if (table.recordCount() == 0 || op < 5) {
                QVERIFY(table.appendRecord(randomRecord(table)).ok());
            } else if (op < 8) {
                // recno is drawn from 1 to recordCount; deleted records keep their numbers, so
                // they can be edited, deleted again or recalled.
                const qint64 recno = m_rng.bounded(table.recordCount()) + 1;
                DbfRecord record = table.readRecord(recno).value();
                const DbfRecord fresh = randomRecord(table);
                // The edit changes FAMILY, NAME, DR and SERIA, all of which appear in some tag or
                // .ntx key, so records move within the orders.
                for (const QString &name : {u"FAMILY"_s, u"NAME"_s, u"SERIA"_s, u"DR"_s})
                    record.setValue(name, fresh.value(name));
                // In one edit out of three the ID also moves to a value not used before.
                if (m_rng.bounded(3) == 0)
                    record.setValue(u"ID", fresh.value(u"ID"));
                QVERIFY(table.writeRecord(recno, record).ok());
            } else if (op < 9) {
                QVERIFY(table.deleteRecord(m_rng.bounded(table.recordCount()) + 1).ok());
            } else {
                QVERIFY(table.recallRecord(m_rng.bounded(table.recordCount()) + 1).ok());
            }
        }
    }

    QString path() const { return m_path; }
    QString dir() const { return m_dir; }

private:
    QString m_dir;
    QString m_path;
    // A fixed seed makes every run perform the same edits, so a failure repeats.
    QRandomGenerator m_rng{20240611};
    // The last ID handed out; starting at 0, the first record gets ID 1.
    qint64 m_lastId = 0;
};

// Every order of the table lists every record once, in the order of its key values.
void verifyOrdersAgainstScan(const DbfTable &table, const QStringList &orders)
{
    QList<DbfRecord> records;
    // Records are held at index recno − 1, deleted ones included, as the tags list them too.
    for (qint64 recno = 1; recno <= table.recordCount(); ++recno)
        records.append(table.readRecord(recno).value());
    for (const QString &name : orders) {
        const QList<DbfTagInfo> tags = table.tags();
        // The tag is found by its exact stored name, which tagNames supplies.
        const auto info = std::find_if(tags.begin(), tags.end(), [&](const DbfTagInfo &t) { return t.name == name; });
        QVERIFY2(info != tags.end(), qPrintable(name));
        const QString expression = info->expression;
        const XbaseResult<QList<qint64>> walked = table.tagRecords(name);
        QVERIFY2(walked.ok(), qPrintable(walked.errorString()));
        // Sorting the walk and comparing it with 1..count proves that each record appears exactly
        // once.
        QList<qint64> sorted = walked.value();
        std::sort(sorted.begin(), sorted.end());
        QList<qint64> all;
        for (qint64 recno = 1; recno <= table.recordCount(); ++recno)
            all.append(recno);
        QCOMPARE(sorted, all);
        // Adjacent pairs must only not descend, so records with equal keys may come in any order.
        for (qsizetype i = 1; i < walked.value().size(); ++i) {
            const Expected before = expectedKey(records[walked.value()[i - 1] - 1], expression);
            const Expected after = expectedKey(records[walked.value()[i] - 1], expression);
            QVERIFY2(!(after < before), qPrintable(u"%1: records %2 and %3 out of order"_s.arg(name)
                                                      .arg(walked.value()[i - 1])
                                                      .arg(walked.value()[i])));
        }
    }
}

// Record numbers in the order Perl's XBase::Index walks an index (a tag of an .MDX when given).
QList<qint64> perlWalk(const QString &indexFile, const QString &tag = {})
{
    // The Perl script prints one record number per line; given a tag it opens that tag of an .mdx,
    // otherwise it opens the file with type 'C'.
    const auto result = xbasetest::runProcess(
        u"perl"_s,
        {u"-MXBase::Index"_s, u"-e"_s,
         u"my $i = XBase::Index->new($ARGV[0], ($ARGV[1] ? (tag => $ARGV[1]) : (type => 'C')))"
         " or die XBase::Index->errstr;"
         " $i->prepare_select; while (my ($k, $r) = $i->fetch) { print \"$r\\n\" }"_s,
         indexFile, tag});
    QList<qint64> recnos;
    // On failure Perl's stderr is shown, and the empty list makes the caller's size check fail.
    if (result.exitCode != 0) {
        qWarning("%s", result.err.constData());
        return recnos;
    }
    // The output ends with a newline, which leaves an empty last piece that is skipped.
    for (const QByteArray &line : result.out.split('\n')) {
        if (!line.isEmpty())
            recnos.append(line.toLongLong());
    }
    return recnos;
}

void verifyPerlOrder(const DbfTable &table, const QString &indexFile, const QString &tag, const QString &expression)
{
    const QList<qint64> order = perlWalk(indexFile, tag);
    // Perl must see one entry per record, deleted records included.
    QCOMPARE(order.size(), table.recordCount());
    QList<qint64> sorted = order;
    std::sort(sorted.begin(), sorted.end());
    // After sorting, position i must hold i + 1, so the walk is a permutation of 1..count.
    for (qsizetype i = 0; i < sorted.size(); ++i)
        QCOMPARE(sorted[i], i + 1);
    for (qsizetype i = 1; i < order.size(); ++i) {
        // The order comes from Perl reading the files on disk, while the keys are read back
        // through this table.
        const Expected before = expectedKey(table.readRecord(order[i - 1]).value(), expression);
        const Expected after = expectedKey(table.readRecord(order[i]).value(), expression);
        QVERIFY2(!(after < before), qPrintable(u"%1 %2: records %3 and %4 out of order"_s.arg(indexFile, tag)
                                                  .arg(order[i - 1])
                                                  .arg(order[i])));
    }
}

} // namespace

class TestDbfIndexes : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void createdTagsSetTheHeaderFlags()
    {
        QTemporaryDir dir;
        Fixture fx(dir.path());
        QVERIFY(fx.create());
        const QByteArray header = xbasetest::readFile(fx.path());
        // Byte 28 of the header is the flag that ties a production .mdx to the table.
        QCOMPARE(header[28], '\1');
        // Descriptors follow the 32-byte header at 32 bytes each, and byte 31 of a descriptor
        // marks a tagged field, so for ID (descriptor 5) it is byte 32 + 160 + 31 = 223.
        auto flagOf = [&](int field) { return header[32 + field * 32 + 31]; };
        QCOMPARE(flagOf(5), '\1'); // ID
        QCOMPARE(flagOf(6), '\1'); // DR
        QCOMPARE(flagOf(2), '\0'); // FAMILY only takes part in FAMILY+NAME
        QVERIFY(QFileInfo::exists(dir.path() + u"/polis.mdx"_s));

        DbfTable table;
        // Tag changes in these tests are made on an exclusively opened table.
        QVERIFY(table.open(fx.path(), DbfOpenMode::Exclusive).ok());
        QCOMPARE(table.tagNames(), (QStringList{u"ID"_s, u"DR"_s, u"FIO"_s}));
        // Tag names match in any case.
        QVERIFY(table.deleteTag(u"dr").ok());
        QCOMPARE(table.field(u"DR")->hasTag, false);
        QVERIFY(table.deleteTag(u"ID").ok());
        QVERIFY(table.deleteTag(u"FIO").ok());
        table.close();
        // Once the last tag is gone and the table is closed, the header flag is cleared and the
        // .mdx is removed.
        QCOMPARE(xbasetest::readFile(fx.path())[28], '\0');
        QVERIFY(!QFileInfo::exists(dir.path() + u"/polis.mdx"_s));
    }

    void missingProductionIndex()
    {
        QTemporaryDir dir;
        Fixture fx(dir.path());
        QVERIFY(fx.create());
        QVERIFY(QFile::remove(dir.path() + u"/polis.mdx"_s));
        DbfTable table;
        const XbaseStatus opened = table.open(fx.path());
        // A flagged table whose .mdx is gone refuses to open and names the file it looked for.
        QCOMPARE(opened.code(), XbaseErrorCode::NotFound);
        QVERIFY(opened.errorString().contains(u"polis.mdx"_s));
        // The opening's remedy: clear the flags, open, add the tags again.
        QVERIFY(DeleteIndexDBFFile(fx.path()).ok());
        QVERIFY(table.open(fx.path(), DbfOpenMode::Exclusive).ok());
        // After DeleteIndexDBFFile the table opens with no tags at all.
        QVERIFY(table.tagNames().isEmpty());
        QVERIFY(table.addTag(u"id"_s, u"id"_s, true).ok());
        // The new tag is stored under an upper-case name.
        QCOMPARE(table.tagNames(), QStringList{u"ID"_s});
    }

    void indexesAgreeWithScanAfterRandomEdits()
    {
        QTemporaryDir dir;
        Fixture fx(dir.path());
        QVERIFY(fx.create());
        {
            // This table is closed when the block ends, before the .ntx files are built.
            DbfTable table;
            QVERIFY(table.open(fx.path(), DbfOpenMode::Exclusive).ok());
            fx.randomEdits(table, 150);
        }
        // Expressions are given in mixed case, and the keys must still come from the named fields.
        QVERIFY(Sost_clipper_index(dir.path() + u"/Polis.ntx"_s, fx.path(), u"Seria+Number"_s).ok());
        QVERIFY(Sost_clipper_index(dir.path() + u"/polis_fio.ntx"_s, fx.path(), u"Family+Name+Father"_s).ok());

        DbfTable table;
        QVERIFY(table.open(fx.path()).ok());
        // The file is Polis.ntx but is attached as POLIS.NTX, so attaching must find it whatever
        // the case; its tag is then named POLIS.
        QVERIFY(table.attachNtx(dir.path() + u"/POLIS.NTX"_s).ok());
        QVERIFY(table.attachNtx(dir.path() + u"/polis_fio.ntx"_s).ok());
        // Attached .ntx tags follow the production tags, in the order they were attached.
        QCOMPARE(table.tagNames(), (QStringList{u"ID"_s, u"DR"_s, u"FIO"_s, u"POLIS"_s, u"POLIS_FIO"_s}));
        // These edits must keep all five orders current, both .mdx tags and both .ntx files.
        fx.randomEdits(table, 400);
        verifyOrdersAgainstScan(table, table.tagNames());

        QVERIFY(table.flush().ok());
        table.close();
        // Only polis.ntx is attached after reopening, so polis_fio.ntx drops out of the later
        // checks.
        QVERIFY(table.open(fx.path(), DbfOpenMode::Exclusive).ok());
        QVERIFY(table.attachNtx(dir.path() + u"/polis.ntx"_s).ok());
        // Packing removes deleted records and renumbers the rest, so every order must follow the
        // new numbers.
        QVERIFY(table.pack().ok());
        fx.randomEdits(table, 50);
        verifyOrdersAgainstScan(table, table.tagNames());
        // Reindexing rebuilds the orders, which are then checked against the scan again.
        QVERIFY(table.reindex().ok());
        verifyOrdersAgainstScan(table, table.tagNames());
    }

    void perlReadsOurIndexes()
    {
        if (!xbasetest::perlHasXBaseIndex())
            QSKIP("Perl XBase::Index (libdbd-xbase-perl) is not installed");
        QTemporaryDir dir;
        Fixture fx(dir.path());
        QVERIFY(fx.create());
        QVERIFY(Sost_clipper_index(dir.path() + u"/polis.ntx"_s, fx.path(), u"SERIA+NUMBER"_s).ok());
        QVERIFY(Sost_clipper_index(dir.path() + u"/polis_fio.ntx"_s, fx.path(), u"FAMILY+NAME+FATHER"_s).ok());
        DbfTable table;
        QVERIFY(table.open(fx.path()).ok());
        QVERIFY(table.attachNtx(dir.path() + u"/polis.ntx"_s).ok());
        QVERIFY(table.attachNtx(dir.path() + u"/polis_fio.ntx"_s).ok());
        // 600 edits follow the building of the .ntx files, so Perl reads indexes this code kept
        // current, not freshly built ones.
        fx.randomEdits(table, 600);
        // flush puts everything on disk before Perl reads the files.
        QVERIFY(table.flush().ok());

        // An empty tag makes perlWalk open a plain .ntx; the .mdx walks below name their tag.
        verifyPerlOrder(table, dir.path() + u"/polis.ntx"_s, {}, u"SERIA+NUMBER"_s);
        verifyPerlOrder(table, dir.path() + u"/polis_fio.ntx"_s, {}, u"FAMILY+NAME+FATHER"_s);
        verifyPerlOrder(table, dir.path() + u"/polis.mdx"_s, u"ID"_s, u"ID"_s);
        verifyPerlOrder(table, dir.path() + u"/polis.mdx"_s, u"DR"_s, u"DR"_s);
        verifyPerlOrder(table, dir.path() + u"/polis.mdx"_s, u"FIO"_s, u"FAMILY+NAME"_s);
    }

    void uniqueTagRefusesDuplicateAndWritesNothing()
    {
        QTemporaryDir dir;
        Fixture fx(dir.path());
        QVERIFY(fx.create());
        DbfTable table;
        QVERIFY(table.open(fx.path()).ok());
        DbfRecord first = fx.randomRecord(table);
        // randomRecord gave ID 1 first, and setting 7 makes a known key; second then gets ID 2,
        // and duplicate's own ID 3 is overwritten with 7 again.
        QVERIFY(first.setValue(u"ID", 7).ok());
        QVERIFY(table.appendRecord(first).ok());
        DbfRecord second = fx.randomRecord(table);
        QVERIFY(table.appendRecord(second).ok());
        // Flushed before the snapshots, so the comparisons after the refusals see exactly what was
        // on disk.
        QVERIFY(table.flush().ok());
        const QByteArray dbfBefore = xbasetest::readFile(fx.path());
        const QByteArray mdxBefore = xbasetest::readFile(dir.path() + u"/polis.mdx"_s);

        DbfRecord duplicate = fx.randomRecord(table);
        QVERIFY(duplicate.setValue(u"ID", 7).ok());
        const XbaseResult<qint64> appended = table.appendRecord(duplicate);
        // The refusal names the tag and the key.
        QCOMPARE(appended.code(), XbaseErrorCode::DuplicateKey);
        QVERIFY2(appended.errorString().contains(u"ID"_s) && appended.errorString().contains(u"7"_s),
                 qPrintable(appended.errorString()));
        // Writing the duplicate over record 2 is refused in the same way.
        QCOMPARE(table.writeRecord(2, duplicate).code(), XbaseErrorCode::DuplicateKey);
        // Neither the table nor the .mdx changed by a single byte, and the count is still 2.
        QCOMPARE(xbasetest::readFile(fx.path()), dbfBefore);
        QCOMPARE(xbasetest::readFile(dir.path() + u"/polis.mdx"_s), mdxBefore);
        QCOMPARE(table.recordCount(), 2);

        // Rewriting a record with its own key is no duplicate.
        DbfRecord same = table.readRecord(1).value();
        // The key 7 already belongs to record 1 itself, so rewriting it there is no duplicate.
        QVERIFY(same.setValue(u"NAME", u"Ольга"_s).ok());
        QVERIFY(table.writeRecord(1, same).ok());

        // A unique tag over values that repeat cannot be added.
        table.close();
        QVERIFY(table.open(fx.path(), DbfOpenMode::Exclusive).ok());
        // A copy of record 2 repeats ID 2 and is refused after reopening too.
        QVERIFY(table.appendRecord(table.readRecord(2).value()).code() == XbaseErrorCode::DuplicateKey);
        // The third argument is false here, so TIP may repeat under this tag; TIPU below passes
        // true.
        QVERIFY(table.addTag(u"TIP"_s, u"TIP"_s, false).ok());
        DbfRecord third = fx.randomRecord(table);
        // third copies record 1's TIP, so two records share a TIP value whatever the random draws
        // were.
        QVERIFY(third.setValue(u"TIP", table.readRecord(1).value().value(u"TIP")).ok());
        QVERIFY(table.appendRecord(third).ok());
        // The refused unique tag leaves no tag behind.
        QCOMPARE(table.addTag(u"TIPU"_s, u"TIP"_s, true).code(), XbaseErrorCode::DuplicateKey);
        QVERIFY(!table.hasTag(u"TIPU"));
    }

    void seeksAndRanges()
    {
        QTemporaryDir dir;
        Fixture fx(dir.path());
        QVERIFY(fx.create());
        DbfTable table;
        QVERIFY(table.open(fx.path(), DbfOpenMode::Exclusive).ok());
        fx.randomEdits(table, 300);
        // The Clipper engine opens the table itself, so it cannot be held exclusively meanwhile.
        QCOMPARE(Sost_clipper_index(dir.path() + u"/polis_fio.ntx"_s, fx.path(), u"FAMILY+NAME+FATHER"_s).code(),
                 XbaseErrorCode::Locked);
        table.close();
        // With the table closed, the .ntx can be built.
        QVERIFY(Sost_clipper_index(dir.path() + u"/polis_fio.ntx"_s, fx.path(), u"FAMILY+NAME+FATHER"_s).ok());
        QVERIFY(table.open(fx.path(), DbfOpenMode::Shared).ok());
        QVERIFY(table.attachNtx(dir.path() + u"/polis_fio.ntx"_s).ok());

        QList<DbfRecord> records;
        for (qint64 recno = 1; recno <= table.recordCount(); ++recno)
            records.append(table.readRecord(recno).value());
        // scan is the reference: a plain pass over every record, in record-number order.
        auto scan = [&](auto predicate) {
            QList<qint64> hits;
            for (const DbfRecord &r : records) {
                if (predicate(r))
                    hits.append(r.recno());
            }
            return hits;
        };
        // Walks come in key order and scans in record order, so walks are sorted before the sets
        // are compared.
        auto sortedCopy = [](QList<qint64> list) {
            std::sort(list.begin(), list.end());
            return list;
        };

        // Equality on a numeric tag.
        const qint64 someId = records[records.size() / 2].value(u"ID").toLongLong();
        // IDs are unique, so the seek lands on the very record the ID came from.
        QCOMPARE(table.seek(u"ID", someId).value(), records[records.size() / 2].recno());
        // seek returns 0 when no key matches; 999999 is beyond any ID that 300 edits hand out.
        QCOMPARE(table.seek(u"ID", 999999).value(), 0);
        QCOMPARE(table.tagRecords(u"ID", DbfKeyRange::equal(someId)).value().size(), 1);

        // A date range, bounds included, and open-ended.
        const QDate lo(1950, 1, 1);
        const QDate hi(1970, 12, 31);
        // between includes both bounds; the scan drops blank dates with isValid.
        QCOMPARE(sortedCopy(table.tagRecords(u"DR", DbfKeyRange::between(lo, hi)).value()),
                 scan([&](const DbfRecord &r) {
                     const QDate d = r.value(u"DR").toDate();
                     return d.isValid() && d >= lo && d <= hi;
                 }));
        // The expected set for this range uses >, so lo itself is not included.
        DbfKeyRange after{lo, {}, false, true, false};
        QCOMPARE(sortedCopy(table.tagRecords(u"DR", after).value()), scan([&](const DbfRecord &r) {
                     return r.value(u"DR").toDate() > lo;
                 }));

        // Prefix on the character keys, production tag and Clipper file alike.
        for (const QString &tag : {u"FIO"_s, u"POLIS_FIO"_s}) {
            // Иванова also starts with Иванов, so the prefix covers both families.
            const QList<qint64> expected =
                scan([](const DbfRecord &r) { return r.value(u"FAMILY").toString().startsWith(u"Иванов"_s); });
            // The seeded edits must produce at least one match, or the comparison would prove
            // nothing.
            QVERIFY(!expected.isEmpty());
            QCOMPARE(sortedCopy(table.tagRecords(tag, DbfKeyRange::startingWith(u"Иванов"_s)).value()), expected);
            const qint64 first = table.seek(tag, u"Иванов"_s, DbfSeek::Prefix).value();
            // A prefix seek lands on the first record that the prefix range walks.
            QCOMPARE(first, table.tagRecords(tag, DbfKeyRange::startingWith(u"Иванов"_s)).value().first());
            // Exact seeks compare the whole key: "Иванов" alone matches no full FAMILY+NAME key.
            QCOMPARE(table.seek(tag, u"Иванов"_s, DbfSeek::Exact).value(), 0);
            // A nearest seek with a key shorter than the full key lands on that same first record.
            const qint64 nearest = table.seek(tag, u"Иванов"_s, DbfSeek::Nearest).value();
            QCOMPARE(nearest, first);
        }
        QCOMPARE(table.tagRecords(u"nosuch").code(), XbaseErrorCode::NotFound);
        // Text that is not a number cannot serve as a key of the numeric ID tag.
        QCOMPARE(table.seek(u"ID", u"abc"_s).code(), XbaseErrorCode::BadValue);
    }

    // A bulk that fills an empty table rebuilds the orders; a few records onto many are inserted one by one.
    void bulkAppendKeepsEveryOrder_data()
    {
        QTest::addColumn<int>("before");
        QTest::addColumn<int>("bulk");
        QTest::newRow("empty table") << 0 << 300;
        QTest::newRow("few onto many") << 400 << 20;
    }

    void bulkAppendKeepsEveryOrder()
    {
        QFETCH(int, before);
        QFETCH(int, bulk);
        QTemporaryDir dir;
        Fixture fx(dir.path());
        QVERIFY(fx.create());
        QVERIFY(Sost_clipper_index(dir.path() + u"/polis_fio.ntx"_s, fx.path(), u"FAMILY+NAME+FATHER"_s).ok());
        DbfTable table;
        QVERIFY(table.open(fx.path(), DbfOpenMode::Exclusive).ok());
        QVERIFY(table.attachNtx(dir.path() + u"/polis_fio.ntx"_s).ok());
        fx.randomEdits(table, before);
        // start counts the records before the bulk, deleted ones included.
        const qint64 start = table.recordCount();

        QVERIFY(table.beginBulkAppend().ok());
        DbfRecord taken;
        for (int i = 0; i < bulk; ++i) {
            const DbfRecord record = fx.randomRecord(table);
            // Each append inside the bulk still returns its record number at once.
            QCOMPARE(table.appendRecord(record).value(), start + i + 1);
            // The middle record, at recno start + bulk/2 + 1, is kept for the duplicate checks
            // below.
            if (i == bulk / 2)
                taken = record;
        }
        // A key the bulk gave already, and one from before it, are refused as always.
        QCOMPARE(table.appendRecord(taken).code(), XbaseErrorCode::DuplicateKey);
        // Record 1 exists only when the table was filled before the bulk.
        if (start > 0)
            QCOMPARE(table.appendRecord(table.readRecord(1).value()).code(), XbaseErrorCode::DuplicateKey);
        QCOMPARE(table.recordCount(), start + bulk);
        QCOMPARE(table.readRecord(start + bulk / 2 + 1).value().data(), taken.data());
        // While the bulk is open, seeks and rewrites are refused with InvalidArgument.
        QCOMPARE(table.seek(u"ID", 1).code(), XbaseErrorCode::InvalidArgument);
        QCOMPARE(table.writeRecord(1, taken).code(), XbaseErrorCode::InvalidArgument);

        // flush() writes the held records and then the count that shows them.
        QVERIFY(table.flush().ok());
        const QByteArray file = xbasetest::readFile(fx.path());
        const DbfHeader header = table.header();
        // After flush the header count at offset 4 covers every record.
        QCOMPARE(qFromLittleEndian<quint32>(file.constData() + 4), quint32(start + bulk));
        // The file holds the header, every record and one more byte, the 0x1A end marker checked
        // next.
        QCOMPARE(file.size(), header.headerLength + (start + bulk) * header.recordLength + 1);
        QCOMPARE(file.back(), char(0x1A));

        // Ending the bulk leaves every order complete, as the scan then checks.
        QVERIFY(table.endBulkAppend().ok());
        verifyOrdersAgainstScan(table, table.tagNames());
        fx.randomEdits(table, 50);
        verifyOrdersAgainstScan(table, table.tagNames());
        // A table that was never opened cannot start a bulk.
        QCOMPARE(DbfTable().beginBulkAppend().code(), XbaseErrorCode::NotOpen);
    }

    // Another program's appends and edits show through the indexes at once, and in the records after refresh().
    void sharedReaderSeesAnotherWriter()
    {
        QTemporaryDir dir;
        Fixture fx(dir.path());
        QVERIFY(fx.create());
        {
            // Records are made under an exclusive open that ends with this block, before the .ntx
            // is built and both shared handles open.
            DbfTable table;
            QVERIFY(table.open(fx.path(), DbfOpenMode::Exclusive).ok());
            fx.randomEdits(table, 200);
        }
        const QString ntx = dir.path() + u"/polis_fio.ntx"_s;
        QVERIFY(Sost_clipper_index(ntx, fx.path(), u"FAMILY+NAME+FATHER"_s).ok());
        DbfTable reader;
        DbfTable writer;
        // Two separate handles share the same files, as two programs would.
        for (DbfTable *t : {&reader, &writer}) {
            QVERIFY(t->open(fx.path(), DbfOpenMode::Shared).ok());
            QVERIFY(t->attachNtx(ntx).ok());
        }
        // Новиков is not in the family list, so no record has it before the writer adds one.
        QCOMPARE(reader.seek(u"POLIS_FIO", u"Новиков"_s, DbfSeek::Prefix).value(), 0);
        QVERIFY(reader.seek(u"POLIS_FIO", u"Иванов"_s, DbfSeek::Prefix).value() > 0);

        DbfRecord record = fx.randomRecord(writer);
        QVERIFY(record.setValue(u"FAMILY", u"Новиков"_s).ok());
        const qint64 recno = writer.appendRecord(record).value();
        // The reader's index seeks find the writer's new record without a refresh.
        QCOMPARE(reader.seek(u"POLIS_FIO", u"Новиков"_s, DbfSeek::Prefix).value(), recno);
        QCOMPARE(reader.seek(u"ID", record.value(u"ID")).value(), recno);
        // The reader's record list stays at its old count until refresh.
        QVERIFY(!reader.liveRecords().value().contains(recno));
        QVERIFY(reader.refresh().ok());
        QCOMPARE(reader.liveRecords().value().last(), recno);

        QVERIFY(record.setValue(u"FAMILY", u"Орлов"_s).ok());
        QVERIFY(writer.writeRecord(recno, record).ok());
        // After the edit, the reader's view of the .ntx has lost the old key and holds the new
        // one.
        QCOMPARE(reader.seek(u"POLIS_FIO", u"Новиков"_s, DbfSeek::Prefix).value(), 0);
        QCOMPARE(reader.seek(u"POLIS_FIO", u"Орлов"_s, DbfSeek::Prefix).value(), recno);
        QVERIFY(writer.deleteRecord(recno).ok());
        // The deletion shows at once, since the record already lies within the reader's count.
        QVERIFY(!reader.liveRecords().value().contains(recno));
        verifyOrdersAgainstScan(reader, reader.tagNames());
    }

    // Many keys in one call give what one range per key gives, in key order, each key once.
    void recordsOfManyKeys()
    {
        QTemporaryDir dir;
        Fixture fx(dir.path());
        QVERIFY(fx.create());
        QVERIFY(Sost_clipper_index(dir.path() + u"/polis_fio.ntx"_s, fx.path(), u"FAMILY+NAME+FATHER"_s).ok());
        DbfTable table;
        QVERIFY(table.open(fx.path(), DbfOpenMode::Exclusive).ok());
        QVERIFY(table.attachNtx(dir.path() + u"/polis_fio.ntx"_s).ok());
        fx.randomEdits(table, 300);
        // TIPD, over TIP, is the descending order in the cases below; FAMILY is a tag over a
        // single character field.
        QVERIFY(table.addTag(u"TIPD"_s, u"TIP"_s, false, true).ok());
        QVERIFY(table.addTag(u"FAMILY"_s, u"FAMILY"_s).ok());

        struct Case
        {
            QString tag;
            QVariantList keys; // in no order, with a repeat and a key no record has
        };
        // These two records exist, so their keys must be found.
        const DbfRecord some = table.readRecord(table.recordCount() / 2).value();
        const DbfRecord other = table.readRecord(1).value();
        // For POLIS_FIO, padding FAMILY to 12 and NAME to 8 puts FATHER where the .ntx key holds
        // it.
        const QList<Case> cases{
            {u"ID"_s, {other.value(u"ID"), 123456, some.value(u"ID"), other.value(u"ID")}},
            {u"TIPD"_s, {3, 1, 9, 3}},
            {u"FAMILY"_s, {u"Щукин"_s, u"Иванов"_s, u"Нет такой"_s, u"Щукин"_s, QString()}},
            {u"POLIS_FIO"_s,
             {some.value(u"FAMILY").toString().leftJustified(12) + some.value(u"NAME").toString().leftJustified(8) +
                  some.value(u"FATHER").toString(),
              u"Нет такой"_s}},
        };
        for (const Case &c : cases) {
            QList<qint64> expected;
            const bool descending = c.tag == u"TIPD";
            QVariantList keys = c.keys;
            // Keys are put in the tag's direction, ascending or descending, so repeats sit
            // together for std::unique.
            std::sort(keys.begin(), keys.end(), [descending](const QVariant &a, const QVariant &b) {
                const int order = QVariant::compare(a, b) == QPartialOrdering::Less ? -1 : 1;
                return descending ? order > 0 : order < 0;
            });
            keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
            // For an ascending tag the expected list is one equal range per distinct key, joined
            // in key order.
            if (!descending) {
                for (const QVariant &key : std::as_const(keys))
                    expected += table.tagRecords(c.tag, DbfKeyRange::equal(key)).value();
            } else {
                // A descending walk meets the wanted keys from the top.
                const QList<qint64> walked = table.tagRecords(c.tag).value();
                // Keeping walk order puts TIP 3 records before TIP 1 records, as the descending
                // tag holds them; 9 matches no record.
                for (qint64 recno : walked) {
                    if (keys.contains(table.readRecord(recno).value().value(u"TIP")))
                        expected.append(recno);
                }
            }
            // The keys go in unsorted and repeated, with keys no record has, so tagRecordsMatching
            // must sort them, drop repeats and skip missing keys itself.
            const XbaseResult<QList<qint64>> found = table.tagRecordsMatching(c.tag, c.keys);
            QVERIFY2(found.ok(), qPrintable(found.errorString()));
            // Every case holds at least one key that some record has.
            QVERIFY2(!found.value().isEmpty(), qPrintable(c.tag));
            // The result must match in content and in order.
            QCOMPARE(found.value(), expected);
        }
        QCOMPARE(table.tagRecordsMatching(u"ID", {u"abc"_s}).code(), XbaseErrorCode::BadValue);
        QCOMPARE(table.tagRecordsMatching(u"nosuch", {1}).code(), XbaseErrorCode::NotFound);
    }

    void restructureKeepsTagsCurrent()
    {
        QTemporaryDir dir;
        Fixture fx(dir.path());
        QVERIFY(fx.create());
        DbfTable table;
        QVERIFY(table.open(fx.path(), DbfOpenMode::Exclusive).ok());
        fx.randomEdits(table, 100);
        // Widening FAMILY from 12 to 14 changes the width of every key built on it.
        QVERIFY(table.changeField(u"FAMILY", DbfField::character(u"FAMILY"_s, 14)).ok());
        // tags()[2] is FIO over FAMILY+NAME, whose key grows to 14 + 8 = 22 bytes.
        QCOMPARE(table.tags()[2].keyLength, 14 + 8);
        verifyOrdersAgainstScan(table, table.tagNames());
        // Dropping DR takes its tag with it and leaves exactly one warning.
        QVERIFY(table.dropField(u"DR").ok());
        QCOMPARE(table.tagNames(), (QStringList{u"ID"_s, u"FIO"_s}));
        QCOMPARE(table.warnings().size(), 1);
        verifyOrdersAgainstScan(table, table.tagNames());
        fx.randomEdits(table, 50);
        verifyOrdersAgainstScan(table, table.tagNames());
    }
};

QTEST_GUILESS_MAIN(TestDbfIndexes)
#include "TestDbfIndexes.moc"
