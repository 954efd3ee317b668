/*
 * Builds the pixel edges of columns and rows once, so later rectangle lookups are array reads and
 * hit tests are binary searches. Column edges come straight from the sheet's widths. Row heights
 * start at one line of the font plus padding and grow for wrapped or multi-line text, single cells
 * first and merged areas after. Each edge vector holds one entry more than the count, and that
 * last entry is the far edge.
 */
#include "SheetLayout.h"

#include "Sheet.h"

#include <QFontMetricsF>

#include <algorithm>
#include <cmath>

namespace spreadsheet {

namespace {

// Space in pixels between a cell's edge and its text on each side; SheetPainter uses the same
// value.
constexpr double Padding = 3.0;

QRectF textBounds(const QFont &font, bool bold, double width, bool wrap, const QString &text)
{
    QFont f = font;
    f.setBold(bold);
    const QFontMetricsF metrics(f);
    const int flags = wrap ? Qt::TextWordWrap : 0;
    // The text is measured at the cell's inner width, at least 1 pixel, in a height that does not
    // limit it, so the result is the height the text needs.
    return metrics.boundingRect(QRectF(0, 0, std::max(1.0, width - 2 * Padding), 1e6), flags, text);
}

} // namespace

QFont SheetLayout::defaultFont()
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(12);
    return font;
}

// The default width 2340 gives floor(2340 / 256 × 7 + 5) = floor(68.98) = 68 pixels; a width of
// zero or less gives a column of no width.
double SheetLayout::columnPixels(int width256)
{
    // Excel's rule for the standard font: 7 pixels a digit plus 5 pixels of margin.
    return width256 <= 0 ? 0.0 : std::floor(width256 / 256.0 * 7.0 + 5.0);
}

SheetLayout::SheetLayout(const Sheet &sheet, int lastRow, int lastColumn, const QFont &font) : m_font(font)
{
    lastRow = std::clamp(lastRow, 0, MaxRows);
    lastColumn = std::clamp(lastColumn, 0, MaxColumns);
    m_colX.resize(size_t(lastColumn) + 1);
    double x = 0;
    // The extra pass with c = lastColumn + 1 stores the right edge of the last column.
    for (int c = 1; c <= lastColumn + 1; ++c) {
        m_colX[size_t(c - 1)] = x;
        if (c <= lastColumn)
            x += columnPixels(sheet.columnWidth(c));
    }

    // Rounded up so rows sit on whole pixels.
    const double defaultHeight = std::ceil(QFontMetricsF(font).height() + 2 * Padding);
    std::vector<double> heights(size_t(lastRow), defaultHeight);
    if (lastRow > 0) {
        // Cells on their own first; merged areas afterwards take what their rows lack.
        std::vector<std::pair<CellRange, double>> mergedNeeds;
        sheet.forEach(CellRange{1, 1, lastRow, std::max(lastColumn, 1)}, [&](const Sheet::Entry &e) {
            if (e.value.isEmpty())
                return;
            const QString text = e.value.shownText();
            const bool multiLine = text.contains(QLatin1Char('\n'));
            // Only wrapped or multi-line texts can need more than one line; rows holding only
            // other texts keep the default height.
            if (!e.format.wrap && !multiLine)
                return;
            const auto merged = sheet.mergeAt(e.row, e.col);
            // Only the top-left cell of a merged area carries its text; the other cells are
            // skipped.
            if (merged && (merged->top != e.row || merged->left != e.col))
                return;
            const CellRange area = merged ? *merged : CellRange::cell(e.row, e.col);
            // The width of the whole area, cut off at the last laid-out column.
            const double width = columnX(std::min(area.right, lastColumn) + 1) - columnX(area.left);
            const double needed =
                std::ceil(textBounds(font, e.format.bold, width, e.format.wrap, text).height() + 2 * Padding);
            // Merged needs are held back until every single-cell row height is known.
            if (merged)
                mergedNeeds.emplace_back(area, needed);
            else
                heights[size_t(e.row - 1)] = std::max(heights[size_t(e.row - 1)], needed);
        });
        for (const auto &[area, needed] : mergedNeeds) {
            // Areas reaching past the laid-out rows are left out.
            if (area.bottom > lastRow)
                continue;
            double have = 0;
            for (int r = area.top; r <= area.bottom; ++r)
                have += heights[size_t(r - 1)];
            // Only the shortfall goes to the last row: a two-row area that needs 50 over rows of
            // 20 and 20 makes its last row 30.
            if (needed > have)
                heights[size_t(area.bottom - 1)] += needed - have;
        }
    }
    m_rowY.resize(size_t(lastRow) + 1);
    double y = 0;
    for (int r = 1; r <= lastRow + 1; ++r) {
        m_rowY[size_t(r - 1)] = y;
        if (r <= lastRow)
            y += heights[size_t(r - 1)];
    }
}

double SheetLayout::columnX(int col) const
{
    if (m_colX.empty())
        return 0;
    // Out-of-range columns are clamped, so 0 or less gives the left edge and anything past the end
    // gives the far edge.
    return m_colX[size_t(std::clamp(col, 1, int(m_colX.size())) - 1)];
}

double SheetLayout::rowY(int row) const
{
    if (m_rowY.empty())
        return 0;
    return m_rowY[size_t(std::clamp(row, 1, int(m_rowY.size())) - 1)];
}

QRectF SheetLayout::rect(const CellRange &range) const
{
    const double left = columnX(range.left);
    const double top = rowY(range.top);
    return QRectF(left, top, columnX(range.right + 1) - left, rowY(range.bottom + 1) - top);
}

int SheetLayout::rowAt(double y) const
{
    if (lastRow() < 1)
        return 1;
    // Searches every edge but the far one; the count of edges at or before y is the row number.
    // With edges 0, 20 and 40, y = 25 gives row 2, and y = -5 or 50 is clamped to row 1 or row 2.
    const auto it = std::upper_bound(m_rowY.begin(), m_rowY.end() - 1, y);
    return std::clamp(int(it - m_rowY.begin()), 1, lastRow());
}

int SheetLayout::columnAt(double x) const
{
    if (lastColumn() < 1)
        return 1;
    const auto it = std::upper_bound(m_colX.begin(), m_colX.end() - 1, x);
    return std::clamp(int(it - m_colX.begin()), 1, lastColumn());
}

} // namespace spreadsheet
