/*
 * Fills an existing workbook or template through XlsxTemplate and checks, with an openpyxl script
 * and optionally gnumeric, that only the written cells changed. Each run of fillKeepsTheRest has
 * the script make a source file, opens it, reads cells of several kinds, writes cells before,
 * between and after existing ones, switches sheets by name and by index, and saves under a new
 * name, while a SHA-256 digest shows the source untouched. refusesWhatItCannotFill expects open or
 * saveAs to fail with a message for a file that is not a zip archive, a missing file, a save with
 * nothing open, and a write over the start of a shared formula.
 */
#include "XlsxTemplate.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using spreadsheet::XlsxTemplate;

namespace {

const QString python = u"/usr/bin/python3"_s;

// Runs a command of xlsx_tool.py (openpyxl) on a workbook; its JSON output, if any, goes to out.
bool runTool(const QString &command, const QString &path, QByteArray *out = nullptr)
{
    QProcess p;
    p.start(python, {QStringLiteral(MEDAROK_SOURCE_DIR "/tests/spreadsheet/xlsx_tool.py"), command, path});
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        qWarning() << p.readAllStandardError();
        return false;
    }
    if (out)
        *out = p.readAllStandardOutput();
    return true;
}

// An unreadable file gives an empty array instead of a digest.
QByteArray digest(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

} // namespace

class TestXlsxTemplate : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void fillKeepsTheRest_data();
    void fillKeepsTheRest();
    void refusesWhatItCannotFill();

private:
    QTemporaryDir m_dir;
};

void TestXlsxTemplate::initTestCase()
{
    if (!QFile::exists(python))
        QSKIP("python3 with openpyxl is not installed");
}

void TestXlsxTemplate::fillKeepsTheRest_data()
{
    QTest::addColumn<QString>("templateName");
    QTest::newRow("workbook") << u"F14.xlsx"_s;
    // The same check runs on a template file, whose saved copy must still come out as a plain
    // workbook, as templateType checks below.
    QTest::newRow("template") << u"F14.xltx"_s;
}

