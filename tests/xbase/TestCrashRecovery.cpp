// Writes cut short: medarok-cli killed at named points of a reindex or an append (MEDAROK_CRASH_AT), index
// files damaged before a reindex, and an append the file system refuses.
#include "DbfCheck.h"
#include "DbfRawFile.h"
#include "DbfTable.h"
#include "FileNames.h"
#include "XbaseTestSupport.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>

#ifndef Q_OS_WIN
#include <sys/resource.h>
#endif

using namespace Qt::StringLiterals;
using namespace xbase;

namespace {

constexpr qint64 kRecords = 300;

QString cliPath()
{
    return QStringLiteral(MEDAROK_BINARY_DIR "/src/cli/medarok-cli");
}

// Stays with a unique ID tag and a tag on the department type; with `ntx`, a Clipper index on the name too.
QString makeTable(const QString &dir, bool ntx = false)
{
    const QString path = dir + u"/STAYS.DBF"_s;
    if (!DbfTable::create(path,
                          {DbfField::numeric(u"ID"_s, 6), DbfField::numeric(u"TIP_STAC"_s, 1),
                           DbfField::character(u"FAMILY"_s, 12)},
                          {DbfTagInfo::production(u"ID"_s, u"ID"_s, true),
                           DbfTagInfo::production(u"TIP_STAC"_s, u"TIP_STAC"_s)}))
        return {};
    DbfTable table;
    if (!table.open(path))
        return {};
    for (int i = 1; i <= int(kRecords); ++i) {
        DbfRecord record = table.newRecord();
        record.setValue(u"ID", i);
        record.setValue(u"TIP_STAC", 1 + i % 3);
        record.setValue(u"FAMILY", u"Фамилия%1"_s.arg(i % 17));
        if (!table.appendRecord(record))
            return {};
    }
    table.close();
    if (ntx && !Sost_clipper_index(dir + u"/STAYS_FAM.NTX"_s, path, u"FAMILY"_s))
        return {};
    return path;
}

// medarok-cli with the kill point set; true when it died of SIGKILL as asked.
bool killedAt(const QString &point, const QStringList &args)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"MEDAROK_CRASH_AT"_s, point);
    process.setProcessEnvironment(env);
    process.start(cliPath(), args);
    if (!process.waitForFinished(120000))
        return false;
    return process.exitStatus() == QProcess::CrashExit;
}

// The child run of this test program that changes the table's layout with its Clipper index attached.
constexpr char kRestructureChild[] = "MEDAROK_TEST_RESTRUCTURE";

int restructureChild(const QString &path)
{
    DbfTable table;
    if (!table.open(path, DbfOpenMode::Exclusive) ||
        !table.attachNtx(FileNames::resolve(QFileInfo(path).dir().filePath(u"STAYS_FAM.NTX"_s))))
        return 2;
    return table.addField(DbfField::character(u"NOTE"_s, 10)) ? 0 : 1;
}

QStringList filesIn(const QString &dir)
{
    return QDir(dir).entryList(QDir::Files, QDir::Name);
}

} // namespace

