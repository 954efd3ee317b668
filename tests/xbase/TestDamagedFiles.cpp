// Tables and indexes damaged in every way a crash, a bad copy or another program can leave them: the engine
// reports what it can, but never crashes, hangs or reads outside the file, whatever the bytes are.
#include "DbfCheck.h"
#include "DbfRawFile.h"
#include "DbfTable.h"

#include "XbaseTestSupport.h"

#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using xbase::DbfField;
using xbase::DbfOpenMode;
using xbase::DbfTable;

// Builds one sound table with an MDX and an NTX index once. Then, for each data row, it damages a
// copy of one of the three files from a fixed seed and drives every read, search and write path
// over it under a time limit.
class TestDamagedFiles : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void damagedBytesNeverCrashOrHang_data();
    void damagedBytesNeverCrashOrHang();

private:
    QTemporaryDir m_dir;
    // Untouched bytes of the table, its MDX index and its NTX index, read once in initTestCase and
    // copied for each row.
    QByteArray m_dbf, m_mdx, m_ntx;
};

void TestDamagedFiles::initTestCase()
{
    const QString dbf = m_dir.filePath(u"polis.dbf"_s);
    const QList<DbfField> fields{DbfField::numeric(u"ID"_s, 10, 0),
                                 DbfField::character(u"SERIA"_s, 9),
                                 DbfField::character(u"NUMBER"_s, 16),
                                 DbfField::character(u"FAMILY"_s, 20),
                                 DbfField::date(u"DR"_s),
                                 DbfField::numeric(u"SUMMA"_s, 10, 2),
                                 DbfField::logical(u"GIVE"_s)};
    QVERIFY(DbfTable::create(dbf, fields));
    {
        DbfTable t;
        QVERIFY(t.open(dbf, DbfOpenMode::Exclusive));
        const QStringList families{u"Иванов"_s, u"Петрова"_s, u"Ёлкин"_s, u"Сидорова"_s};
        for (int i = 1; i <= 300; ++i) {
            auto r = t.newRecord();
            QVERIFY(r.setValue(u"ID", i));
            QVERIFY(r.setValue(u"SERIA", u"ЕНП"_s));
            QVERIFY(r.setValue(u"NUMBER", QString::number(4000000000LL + i * 7919 % 1000)));
            QVERIFY(r.setValue(u"FAMILY", families[i % families.size()]));
            QVERIFY(r.setValue(u"DR", QDate(1950, 1, 1).addDays(i * 37)));
            QVERIFY(r.setValue(u"SUMMA", i * 1.25));
            QVERIFY(r.setValue(u"GIVE", i % 2 == 0));
            QVERIFY(t.appendRecord(r));
        }
        // Tags are added after the records, so the MDX built here holds all 300 keys; ID can be
        // unique because each record gets its own ID.
        QVERIFY(t.addTag(u"ID"_s, u"ID"_s, true));
        QVERIFY(t.addTag(u"FAMILY"_s, u"FAMILY"_s));
        QVERIFY(t.addTag(u"DR"_s, u"DR"_s));
    }
    // The Clipper index on a two-field expression is written beside the table as polis.ntx.
    QVERIFY(xbase::Sost_clipper_index(m_dir.filePath(u"polis.ntx"_s), dbf, u"Seria+Number"_s));
    m_dbf = xbasetest::readFile(dbf);
    m_mdx = xbasetest::readFile(m_dir.filePath(u"polis.mdx"_s));
    m_ntx = xbasetest::readFile(m_dir.filePath(u"polis.ntx"_s));
    QVERIFY(!m_dbf.isEmpty() && !m_mdx.isEmpty() && !m_ntx.isEmpty());
}

void TestDamagedFiles::damagedBytesNeverCrashOrHang_data()
{
    QTest::addColumn<int>("file"); // 0 the table, 1 its .MDX, 2 the .NTX
    QTest::addColumn<int>("seed");
    const char *names[] = {"dbf", "mdx", "ntx"};
    // Three files times seeds 1 to 60 gives 180 rows.
    for (int file = 0; file < 3; ++file)
        for (int seed = 1; seed <= 60; ++seed)
            QTest::addRow("%s %d", names[file], seed) << file << seed;
}

