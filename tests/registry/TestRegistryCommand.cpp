/*
 * Runs medarok-cli registry as a child process over a fixture directory with five stays, then
 * reads the written workbook back as JSON through a Python helper script. Four of the stays are
 * paid by the budget, with the bed days in m_days, and one is paid by the fund, so a registry for
 * payer 2 lists four rows whose bed days total 41. The fixture is written once in initTestCase,
 * and every run writes its workbook into m_out. Where they are installed, two spreadsheet engines
 * recalculate the total formula. The last test checks the exit codes and messages for refused
 * options and empty periods.
 */
#include "RegistryFixture.h"

#include "../spreadsheet/LibreOfficeConvert.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

using Fixture = RegistryFixture;

// initTestCase checks that this interpreter exists before any workbook is read.
const QString python = u"/usr/bin/python3"_s;

struct Run
{
    // Stays -1 when the process does not finish within two minutes or does not exit normally.
    int exitCode = -1;
    QString out;
    QString err;
};

// Prepends the registry subcommand to the arguments and waits up to 120 seconds.
Run registry(const QStringList &args)
{
    QProcess process;
    process.start(QStringLiteral(MEDAROK_BINARY_DIR "/src/cli/medarok-cli"), QStringList{u"registry"_s} + args);
    Run run;
    if (!process.waitForFinished(120000))
        return run;
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

// A command of registry_xlsx.py (openpyxl) on a workbook, its JSON output.
QJsonObject readWorkbook(const QString &command, const QString &path)
{
    // Returns an empty object when the script fails or times out, after logging its stderr, so a
    // caller's comparisons then fail.
    QProcess p;
    p.start(python, {QStringLiteral(MEDAROK_SOURCE_DIR "/tests/registry/registry_xlsx.py"), command, path});
    if (!p.waitForFinished(120000) || p.exitCode() != 0) {
        qWarning() << p.readAllStandardError();
        return {};
    }
    return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}

QString cell(int row, int col)
{
    // Turns a 1-based column into a single letter, so cell(11, 6) is "F11"; this only covers
    // columns A to Z.
    return QChar(u'A' + col - 1) + QString::number(row);
}

} // namespace

// medarok-cli registry, its workbook read back by openpyxl and its total recalculated by other engines.
class TestRegistryCommand : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void workbook();
    void recalculatedTotal_data();
    void recalculatedTotal();
    void usageAndEmptyPeriod_data();
    void usageAndEmptyPeriod();

private:
    // Runs the registry of March 2024 paid by the budget into `name` of a fresh directory; the workbook's path.
    QString compile(const QString &name);

    Fixture m_fixture;
    QTemporaryDir m_out;
    // Bed days of the stays listed.
    QList<int> m_days{10, 3, 27, 1};
};

void TestRegistryCommand::initTestCase()
{
    QVERIFY(QFile::exists(python));
    QVERIFY(m_fixture.create());
    QList<QVariantMap> stays;
    const QDate out = Fixture::d("15.03.2024");
    // Each admission lies its bed days before the discharge on 15.03.2024; for 27 days that is
    // 17.02.2024, which is still expected in the March registry. Surnames differ by successive
    // letters.
    for (int i = 0; i < m_days.size(); ++i)
        stays << Fixture::stay(i + 1, u"Больной"_s + QString(QChar(u'А' + i)),
                               {{u"IN_STAC"_s, out.addDays(-m_days[i])}});
    // ID 10 is paid by the fund (OPLAT 1), so the budget registry must leave it out, as the four
    // counted patients confirm.
    stays << Fixture::stay(10, u"Фондов"_s, {{u"OPLAT"_s, 1}});
    QVERIFY(m_fixture.setStays(stays));
}

QString TestRegistryCommand::compile(const QString &name)
{
    const QString typed = m_out.filePath(name);
    const Run run = registry({m_fixture.dir(), u"--from"_s, u"01.03.2024"_s, u"--to"_s, u"31.03.2024"_s, u"--payment"_s,
                              u"2"_s, u"--xlsx"_s, typed});
    if (run.exitCode != 0) {
        qWarning() << run.err;
        return {};
    }
    // On success the command prints the path of the workbook it wrote.
    return run.out.trimmed();
}

