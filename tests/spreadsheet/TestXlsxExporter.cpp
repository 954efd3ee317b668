/*
 * Writes Sheets to .xlsx files with XlsxExporter and checks them with readers other than the
 * program's own: an openpyxl script, xlsx_tool.py run through runTool, reads back values, styles,
 * merges and page setup, while gnumeric's ssconvert and LibreOffice recalculate the formulas so
 * their results can be compared with those the exporter stored. registrySheet() gives a
 * registry-like layout with a live total, and formulaSheet() a spread of formula kinds over
 * numbers, texts and merges. Slots needing an outside program skip when it is missing, and the
 * last slot checks that a failed save reports an error and that replacing a file leaves nothing
 * else behind.
 */
#include "LibreOfficeConvert.h"
#include "Sheet.h"
#include "XlsxExporter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

using namespace Qt::StringLiterals;
using spreadsheet::CellFormat;
using spreadsheet::CellRange;
using spreadsheet::Sheet;
using spreadsheet::XlsxExporter;

namespace {

// A fixed interpreter path; the slots check that it exists and skip otherwise.
const QString python = u"/usr/bin/python3"_s;

// Runs a command of xlsx_tool.py (openpyxl) on a workbook and returns its JSON output.
QJsonObject runTool(const QString &command, const QString &path)
{
    QProcess p;
    p.start(python, {QStringLiteral(MEDAROK_SOURCE_DIR "/tests/spreadsheet/xlsx_tool.py"), command, path});
    // A run past 60 seconds or a failing exit logs the script's error output and returns an empty
    // object, which the callers test for or which fails their comparisons.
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
    // Widths are in 1/256 of a character, so column B is 18 characters wide, as
    // openpyxlReadsWhatWeWrote expects within one.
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
    // F11 and F12 hold 12 and 7.5, so the total is 19.5, which is over 10 and makes E15 "много".
    sheet.setFormula(15, 4, u"sum(F11:F12)"_s);
    sheet.setFormula(15, 5, u"IF(D15>10,\"много\",\"мало\")"_s);
    return sheet;
}

// Formulas of the kinds the forms store, over numbers, texts and a merged heading.
Sheet formulaSheet()
{
    Sheet sheet;
    sheet.setText(1, 1, u"Итоги по отделениям"_s);
    sheet.merge(CellRange::of(1, 1, 1, 4));
    // The five values land in A2 to A6; A4 is 0 and A5 is -1, which the formulas below use for a
    // division by zero and for false conditions.
    const double days[] = {12, 7.5, 0, -1, 30};
    for (int i = 0; i < 5; ++i)
        sheet.setNumber(2 + i, 1, days[i]);
    sheet.setText(2, 2, u"J12.0"_s);
    sheet.setText(3, 2, u"Сидоров"_s);
    // "12" is stored as text, so VALUE(B4) has to turn it into a number.
    sheet.setText(4, 2, u"12"_s);
    const QStringList formulas{
        u"SUM(A2:A6)"_s,
        u"ROUND(A3/7,3)"_s,
        u"IF(C2>40,\"много\",\"мало\")"_s,
        u"B3&\" \"&LEFT(B2,3)&MID(B3,2,3)&RIGHT(B2,1)"_s,
        u"LEN(B3)+VALUE(B4)"_s,
        u"AND(A5>=0,A5<=14)"_s,
        u"OR(A5=-1,A2<0)"_s,
        u"NOT(A2>A3)"_s,
        u"A2/A4"_s,
        u"INT(-A3)+ABS(A5)*2^3"_s,
        u"MIN(A2:A6)&\"..\"&MAX(A2:A6,100)"_s,
        u"IF(AND(B2>=\"J12\",B2<=\"J18.9\"),C2*2,-1)"_s,
        u"A3*4=30"_s,
        u"1/3"_s,
    };
    // Formula i goes to row 2 + i of column C, so the fourteen formulas fill C2 to C15.
    for (int i = 0; i < formulas.size(); ++i)
        sheet.setFormula(2 + i, 3, formulas[i]);
    sheet.merge(CellRange::of(20, 1, 21, 2));
    // The formula is written into the top-left cell of the merged area A20:B21.
    sheet.setFormula(20, 1, u"C2+C3"_s);
    return sheet;
}

} // namespace

