/*
 * Runs `medarok-cli form` as a child process on one fixture built in initTestCase. It reads each
 * written workbook through form_workbook.py, which uses openpyxl, and for form 30 also through
 * Gnumeric's ssconvert recalculation. Values, merges, borders and alignment are checked across
 * forms 30, 14-ДС and 14. `failures` checks usage and data errors by exit code and stderr text,
 * and checks that no workbook is left behind. The test case is skipped when /usr/bin/python3 is
 * missing.
 */
#include "StatFormFixture.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// A fixed interpreter path; initTestCase skips the whole test case when it is absent.
const QString Python = u"/usr/bin/python3"_s;

struct Run
{
    int exitCode = -1;
    QString out;
    QString err;
};

// Prepends the "form" subcommand. A process that runs past two minutes gives exitCode -1 with
// empty out and err.
Run cli(const QStringList &args)
{
    QProcess process;
    process.start(QStringLiteral(MEDAROK_BINARY_DIR "/src/cli/medarok-cli"), QStringList{u"form"_s} + args);
    Run run;
    if (!process.waitForFinished(120000))
        return run;
    // The exit code is read only after a normal exit; a crash also maps to -1.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    // Output is trimmed so it can be compared with a bare absolute path.
    run.out = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    run.err = QString::fromUtf8(process.readAllStandardError()).trimmed();
    return run;
}

// What openpyxl reads in a workbook.
QJsonObject readWorkbook(const QString &path)
{
    // On a failure or timeout it returns an object holding only "error", which callers test for.
    // On success it returns the JSON object the script prints.
    QProcess p;
    p.start(Python, {QStringLiteral(MEDAROK_SOURCE_DIR "/tests/reports/form_workbook.py"), path});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return {{u"error"_s, QString::fromUtf8(p.readAllStandardError())}};
    return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}

// The first sheet as Gnumeric computes it, one line of comma-separated values a row.
QStringList recalculatedByGnumeric(const QString &path, const QString &workDir)
{
    // ssconvert --recalc writes a CSV into workDir. Any failure returns an empty list, so the size
    // check in form30 fails rather than indexing out of range.
    const QString csv = QDir(workDir).filePath(u"recalculated.csv"_s);
    QProcess p;
    p.start(QStandardPaths::findExecutable(u"ssconvert"_s), {u"--recalc"_s, path, csv});
    if (!p.waitForFinished(120000) || p.exitCode() != 0)
        return {};
    QFile file(csv);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Splitting on '\n' keeps index = row - 1; for example, lines[17] is sheet row 18.
    return QString::fromUtf8(file.readAll()).split(u'\n');
}

QDate d(const char *text)
{
    return QDate::fromString(QString::fromLatin1(text), u"dd.MM.yyyy"_s);
}

} // namespace

// medarok-cli form: the workbooks of forms 30, 14-ДС and 14 as other spreadsheet programs read them.
class TestFormCommand : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void form30();
    void form14ds();
    void form14();
    void failures_data();
    void failures();

private:
    // Output workbooks and the "empty" fixture sit next to the "data" directory in this directory.
    QTemporaryDir m_dir;
    std::unique_ptr<StatFormFixture> m_fixture;
};