void TestDamagedFiles::damagedBytesNeverCrashOrHang()
{
    QFETCH(int, file);
    QFETCH(int, seed);
    // Mixing seed and file makes each row's damage distinct and repeatable; for example, seed 2 on
    // the mdx gives 2*3+1 = 7.
    QRandomGenerator random(quint32(seed * 3 + file));
    QByteArray bytes = file == 0 ? m_dbf : file == 1 ? m_mdx : m_ntx;
    // The headers and the first pages decide the most: most damage lands there.
    const int damages = 1 + int(random.bounded(8));
    for (int i = 0; i < damages; ++i) {
        // One damage in four may land anywhere in the file; the rest fall within the first 2048
        // bytes, or the whole file if it is shorter.
        const qsizetype span = random.bounded(4) == 0 ? bytes.size() : qMin<qsizetype>(bytes.size(), 2048);
        const qsizetype at = random.bounded(span);
        // Each damage either sets a random byte, flips one bit, or writes 0xFF or 0x00 at the
        // chosen offset.
        switch (random.bounded(4)) {
        case 0:
            bytes[at] = char(random.bounded(256));
            break;
        case 1:
            bytes[at] = char(bytes[at] ^ (1 << random.bounded(8)));
            break;
        case 2:
            bytes[at] = char(0xFF);
            break;
        default:
            bytes[at] = 0;
            break;
        }
    }
    // One row in five is also cut to a random length below its size.
    if (random.bounded(5) == 0)
        bytes.truncate(random.bounded(bytes.size()));

    QTemporaryDir dir;
    const QString dbf = dir.filePath(u"polis.dbf"_s);
    const QString ntx = dir.filePath(u"polis.ntx"_s);
    // Only the chosen file is damaged; the other two are written from their untouched copies.
    QVERIFY(xbasetest::writeFile(dbf, file == 0 ? bytes : m_dbf));
    QVERIFY(xbasetest::writeFile(dir.filePath(u"polis.mdx"_s), file == 1 ? bytes : m_mdx));
    QVERIFY(xbasetest::writeFile(ntx, file == 2 ? bytes : m_ntx));

    QElapsedTimer took;
    took.start();
    // Whatever is refused is refused with a message; whatever opens can be read, checked, searched and written.
    (void)xbase::ReadDBFHeader(dbf);
    (void)xbase::ShowDBFFile(dbf, u"FAMILY"_s);
    (void)xbase::DbfCheck::checkTable(dbf);
    // ReadOnly exercises the read paths alone; Shared also appends and deletes.
    for (const DbfOpenMode mode : {DbfOpenMode::ReadOnly, DbfOpenMode::Shared}) {
        DbfTable t;
        const auto opened = t.open(dbf, mode);
        if (!opened) {
            QVERIFY(!opened.errorString().isEmpty());
            continue;
        }
        (void)t.attachNtx(ntx);
        // Reads stop at 400 records so that a damaged count cannot make this loop long.
        for (qint64 recno = 1; recno <= qMin<qint64>(t.recordCount(), 400); ++recno)
            (void)t.readRecord(recno);
        (void)t.scan([](qint64, QByteArrayView) { return true; });
        for (const QString &tag : t.tagNames()) {
            qint64 walked = 0;
            (void)t.walkTag(tag, [&walked](QByteArrayView, qint64) { return ++walked < 100000; });
            (void)t.tagRecords(tag);
        }
        (void)t.seek(u"ID", 150);
        (void)t.seek(u"FAMILY", u"Ёлкин"_s, xbase::DbfSeek::Prefix);
        (void)t.seek(u"DR", QDate(1960, 5, 1));
        if (mode == DbfOpenMode::Shared) {
            auto r = t.newRecord();
            (void)r.setValue(u"ID", 1000 + seed);
            (void)r.setValue(u"FAMILY", u"Новикова"_s);
            (void)t.appendRecord(r);
            // Deletes record 1 only when any record is left to delete.
            if (t.recordCount() > 0)
                (void)t.deleteRecord(1);
        }
    }
    // The whole sequence over one damaged file must finish within ten seconds.
    QVERIFY2(took.elapsed() < 10000, "a damaged file must not make the engine loop");
}

QTEST_GUILESS_MAIN(TestDamagedFiles)
#include "TestDamagedFiles.moc"
