#pragma once

#include "CellRange.h"

#include <QFont>
#include <QRectF>

#include <vector>

namespace spreadsheet {

class Sheet;

// Where the cells of a sheet lie, in pixels at 96 dpi: column widths from the sheet, row heights grown
// to fit wrapped and multi-line texts (a merged area that needs more room grows its last row).
class SheetLayout
{
public:
    SheetLayout() = default;
    SheetLayout(const Sheet &sheet, int lastRow, int lastColumn, const QFont &font);

    // The font cells are drawn with: pixel-sized, so that print and screen agree.
    static QFont defaultFont();
    static double columnPixels(int width256);

    int lastRow() const { return int(m_rowY.size()) - 1; }
    int lastColumn() const { return int(m_colX.size()) - 1; }
    // Left edge of a column, top edge of a row; one past the last gives the far edge.
    double columnX(int col) const;
    double rowY(int row) const;
    double width() const { return columnX(lastColumn() + 1); }
    double height() const { return rowY(lastRow() + 1); }
    QRectF rect(const CellRange &range) const;
    // The row or column under a position, clamped to the sheet.
    int rowAt(double y) const;
    int columnAt(double x) const;
    const QFont &font() const { return m_font; }

private:
    std::vector<double> m_colX; // m_colX[c - 1] is the left edge of column c; one extra at the end
    std::vector<double> m_rowY;
    QFont m_font;
};

} // namespace spreadsheet
