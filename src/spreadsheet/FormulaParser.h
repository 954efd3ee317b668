#pragma once

#include "FormulaNode.h"

#include <QString>

#include <memory>

namespace spreadsheet {

// The outcome of parsing: a tree, or an error with the position (0-based) where reading stopped.
struct ParsedFormula
{
    std::shared_ptr<const FormulaNode> root;
    QString error;
    qsizetype errorPosition = -1;

    bool ok() const { return root != nullptr; }
};

// Reads the Excel-like formula language by recursive descent. Precedence, lowest first: comparisons
// (= <> < > <= >=), "&", "+ -", "* /", "^", unary minus and plus, postfix "%". A leading "=" is allowed.
// Function names and cell references are case-insensitive. Any text gives a tree or an error, never a
// crash: nesting is limited and so is the length.
class FormulaParser
{
public:
    static constexpr qsizetype MaxLength = 8192;
    static constexpr int MaxNesting = 100;

    static ParsedFormula parse(const QString &formula);
};

} // namespace spreadsheet