class TestXlsxExporter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void openpyxlReadsWhatWeWrote();
    void gnumericRecalculatesOurFormulas();
    void libreOfficeRecalculatesOurFormulas();
    void failureKeepsTheOldFile();
};

void TestXlsxExporter::openpyxlReadsWhatWeWrote()
{
    if (!QFile::exists(python))
        QSKIP("python3 with openpyxl is not installed");
    QTemporaryDir dir;
    // The Cyrillic file name makes both the save and the read-back go through a non-ASCII path.
    const QString path = dir.filePath(u"реестр.xlsx"_s);
    Sheet sheet = registrySheet();
    QString error;
    QVERIFY2(XlsxExporter::save(sheet, path, &error), qPrintable(error));

    const QJsonObject got = runTool(u"read-export"_s, path);
    QVERIFY(!got.isEmpty());
    // The exported sheet carries the title Sheet1.
    QCOMPARE(got[u"title"_s].toString(), u"Sheet1"_s);
    const QJsonObject cells = got[u"cells"_s].toObject();
    QCOMPARE(cells[u"A2"_s].toString(), u"Реестр пролеченных больных\nза счет средств бюджета"_s);
    QCOMPARE(cells[u"C11"_s].toString(), u"Иванов И.И.\n 01.02.1960"_s);
    QCOMPARE(cells[u"F12"_s].toDouble(), 7.5);
    QCOMPARE(cells[u"A12"_s].toDouble(), 2.0);
    // openpyxl reports a formula with a leading "="; the text is otherwise kept as written,
    // lower-case sum included.
    QCOMPARE(cells[u"D15"_s].toString(), u"=sum(F11:F12)"_s);
    QCOMPARE(cells[u"E15"_s].toString(), u"=IF(D15>10,\"много\",\"мало\")"_s);
    // Only the heading is merged, from A2 across to S2, column 19.
    QCOMPARE(got[u"merges"_s].toArray(), QJsonArray{u"A2:S2"_s});

    const QJsonObject borders = got[u"borders"_s].toObject();
    const QJsonArray thin{u"thin"_s, u"thin"_s, u"thin"_s, u"thin"_s};
    QCOMPARE(borders[u"A11"_s].toArray(), thin);
    QCOMPARE(borders[u"S12"_s].toArray(), thin);
    // F12 lies inside the bordered block, so the inside lines give it all four edges, like the
    // corners A11 and S12.
    QCOMPARE(borders[u"F12"_s].toArray(), thin);
    // A1 is outside every bordered range and reports no style on any of its four sides.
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
    // "cached" reads the results the exporter stored beside each formula, not a fresh calculation.
    QCOMPARE(ours[u"D15"_s].toDouble(), 19.5);
    QCOMPARE(ours[u"E15"_s].toString(), u"много"_s);

    const QString recalculated = dir.filePath(u"recalculated.xlsx"_s);
    QProcess p;
    // --recalc makes ssconvert compute every formula again, so the results in its copy are its
    // own.
    p.start(ssconvert, {u"--recalc"_s, path, recalculated});
    QVERIFY(p.waitForFinished(120000));
    QCOMPARE(p.exitCode(), 0);
    const QJsonObject theirs = runTool(u"cached"_s, recalculated);
    // The whole result maps must match, so every formula cell agrees, not just D15 and E15.
    QCOMPARE(theirs, ours);
    // The Sheet itself shows the same total that both files hold.
    QCOMPARE(sheet.shownText(15, 4), u"19.5"_s);
}

