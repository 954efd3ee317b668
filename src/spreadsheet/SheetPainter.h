#pragma once

#include "CellRange.h"

class QPainter;

namespace spreadsheet {

class Sheet;
class SheetLayout;

// Draws a block of a sheet in layout coordinates: texts with their alignment, wrapping and merged
// areas (a long text runs on over empty cells to its right, as in a spreadsheet), then borders;
// grid lines for the screen only.
class SheetPainter
{
public:
    static void paint(QPainter &painter, const Sheet &sheet, const SheetLayout &layout, const CellRange &block,
                      bool gridLines);
};

} // namespace spreadsheet
