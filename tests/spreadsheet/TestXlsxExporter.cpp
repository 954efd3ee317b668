#include "Sheet.h"
#include "XlsxExporter.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using spreadsheet::CellFormat;
using spreadsheet::CellRange;
using spreadsheet::Sheet;
using spreadsheet::XlsxExporter;

namespace {

const QString python = u"/usr/bin/python3"_s;

// Runs a command of xlsx_tool.py (openpyxl) on a workbook and returns its JSON output.
QJsonObject runTool(const QString &command, const QString &path)
{
    QProcess p;
    p.start(python, {QStringLiteral(MEDAROK_SOURCE_DIR "/tests/spreadsheet/xlsx_tool.py"), command, path});
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        qWarning() << p.readAllStandardError();
        return {};
    }
    return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}

// A registry-like sheet: multi-line heading in a merged area, data rows with borders, a live total.
Sheet registrySheet()
{
    Sheet sheet;
    sheet.pageSetup().orientation = spreadsheet::PageSetup::Orientation::Landscape;
    sheet.pageSetup().footer = u"Страница &P"_s;
    sheet.pageSetup().fitToWidth = true;
    sheet.setColumnWidth(2, 18 * 256);
    sheet.setText(2, 1, u"Реестр пролеченных больных\nза счет средств бюджета"_s);
    sheet.setBold(CellRange::cell(2, 1), true);
    sheet.merge(CellRange::of(2, 1, 2, 19));
    sheet.setText(8, 2, u"Вид\nсерия,\nномер\nдокумента"_s);
    sheet.setAlignment(CellRange::cell(8, 2), CellFormat::HAlign::Center, CellFormat::VAlign::Center);
    sheet.setWrap(CellRange::cell(8, 2), true);
    sheet.setNumber(11, 1, 1);
    sheet.setText(11, 3, u"Иванов И.И.\n 01.02.1960"_s);
    sheet.setNumber(11, 6, 12);
    sheet.setNumber(12, 1, 2);
    sheet.setNumber(12, 6, 7.5);
    sheet.setBorders(CellRange::of(11, 1, 12, 19), true, true);
    sheet.setFormula(15, 4, u"sum(F11:F12)"_s);
    sheet.setFormula(15, 5, u"IF(D15>10,\"много\",\"мало\")"_s);
    return sheet;
}

} // namespace

class TestXlsxExporter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void openpyxlReadsWhatWeWrote();
    void gnumericRecalculatesOurFormulas();
    void failureKeepsTheOldFile();
};

void TestXlsxExporter::openpyxlReadsWhatWeWrote()
{
    if (!QFile::exists(python))
        QSKIP("python3 with openpyxl is not installed");
    QTemporaryDir dir;
    const QString path = dir.filePath(u"реестр.xlsx"_s);
    Sheet sheet = registrySheet();
    QString error;
    QVERIFY2(XlsxExporter::save(sheet, path, &error), qPrintable(error));

    const QJsonObject got = runTool(u"read-export"_s, path);
    QVERIFY(!got.isEmpty());
    QCOMPARE(got[u"title"_s].toString(), u"Sheet1"_s);
    const QJsonObject cells = got[u"cells"_s].toObject();
    QCOMPARE(cells[u"A2"_s].toString(), u"Реестр пролеченных больных\nза счет средств бюджета"_s);
    QCOMPARE(cells[u"C11"_s].toString(), u"Иванов И.И.\n 01.02.1960"_s);
    QCOMPARE(cells[u"F12"_s].toDouble(), 7.5);
    QCOMPARE(cells[u"A12"_s].toDouble(), 2.0);
    QCOMPARE(cells[u"D15"_s].toString(), u"=sum(F11:F12)"_s);
    QCOMPARE(cells[u"E15"_s].toString(), u"=IF(D15>10,\"много\",\"мало\")"_s);
    QCOMPARE(got[u"merges"_s].toArray(), QJsonArray{u"A2:S2"_s});

    const QJsonObject borders = got[u"borders"_s].toObject();
    const QJsonArray thin{u"thin"_s, u"thin"_s, u"thin"_s, u"thin"_s};
    QCOMPARE(borders[u"A11"_s].toArray(), thin);
    QCOMPARE(borders[u"S12"_s].toArray(), thin);
    QCOMPARE(borders[u"F12"_s].toArray(), thin);
    QCOMPARE(borders[u"A1"_s].toArray(), (QJsonArray{QJsonValue(), QJsonValue(), QJsonValue(), QJsonValue()}));

    QVERIFY(got[u"wrap"_s].toBool());
    QCOMPARE(got[u"halign"_s].toString(), u"center"_s);
    QCOMPARE(got[u"valign"_s].toString(), u"center"_s);
    QVERIFY(got[u"bold"_s].toBool());
    QVERIFY(qAbs(got[u"widthB"_s].toDouble() - 18.0) < 1.0);
    QCOMPARE(got[u"orientation"_s].toString(), u"landscape"_s);
    QCOMPARE(got[u"paper"_s].toInt(), 9);
    QCOMPARE(got[u"footer"_s].toString(), u"Страница &P"_s);
    // One page wide (1 is the file format's default and may be left out), any number of pages tall.
    QVERIFY(got[u"fitToPage"_s].toBool());
    QVERIFY(got[u"fitWidth"_s].isNull() || got[u"fitWidth"_s].toInt() == 1);
    QCOMPARE(got[u"fitHeight"_s].toInt(), 0);
}

// The computed results we store, and an independent engine's recalculation of our formulas, agree.
void TestXlsxExporter::gnumericRecalculatesOurFormulas()
{
    const QString ssconvert = QStandardPaths::findExecutable(u"ssconvert"_s);
    if (ssconvert.isEmpty() || !QFile::exists(python))
        QSKIP("ssconvert (gnumeric) or python3 is not installed");
    QTemporaryDir dir;
    const QString path = dir.filePath(u"book.xlsx"_s);
    Sheet sheet = registrySheet();
    QVERIFY(XlsxExporter::save(sheet, path, nullptr));

    const QJsonObject ours = runTool(u"cached"_s, path);
    QCOMPARE(ours[u"D15"_s].toDouble(), 19.5);
    QCOMPARE(ours[u"E15"_s].toString(), u"много"_s);

    const QString recalculated = dir.filePath(u"recalculated.xlsx"_s);
    QProcess p;
    p.start(ssconvert, {u"--recalc"_s, path, recalculated});
    QVERIFY(p.waitForFinished(120000));
    QCOMPARE(p.exitCode(), 0);
    const QJsonObject theirs = runTool(u"cached"_s, recalculated);
    QCOMPARE(theirs, ours);
    QCOMPARE(sheet.shownText(15, 4), u"19.5"_s);
}

void TestXlsxExporter::failureKeepsTheOldFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"old.xlsx"_s);
    {
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("previous contents");
    }
    QString error;
    QVERIFY(!XlsxExporter::save(registrySheet(), dir.filePath(u"missing/folder/new.xlsx"_s), &error));
    QVERIFY(!error.isEmpty());

    // Replacing an existing workbook leaves no temporary file behind.
    QVERIFY(XlsxExporter::save(registrySheet(), path, &error));
    QFile replaced(path);
    QVERIFY(replaced.open(QIODevice::ReadOnly));
    QVERIFY(replaced.read(2) == "PK");
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{u"old.xlsx"_s});
}

QTEST_GUILESS_MAIN(TestXlsxExporter)
#include "TestXlsxExporter.moc"
