#pragma once

#include "CellRange.h"
#include "CellValue.h"

#include <functional>

namespace spreadsheet {

// What a formula can read: the values of cells. A sheet answers for its own cells.
class CellSource
{
public:
    virtual ~CellSource() = default;

    // The value of one cell; an empty cell gives an empty value.
    virtual CellValue cellValue(int row, int col) const = 0;
    // Visits the non-empty cells of a block, row by row; empty cells may be skipped.
    virtual void forEachValue(const CellRange &range, const std::function<void(const CellValue &)> &visit) const = 0;
};

} // namespace spreadsheet