void TestRegistryCommand::workbook()
{
    // A name typed without an extension gets the workbook's.
    const QString path = compile(u"март"_s);
    QCOMPARE(path, m_out.filePath(u"март.xlsx"_s));
    const QJsonObject got = readWorkbook(u"dump"_s, path);
    QCOMPARE(got[u"sheets"_s].toArray(), QJsonArray{u"Sheet1"_s});
    QCOMPARE(got[u"orientation"_s].toString(), u"landscape"_s);
    QCOMPARE(got[u"paper"_s].toString(), u"9"_s); // A4
    QCOMPARE(got[u"footer"_s].toString(), u"Страница &P"_s);
    QCOMPARE(got[u"header"_s].toString(), QString());

    const QJsonObject cells = got[u"cells"_s].toObject();
    QCOMPARE(cells[u"A2"_s].toString(), u"Реестр пролеченных больных, на койках круглосуточного пребывания\n"
                                        u"за счет средств бюджета, платных услуг и прочих источников"_s);
    QCOMPARE(cells[u"B8"_s].toString(), u"Вид\nсерия,\nномер\nдокумента"_s);
    QCOMPARE(cells[u"H10"_s].toString(), u"в т.ч.\nсверх\nМЭС"_s);
    QCOMPARE(cells[u"S10"_s].toString(), u"Код\nлечебных\nдействий"_s);
    QCOMPARE(cells[u"A4"_s].toString(), u"с 01.03.2024 по 31.03.2024"_s);
    QCOMPARE(cells[u"C6"_s].toString(), u"Бюджет"_s);
    QCOMPARE(cells[u"C11"_s].toString(), u"БольнойА П.С.\n 01.02.1960"_s);

    // With four stays the data fills rows 11 to 14, so last is 14.
    const int last = 10 + int(m_days.size());
    for (int i = 0; i < m_days.size(); ++i) {
        QCOMPARE(cells[cell(11 + i, 1)].toInt(), i + 1);
        QCOMPARE(cells[cell(11 + i, 6)].toInt(), m_days[i]);
        // Column H expects the bed days minus 12, so 27 gives 15 and 3 gives -9.
        QCOMPARE(cells[cell(11 + i, 8)].toInt(), m_days[i] - 12);
    }
    QCOMPARE(cells[cell(last + 2, 1)].toString(), u"Итого больных: 4"_s);
    // The total in D17 is a formula over F11:F14, not a stored number.
    QCOMPARE(cells[cell(last + 3, 4)].toString(), u"=sum(F11:F%1)"_s.arg(last));
    QCOMPARE(cells[cell(last + 3, 14)].toString(),
             u"Дата составления реестра: "_s + QDate::currentDate().toString(u"dd.MM.yyyy"_s));
    QCOMPARE(cells[cell(last + 8, 2)].toString(),
             u"                                (подпись)                 (расшифровка подписи)"_s);
    int lastRow = 0;
    // Takes the row from every key after its single column letter; for "S14" that is 14.
    for (const QString &key : cells.keys())
        lastRow = std::max(lastRow, key.mid(1).toInt());
    // The signature line at row 22 is followed by one more filled row, 23.
    QCOMPARE(lastRow, last + 9);

    // Thin lines around every cell of the data, none below it.
    QStringList bordered, expected;
    // Only cells from row 11 down are kept, so borders in the header do not enter the comparison.
    for (const QJsonValue &v : got[u"bordered"_s].toArray())
        if (v.toString().mid(1).toInt() >= 11)
            bordered << v.toString();
    // The expected set is the four data rows times columns A to S, 76 cells.
    for (int row = 11; row <= last; ++row)
        for (int col = 1; col <= 19; ++col)
            expected << cell(row, col);
    bordered.sort();
    expected.sort();
    QCOMPARE(bordered, expected);

    const QJsonObject stored = readWorkbook(u"cached"_s, path);
    // The cached result is the stored value 41, written next to the formula.
    QCOMPARE(stored[cell(last + 3, 4)].toInt(), 41);
}

