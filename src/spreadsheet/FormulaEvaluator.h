#pragma once

#include "CellSource.h"
#include "CellValue.h"
#include "FormulaNode.h"

namespace spreadsheet {

// Computes a parsed formula over the cells of a source, with the spreadsheet rules for mixed types:
// text that reads as a number takes part in arithmetic, an empty cell is 0 or "", comparisons order
// numbers before texts before logical values and compare texts without regard to case, and errors
// pass through. Unknown names and functions give "#NAME?".
class FormulaEvaluator
{
public:
    // The depth counter, when given, is shared by nested evaluations (a formula reading a cell that
    // holds a formula), so that a long chain of cells ends in "#VALUE!" instead of exhausting the stack.
    explicit FormulaEvaluator(const CellSource &source, int *depth = nullptr);

    // The result of a whole formula: a reference to an empty cell gives 0.
    CellValue evaluate(const FormulaNode &root) const;

    // Function names the evaluator knows, with their argument counts.
    static bool functionArity(const QString &upperName, int *minArgs, int *maxArgs);

    static constexpr int MaxDepth = 1500;

    // Conversions shared with callers that read cell values the way formulas do.
    static bool textToNumber(const QString &text, double *value);

private:
    CellValue eval(const FormulaNode &node) const;
    CellValue evalChain(const FormulaNode &node) const;
    CellValue call(const FormulaNode &node) const;

    const CellSource &m_source;
    int *m_depth;
    mutable int m_ownDepth = 0;
};

} // namespace spreadsheet
