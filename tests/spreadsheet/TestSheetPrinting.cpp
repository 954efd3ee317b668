/*
 * Prints a registry-shaped Sheet through SheetPrintJob and checks the output by reading it back:
 * PDF files are turned into per-page text by pdftotext and measured by pdfinfo, and the on-screen
 * SheetView is judged by counting dark pixels in a grab. registry() builds the shared layout, a
 * heading merged over 19 columns, bordered data rows from row 11, totals and a signature line
 * under them, with a chosen row count and fit-to-width setting. The print service decides what
 * becomes of a job: PdfPrintService writes a file, CancellingService refuses the printer, and
 * DialogPrintService asks through a scripted MessageService. Every slot is skipped when pdftotext
 * is missing.
 */
#include "DialogPrintService.h"
#include "MessageService.h"
#include "PdfPrintService.h"
#include "PrintService.h"
#include "Sheet.h"
#include "SheetPrintJob.h"
#include "SheetView.h"

#include <QFile>
#include <QImage>
#include <QPrinter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using spreadsheet::CellFormat;
using spreadsheet::CellRange;
using spreadsheet::PageSetup;
using spreadsheet::Sheet;
using spreadsheet::SheetPrintJob;

namespace {

// The registry's layout: a wide heading over 19 columns, many bordered rows, totals under them.
Sheet registry(int rows, bool fitToWidth)
{
    Sheet sheet;
    sheet.pageSetup().orientation = PageSetup::Orientation::Landscape;
    // &P becomes the page number, which wideSheetFitsTheWidth looks for on each page as "Страница
    // 1", "Страница 2" and so on.
    sheet.pageSetup().footer = u"Страница &P"_s;
    sheet.pageSetup().fitToWidth = fitToWidth;
    // Widths are in 1/256 of a character, so column 3 is 20 characters wide and the other 18
    // columns 11 each.
    for (int c = 1; c <= 19; ++c)
        sheet.setColumnWidth(c, c == 3 ? 20 * 256 : 11 * 256);
    sheet.setText(1, 2, u"Наименование учреждения"_s);
    sheet.setText(1, 4, u"ГБУЗ Городская больница № 1 "_s);
    sheet.setText(
        2, 1,
        u"Реестр пролеченных больных, на койках круглосуточного пребывания\nза счет средств бюджета, платных услуг и прочих источников"_s);
    sheet.merge(CellRange::of(2, 1, 2, 19));
    sheet.setAlignment(CellRange::of(2, 1, 2, 19), CellFormat::HAlign::Center, CellFormat::VAlign::Center);
    sheet.setWrap(CellRange::cell(2, 1), true);
    sheet.setText(4, 1, u"с 01.01.2024 по 31.01.2024"_s);
    sheet.setText(8, 1, u"№\nп/п"_s);
    sheet.setText(8, 3, u"Фамилия И.О.\nдата рождения"_s);
    sheet.setText(8, 17, u"Сопутствующее\nзаболевание №3"_s);
    sheet.merge(CellRange::of(8, 17, 9, 19));
    sheet.setText(10, 19, u"Код\nлечебных\nдействий"_s);
    sheet.setWrap(CellRange::of(8, 1, 10, 19), true);
    sheet.setAlignment(CellRange::of(8, 1, 10, 19), CellFormat::HAlign::Center, CellFormat::VAlign::Center);
    sheet.setBorders(CellRange::of(8, 1, 10, 19), true, true);
    // Data rows start at row 11, just under the bordered heading block of rows 8 to 10.
    for (int i = 0; i < rows; ++i) {
        const int r = 11 + i;
        sheet.setNumber(r, 1, i + 1);
        sheet.setText(r, 2, u"Паспорт\n 4510 123456"_s);
        sheet.setText(r, 3, u"Иванов И.И.\n 01.02.1960"_s);
        sheet.setText(r, 4, u"I21.0"_s);
        // Column F cycles through 10 to 14, so every five rows add 60; the 60 rows of
        // wideSheetFitsTheWidth total 720.
        sheet.setNumber(r, 6, 10 + i % 5);
        sheet.setText(r, 10, u"Улучшение"_s);
        sheet.setText(r, 13, u"ле.ди."_s);
    }
    // last is the final data row; the totals, the formula summing column F over the data rows and
    // the signature line go two, three and seven rows under it.
    const int last = 10 + rows;
    sheet.setBorders(CellRange::of(11, 1, last, 19), true, true);
    sheet.setText(last + 2, 1, u"Итого больных: %1"_s.arg(rows));
    sheet.setText(last + 3, 1, u"Проведено койко-дней (фактически): "_s);
    sheet.setFormula(last + 3, 4, u"sum(F11:F%1)"_s.arg(last));
    sheet.setText(last + 7, 2, u"Главный врач: _________________________ / ____________________"_s);
    return sheet;
}

QStringList pdfPages(const QString &pdf)
{
    QProcess p;
    // -layout keeps the columns' positions on the page, and "-" sends the text to standard output.
    p.start(u"pdftotext"_s, {u"-layout"_s, pdf, u"-"_s});
    // A run longer than 60 seconds or a failing exit gives no pages, which the callers' page-count
    // checks then reject.
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return {};
    // pdftotext ends each page with a form feed, so splitting leaves an empty piece after the last
    // page, which is dropped.
    QStringList pages = QString::fromUtf8(p.readAllStandardOutput()).split(u'\f');
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

QString pdfInfo(const QString &pdf)
{
    QProcess p;
    p.start(u"pdfinfo"_s, {pdf});
    // The exit code is not checked; a failed run yields text without "Page size:", which the
    // caller reports with the whole output.
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

int darkPixels(const QImage &image)
{
    int dark = 0;
    // Only every second pixel of every second row is read, so the count is about a quarter of all
    // dark pixels; a gray level below 60 counts as dark.
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            if (qGray(image.pixel(x, y)) < 60)
                ++dark;
    return dark;
}

class CancellingService : public spreadsheet::PrintService
{
public:
    bool preparePrinter(QPrinter &printer, QWidget *) override
    {
        // Records whether the sheet's landscape orientation reached the printer before the dialog,
        // then cancels by returning false.
        m_landscape = printer.pageLayout().orientation() == QPageLayout::Landscape;
        return false;
    }
    bool m_landscape = false;
};

} // namespace

class TestSheetPrinting : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void wideSheetFitsTheWidth();
    void withoutFittingColumnsGoToMorePages();
    void cancelledDialogPrintsNothing();
    void printerDialogAnswerDecides_data();
    void printerDialogAnswerDecides();
    void viewShowsTheSheet();

private:
    QTemporaryDir m_dir;
};

void TestSheetPrinting::initTestCase()
{
    // Skipping in initTestCase skips every slot of the class.
    if (QStandardPaths::findExecutable(u"pdftotext"_s).isEmpty())
        QSKIP("pdftotext (poppler-utils) is not installed");
}

void TestSheetPrinting::wideSheetFitsTheWidth()
{
    const Sheet sheet = registry(60, true);
    const QString pdf = m_dir.filePath(u"registry.pdf"_s);
    spreadsheet::PdfPrintService service(pdf);
    QString error;
    QCOMPARE(SheetPrintJob::print(sheet, service, nullptr, &error), SheetPrintJob::Result::Printed);

    const QStringList pages = pdfPages(pdf);
    // Sixty data rows do not fit on one landscape page, so at least two pages are expected.
    QVERIFY2(pages.size() >= 2, qPrintable(QString::number(pages.size())));
    for (int i = 0; i < pages.size(); ++i)
        QVERIFY2(pages.at(i).contains(u"Страница %1"_s.arg(i + 1)), qPrintable(pages.at(i)));
    // All 19 columns are on the first page: the last column's heading and the first column's numbers.
    QVERIFY(pages.first().contains(u"Наименование учреждения"_s));
    QVERIFY(pages.first().contains(u"лечебных"_s));
    QVERIFY(pages.first().contains(u"Улучшение"_s));
    const QString all = pages.join(u'\n');
    QVERIFY(all.contains(u"Итого больных: 60"_s));
    // The live total is printed as its value: 60 rows of 10..14, 12 on average.
    QVERIFY(all.contains(u"720"_s));
    QVERIFY(pages.last().contains(u"Главный врач"_s));
    // Landscape A4: wider than tall.
    const QString info = pdfInfo(pdf);
    const qsizetype at = info.indexOf(u"Page size:"_s);
    QVERIFY2(at >= 0, qPrintable(info));
    // "Page size:" is 10 characters long; the rest of that line, such as "841.89 x 595.28 pts",
    // splits into width, "x" and height.
    const QStringList size = info.mid(at + 10).section(u'\n', 0, 0).simplified().split(u' ');
    // A4 is 595.28 by 841.89 points, so landscape puts the larger figure first; one point of slack
    // allows for rounding.
    QVERIFY2(size.size() >= 3 && qAbs(size.at(0).toDouble() - 841.89) < 1 && qAbs(size.at(2).toDouble() - 595.28) < 1,
             qPrintable(info));
    // Kept beside the test for a look with a PDF viewer.
    QFile::remove(QStringLiteral(MEDAROK_BINARY_DIR "/tests/spreadsheet/sheet-print.pdf"));
    QFile::copy(pdf, QStringLiteral(MEDAROK_BINARY_DIR "/tests/spreadsheet/sheet-print.pdf"));
}

void TestSheetPrinting::withoutFittingColumnsGoToMorePages()
{
    const QString fitted = m_dir.filePath(u"fitted.pdf"_s);
    const QString split = m_dir.filePath(u"split.pdf"_s);
    spreadsheet::PdfPrintService toFitted(fitted);
    spreadsheet::PdfPrintService toSplit(split);
    // The two sheets differ only in fitToWidth, so any change in page count comes from it.
    QCOMPARE(SheetPrintJob::print(registry(5, true), toFitted), SheetPrintJob::Result::Printed);
    QCOMPARE(SheetPrintJob::print(registry(5, false), toSplit), SheetPrintJob::Result::Printed);
    const QStringList one = pdfPages(fitted);
    const QStringList more = pdfPages(split);
    // Five rows fit on a single page once the columns are scaled to the page width.
    QCOMPARE(one.size(), 1);
    QVERIFY(more.size() >= 2);
    // The right-hand columns moved to a later page.
    QVERIFY(!more.first().contains(u"лечебных"_s));
    QVERIFY(more.join(u'\n').contains(u"лечебных"_s));
    // The footer numbering runs to the last page, so the last number equals the page count.
    QVERIFY(more.last().contains(u"Страница %1"_s.arg(more.size())));
}

void TestSheetPrinting::cancelledDialogPrintsNothing()
{
    CancellingService service;
    // A service that refuses the printer ends the job as Cancelled, not as a failure.
    QCOMPARE(SheetPrintJob::print(registry(1, true), service), SheetPrintJob::Result::Cancelled);
    // The dialog was offered the sheet's orientation.
    QVERIFY(service.m_landscape);
}

void TestSheetPrinting::printerDialogAnswerDecides_data()
{
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<SheetPrintJob::Result>("result");
    QTest::newRow("cancel") << false << SheetPrintJob::Result::Cancelled;
    QTest::newRow("accept") << true << SheetPrintJob::Result::Printed;
}

// The program's print service asks through the message service; only an accepted dialog prints.
void TestSheetPrinting::printerDialogAnswerDecides()
{
    QFETCH(bool, accepted);
    QFETCH(SheetPrintJob::Result, result);
    // While scripted, the message service answers the printer dialog with the value set next
    // instead of showing it.
    widgets::MessageService::setScripted(true);
    widgets::MessageService::setNextPrinterAccepted(accepted);
    // The data tag goes into the file name so each row writes its own file, and the file's
    // existence then shows whether anything was printed.
    const QString pdf = m_dir.filePath(u"dialog-%1.pdf"_s.arg(QString::fromLatin1(QTest::currentDataTag())));
    spreadsheet::DialogPrintService service(pdf);
    QString error;
    const auto got = SheetPrintJob::print(registry(3, true), service, nullptr, &error);
    // Scripting is switched off before any check, since a failing QCOMPARE returns at once and
    // would leave it on for later tests.
    widgets::MessageService::setScripted(false);
    QCOMPARE(got, result);
    // A cancelled dialog is not an error, so the message stays empty in both rows.
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(QFile::exists(pdf), accepted);
    if (accepted) {
        const QStringList pages = pdfPages(pdf);
        QCOMPARE(pages.size(), 1);
        QVERIFY(pages.first().contains(u"Иванов И.И."_s));
        QVERIFY(pages.first().contains(u"Страница 1"_s));
    }
}

void TestSheetPrinting::viewShowsTheSheet()
{
    Sheet sheet = registry(12, true);
    spreadsheet::SheetView view;
    view.setSheet(&sheet);
    view.resize(1100, 520);
    // grab() renders the widget at the size set above into a pixmap.
    const QImage image = view.grab().toImage();
    QVERIFY(!image.isNull());
    const QString png = QStringLiteral(MEDAROK_BINARY_DIR "/tests/spreadsheet/sheet-view.png");
    // The picture is kept beside the test for a look; whether it saved is not checked.
    image.save(png);
    // Black text and borders on the white sheet.
    const int dark = darkPixels(image);
    QVERIFY(dark > 500);

    // After the sheet changes, refresh() shows the new contents.
    sheet.clear();
    view.refresh();
    // The cleared sheet must draw fewer than a quarter as many dark pixels as the filled one.
    QVERIFY(darkPixels(view.grab().toImage()) < dark / 4);
}

QTEST_MAIN(TestSheetPrinting)
#include "TestSheetPrinting.moc"