void TestFormCommand::initTestCase()
{
    if (!QFile::exists(Python))
        QSKIP("python3 with openpyxl is not installed");
    // Built once and shared, so the tests must not change it; each test writes its own output file
    // name.
    m_fixture = std::make_unique<StatFormFixture>(m_dir.filePath(u"data"_s));
    StatFormFixture &f = *m_fixture;
    f.useDemoDefinitions();
    f.addStay({{u"STAC_DIAG"_s, u"I21.0"_s}, {u"G_S"_s, 2}});
    f.addStay({{u"STAC_DIAG"_s, u"J18.0"_s}, {u"DR"_s, d("01.06.2015")}});
    // This deceased stay, with operation 45 and an opening date, gives the death, autopsy,
    // pensioner and operation cells checked in form14.
    const qint64 died = f.addStay({{u"STAC_DIAG"_s, u"I21.1"_s}, {u"RES_LECEN"_s, 6}, {u"DR"_s, d("01.01.1950")}});
    f.addOperation(died, 45);
    f.addDeath(died, d("22.01.2025"));
    // TIP_STAC 2 and 4 stays feed form 14-ДС, which form14ds checks.
    f.addStay({{u"TIP_STAC"_s, 2}, {u"PROFILE"_s, 71}, {u"STAC_DIAG"_s, u"I10"_s}, {u"DR"_s, d("01.06.2010")}});
    f.addStay({{u"TIP_STAC"_s, 4}, {u"PROFILE"_s, 92}, {u"STAC_DIAG"_s, u"M17"_s}});
    // Census rows are written for 30 and 31 January only. Profiles 1 and 14 have no TIP_STAC, and
    // profile 71 has TIP_STAC 2.
    for (const QDate &day : {d("30.01.2025"), d("31.01.2025")}) {
        f.addCensus({{u"T_DAY"_s, day}, {u"KOIKI"_s, 1}, {u"N1"_s, 30}, {u"N3"_s, 25}, {u"N4"_s, 2}, {u"N11"_s, 1}});
        f.addCensus({{u"T_DAY"_s, day}, {u"KOIKI"_s, 14}, {u"N1"_s, 20}, {u"N3"_s, 15}});
        f.addCensus({{u"T_DAY"_s, day}, {u"KOIKI"_s, 71}, {u"TIP_STAC"_s, 2}, {u"N1"_s, 10}, {u"N3"_s, 8}});
    }
    QVERIFY2(f.ok(), qPrintable(f.error()));
}

void TestFormCommand::form30()
{
    const QString out = m_dir.filePath(u"f30.xlsx"_s);
    const Run run = cli({m_fixture->dir(), u"30"_s, u"--from"_s, u"01.01.2025"_s, u"--to"_s, u"31.01.2025"_s,
                         u"--xlsx"_s, out});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out, QFileInfo(out).absoluteFilePath());
    const QJsonObject book = readWorkbook(out);
    QVERIFY2(!book.contains(u"error"_s), qPrintable(book.value(u"error"_s).toString()));
    const QJsonObject cells = book.value(u"cells"_s).toObject();
    // Beds: profile 1 is therapy (row 5), 14 is traumatology (row 9); row 4 takes all.
    QCOMPARE(cells.value(u"C4"_s).toDouble(), 50.0); // beds on the last day
    // Each profile's N1 summed over both days is divided by the 31 days: 60 / 31 = 1.93 is cut to
    // 1, and 40 / 31 = 1.29 is cut to 1.
    QCOMPARE(cells.value(u"D4"_s).toDouble(), 2.0);  // 60 / 31 and 40 / 31 days, each cut
    // N3 (25 + 15) over two days gives 80.
    QCOMPARE(cells.value(u"K4"_s).toDouble(), 80.0); // patient days
    QCOMPARE(cells.value(u"C5"_s).toDouble(), 30.0);
    QCOMPARE(cells.value(u"C9"_s).toDouble(), 20.0);
    // No census row has the profile of row 6, so the cell is absent rather than 0.
    QVERIFY(!cells.contains(u"C6"_s));
    // Diseases: all, circulatory (23), infarction (24), respiratory (25).
    QCOMPARE(cells.value(u"D18"_s).toDouble(), 2.0);
    QCOMPARE(cells.value(u"E18"_s).toDouble(), 1.0);
    QCOMPARE(cells.value(u"F18"_s).toDouble(), 30.0);
    QCOMPARE(cells.value(u"G18"_s).toDouble(), 1.0);
    QCOMPARE(cells.value(u"G24"_s).toDouble(), 1.0);
    QCOMPARE(cells.value(u"D25"_s).toDouble(), 1.0);
    QCOMPARE(cells.value(u"A1"_s).toString(), u"Коечный фонд и его использование"_s);
    QCOMPARE(cells.value(u"C18"_s).toString(), u"A00-T98"_s);
    const QStringList merges = book.value(u"merges"_s).toVariant().toStringList();
    // The reader lists merged ranges as "A1:J1" strings.
    QVERIFY2(merges.contains(u"A1:J1"_s) && merges.contains(u"A15:G15"_s), qPrintable(merges.join(u' ')));
    // The frame of table 1: rows 2 to 12, columns A to K; the title row stays open.
    const QJsonObject borders = book.value(u"borders"_s).toObject();
    // The reader encodes a cell's borders as the letters of the sides drawn.
    QCOMPARE(borders.value(u"A2"_s).toString(), u"LTRB"_s);
    QCOMPARE(borders.value(u"K12"_s).toString(), u"LTRB"_s);
    QVERIFY(!borders.contains(u"A1"_s) && !borders.contains(u"K1"_s) && !borders.contains(u"A13"_s));
    const QJsonObject align = book.value(u"align"_s).toObject();
    QCOMPARE(align.value(u"A5"_s).toVariant().toList(), (QVariantList{u"left"_s, u"top"_s, true}));
    QCOMPARE(align.value(u"C2"_s).toVariant().toList(), (QVariantList{u"center"_s, u"center"_s, true}));

    // The openpyxl checks above have already run when this part is skipped.
    if (QStandardPaths::findExecutable(u"ssconvert"_s).isEmpty())
        QSKIP("ssconvert (gnumeric) is not installed");
    const QStringList lines = recalculatedByGnumeric(out, m_dir.path());
    QVERIFY(lines.size() > 18);
    // After Gnumeric recalculates, row 18 still starts with the same totals that openpyxl read.
    QVERIFY2(lines[17].startsWith(u"Всего,1,A00-T98,2,1,30,1"_s), qPrintable(lines[17]));
}

