/*
 * Checks the in-memory Sheet model with Qt Test: how cell values and formula results are shown,
 * how borders are laid on a block, how clearing a block drops values, formats and merges, how a
 * new merge displaces overlapping ones, how writes beyond the sheet's limits are dropped, and how
 * A1 cell names parse and print back. Each slot builds its own Sheet, so no state passes between
 * tests, and the two _data slots feed rows to the slots of the same name.
 */
#include "Sheet.h"

#include <QTest>

using namespace Qt::StringLiterals;
using spreadsheet::CellFormat;
using spreadsheet::CellRange;
using spreadsheet::Sheet;

class TestSheet : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void shownTexts();
    void bordersOutlineAndInside_data();
    void bordersOutlineAndInside();
    void clearingLeavesNothingBehind();
    void mergesReplaceOverlaps();
    void lastRowAndLimits();
    void cellNames_data();
    void cellNames();
};

void TestSheet::shownTexts()
{
    Sheet sheet;
    sheet.setText(1, 1, u"Итого больных: "_s);
    sheet.setNumber(1, 2, 12);
    sheet.setNumber(1, 3, -0.5);
    sheet.setFormula(1, 4, u"1=1"_s);
    sheet.setFormula(1, 5, u"B1<C1"_s);
    sheet.setFormula(1, 6, u"1/0"_s);
    QCOMPARE(sheet.shownText(1, 1), u"Итого больных: "_s);
    QCOMPARE(sheet.shownText(1, 2), u"12"_s);
    QCOMPARE(sheet.shownText(1, 3), u"-0.5"_s);
    // "1=1" is a comparison, so its result is shown as the logical TRUE rather than as 1.
    QCOMPARE(sheet.shownText(1, 4), u"TRUE"_s);
    // B1 holds 12 and C1 holds -0.5, so B1<C1 is false.
    QCOMPARE(sheet.shownText(1, 5), u"FALSE"_s);
    QCOMPARE(sheet.shownText(1, 6), u"#DIV/0!"_s);
    QCOMPARE(sheet.shownText(7, 7), QString());
    // formula() gives the text as written, while shownText() gives its result.
    QCOMPARE(sheet.formula(1, 5), u"B1<C1"_s);
    QCOMPARE(sheet.content(1, 2), Sheet::Content::Number);
    // A number written over a formula replaces it.
    sheet.setNumber(1, 4, 3);
    QCOMPARE(sheet.formula(1, 4), QString());
    QCOMPARE(sheet.shownText(1, 4), u"3"_s);
}

void TestSheet::bordersOutlineAndInside_data()
{
    QTest::addColumn<bool>("outline");
    QTest::addColumn<bool>("inside");
    QTest::addColumn<int>("corner"); // top-left cell of the block
    QTest::addColumn<int>("middle"); // a cell inside
    QTest::newRow("all lines") << true << true << int(CellFormat::AllEdges) << int(CellFormat::AllEdges);
    // With the outline alone, the top-left cell of the block gets only its left and top edges and
    // a cell in the middle gets none.
    QTest::newRow("outline") << true << false << int(CellFormat::LeftEdge | CellFormat::TopEdge)
                             << int(CellFormat::NoEdge);
    // With the inside lines alone, the top-left cell gets the edges it shares with its neighbours,
    // right and bottom, while a middle cell is closed on all four sides.
    QTest::newRow("inside") << false << true << int(CellFormat::RightEdge | CellFormat::BottomEdge)
                            << int(CellFormat::AllEdges);
}

void TestSheet::bordersOutlineAndInside()
{
    QFETCH(bool, outline);
    QFETCH(bool, inside);
    QFETCH(int, corner);
    QFETCH(int, middle);
    Sheet sheet;
    sheet.setBorders(CellRange::of(11, 1, 13, 19), outline, inside);
    QCOMPARE(int(sheet.format(11, 1).borders), corner);
    QCOMPARE(int(sheet.format(12, 10).borders), middle);
    // Row 14 lies just under the block of rows 11 to 13, so it keeps no edges.
    QCOMPARE(int(sheet.format(14, 1).borders), int(CellFormat::NoEdge));
    // Borders alone count as use: no cell holds a value, yet the last used row is 13.
    QCOMPARE(sheet.lastUsedRow(), 13);
}

