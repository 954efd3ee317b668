/*
 * Paints a read-only sheet inside a scroll area. refresh() rebuilds a SheetLayout of at least
 * MinRows by MinColumns cells, sizes the header strips from the default font and resets the scroll
 * ranges. updateScrollBars() turns the layout's size into those ranges, and resizeEvent() reruns
 * it. paintEvent() draws the visible cells through SheetPainter under a clipped, translated
 * painter, then draws the fixed column and row headers on top. Only a pointer to the sheet is
 * held, so every change to the sheet needs refresh() before the view shows it.
 */
#include "SheetView.h"

#include "Sheet.h"
#include "SheetPainter.h"

#include <QFontMetrics>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace spreadsheet {

namespace {

// A freshly shown empty sheet still shows a grid to look at.
constexpr int MinRows = 30;
constexpr int MinColumns = 10;

} // namespace

SheetView::SheetView(QWidget *parent) : QAbstractScrollArea(parent)
{
    // StrongFocus lets the view take focus by click and by Tab, and the viewport fills itself with
    // the Base colour. Running refresh() with no sheet yet starts with an empty layout and zero
    // scroll ranges.
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    refresh();
}

void SheetView::setSheet(const Sheet *sheet)
{
    // Only the pointer is kept, so the sheet must outlive its use here; null empties the view.
    m_sheet = sheet;
    refresh();
}

void SheetView::refresh()
{
    const QFont font = SheetLayout::defaultFont();
    const QFontMetrics metrics(font);
    // The column header is one line of the default font plus 6 pixels. The row header fits the
    // largest row number shown plus 12 pixels, e.g. the text "30" for an almost empty sheet.
    // Without a sheet the row header keeps its last width.
    m_headerHeight = metrics.height() + 6;
    if (m_sheet) {
        // A sheet used up to row 5 and column C still gets 30 rows and 10 columns, so a nearly
        // empty sheet fills the view with grid.
        const int rows = std::max(m_sheet->lastRow(), MinRows);
        const int cols = std::max(m_sheet->lastUsedColumn(), MinColumns);
        m_headerWidth = metrics.horizontalAdvance(QString::number(rows)) + 12;
        m_layout = SheetLayout(*m_sheet, rows, cols, font);
    } else {
        m_layout = SheetLayout();
    }
    updateScrollBars();
    viewport()->update();
    update();
}

QSize SheetView::sizeHint() const
{
    return QSize(700, 450);
}

void SheetView::updateScrollBars()
{
    const QSize area = viewport()->size();
    // The range is how far the cells plus the header overflow the viewport. For example, a layout
    // 1000.4 wide with a 40-pixel header in a 700-pixel viewport gives ceil 1001 + 40 - 700 = 341.
    // Content that fits gives 0, so there is nothing to scroll.
    horizontalScrollBar()->setRange(0, std::max(0, int(std::ceil(m_layout.width())) + m_headerWidth - area.width()));
    horizontalScrollBar()->setPageStep(area.width());
    horizontalScrollBar()->setSingleStep(20);
    verticalScrollBar()->setRange(0, std::max(0, int(std::ceil(m_layout.height())) + m_headerHeight - area.height()));
    verticalScrollBar()->setPageStep(area.height());
    verticalScrollBar()->setSingleStep(20);
}

void SheetView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBars();
}

void SheetView::paintEvent(QPaintEvent *)
{
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), palette().base());
    // Without a sheet, or with a layout that has no rows, only the background is drawn.
    if (!m_sheet || m_layout.lastRow() < 1)
        return;
    // The headers are a fixed strip at the top and left of the viewport; the cells scroll under them.
    const double dx = horizontalScrollBar()->value();
    const double dy = verticalScrollBar()->value();
    const QSize area = viewport()->size();
    // The visible range comes from the rows and columns under the scroll offset and under the
    // offset plus the viewport size, so only those cells are painted.
    const CellRange visible{m_layout.rowAt(dy), m_layout.columnAt(dx), m_layout.rowAt(dy + area.height()),
                            m_layout.columnAt(dx + area.width())};
    painter.save();
    // The clip keeps cells out of the header strips. The translation puts the layout origin at the
    // header corner, moved back by the scroll offset.
    painter.setClipRect(QRect(m_headerWidth, m_headerHeight, area.width(), area.height()));
    painter.translate(m_headerWidth - dx, m_headerHeight - dy);
    SheetPainter::paint(painter, *m_sheet, m_layout, visible, true);
    painter.restore();

    const QColor back = palette().color(QPalette::Button);
    const QColor line = palette().color(QPalette::Mid);
    const QColor text = palette().color(QPalette::ButtonText);
    painter.setFont(SheetLayout::defaultFont());
    // Both header backgrounds are painted after the cells, the top-left corner included, so
    // nothing of the cells shows through them.
    painter.fillRect(QRect(0, 0, area.width(), m_headerHeight), back);
    painter.fillRect(QRect(0, 0, m_headerWidth, area.height()), back);
    painter.save();
    // Column headers move only with the horizontal offset, and row headers only with the vertical
    // one. Each clip keeps its strip out of the corner.
    painter.setClipRect(QRect(m_headerWidth, 0, area.width(), m_headerHeight));
    for (int c = visible.left; c <= visible.right; ++c) {
        const QRectF r(m_headerWidth + m_layout.columnX(c) - dx, 0, m_layout.columnX(c + 1) - m_layout.columnX(c),
                       m_headerHeight);
        painter.setPen(line);
        painter.drawRect(r);
        painter.setPen(text);
        painter.drawText(r, Qt::AlignCenter, CellRange::columnName(c));
    }
    painter.setClipRect(QRect(0, m_headerHeight, m_headerWidth, area.height()));
    for (int r = visible.top; r <= visible.bottom; ++r) {
        const QRectF rect(0, m_headerHeight + m_layout.rowY(r) - dy, m_headerWidth,
                          m_layout.rowY(r + 1) - m_layout.rowY(r));
        painter.setPen(line);
        painter.drawRect(rect);
        painter.setPen(text);
        painter.drawText(rect, Qt::AlignCenter, QString::number(r));
    }
    painter.restore();
}

} // namespace spreadsheet