void TestFormCommand::form14ds()
{
    const QString out = m_dir.filePath(u"f14ds.xlsx"_s);
    // --type 2 restricts places to the TIP_STAC 2 census rows, which gives 10 in C4. The
    // discharges in row 15 take both the type 2 and the type 4 stays.
    const Run run = cli({m_fixture->dir(), u"14ds"_s, u"--from"_s, u"01.01.2025"_s, u"--to"_s, u"31.01.2025"_s,
                         u"--xlsx"_s, out, u"--type"_s, u"2"_s});
    QCOMPARE(run.exitCode, 0);
    const QJsonObject cells = readWorkbook(out).value(u"cells"_s).toObject();
    QCOMPARE(cells.value(u"C4"_s).toDouble(), 10.0); // places on the last day
    QCOMPARE(cells.value(u"D4"_s).toDouble(), 10.0); // of them at a polyclinic
    QCOMPARE(cells.value(u"D15"_s).toDouble(), 2.0); // discharged
    QCOMPARE(cells.value(u"E15"_s).toDouble(), 1.0); // type 2
    QCOMPARE(cells.value(u"G15"_s).toDouble(), 1.0); // type 4
    QCOMPARE(cells.value(u"C26"_s).toDouble(), 2.0); // by bed profile
    QCOMPARE(cells.value(u"D26"_s).toDouble(), 1.0); // a child
    QCOMPARE(cells.value(u"A1"_s).toString(), u"Использование мест дневных стационаров"_s);
}

void TestFormCommand::form14()
{
    // Without --xlsx, form 14 goes to F14_<from>_<to>.xlsx in the data directory, dates written
    // without dots. The absolute path is printed.
    const Run run = cli({m_fixture->dir(), u"14"_s, u"--from"_s, u"01.01.2025"_s, u"--to"_s, u"31.01.2025"_s});
    QCOMPARE(run.exitCode, 0);
    const QString path = QDir(m_fixture->dir()).filePath(u"F14_01012025_31012025.xlsx"_s);
    QCOMPARE(run.out, QFileInfo(path).absoluteFilePath());
    const QJsonObject book = readWorkbook(path);
    const QJsonObject cells = book.value(u"cells"_s).toObject();
    QCOMPARE(cells.value(u"D9"_s).toDouble(), 1.0);  // an adult discharged alive
    QCOMPARE(cells.value(u"U9"_s).toDouble(), 1.0);  // a child
    QCOMPARE(cells.value(u"H9"_s).toDouble(), 1.0);  // died
    QCOMPARE(cells.value(u"J9"_s).toDouble(), 1.0);  // autopsied
    QCOMPARE(cells.value(u"Q9"_s).toDouble(), 1.0);  // a pensioner died
    QCOMPARE(cells.value(u"E253"_s).toDouble(), 1.0); // the operation
    QCOMPARE(cells.value(u"Y253"_s).toDouble(), 1.0); // of a deceased patient
    // No stay sets DISE_TIME, so F233 is never written.
    QVERIFY(!cells.contains(u"F233"_s)); // infarction admissions by the time from the onset: none given
    // The template's own content is kept.
    QCOMPARE(cells.value(u"C12"_s).toString(), u"A15-A19"_s);
    QCOMPARE(cells.value(u"D253"_s).toString(), u"1"_s);
    QVERIFY(book.value(u"merges"_s).toVariant().toStringList().contains(u"A1:T1"_s));

    // Another period, to a named file; the written workbook of the first stays.
    const QString other = m_dir.filePath(u"f14-feb.xlsx"_s);
    // February has no stays, but the first workbook must stay as written.
    QCOMPARE(cli({m_fixture->dir(), u"14"_s, u"--from"_s, u"01.02.2025"_s, u"--to"_s, u"28.02.2025"_s, u"--xlsx"_s,
                  other})
                 .exitCode,
             0);
    const QJsonObject empty = readWorkbook(other).value(u"cells"_s).toObject();
    QVERIFY(!empty.contains(u"D9"_s));
    // As in the builder's empty-period row, B239 is written as 0 even with no stays.
    QCOMPARE(empty.value(u"B239"_s).toDouble(), 0.0);
    QVERIFY(empty.contains(u"B239"_s));
}

