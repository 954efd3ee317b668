#pragma once

#include "CellFormat.h"
#include "CellRange.h"
#include "CellSource.h"
#include "CellValue.h"
#include "FormulaNode.h"
#include "PageSetup.h"

#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace spreadsheet {

// One worksheet: cells addressed by row and column from 1, each holding text, a number or a formula,
// with its format; merged areas, column widths, a last row and the page setup. A formula is parsed
// when written and its value is computed when read, so what a cell shows is always current.
class Sheet : public CellSource
{
public:
    enum class Content { Empty, Text, Number, Formula };

    // One stored cell as seen by writers and painters.
    struct Entry
    {
        int row = 0;
        int col = 0;
        Content content = Content::Empty;
        QString formula; // without the leading "="
        CellValue value; // the text, the number, or the computed result of the formula
        CellFormat format;
    };

    // Column widths are in 1/256 of the width of a digit of the standard font, the unit of the
    // spreadsheet file formats.
    static constexpr int DefaultColumnWidth = 2340;

    QString name() const { return m_name; }
    void setName(const QString &name) { m_name = name; }

    // Writing outside the sheet's limits does nothing.
    void setText(int row, int col, const QString &text);
    void setNumber(int row, int col, double value);
    // Parses the formula ("=" in front is optional). A formula that does not parse is kept as written,
    // shows "#NAME?" and gives false with the reason in error.
    bool setFormula(int row, int col, const QString &formula, QString *error = nullptr);

    Content content(int row, int col) const;
    QString formula(int row, int col) const;
    CellValue value(int row, int col) const { return cellValue(row, col); }
    QString shownText(int row, int col) const { return cellValue(row, col).shownText(); }

    // Removes contents, formats and merged areas that touch the block.
    void clearRange(const CellRange &range);
    // Everything: cells, merges, widths, last row, page setup.
    void clear();

    // The last row and column that hold a value or a format (0 for an empty sheet).
    int lastUsedRow() const;
    int lastUsedColumn() const;
    // The extent of the sheet as the view shows it: set by the program, at least the last used row.
    int lastRow() const;
    void setLastRow(int row);

    int columnWidth(int col) const;
    void setColumnWidth(int col, int width);
    int lastColumnWithWidth() const;

    CellFormat format(int row, int col) const;
    void setFormat(const CellRange &range, const CellFormat &format);
    // Thin lines on the edges of the block (outline) and between its cells (inside); other edges stay.
    void setBorders(const CellRange &range, bool outline, bool inside);
    void setAlignment(const CellRange &range, CellFormat::HAlign horizontal, CellFormat::VAlign vertical);
    void setWrap(const CellRange &range, bool wrap);
    void setBold(const CellRange &range, bool bold);

    // Merging takes the place of merged areas that overlap the block.
    void merge(const CellRange &range);
    void unmerge(const CellRange &range);
    const std::vector<CellRange> &merges() const { return m_merges; }
    std::optional<CellRange> mergeAt(int row, int col) const;

    PageSetup &pageSetup() { return m_pageSetup; }
    const PageSetup &pageSetup() const { return m_pageSetup; }

    // Stored cells in row order (within a block, when given).
    void forEach(const std::function<void(const Entry &)> &visit) const;
    void forEach(const CellRange &range, const std::function<void(const Entry &)> &visit) const;

    CellValue cellValue(int row, int col) const override;
    void forEachValue(const CellRange &range, const std::function<void(const CellValue &)> &visit) const override;

private:
    struct Cell
    {
        Content content = Content::Empty;
        QString text; // text, or the formula as written
        double number = 0.0;
        std::shared_ptr<const FormulaNode> tree;
        CellFormat format;
        mutable CellValue cached;
        mutable quint64 cachedGeneration = 0;
        mutable bool evaluating = false;
    };
    using Key = std::pair<int, int>;

    static bool inLimits(int row, int col);
    Cell *cellForWrite(int row, int col);
    const Cell *cellAt(int row, int col) const;
    CellValue valueOf(const Cell &cell) const;
    void updateFormats(const CellRange &range, const std::function<void(CellFormat &, int row, int col)> &change);
    template <typename Visit> void visitRange(const CellRange &range, Visit visit) const;

    QString m_name = QStringLiteral("Sheet1");
    std::map<Key, Cell> m_cells;
    std::vector<CellRange> m_merges;
    std::map<int, int> m_widths;
    int m_lastRow = 0;
    PageSetup m_pageSetup;
    quint64 m_generation = 1;
    mutable int m_depth = 0;
};

} // namespace spreadsheet
