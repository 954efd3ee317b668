#pragma once

#include "CellRange.h"

#include <QString>

#include <memory>
#include <vector>

namespace spreadsheet {

// One node of a parsed formula. Operators of one precedence level written one after another
// ("1+2-3+4") form one Chain node, so a long sum stays a shallow tree.
struct FormulaNode
{
    enum class Kind {
        Number,    // number
        Text,      // text
        Boolean,   // number != 0
        Error,     // text holds the code
        Missing,   // an omitted argument: IF(A1,,2)
        Name,      // an unknown name; text holds it
        Reference, // range is one cell
        Range,     // range
        Negate,    // args[0]
        Percent,   // args[0]
        Chain,     // args[0] ops[0] args[1] ops[1] args[2] ...
        Call,      // text holds the upper-case function name
    };
    enum class Op { Add, Sub, Mul, Div, Pow, Concat, Eq, Ne, Lt, Gt, Le, Ge };

    Kind kind = Kind::Missing;
    double number = 0.0;
    QString text;
    CellRange range;
    std::vector<Op> ops;
    std::vector<std::unique_ptr<FormulaNode>> args;
};

} // namespace spreadsheet
