/*
 * Paints one block of a sheet in three passes with the same painter: grid lines, texts, then
 * borders, all clipped to the block's rectangle in layout coordinates. Only the top-left cell of a
 * merged area draws its text, sized to the whole area, and a plain unwrapped text may widen its
 * rectangle over empty neighbours. Rows are walked from column 1 and merged areas that start
 * outside the block are added, so text entering the block from outside still shows. The painter's
 * state is saved and restored, so callers keep their transform and clip.
 */
#include "SheetPainter.h"

#include "Sheet.h"
#include "SheetLayout.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>

namespace spreadsheet {

namespace {

// Must match the padding SheetLayout uses when it measures wrapped text, or the lines would break
// at different widths.
constexpr double Padding = 3.0;

int alignmentFlags(const CellFormat &format, const CellValue &value)
{
    int flags = 0;
    switch (format.hAlign) {
    case CellFormat::HAlign::General:
        // General alignment follows the value: numbers go right, booleans and errors are centred,
        // and everything else goes left.
        flags |= value.isNumber()                       ? Qt::AlignRight
                 : value.isBoolean() || value.isError() ? Qt::AlignHCenter
                                                        : Qt::AlignLeft;
        break;
    case CellFormat::HAlign::Left:
        flags |= Qt::AlignLeft;
        break;
    case CellFormat::HAlign::Center:
        flags |= Qt::AlignHCenter;
        break;
    case CellFormat::HAlign::Right:
        flags |= Qt::AlignRight;
        break;
    }
    switch (format.vAlign) {
    case CellFormat::VAlign::Bottom:
        flags |= Qt::AlignBottom;
        break;
    case CellFormat::VAlign::Top:
        flags |= Qt::AlignTop;
        break;
    case CellFormat::VAlign::Center:
        flags |= Qt::AlignVCenter;
        break;
    }
    if (format.wrap)
        flags |= Qt::TextWordWrap;
    return flags;
}

} // namespace

void SheetPainter::paint(QPainter &painter, const Sheet &sheet, const SheetLayout &layout, const CellRange &block,
                         bool gridLines)
{
    // The block is cut to the laid-out extent; a block lying entirely beyond it draws nothing.
    const int lastRow = std::min(block.bottom, layout.lastRow());
    const int lastCol = std::min(block.right, layout.lastColumn());
    if (lastRow < block.top || lastCol < block.left)
        return;
    const CellRange visible{block.top, block.left, lastRow, lastCol};
    painter.save();
    // Everything drawn after this is confined to the block, including text that runs in from
    // outside it.
    painter.setClipRect(layout.rect(visible), Qt::IntersectClip);

    if (gridLines) {
        // A pen width of 0 gives a one-pixel cosmetic line whatever the transform.
        painter.setPen(QPen(QColor(0xd0, 0xd0, 0xd0), 0));
        const QRectF area = layout.rect(visible);
        // One line more than the columns and one more than the rows, for the far edges.
        for (int c = visible.left; c <= visible.right + 1; ++c)
            painter.drawLine(QPointF(layout.columnX(c), area.top()), QPointF(layout.columnX(c), area.bottom()));
        for (int r = visible.top; r <= visible.bottom + 1; ++r)
            painter.drawLine(QPointF(area.left(), layout.rowY(r)), QPointF(area.right(), layout.rowY(r)));
    }

    // Merged areas that start above or left of the block still show their text in it.
    std::vector<CellRange> anchors;
    for (const CellRange &m : sheet.merges())
        if (m.intersects(visible) && !visible.contains(m.top, m.left))
            anchors.push_back(CellRange::cell(m.top, m.left));

    auto isEmptyCell = [&](int row, int col) {
        // A format-only cell still counts as empty, but any cell inside a merged area does not.
        return sheet.content(row, col) == Sheet::Content::Empty && !sheet.mergeAt(row, col);
    };

    auto drawText = [&](const Sheet::Entry &e) {
        if (e.value.isEmpty())
            return;
        const auto merged = sheet.mergeAt(e.row, e.col);
        if (merged && (merged->top != e.row || merged->left != e.col))
            return;
        const QString text = e.value.shownText();
        QFont font = layout.font();
        font.setBold(e.format.bold);
        painter.setFont(font);
        painter.setPen(Qt::black);
        const int flags = alignmentFlags(e.format, e.value);
        QRectF rect = layout.rect(merged ? *merged : CellRange::cell(e.row, e.col));
        // Run-on applies only to plain, unwrapped, non-numeric text; numbers, wrapped text and
        // merged areas stay within their own rectangles.
        if (!merged && !e.format.wrap && !e.value.isNumber()) {
            // Text longer than its cell runs on over empty neighbours.
            const double need = QFontMetricsF(font).boundingRect(QRectF(), 0, text).width() + 2 * Padding;
            int right = e.col;
            int left = e.col;
            // Left-aligned text grows to the right, right-aligned text to the left and centred
            // text both ways, by one empty neighbour per side per step. Growth stops when the text
            // fits, the edge of the sheet is reached or a neighbour holds something.
            const bool growRight = !(flags & Qt::AlignRight);
            const bool growLeft = (flags & Qt::AlignRight) || (flags & Qt::AlignHCenter);
            while (rect.width() < need) {
                // right stops at the last laid-out column, and left stops at column 1.
                const bool canRight = growRight && right < layout.lastColumn() && isEmptyCell(e.row, right + 1);
                const bool canLeft = growLeft && left > 1 && isEmptyCell(e.row, left - 1);
                if (!canRight && !canLeft)
                    break;
                if (canRight)
                    ++right;
                if (canLeft)
                    --left;
                rect = layout.rect(CellRange{e.row, left, e.row, right});
            }
        }
        painter.save();
        // Clipped to the cell, or to the cells it ran over, so text that is longer still is cut
        // off there.
        painter.setClipRect(rect, Qt::IntersectClip);
        // Inset by 3 pixels at the sides and 1 pixel at the top and bottom.
        painter.drawText(rect.adjusted(Padding, 1, -Padding, -1), flags, text);
        painter.restore();
    };

    // Texts of the rows shown; a cell left of the block may run on into it.
    sheet.forEach(CellRange{visible.top, 1, visible.bottom, visible.right}, drawText);
    // Merged areas that start above the block are drawn here; the clip keeps only their part
    // inside it.
    for (const CellRange &a : anchors)
        sheet.forEach(a, drawText);

    painter.setPen(QPen(Qt::black, 0));
    // Borders are drawn last so text never covers them; only cells inside the block are visited.
    sheet.forEach(visible, [&](const Sheet::Entry &e) {
        if (!e.format.borders)
            return;
        const QRectF r = layout.rect(CellRange::cell(e.row, e.col));
        // A merged area's border is drawn piece by piece by the cells along its outline.
        const auto merged = sheet.mergeAt(e.row, e.col);
        // Inside a merged area only its outline is drawn.
        auto onOutline = [&](CellFormat::Edge edge) {
            if (!merged)
                return true;
            switch (edge) {
            case CellFormat::LeftEdge:
                return e.col == merged->left;
            case CellFormat::RightEdge:
                return e.col == merged->right;
            case CellFormat::TopEdge:
                return e.row == merged->top;
            default:
                // BottomEdge is the remaining case.
                return e.row == merged->bottom;
            }
        };
        if (e.format.hasEdge(CellFormat::LeftEdge) && onOutline(CellFormat::LeftEdge))
            painter.drawLine(r.topLeft(), r.bottomLeft());
        if (e.format.hasEdge(CellFormat::RightEdge) && onOutline(CellFormat::RightEdge))
            painter.drawLine(r.topRight(), r.bottomRight());
        if (e.format.hasEdge(CellFormat::TopEdge) && onOutline(CellFormat::TopEdge))
            painter.drawLine(r.topLeft(), r.topRight());
        if (e.format.hasEdge(CellFormat::BottomEdge) && onOutline(CellFormat::BottomEdge))
            painter.drawLine(r.bottomLeft(), r.bottomRight());
    });
    painter.restore();
}

} // namespace spreadsheet