void TestFormCommand::failures_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");

    // Exit code 2 marks argument errors with a usage message; 3 marks data errors.
    QTest::newRow("no period") << QStringList{u"DATA"_s, u"30"_s, u"--xlsx"_s, u"x.xlsx"_s} << 2 << u"usage"_s;
    QTest::newRow("unknown form") << QStringList{u"DATA"_s, u"31"_s, u"--from"_s, u"01.01.2025"_s, u"--to"_s,
                                                 u"31.01.2025"_s, u"--xlsx"_s, u"x.xlsx"_s}
                                  << 2 << u"usage"_s;
    QTest::newRow("no output for form 30") << QStringList{u"DATA"_s, u"30"_s, u"--from"_s, u"01.01.2025"_s, u"--to"_s,
                                                          u"31.01.2025"_s}
                                           << 2 << u"usage"_s;
    QTest::newRow("bad type") << QStringList{u"DATA"_s, u"30"_s, u"--from"_s, u"01.01.2025"_s, u"--to"_s,
                                             u"31.01.2025"_s, u"--type"_s, u"5"_s, u"--xlsx"_s, u"x.xlsx"_s}
                              << 2 << u"usage"_s;
    QTest::newRow("no directory") << QStringList{u"NOWHERE"_s, u"14"_s, u"--from"_s, u"01.01.2025"_s, u"--to"_s,
                                                 u"31.01.2025"_s}
                                  << 3 << u"нет каталога"_s;
    QTest::newRow("no template") << QStringList{u"EMPTY"_s, u"14"_s, u"--from"_s, u"01.01.2025"_s, u"--to"_s,
                                                u"31.01.2025"_s}
                                 << 3 << u"Не найден файл-шаблон формы"_s;
}

void TestFormCommand::failures()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    // A fixture without definitions, so form 14 finds no template.
    const StatFormFixture empty(m_dir.filePath(u"empty"_s));
    // Placeholders become real paths only at run time, since the directories are known only then.
    for (QString &arg : args) {
        if (arg == u"DATA")
            arg = m_fixture->dir();
        else if (arg == u"EMPTY")
            arg = empty.dir();
        else if (arg == u"NOWHERE")
            arg = m_dir.filePath(u"nowhere"_s);
        else if (arg == u"x.xlsx")
            arg = m_dir.filePath(arg);
    }
    const Run run = cli(args);
    QCOMPARE(run.exitCode, exitCode);
    QVERIFY2(run.err.contains(message), qPrintable(run.err));
    // All rows share m_dir, so an x.xlsx left by one row would also fail every later row.
    QVERIFY(!QFile::exists(m_dir.filePath(u"x.xlsx"_s)));
    // No default-named form 14 workbook may appear in the empty directory either.
    QVERIFY(QDir(empty.dir()).entryList({u"F14_*"_s}).isEmpty());
}

QTEST_GUILESS_MAIN(TestFormCommand)
#include "TestFormCommand.moc"
