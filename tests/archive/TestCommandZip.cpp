/*
 * Runs the built medarok-cli zip command as a separate process in a temporary folder, and checks
 * what it prints, its exit code and what it leaves on disk. initTestCase finds the binary once and
 * skips every test when it is absent. packsInParts checks a split archive's printed part list and,
 * when 7z exists, its integrity. reportsFailures runs one bad command line per data row and
 * expects the folder unchanged afterwards.
 */
#include "ArchiveFixture.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::Literals::StringLiterals;

// `medarok-cli zip` as administrators call it.
class TestCommandZip : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void packsInParts();
    void reportsFailures_data();
    void reportsFailures();

private:
    QString m_cli;
};

void TestCommandZip::initTestCase()
{
    // MEDAROK_BINARY_DIR is defined at build time, so the path points into the current build tree.
    m_cli = QStringLiteral(MEDAROK_BINARY_DIR) + u"/src/cli/medarok-cli"_s;
    if (!QFileInfo(m_cli).isExecutable())
        QSKIP("medarok-cli is not part of this build");
}

void TestCommandZip::packsInParts()
{
    QTemporaryDir dir;
    QVERIFY(ArchiveFixture::writeFile(dir.filePath(u"stacion.dbf"_s), ArchiveFixture::stayTable(2000, 1)));
    QVERIFY(ArchiveFixture::writeFile(dir.filePath(u"random.bin"_s), ArchiveFixture::randomBytes(300000, 2)));
    QVERIFY(QDir(dir.path()).mkdir(u"out"_s));
    const auto run = ArchiveFixture::run(
        m_cli, {u"zip"_s, u"--part-size"_s, u"100000"_s, u"out/e.zip"_s, u"stacion.dbf"_s, u"random.bin"_s},
        dir.path());
    QVERIFY2(run.exitCode == 0, qPrintable(run.output));
    // One printed line per part; SkipEmptyParts drops the empty piece after the final newline.
    const QStringList printed = run.output.split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(printed.size(), 4);
    QCOMPARE(printed.first(), u"out/e.z01"_s);
    QCOMPARE(printed.last(), u"out/e.zip"_s);
    // The part-list checks above run whether or not 7z is present.
    if (QStandardPaths::findExecutable(u"7z"_s).isEmpty())
        QSKIP("7z (p7zip-full) is not installed");
    const auto tested = ArchiveFixture::run(u"7z"_s, {u"t"_s, dir.filePath(u"out/e.zip"_s)});
    QVERIFY2(tested.exitCode == 0, qPrintable(tested.output));
}

void TestCommandZip::reportsFailures_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("named");

    // Going by these rows, errors in the command line itself exit with 2 and failures after
    // parsing exit with 3. named is text the output must contain.
    QTest::newRow("missing input") << QStringList{u"o.zip"_s, u"a.dbf"_s, u"gone.dbf"_s} << 3 << u"gone.dbf"_s;
    QTest::newRow("no files") << QStringList{u"o.zip"_s} << 2 << u"usage"_s;
    QTest::newRow("size not a number") << QStringList{u"--part-size"_s, u"big"_s, u"o.zip"_s, u"a.dbf"_s} << 2
                                       << u"--part-size"_s;
    QTest::newRow("size too small") << QStringList{u"--part-size"_s, u"100"_s, u"o.zip"_s, u"a.dbf"_s} << 3
                                    << u"65536"_s;
    // The archive would take its own input's place.
    QTest::newRow("output among the inputs") << QStringList{u"a.dbf"_s, u"a.dbf"_s} << 3 << u"a.dbf"_s;
}

void TestCommandZip::reportsFailures()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, named);

    // Each row runs in a fresh folder holding only a one-byte a.dbf.
    QTemporaryDir dir;
    QVERIFY(ArchiveFixture::writeFile(dir.filePath(u"a.dbf"_s), "a"));
    const auto run = ArchiveFixture::run(m_cli, QStringList{u"zip"_s} + args, dir.path());
    QCOMPARE(run.exitCode, exitCode);
    QVERIFY2(run.output.contains(named), qPrintable(run.output));
    // Hidden files are listed too, so any leftover temporary or partial archive fails the row.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{u"a.dbf"_s});
}

QTEST_GUILESS_MAIN(TestCommandZip)
#include "TestCommandZip.moc"