class TestCrashRecovery : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        if (!QFileInfo::exists(cliPath()))
            QSKIP("medarok-cli is not part of this build");
    }

    // A reindex killed before its new index takes the old one's name leaves the old index byte for byte.
    void killedReindexKeepsTheOldIndex_data()
    {
        QTest::addColumn<QString>("point");
        QTest::addColumn<QString>("indexFile");
        QTest::newRow("mdx: one tag of the new index built") << u"mdx-tag-built:1"_s << u"STAYS.mdx"_s;
        QTest::newRow("mdx: new index complete") << u"replace-before-rename:1"_s << u"STAYS.mdx"_s;
        // The production index is replaced first, the Clipper index second.
        QTest::newRow("ntx: new index complete") << u"replace-before-rename:2"_s << u"STAYS_FAM.NTX"_s;
    }
    void killedReindexKeepsTheOldIndex()
    {
        QFETCH(QString, point);
        QFETCH(QString, indexFile);
        QTemporaryDir dir;
        const QString path = makeTable(dir.path(), true);
        QVERIFY(!path.isEmpty());
        const QString index = FileNames::resolve(dir.filePath(indexFile));
        const QByteArray before = xbasetest::readFile(index);
        QVERIFY(!before.isEmpty());

        QVERIFY(killedAt(point, {u"reindex"_s, path}));
        QCOMPARE(xbasetest::readFile(index), before);
        QCOMPARE(DbfCheck::checkTable(path), QStringList());
        // The half-written file left by the kill stands in nobody's way, and the next rebuild clears it away.
        QVERIFY(filesIn(dir.path()).join(u' ').contains(u".tmp"_s));
        const auto again = xbasetest::runProcess(cliPath(), {u"reindex"_s, path});
        QVERIFY2(again.exitCode == 0, again.err.constData());
        QCOMPARE(DbfCheck::checkTable(path), QStringList());
#ifndef Q_OS_WIN
        QVERIFY2(!filesIn(dir.path()).join(u' ').contains(u".tmp"_s), qPrintable(filesIn(dir.path()).join(u' ')));
#endif
    }

    // A change of layout killed before its new Clipper index takes the old one's name leaves the old index, which
    // still fits: the records keep their numbers.
    void killedRestructureKeepsTheClipperIndex()
    {
        QTemporaryDir dir;
        const QString path = makeTable(dir.path(), true);
        QVERIFY(!path.isEmpty());
        const QString ntx = FileNames::resolve(dir.filePath(u"STAYS_FAM.NTX"_s));
        const QByteArray before = xbasetest::readFile(ntx);

        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kRestructureChild), path);
        // The production index is replaced first, the Clipper index second.
        env.insert(u"MEDAROK_CRASH_AT"_s, u"replace-before-rename:2"_s);
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForFinished(60000));
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);

        QCOMPARE(xbasetest::readFile(ntx), before);
        DbfTable table;
        QVERIFY(table.open(path, DbfOpenMode::ReadOnly));
        QVERIFY(table.field(u"NOTE"));
        QVERIFY(table.attachNtx(ntx));
        for (int family = 0; family < 17; ++family) {
            const auto found = table.seek(u"STAYS_FAM", u"Фамилия%1"_s.arg(family), DbfSeek::Exact);
            QVERIFY(found && found.value() > 0);
            QCOMPARE(table.readRecord(found.value()).value().value(u"FAMILY").toString().trimmed(),
                     u"Фамилия%1"_s.arg(family));
        }
        table.close();
        QCOMPARE(DbfCheck::checkTable(path), QStringList());
    }

    // An append killed between its record and its header count: the next writer's opening gives the record
    // its index entries and its count, and says so.
    void killedAppendIsMendedAtOpen_data()
    {
        QTest::addColumn<QString>("point");
        QTest::addColumn<bool>("mendKilled"); // the next writer killed too, while mending, before the count
        QTest::newRow("record written, no key") << u"append-record-written"_s << false;
        QTest::newRow("one tag of two updated") << u"append-key-written:1"_s << false;
        QTest::newRow("keys written, no count") << u"append-keys-written"_s << false;
        QTest::newRow("the mend killed as well") << u"append-key-written:1"_s << true;
    }
    void killedAppendIsMendedAtOpen()
    {
        QFETCH(QString, point);
        QFETCH(bool, mendKilled);
        QTemporaryDir dir;
        const QString path = makeTable(dir.path());
        QVERIFY(!path.isEmpty());
        QVERIFY(killedAt(point, {u"sql"_s, dir.path(),
                                 u"insert into stays (id, tip_stac, family) values (9001, 7, 'Новиков')"_s}));
        QVERIFY2(!DbfCheck::checkTable(path).isEmpty(), "the kill left nothing to mend");
        if (mendKilled)
            QVERIFY(killedAt(u"mend-before-count"_s, {u"sql"_s, dir.path(), u"delete from stays where id = 1"_s}));

        (void)DbfTable::takeRepairs();
        DbfTable table;
        QVERIFY(table.open(path));
        QCOMPARE(table.recordCount(), kRecords + 1);
        QCOMPARE(table.header().recordCount, kRecords + 1);
        QCOMPARE(table.seek(u"ID", 9001).value(), kRecords + 1);
        QCOMPARE(table.tagRecords(u"TIP_STAC", DbfKeyRange{7, 7}).value(), QList<qint64>{kRecords + 1});
        const QList<DbfRepair> repairs = DbfTable::takeRepairs();
        QCOMPARE(repairs.size(), 1);
        QCOMPARE(repairs[0].records, qint64(1));
        table.close();
        QCOMPARE(DbfCheck::checkTable(path), QStringList());
        // Mended once: the next opening has nothing to do.
        QVERIFY(table.open(path));
        QVERIFY(DbfTable::takeRepairs().isEmpty());
    }

    // A record past the header's count that no index has heard of, in a table with a Clipper index beside it
    // (attached only after the opening): the opening gives it its entry there too.
    void mendReachesTheClipperIndexes()
    {
        QTemporaryDir dir;
        const QString path = makeTable(dir.path(), true);
        QVERIFY(!path.isEmpty());
        QByteArray bytes = xbasetest::readFile(path);
        DbfHeader header;
        QByteArray record;
        {
            DbfTable table;
            QVERIFY(table.open(path, DbfOpenMode::ReadOnly));
            header = table.header();
            DbfRecord extra = table.newRecord();
            extra.setValue(u"ID", 9001);
            extra.setValue(u"TIP_STAC", 7);
            extra.setValue(u"FAMILY", u"Новиков"_s);
            record = extra.data();
        }
        record[0] = ' ';
        bytes.chop(1); // the end marker
        bytes += record + char(0x1A);
        QVERIFY(xbasetest::writeFile(path, bytes));

        DbfTable table;
        QVERIFY(table.open(path));
        QVERIFY(table.attachNtx(dir.filePath(u"STAYS_FAM.NTX"_s)));
        QCOMPARE(table.seek(u"STAYS_FAM", u"Новиков"_s, DbfSeek::Prefix).value(), kRecords + 1);
        table.close();
        QCOMPARE(DbfCheck::checkTable(path), QStringList());
    }

    // reindex writes the indexes anew from the table, whatever is left of the old files.
    void reindexRebuildsDamagedIndexes_data()
    {
        QTest::addColumn<QString>("indexFile");
        QTest::addColumn<qint64>("offset"); // -1: delete the file; otherwise cut it here, or overwrite here
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("uniqueKept"); // the ID tag's definition could still be read
        QTest::newRow("mdx missing") << u"STAYS.mdx"_s << qint64(-1) << QByteArray() << false;
        QTest::newRow("mdx empty") << u"STAYS.mdx"_s << qint64(0) << QByteArray() << false;
        QTest::newRow("mdx cut in its header") << u"STAYS.mdx"_s << qint64(700) << QByteArray() << false;
        QTest::newRow("mdx block size") << u"STAYS.mdx"_s << qint64(20) << QByteArray("\x07\x00\x99\x99", 4) << true;
        QTest::newRow("mdx tag count") << u"STAYS.mdx"_s << qint64(28) << QByteArray("\xFF\x00", 2) << true;
        QTest::newRow("mdx tag header outside")
            << u"STAYS.mdx"_s << qint64(544) << QByteArray("\xFF\xFF\x00\x00", 4) << false;
        QTest::newRow("ntx missing") << u"STAYS_FAM.NTX"_s << qint64(-1) << QByteArray() << true;
        QTest::newRow("ntx empty") << u"STAYS_FAM.NTX"_s << qint64(0) << QByteArray() << true;
        QTest::newRow("ntx signature") << u"STAYS_FAM.NTX"_s << qint64(0) << QByteArray("\x99\x99", 2) << true;
        QTest::newRow("ntx root outside")
            << u"STAYS_FAM.NTX"_s << qint64(4) << QByteArray("\x00\xF0\xFF\x7F", 4) << true;
    }
    void reindexRebuildsDamagedIndexes()
    {
        QFETCH(QString, indexFile);
        QFETCH(qint64, offset);
        QFETCH(QByteArray, bytes);
        QFETCH(bool, uniqueKept);
        QTemporaryDir dir;
        const QString path = makeTable(dir.path(), true);
        QVERIFY(!path.isEmpty());
        const QString ntxPath = dir.filePath(u"STAYS_FAM.NTX"_s);
        const QString index = FileNames::resolve(dir.filePath(indexFile));
        if (offset < 0) {
            QVERIFY(QFile::remove(index));
        } else {
            QByteArray content = xbasetest::readFile(index);
            if (bytes.isEmpty())
                content.truncate(offset);
            else
                content.replace(offset, bytes.size(), bytes);
            QVERIFY(xbasetest::writeFile(index, content));
        }
        {
            DbfTable broken;
            QVERIFY(!broken.open(path) || !broken.attachNtx(ntxPath));
        }

        DbfTable table;
        QVERIFY(table.openForReindex(path));
        QVERIFY(table.attachNtxForReindex(ntxPath, u"FAMILY"_s));
        const XbaseStatus rebuilt = table.reindex();
        QVERIFY2(rebuilt, qPrintable(rebuilt.errorString()));
        QStringList names = table.tagNames();
        names.sort();
        QCOMPARE(names, (QStringList{u"ID"_s, u"STAYS_FAM"_s, u"TIP_STAC"_s}));
        table.close();
        QCOMPARE(DbfCheck::checkTable(path), QStringList());
        QVERIFY(table.open(path));
        QVERIFY(table.attachNtx(ntxPath));
        QCOMPARE(table.seek(u"ID", 150).value(), qint64(150));
        QCOMPARE(table.seek(u"STAYS_FAM", u"Фамилия3"_s, DbfSeek::Prefix).value(), qint64(3));
        // Where its definition could still be read, the ID tag stays unique.
        const QList<DbfTagInfo> tags = table.tags();
        const auto idTag = std::find_if(tags.cbegin(), tags.cend(), [](const DbfTagInfo &tag) { return tag.name == u"ID"; });
        QCOMPARE(idTag->unique, uniqueKept);
        QVERIFY(!filesIn(dir.path()).join(u' ').contains(u".tmp"_s));
    }

