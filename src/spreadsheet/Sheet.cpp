/*
 * Stores cells in a map ordered by row, then column, so walks over a block visit cells in row
 * order and can skip ahead. Every write bumps one generation counter, and a formula cell caches
 * its computed value with that generation, so any write anywhere makes every cached value stale
 * and the next read recomputes it. Formulas are parsed on write and evaluated on read by a
 * FormulaEvaluator that is given this sheet. Formats live in the same cells, so a cell may exist
 * with Empty content only to hold a format.
 */
#include "Sheet.h"

#include "FormulaEvaluator.h"
#include "FormulaParser.h"

#include <algorithm>

namespace spreadsheet {

bool Sheet::inLimits(int row, int col)
{
    return row >= 1 && row <= MaxRows && col >= 1 && col <= MaxColumns;
}

Sheet::Cell *Sheet::cellForWrite(int row, int col)
{
    if (!inLimits(row, col))
        return nullptr;
    // Bumping the generation before the caller changes the cell is what makes cached formula
    // values stale; a write outside the limits returns null and leaves the caches alone.
    ++m_generation;
    // operator[] creates the cell when it is missing and keeps any format it already has.
    return &m_cells[{row, col}];
}

const Sheet::Cell *Sheet::cellAt(int row, int col) const
{
    const auto it = m_cells.find({row, col});
    return it == m_cells.end() ? nullptr : &it->second;
}

template <typename Visit> void Sheet::visitRange(const CellRange &range, Visit visit) const
{
    // Starts at the first stored cell at or after the block's top-left corner.
    auto it = m_cells.lower_bound({range.top, range.left});
    while (it != m_cells.end() && it->first.first <= range.bottom) {
        const auto [row, col] = it->first;
        // Past the block's right edge, jumps to the next row's left edge instead of stepping over
        // the rest of the row. For rows 2–3 and columns 2–4, a cell at (2,5) jumps straight to the
        // first cell at or after (3,2).
        if (col > range.right) {
            it = m_cells.lower_bound({row + 1, range.left});
            continue;
        }
        // Reached when a jump to a new row lands left of the block, e.g. at (3,1); moves on to the
        // block's left edge in that row.
        if (col < range.left) {
            it = m_cells.lower_bound({row, range.left});
            continue;
        }
        visit(row, col, it->second);
        ++it;
    }
}

void Sheet::setText(int row, int col, const QString &text)
{
    if (Cell *cell = cellForWrite(row, col)) {
        // The number field and the format stay as they were; only content, text and tree decide
        // what is read.
        cell->content = Content::Text;
        cell->text = text;
        cell->tree.reset();
    }
}

void Sheet::setNumber(int row, int col, double value)
{
    if (Cell *cell = cellForWrite(row, col)) {
        cell->content = Content::Number;
        cell->number = value;
        cell->text.clear();
        cell->tree.reset();
    }
}

bool Sheet::setFormula(int row, int col, const QString &formula, QString *error)
{
    Cell *cell = cellForWrite(row, col);
    if (!cell) {
        if (error)
            *error = QStringLiteral("Ячейка вне листа");
        return false;
    }
    // Leading and trailing spaces and one "=" are dropped, so " =A1+1" is stored as "A1+1".
    QString written = formula.trimmed();
    if (written.startsWith(QLatin1Char('=')))
        written.remove(0, 1);
    const ParsedFormula parsed = FormulaParser::parse(written);
    // The cell takes the written text and whatever tree the parser gave, even when parsing fails,
    // so the formula is not lost.
    cell->content = Content::Formula;
    cell->text = written;
    cell->tree = parsed.root;
    if (error)
        *error = parsed.error;
    return parsed.ok();
}

Sheet::Content Sheet::content(int row, int col) const
{
    const Cell *cell = cellAt(row, col);
    return cell ? cell->content : Content::Empty;
}

QString Sheet::formula(int row, int col) const
{
    const Cell *cell = cellAt(row, col);
    return cell && cell->content == Content::Formula ? cell->text : QString();
}

CellValue Sheet::valueOf(const Cell &cell) const
{
    switch (cell.content) {
    case Content::Empty:
        return {};
    case Content::Text:
        return CellValue::text(cell.text);
    case Content::Number:
        return CellValue::number(cell.number);
    case Content::Formula:
        break;
    }
    // A formula with no parse tree shows "#NAME?".
    if (!cell.tree)
        return CellValue::error(errors::name());
    // Still valid when no write has happened since this value was cached.
    if (cell.cachedGeneration == m_generation)
        return cell.cached;
    // Reached again while this cell's own evaluation is running, which is a cycle. With A1 "=B1"
    // and B1 "=A1", reading A1 evaluates B1, which reads A1 here and gets "#VALUE!". B1 caches
    // that, and A1 gets B1's result.
    if (cell.evaluating)
        return CellValue::error(errors::value()); // circular reference
    cell.evaluating = true;
    // Every evaluator gets a pointer to the sheet's single m_depth counter, so evaluations nested
    // through other cells share one count.
    const CellValue result = FormulaEvaluator(*this, &m_depth).evaluate(*cell.tree);
    cell.evaluating = false;
    // The cache fields are mutable, so reading a value from a const sheet can still store it.
    cell.cached = result;
    cell.cachedGeneration = m_generation;
    return result;
}

CellValue Sheet::cellValue(int row, int col) const
{
    const Cell *cell = cellAt(row, col);
    return cell ? valueOf(*cell) : CellValue();
}

void Sheet::forEachValue(const CellRange &range, const std::function<void(const CellValue &)> &visit) const
{
    // Format-only cells are skipped, so visit sees only cells holding text, a number or a formula.
    visitRange(range, [&](int, int, const Cell &cell) {
        if (cell.content != Content::Empty)
            visit(valueOf(cell));
    });
}

void Sheet::forEach(const std::function<void(const Entry &)> &visit) const
{
    // The whole sheet as one block; visitRange touches only stored cells, so the block's size
    // costs nothing.
    forEach(CellRange{1, 1, MaxRows, MaxColumns}, visit);
}

void Sheet::forEach(const CellRange &range, const std::function<void(const Entry &)> &visit) const
{
    visitRange(range, [&](int row, int col, const Cell &cell) {
        Entry entry;
        entry.row = row;
        entry.col = col;
        entry.content = cell.content;
        // Only formula cells report their written text; the text of a text cell arrives in value
        // instead.
        if (cell.content == Content::Formula)
            entry.formula = cell.text;
        entry.value = valueOf(cell);
        entry.format = cell.format;
        visit(entry);
    });
}

void Sheet::clearRange(const CellRange &range)
{
    ++m_generation;
    // Keys are collected first because erasing while visitRange walks the map would invalidate its
    // iterator.
    std::vector<Key> doomed;
    visitRange(range, [&](int row, int col, const Cell &) { doomed.push_back({row, col}); });
    // Whole cells go, formats included.
    for (const Key &key : doomed)
        m_cells.erase(key);
    // Merged areas that merely touch the block are removed too, even where they reach beyond it.
    unmerge(range);
}

void Sheet::clear()
{
    ++m_generation;
    m_cells.clear();
    m_merges.clear();
    m_widths.clear();
    m_lastRow = 0;
    // The page setup returns to its defaults; the sheet's name is kept.
    m_pageSetup = PageSetup();
}

int Sheet::lastUsedRow() const
{
    // The map's last key has the highest row, since keys order by row first; format-only cells
    // count too.
    return m_cells.empty() ? 0 : m_cells.rbegin()->first.first;
}

int Sheet::lastUsedColumn() const
{
    int last = 0;
    // Columns are not ordered across rows, so every cell is scanned; merged areas also widen the
    // result to their right edges.
    for (const auto &[key, cell] : m_cells)
        last = std::max(last, key.second);
    for (const CellRange &m : m_merges)
        last = std::max(last, m.right);
    return last;
}

int Sheet::lastRow() const
{
    // Takes the larger of the set extent and the used rows, then extends it down to the bottom of
    // any merged area.
    int last = std::max(m_lastRow, lastUsedRow());
    for (const CellRange &m : m_merges)
        last = std::max(last, m.bottom);
    return last;
}

void Sheet::setLastRow(int row)
{
    // Values outside 0..MaxRows are clamped rather than refused.
    m_lastRow = std::clamp(row, 0, MaxRows);
}

int Sheet::columnWidth(int col) const
{
    const auto it = m_widths.find(col);
    return it == m_widths.end() ? DefaultColumnWidth : it->second;
}

void Sheet::setColumnWidth(int col, int width)
{
    if (col < 1 || col > MaxColumns)
        return;
    // Widths are kept between 0, which SheetLayout turns into a column of no width, and 255
    // characters (65280).
    m_widths[col] = std::clamp(width, 0, 255 * 256);
}

int Sheet::lastColumnWithWidth() const
{
    // The highest column with a width set, from the map's last key; a column given the default
    // width explicitly counts too.
    return m_widths.empty() ? 0 : m_widths.rbegin()->first;
}

CellFormat Sheet::format(int row, int col) const
{
    const Cell *cell = cellAt(row, col);
    return cell ? cell->format : CellFormat();
}

void Sheet::updateFormats(const CellRange &range, const std::function<void(CellFormat &, int, int)> &change)
{
    CellRange r = range;
    // The block is first clipped to the sheet; a block wholly outside it changes nothing.
    r.top = std::max(r.top, 1);
    r.left = std::max(r.left, 1);
    r.bottom = std::min(r.bottom, MaxRows);
    r.right = std::min(r.right, MaxColumns);
    if (r.top > r.bottom || r.left > r.right)
        return;
    // Formats go to every cell of the block, so a huge block is refused rather than filling memory.
    if (qint64(r.rowCount()) * r.columnCount() > 4'000'000)
        return;
    ++m_generation;
    for (int row = r.top; row <= r.bottom; ++row)
        for (int col = r.left; col <= r.right; ++col)
            change(m_cells[{row, col}].format, row, col);
}

void Sheet::setFormat(const CellRange &range, const CellFormat &format)
{
    updateFormats(range, [&](CellFormat &f, int, int) { f = format; });
}

void Sheet::setBorders(const CellRange &range, bool outline, bool inside)
{
    updateFormats(range, [&](CellFormat &f, int row, int col) {
        // onOutline says whether this edge of the cell lies on the block's outline; such an edge
        // is added when outline is asked for, an inner one when inside is. For rows 1–2 and
        // columns 1–2 with outline only, cell (1,1) gets its left and top edges and (2,2) its
        // right and bottom ones.
        auto add = [&](bool onOutline, CellFormat::Edge edge) {
            if (onOutline ? outline : inside)
                f.borders |= edge;
        };
        add(col == range.left, CellFormat::LeftEdge);
        add(col == range.right, CellFormat::RightEdge);
        add(row == range.top, CellFormat::TopEdge);
        add(row == range.bottom, CellFormat::BottomEdge);
    });
}

void Sheet::setAlignment(const CellRange &range, CellFormat::HAlign horizontal, CellFormat::VAlign vertical)
{
    updateFormats(range, [&](CellFormat &f, int, int) {
        f.hAlign = horizontal;
        f.vAlign = vertical;
    });
}

void Sheet::setWrap(const CellRange &range, bool wrap)
{
    updateFormats(range, [&](CellFormat &f, int, int) { f.wrap = wrap; });
}

void Sheet::setBold(const CellRange &range, bool bold)
{
    updateFormats(range, [&](CellFormat &f, int, int) { f.bold = bold; });
}

void Sheet::merge(const CellRange &range)
{
    if (!range.isValid())
        return;
    // Overlapping merges are dropped first, so merged areas added here never overlap one another.
    unmerge(range);
    // A single cell is not stored, so merging one cell only undoes the merges over it.
    if (!range.isSingleCell())
        m_merges.push_back(range);
}

void Sheet::unmerge(const CellRange &range)
{
    std::erase_if(m_merges, [&](const CellRange &m) { return m.intersects(range); });
}

std::optional<CellRange> Sheet::mergeAt(int row, int col) const
{
    // A linear scan; as the areas do not overlap, at most one can contain the cell.
    for (const CellRange &m : m_merges)
        if (m.contains(row, col))
            return m;
    return std::nullopt;
}

} // namespace spreadsheet