void TestRegistryCommand::recalculatedTotal_data()
{
    QTest::addColumn<QString>("engine");
    QTest::newRow("Gnumeric") << u"ssconvert"_s;
    QTest::newRow("LibreOffice") << u"soffice"_s;
}

// The bed-day total is a live formula: other engines, made to compute it, get the sum of the column.
void TestRegistryCommand::recalculatedTotal()
{
    QFETCH(QString, engine);
    // Returns early via QSKIP when the engine is not found, so a missing engine does not fail the
    // run.
    const QString program = engine == u"soffice" ? libreOffice() : QStandardPaths::findExecutable(engine);
    if (program.isEmpty())
        QSKIP("the engine is not installed");
    const QString path = compile(engine + u".xlsx"_s);
    QVERIFY(!path.isEmpty());
    // A stored result echoed back cannot pass for a recalculation.
    QVERIFY(!readWorkbook(u"spoil"_s, path).isEmpty());
    QString recalculated;
    if (engine == u"ssconvert") {
        recalculated = m_out.filePath(u"gnumeric-out.xlsx"_s);
        QProcess p;
        // --recalc makes ssconvert compute the formulas while writing the copy.
        p.start(program, {u"--recalc"_s, path, recalculated});
        QVERIFY(p.waitForFinished(120000));
        QCOMPARE(p.exitCode(), 0);
    } else {
        recalculated = convertWithLibreOffice(program, path, m_out.filePath(u"lo"_s));
        QVERIFY(!recalculated.isEmpty());
    }
    const QJsonObject totals = readWorkbook(u"cached"_s, recalculated);
    // D17 must be the only cell with a cached formula result, and it must equal the column's sum.
    QCOMPARE(totals.keys(), QStringList{u"D17"_s});
    QCOMPARE(totals[u"D17"_s].toDouble(), 41.0);
}

void TestRegistryCommand::usageAndEmptyPeriod_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");
    const QStringList period{u"--from"_s, u"01.03.2024"_s, u"--to"_s, u"31.03.2024"_s};
    const QString usage = u"usage: medarok-cli registry"_s;
    // Payer 1 (the fund), an unknown payer 6, a missing payer, an unknown type 5 and the
    // impossible date 31.02.2024 are all refused with usage text and exit code 2.
    QTest::newRow("the fund") << period + QStringList{u"--payment"_s, u"1"_s} << 2 << usage;
    QTest::newRow("no such payer") << period + QStringList{u"--payment"_s, u"6"_s} << 2 << usage;
    QTest::newRow("no payer") << period << 2 << usage;
    QTest::newRow("no such type") << period + QStringList{u"--payment"_s, u"2"_s, u"--type"_s, u"5"_s} << 2 << usage;
    QTest::newRow("no such day") << QStringList{u"--from"_s,     u"31.02.2024"_s, u"--to"_s,
                                                u"31.03.2024"_s, u"--payment"_s,  u"2"_s}
                                 << 2 << usage;
    // A valid request with no matching stays gives exit code 3 and the no-data message, whether
    // the payer has no stays or the period has none.
    QTest::newRow("no stays of the payer") << period + QStringList{u"--payment"_s, u"5"_s} << 3
                                           << u"Отсутствуют данные с заданными параметрами для составления реестров"_s;
    QTest::newRow("no stays in the period")
        << QStringList{u"--from"_s, u"01.03.2023"_s, u"--to"_s, u"31.03.2023"_s, u"--payment"_s, u"2"_s} << 3
        << u"Отсутствуют данные с заданными параметрами для составления реестров"_s;
}

void TestRegistryCommand::usageAndEmptyPeriod()
{
    QFETCH(QStringList, options);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    const QString out = m_out.filePath(u"refused.xlsx"_s);
    const Run run = registry(QStringList{m_fixture.dir()} + options + QStringList{u"--xlsx"_s, out});
    QCOMPARE(run.exitCode, exitCode);
    QVERIFY2(run.err.startsWith(message), qPrintable(run.err));
    // A refused run prints nothing on stdout and writes no workbook.
    QCOMPARE(run.out, QString());
    QVERIFY(!QFile::exists(out));
}

QTEST_GUILESS_MAIN(TestRegistryCommand)
#include "TestRegistryCommand.moc"