#ifndef Q_OS_WIN
    // The file system refuses the append (here a file size limit; a full disk behaves alike): the error gives the
    // system's reason, and the table is left byte for byte as it was.
    void refusedAppendLeavesTheFileAsItWas()
    {
        QTemporaryDir dir;
        const QString path = makeTable(dir.path());
        QVERIFY(!path.isEmpty());
        const QByteArray before = xbasetest::readFile(path);
        DbfTable table;
        QVERIFY(table.open(path));
        DbfRecord record = table.newRecord();
        record.setValue(u"ID", 9001);
        record.setValue(u"FAMILY", u"Новиков"_s);

        rlimit saved{};
        QVERIFY(getrlimit(RLIMIT_FSIZE, &saved) == 0);
        const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = saved;
        limited.rlim_cur = rlim_t(before.size() + 10); // room for part of the record only
        QVERIFY(setrlimit(RLIMIT_FSIZE, &limited) == 0);
        const XbaseResult<qint64> appended = table.appendRecord(record);
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previousHandler);

        QVERIFY(!appended);
        QVERIFY2(appended.errorString().contains(QString::fromLocal8Bit(std::strerror(EFBIG))),
                 qPrintable(appended.errorString()));
        table.close();
        QCOMPARE(xbasetest::readFile(path), before);
    }
#endif
};

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsSet(kRestructureChild))
        return restructureChild(qEnvironmentVariable(kRestructureChild));
    TestCrashRecovery test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "TestCrashRecovery.moc"