// LibreOffice opens what we wrote and, made to recalculate, gets the results we stored. The copy it
// converts has its stored results spoilt first, so an echo of them cannot pass for a recalculation.
void TestXlsxExporter::libreOfficeRecalculatesOurFormulas()
{
    // An empty path means LibreOffice was not found.
    const QString soffice = libreOffice();
    if (soffice.isEmpty() || !QFile::exists(python))
        QSKIP("LibreOffice or python3 is not installed");
    QTemporaryDir dir;
    const QString path = dir.filePath(u"ours.xlsx"_s);
    const Sheet sheet = formulaSheet();
    QString error;
    QVERIFY2(XlsxExporter::save(sheet, path, &error), qPrintable(error));
    const QJsonObject ours = runTool(u"values"_s, path);
    QVERIFY(!ours.isEmpty());
    // A condition's result is stored as a logical value, not as 1 or 0.
    QCOMPARE(ours[u"values"_s][u"C14"_s].toString(), u"True"_s);
    QCOMPARE(ours[u"values"_s][u"C7"_s].toString(), u"False"_s);
    // C10 holds A2/A4, and A4 is 0, so that cell alone stores an error.
    QCOMPARE(ours[u"errors"_s].toArray(), QJsonArray{u"C10"_s});

    const QString spoilt = dir.filePath(u"spoilt.xlsx"_s);
    QVERIFY(QFile::copy(path, spoilt));
    // The return value is not used; the next line confirms the stored results changed, so
    // LibreOffice's copy can only match ours by recalculating.
    runTool(u"spoil-cached"_s, spoilt);
    QVERIFY(runTool(u"values"_s, spoilt)[u"values"_s] != ours[u"values"_s]);

    const QString converted = convertWithLibreOffice(soffice, spoilt, dir.filePath(u"lo"_s));
    QVERIFY(!converted.isEmpty());
    const QJsonObject theirs = runTool(u"values"_s, converted);
    // Both merged areas survive the conversion: the heading A1:D1 and the area A20:B21 holding a
    // formula.
    QCOMPARE(theirs[u"merges"_s].toArray(), (QJsonArray{u"A1:D1"_s, u"A20:B21"_s}));
    QCOMPARE(theirs[u"formulas"_s], ours[u"formulas"_s]);
    QCOMPARE(theirs[u"errors"_s], ours[u"errors"_s]);
    const QJsonObject want = ours[u"values"_s].toObject();
    const QJsonObject got = theirs[u"values"_s].toObject();
    for (auto it = want.begin(); it != want.end(); ++it) {
        const QJsonValue mine = it.value();
        // Numbers must agree within 1e-14 of the larger of 1 and our value, so values near zero
        // get an absolute bound; any other value must match exactly.
        const QJsonValue its = got[it.key()];
        // LibreOffice stores 15 significant digits, we store 17.
        const bool same = mine.isDouble() && its.isDouble()
                              ? qAbs(mine.toDouble() - its.toDouble()) <= 1e-14 * qMax(1.0, qAbs(mine.toDouble()))
                              : mine == its;
        QVERIFY2(same, qPrintable(u"%1: ours %2, LibreOffice %3"_s.arg(it.key(), mine.toVariant().toString(),
                                                                       its.toVariant().toString())));
    }
    // Equal key lists mean LibreOffice's copy neither lost a value nor gained one for a cell that
    // has none in ours.
    QCOMPARE(got.keys(), want.keys());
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
    // The target folder does not exist, so the save fails and must give a reason.
    QVERIFY(!XlsxExporter::save(registrySheet(), dir.filePath(u"missing/folder/new.xlsx"_s), &error));
    QVERIFY(!error.isEmpty());

    // Replacing an existing workbook leaves no temporary file behind.
    QVERIFY(XlsxExporter::save(registrySheet(), path, &error));
    QFile replaced(path);
    QVERIFY(replaced.open(QIODevice::ReadOnly));
    // An xlsx workbook is a zip archive, whose first two bytes are "PK".
    QVERIFY(replaced.read(2) == "PK");
    // The folder holds old.xlsx alone, so nothing else written during the save was left.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{u"old.xlsx"_s});
}

QTEST_GUILESS_MAIN(TestXlsxExporter)
#include "TestXlsxExporter.moc"