// A short registry after a long one keeps no rows, borders or merges of the long one.
void TestSheet::clearingLeavesNothingBehind()
{
    Sheet sheet;
    sheet.setText(1, 4, u"Больница"_s);
    for (int r = 11; r <= 60; ++r)
        sheet.setNumber(r, 1, r - 10);
    sheet.setBorders(CellRange::of(11, 1, 60, 19), true, true);
    sheet.merge(CellRange::of(62, 1, 62, 5));
    sheet.setFormula(63, 4, u"sum(F11:F60)"_s);
    sheet.setAlignment(CellRange::of(11, 1, 60, 19), CellFormat::HAlign::Center, CellFormat::VAlign::Top);

    // The formula in row 63 has raised lastRow() to at least 63, so this range covers every row
    // written below row 10.
    sheet.clearRange(CellRange::of(11, 1, sheet.lastRow(), 19));
    // Only the text in row 1 survives, so the last used row falls back to 1.
    QCOMPARE(sheet.lastUsedRow(), 1);
    QVERIFY(sheet.merges().empty());
    QVERIFY(sheet.format(30, 5).isDefault());
    QCOMPARE(sheet.shownText(63, 4), QString());
    QCOMPARE(sheet.shownText(1, 4), u"Больница"_s); // above the block: kept
}

void TestSheet::mergesReplaceOverlaps()
{
    Sheet sheet;
    sheet.merge(CellRange::of(1, 1, 2, 3));
    sheet.merge(CellRange::of(5, 1, 5, 3));
    // This area shares cell (2, 3) with the first merge, which is dropped; the row-5 merge is
    // untouched, leaving two.
    sheet.merge(CellRange::of(2, 3, 3, 4)); // overlaps the first
    QCOMPARE(sheet.merges().size(), size_t(2));
    QVERIFY(!sheet.mergeAt(1, 1));
    QCOMPARE(*sheet.mergeAt(3, 4), CellRange::of(2, 3, 3, 4));
    // Cell (5, 2) lies in the row-5 merge, which is removed, and a one-cell range adds no merge of
    // its own.
    sheet.merge(CellRange::cell(5, 2)); // a single cell unmerges what it touches
    QCOMPARE(sheet.merges().size(), size_t(1));
}

void TestSheet::lastRowAndLimits()
{
    Sheet sheet;
    QCOMPARE(sheet.lastRow(), 0);
    sheet.setLastRow(65536);
    QCOMPARE(sheet.lastRow(), 65536);
    // A write past the set last row pushes lastRow() up to that row.
    sheet.setNumber(70000, 1, 1);
    QCOMPARE(sheet.lastRow(), 70000);
    // Writes outside the sheet are ignored rather than stored.
    sheet.setNumber(0, 1, 1);
    sheet.setText(1, spreadsheet::MaxColumns + 1, u"x"_s);
    // Only setFormula reports failure through its return value; the two writes above are judged by
    // the used column staying at 1.
    QVERIFY(!sheet.setFormula(spreadsheet::MaxRows + 1, 1, u"1"_s));
    QCOMPARE(sheet.lastUsedColumn(), 1);
    // A format over a whole sheet is refused instead of filling memory.
    sheet.setBorders(CellRange{1, 1, spreadsheet::MaxRows, spreadsheet::MaxColumns}, true, true);
    QVERIFY(sheet.format(5, 5).isDefault());
    sheet.setColumnWidth(3, 3615);
    QCOMPARE(sheet.columnWidth(3), 3615);
    QCOMPARE(sheet.columnWidth(4), Sheet::DefaultColumnWidth);
}

void TestSheet::cellNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("col");
    QTest::newRow("A1") << u"A1"_s << 1 << 1;
    // Letters are read regardless of case; S is the 19th letter.
    QTest::newRow("lower case") << u"s12"_s << 12 << 19;
    // AA follows Z, so it is column 26 + 1 = 27.
    QTest::newRow("two letters") << u"AA10"_s << 10 << 27;
    // Column XFD, 16384, and row 1048576 are the largest accepted; one letter further, XFE, is
    // refused.
    QTest::newRow("last column") << u"XFD1048576"_s << 1048576 << 16384;
    QTest::newRow("beyond columns") << u"XFE1"_s << 0 << 0;
    QTest::newRow("row zero") << u"A0"_s << 0 << 0;
    QTest::newRow("no row") << u"AB"_s << 0 << 0;
    // The leading letter is Cyrillic, though it looks like a Latin A, so the name is refused.
    QTest::newRow("Cyrillic") << u"А1"_s << 0 << 0;
}

void TestSheet::cellNames()
{
    QFETCH(QString, name);
    QFETCH(int, row);
    QFETCH(int, col);
    int r = 0;
    int c = 0;
    // Failing rows carry row 0, so parseCell must return false exactly for them.
    QCOMPARE(CellRange::parseCell(name, &r, &c), row != 0);
    if (row != 0) {
        QCOMPARE(r, row);
        QCOMPARE(c, col);
        // Printing the parsed cell back gives the name in upper case, so "s12" returns as "S12".
        QCOMPARE(CellRange::cell(r, c).toA1(), name.toUpper());
    }
}

QTEST_GUILESS_MAIN(TestSheet)
#include "TestSheet.moc"