void TestXlsxTemplate::fillKeepsTheRest()
{
    QFETCH(QString, templateName);
    const QString source = m_dir.filePath(templateName);
    QVERIFY(runTool(u"make-template"_s, source));
    const QByteArray before = digest(source);

    XlsxTemplate book;
    QVERIFY2(book.open(source), qPrintable(book.errorString()));
    QCOMPARE(book.sheetNames(), (QStringList{u"Ф14"_s, u"Лист2"_s}));
    QCOMPARE(book.cellText(9, 3), u"A00-B99"_s);
    QCOMPARE(book.cellText(10, 3), u"A15-A19"_s);
    QCOMPARE(book.cellText(253, 4), u"4000.1"_s);
    QCOMPARE(book.cellText(10, 4), u"99"_s);
    QCOMPARE(book.cellText(300, 3), u"2.5"_s);
    // Cells are read back as text whatever they hold, and a logical cell reads as TRUE.
    QCOMPARE(book.cellText(301, 3), u"TRUE"_s);
    QCOMPARE(book.cellText(10, 5), QString()); // openpyxl stores no result for a formula
    QCOMPARE(book.cellText(2, 2), QString());

    book.setNumber(9, 4, 12);                            // empty styled cell in an existing row
    book.setNumber(10, 4, 30);                           // replaces a value, keeps its borders
    book.setNumber(9, 8, 3);                             // after the last cell of a row
    book.setNumber(9, 2, 1);                             // before the first cell of a row
    book.setText(5, 1, u"с 01.01.2024 по 31.12.2024"_s); // a new row between existing ones
    book.setNumber(400, 4, 7);                           // a new row after all others
    // Leading and trailing spaces and the characters &, < and > must come through unchanged, as
    // the read-back of Z2 checks.
    book.setText(2, 26, u"  края & <знаки>  "_s);
    QCOMPARE(book.cellText(9, 4), u"12"_s);
    // The sheet name matches regardless of case, "лист2" finding "Лист2".
    QVERIFY(book.setCurrentSheet(u"лист2"_s));
    QCOMPARE(book.cellText(1, 1), u"other sheet"_s);
    // setCurrentSheet also takes an index; 0 returns to the first sheet before saving.
    QVERIFY(book.setCurrentSheet(0));

    // "F14.xltx" gives "filled-F14.xlsx", so each data row saves its own file.
    const QString filled = m_dir.filePath(u"filled-"_s + templateName.section(u'.', 0, 0) + u".xlsx"_s);
    QVERIFY2(book.saveAs(filled), qPrintable(book.errorString()));
    // Saving under another name must leave the source byte for byte as it was.
    QCOMPARE(digest(source), before);

    QByteArray json;
    QVERIFY(runTool(u"read-filled"_s, filled, &json));
    const QJsonObject got = QJsonDocument::fromJson(json).object();
    QCOMPARE(got[u"A1"_s].toString(), u"Форма 14"_s);
    QVERIFY(got[u"A1bold"_s].toBool());
    QCOMPARE(got[u"merges"_s].toVariant().toStringList(), QStringList{u"A1:F1"_s});
    QCOMPARE(got[u"C9"_s].toString(), u"A00-B99"_s);
    QCOMPARE(got[u"B12"_s].toString(), u"keep"_s);
    QCOMPARE(got[u"D9"_s].toDouble(), 12.0);
    // Writing into the empty styled cell D9 keeps its fill.
    QCOMPARE(got[u"D9fill"_s].toString(), u"00FFFF00"_s);
    QCOMPARE(got[u"D10"_s].toDouble(), 30.0);
    QCOMPARE(got[u"D10border"_s].toString(), u"thin"_s);
    QCOMPARE(got[u"E10"_s].toString(), u"=D9+D10"_s);
    QCOMPARE(got[u"A5"_s].toString(), u"с 01.01.2024 по 31.12.2024"_s);
    QCOMPARE(got[u"H9"_s].toDouble(), 3.0);
    QCOMPARE(got[u"B9"_s].toDouble(), 1.0);
    QCOMPARE(got[u"D400"_s].toDouble(), 7.0);
    QCOMPARE(got[u"Z2"_s].toString(), u"  края & <знаки>  "_s);
    QCOMPARE(got[u"other"_s].toVariant().toList(), (QVariantList{u"other sheet"_s, 42}));
    // The filled file carries no calculation chain and asks readers for a full recalculation, so
    // formulas are computed afresh from the new values.
    QVERIFY(!got[u"calcChain"_s].toBool());
    QVERIFY(!got[u"templateType"_s].toBool());
    QVERIFY(got[u"fullCalc"_s].toBool());

    // A second, independent reader recalculates the template's formula from the filled cells.
    const QString ssconvert = QStandardPaths::findExecutable(u"ssconvert"_s);
    // Without ssconvert the recalculation check is left out and the test ends here.
    if (ssconvert.isEmpty())
        return;
    const QString csv = filled + u".csv"_s;
    QProcess p;
    p.start(ssconvert, {u"--recalc"_s, u"--export-type=Gnumeric_stf:stf_csv"_s, filled, csv});
    QVERIFY(p.waitForFinished(120000));
    QCOMPARE(p.exitCode(), 0);
    QFile f(csv);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QStringList rows = QString::fromUtf8(f.readAll()).split(u'\n');
    QVERIFY(rows.size() > 10);
    // rows.at(9) is the tenth line, sheet row 10, and field 4 is column E: 12 in D9 plus 30 in D10
    // gives 42.
    QCOMPARE(rows.at(9).split(u',').value(4), u"42"_s); // E10 = D9 + D10
}

void TestXlsxTemplate::refusesWhatItCannotFill()
{
    XlsxTemplate book;
    const QString notZip = m_dir.filePath(u"F14.xlt"_s);
    {
        QFile f(notZip);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Eight leading bytes followed by zeros make a file that is not a zip archive.
        f.write(QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + QByteArray(504, '\0'));
    }
    QVERIFY(!book.open(notZip));
    // The message names the file that could not be opened.
    QVERIFY(book.errorString().contains(u"F14.xlt"_s));
    QVERIFY(!book.open(m_dir.filePath(u"absent.xlsx"_s)));
    // Both opens failed, so there is no workbook to save.
    QVERIFY(!book.saveAs(m_dir.filePath(u"out.xlsx"_s)));

    // A cell that starts a shared formula would leave the cells sharing it without their formula.
    const QString shared = m_dir.filePath(u"shared.xlsx"_s);
    QVERIFY(runTool(u"make-shared"_s, shared));
    QVERIFY2(book.open(shared), qPrintable(book.errorString()));
    book.setNumber(1, 1, 5);
    const QString out = m_dir.filePath(u"shared-out.xlsx"_s);
    // The refusal comes at saveAs, its message names the cell, and no output file is created.
    QVERIFY(!book.saveAs(out));
    QVERIFY(book.errorString().contains(u"A1"_s));
    QVERIFY(!QFile::exists(out));
}

QTEST_GUILESS_MAIN(TestXlsxTemplate)
#include "TestXlsxTemplate.moc"
