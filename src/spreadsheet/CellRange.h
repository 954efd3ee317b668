#pragma once

#include <QString>

namespace spreadsheet {

// Largest sheet: the limits of an .xlsx worksheet.
constexpr int MaxRows = 1048576;
constexpr int MaxColumns = 16384;

// A block of cells, 1-based and inclusive; a single cell has top == bottom and left == right.
struct CellRange
{
    int top = 1;
    int left = 1;
    int bottom = 1;
    int right = 1;

    static CellRange cell(int row, int col) { return {row, col, row, col}; }
    // Either corner order; the result is normalised.
    static CellRange of(int row1, int col1, int row2, int col2);

    bool isValid() const;
    bool isSingleCell() const { return top == bottom && left == right; }
    bool contains(int row, int col) const { return row >= top && row <= bottom && col >= left && col <= right; }
    bool intersects(const CellRange &other) const;
    int rowCount() const { return bottom - top + 1; }
    int columnCount() const { return right - left + 1; }
    bool operator==(const CellRange &other) const = default;

    // "A1" or "A1:C3".
    QString toA1() const;

    // Column letters: 1 -> "A", 27 -> "AA"; and back ("" or an invalid text gives 0).
    static QString columnName(int col);
    static int columnFromName(const QString &letters);
    // "B7" -> row 7, column 2; false for anything else.
    static bool parseCell(const QString &text, int *row, int *col);
};

} // namespace spreadsheet
