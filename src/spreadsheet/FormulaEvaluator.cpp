/*
 * Evaluates a parsed formula tree against a CellSource. eval dispatches on the node kind: literals
 * become values, references read the source, chains fold binary operators from left to right, and
 * calls run one of the fifteen functions in the table after an arity check. The coercions
 * toNumber, toBoolean, toText and compareValues turn operands into the kind each operator needs,
 * and an error operand is returned as the result. A depth counter, which several evaluators can
 * share, turns nesting deeper than MaxDepth into #VALUE!.
 */
#include "FormulaEvaluator.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

using namespace Qt::StringLiterals;

namespace spreadsheet {

namespace {

using Node = FormulaNode;

// Empty counts as 0 and booleans as 1 or 0. Text counts only when textToNumber parses it, so " 50%
// " gives 0.5 and "abc" gives #VALUE!.
CellValue toNumber(const CellValue &v)
{
    switch (v.type()) {
    case CellValue::Type::Number:
        return v;
    case CellValue::Type::Boolean:
        return CellValue::number(v.toNumber());
    case CellValue::Type::Empty:
        return CellValue::number(0.0);
    case CellValue::Type::Text: {
        double d = 0.0;
        if (FormulaEvaluator::textToNumber(v.textValue(), &d))
            return CellValue::number(d);
        return CellValue::error(errors::value());
    }
    case CellValue::Type::Error:
        return v;
    }
    return CellValue::error(errors::value());
}

// Only the texts TRUE and FALSE, in any case, convert to a boolean. The text "1" gives #VALUE!,
// although the number 1 gives TRUE.
CellValue toBoolean(const CellValue &v)
{
    switch (v.type()) {
    case CellValue::Type::Boolean:
        return v;
    case CellValue::Type::Number:
        return CellValue::boolean(v.toNumber() != 0.0);
    case CellValue::Type::Empty:
        return CellValue::boolean(false);
    case CellValue::Type::Text:
        if (v.textValue().compare(u"TRUE"_s, Qt::CaseInsensitive) == 0)
            return CellValue::boolean(true);
        if (v.textValue().compare(u"FALSE"_s, Qt::CaseInsensitive) == 0)
            return CellValue::boolean(false);
        return CellValue::error(errors::value());
    case CellValue::Type::Error:
        return v;
    }
    return CellValue::error(errors::value());
}

// Text of a value for "&" and the text functions; errors are handled by the caller.
QString toText(const CellValue &v)
{
    return v.shownText();
}

// -1, 0, 1; numbers < texts < logical values; an empty value takes the other side's kind.
int compareValues(CellValue a, CellValue b)
{
    // Example: empty compared with "abc" becomes "" and is less, while empty compared with TRUE
    // becomes FALSE and is less.
    auto emptyLike = [](const CellValue &other) {
        if (other.isText())
            return CellValue::text(QString());
        if (other.isBoolean())
            return CellValue::boolean(false);
        return CellValue::number(0.0);
    };
    if (a.isEmpty() && b.isEmpty())
        return 0;
    if (a.isEmpty())
        a = emptyLike(b);
    if (b.isEmpty())
        b = emptyLike(a);
    // Ranks the kinds, so the number 1 < the text "1" < FALSE. Errors never get here, because
    // binary returns them first.
    auto rank = [](const CellValue &v) { return v.isNumber() ? 0 : v.isText() ? 1 : 2; };
    if (rank(a) != rank(b))
        return rank(a) < rank(b) ? -1 : 1;
    if (a.isText()) {
        // Text comparison ignores case, so "a" = "A" is TRUE.
        const int c = QString::compare(a.textValue(), b.textValue(), Qt::CaseInsensitive);
        return c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    return a.toNumber() < b.toNumber() ? -1 : a.toNumber() > b.toNumber() ? 1 : 0;
}

// When both operands are errors, the left one wins. Concatenation uses the shown text, so 1.5&TRUE
// gives "1.5TRUE". Comparisons use the values as they are, and only the arithmetic operators
// coerce, so "3"+1 gives 4 while "x"+1 gives #VALUE!.
CellValue binary(Node::Op op, const CellValue &a, const CellValue &b)
{
    if (a.isError())
        return a;
    if (b.isError())
        return b;
    switch (op) {
    case Node::Op::Concat:
        return CellValue::text(toText(a) + toText(b));
    case Node::Op::Eq:
    case Node::Op::Ne:
    case Node::Op::Lt:
    case Node::Op::Gt:
    case Node::Op::Le:
    case Node::Op::Ge: {
        const int c = compareValues(a, b);
        switch (op) {
        case Node::Op::Eq:
            return CellValue::boolean(c == 0);
        case Node::Op::Ne:
            return CellValue::boolean(c != 0);
        case Node::Op::Lt:
            return CellValue::boolean(c < 0);
        case Node::Op::Gt:
            return CellValue::boolean(c > 0);
        case Node::Op::Le:
            return CellValue::boolean(c <= 0);
        default:
            return CellValue::boolean(c >= 0);
        }
    }
    default:
        break;
    }
    const CellValue x = toNumber(a);
    if (x.isError())
        return x;
    const CellValue y = toNumber(b);
    if (y.isError())
        return y;
    const double l = x.toNumber();
    const double r = y.toNumber();
    switch (op) {
    case Node::Op::Add:
        return CellValue::number(l + r);
    case Node::Op::Sub:
        return CellValue::number(l - r);
    case Node::Op::Mul:
        return CellValue::number(l * r);
    case Node::Op::Div:
        if (r == 0.0)
            return CellValue::error(errors::divZero());
        return CellValue::number(l / r);
    case Node::Op::Pow:
        // 0^0 gives #NUM! and 0 to a negative power gives #DIV/0!, before pow could return a value
        // that is not finite.
        if (l == 0.0 && r <= 0.0)
            return CellValue::error(r == 0.0 ? errors::num() : errors::divZero());
        return CellValue::number(std::pow(l, r)); // NaN and overflow become #NUM!
    default:
        return CellValue::error(errors::value());
    }
}

// Rounds half away from zero after cutting the binary noise of x * 10^digits at 15 digits, so that
// ROUND(2.675, 2) gives 2.68 as a spreadsheet user expects.
double roundTo(double x, double digits)
{
    // digits is truncated toward zero. Beyond 15 digits, x is returned unchanged. Example
    // ROUND(2.675, 2): y is about 267.4999…, "%.15g" gives 267.5, which rounds to 268, and the
    // result is 2.68. ROUND(1234, -2) gives 12.34, then 12, then 1200.
    const int d = int(std::trunc(std::clamp(digits, -400.0, 400.0)));
    if (d > 15)
        return x;
    const double scale = std::pow(10.0, std::abs(d));
    double y = d >= 0 ? x * scale : x / scale;
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.15g", y);
    y = std::round(std::strtod(buffer, nullptr));
    return d >= 0 ? y / scale : y * scale;
}

// The arity of each function the evaluator knows, as checked by call before any argument is
// evaluated.
struct FunctionInfo
{
    const char16_t *name;
    int minArgs;
    int maxArgs;
};

constexpr FunctionInfo functions[] = {
    {u"AND", 1, 255}, {u"OR", 1, 255}, {u"NOT", 1, 1},   {u"IF", 2, 3},    {u"SUM", 1, 255},
    {u"ABS", 1, 1},   {u"INT", 1, 1},  {u"ROUND", 2, 2}, {u"MIN", 1, 255}, {u"MAX", 1, 255},
    {u"LEN", 1, 1},   {u"LEFT", 1, 2}, {u"RIGHT", 1, 2}, {u"MID", 3, 3},   {u"VALUE", 1, 1},
};

} // namespace

// With no shared counter, the evaluator uses its own depth counter. The source is kept by
// reference and must outlive the evaluator.
FormulaEvaluator::FormulaEvaluator(const CellSource &source, int *depth)
    : m_source(source), m_depth(depth ? depth : &m_ownDepth)
{
}

// Compares names exactly, so the caller passes the name in upper case.
bool FormulaEvaluator::functionArity(const QString &upperName, int *minArgs, int *maxArgs)
{
    for (const FunctionInfo &f : functions) {
        if (upperName == QStringView(f.name)) {
            *minArgs = f.minArgs;
            *maxArgs = f.maxArgs;
            return true;
        }
    }
    return false;
}

// Accepts plain decimals after trimming, with an optional trailing percent sign. "-1.5e3", ".5",
// "5." and "12 %" (which gives 0.12) all parse. ".", "e5", "1e", "1,000" and "0x1F" are all
// rejected.
bool FormulaEvaluator::textToNumber(const QString &text, double *value)
{
    QStringView s = QStringView(text).trimmed();
    bool percent = false;
    if (s.endsWith(u'%')) {
        percent = true;
        s.chop(1);
        s = s.trimmed();
    }
    // Plain decimal notation only: [sign] digits [. digits] [e [sign] digits].
    qsizetype i = 0;
    if (i < s.size() && (s[i] == u'+' || s[i] == u'-'))
        ++i;
    qsizetype digits = 0;
    while (i < s.size() && s[i] >= u'0' && s[i] <= u'9') {
        ++i;
        ++digits;
    }
    if (i < s.size() && s[i] == u'.') {
        ++i;
        while (i < s.size() && s[i] >= u'0' && s[i] <= u'9') {
            ++i;
            ++digits;
        }
    }
    if (digits == 0)
        return false;
    if (i < s.size() && (s[i] == u'e' || s[i] == u'E')) {
        ++i;
        if (i < s.size() && (s[i] == u'+' || s[i] == u'-'))
            ++i;
        qsizetype expDigits = 0;
        while (i < s.size() && s[i] >= u'0' && s[i] <= u'9') {
            ++i;
            ++expDigits;
        }
        if (expDigits == 0)
            return false;
    }
    if (i != s.size())
        return false;
    bool ok = false;
    double d = s.toDouble(&ok);
    // A text that overflows, such as "1e999", is rejected rather than giving infinity.
    if (!ok || !std::isfinite(d))
        return false;
    *value = percent ? d / 100.0 : d;
    return true;
}

// A formula whose result is empty, for example one referring to an empty cell, shows 0.
CellValue FormulaEvaluator::evaluate(const FormulaNode &root) const
{
    const CellValue v = eval(root);
    return v.isEmpty() ? CellValue::number(0.0) : v;
}

CellValue FormulaEvaluator::eval(const FormulaNode &node) const
{
    // The guard raises the depth on entry and lowers it on every return. Recursion deeper than
    // MaxDepth, counted across all evaluators that share the counter, gives #VALUE! instead of
    // exhausting the stack.
    struct DepthGuard
    {
        int &depth;
        explicit DepthGuard(int &d) : depth(d) { ++depth; }
        ~DepthGuard() { --depth; }
    } guard(*m_depth);
    if (*m_depth > MaxDepth)
        return CellValue::error(errors::value());

    switch (node.kind) {
    case Node::Kind::Number:
        return CellValue::number(node.number);
    case Node::Kind::Text:
        return CellValue::text(node.text);
    case Node::Kind::Boolean:
        return CellValue::boolean(node.number != 0.0);
    case Node::Kind::Error:
        return CellValue::error(node.text);
    // A missing node gives an empty value, which its user then coerces to 0, FALSE or "".
    case Node::Kind::Missing:
        return {};
    case Node::Kind::Name:
        return CellValue::error(errors::name());
    // A reference reads only its top-left cell.
    case Node::Kind::Reference:
        return m_source.cellValue(node.range.top, node.range.left);
    case Node::Kind::Range:
        // A block where one value is expected.
        if (node.range.isSingleCell())
            return m_source.cellValue(node.range.top, node.range.left);
        return CellValue::error(errors::value());
    case Node::Kind::Negate:
    case Node::Kind::Percent: {
        const CellValue v = toNumber(eval(*node.args.at(0)));
        if (v.isError())
            return v;
        // Example: 50% gives 0.5, and -"2" gives -2 through toNumber.
        return CellValue::number(node.kind == Node::Kind::Negate ? -v.toNumber() : v.toNumber() / 100.0);
    }
    case Node::Kind::Chain:
        return evalChain(node);
    case Node::Kind::Call:
        return call(node);
    }
    return CellValue::error(errors::value());
}

// Folds strictly from left to right, with ops[i] joining the accumulated value to args[i+1]. Every
// operand is evaluated even after the accumulated value has become an error.
CellValue FormulaEvaluator::evalChain(const FormulaNode &node) const
{
    CellValue acc = eval(*node.args.at(0));
    for (size_t i = 0; i < node.ops.size(); ++i)
        acc = binary(node.ops[i], acc, eval(*node.args.at(i + 1)));
    return acc;
}

CellValue FormulaEvaluator::call(const FormulaNode &node) const
{
    const QString &name = node.text;
    const auto &args = node.args;
    int minArgs = 0;
    int maxArgs = 0;
    if (!functionArity(name, &minArgs, &maxArgs))
        return CellValue::error(errors::name());
    if (int(args.size()) < minArgs || int(args.size()) > maxArgs)
        return CellValue::error(errors::value());

    // A plain reference counts as a block here, so SUM(A1) skips a text "5" in A1 while SUM("5")
    // gives 5.
    auto isBlock = [](const Node &arg) { return arg.kind == Node::Kind::Reference || arg.kind == Node::Kind::Range; };
    auto number = [this](const Node &arg) { return toNumber(eval(arg)); };
    auto text = [this](const Node &arg, QString *out) {
        const CellValue v = eval(arg);
        if (v.isError())
            return v;
        *out = toText(v);
        return CellValue::boolean(true);
    };

    // SUM, MIN and MAX share one loop. Direct arguments are coerced, so SUM(TRUE, 2) gives 3. The
    // first error met, in argument order and row order within a block, is returned. MIN and MAX of
    // no numbers give 0.
    if (name == u"SUM"_s || name == u"MIN"_s || name == u"MAX"_s) {
        double sum = 0.0;
        double best = 0.0;
        bool any = false;
        CellValue failure;
        auto take = [&](double d) {
            sum += d;
            if (!any || (name == u"MIN"_s ? d < best : d > best))
                best = d;
            any = true;
        };
        for (const auto &arg : args) {
            if (isBlock(*arg)) {
                // In blocks only numbers count; text and logical values are skipped.
                m_source.forEachValue(arg->range, [&](const CellValue &v) {
                    if (!failure.isEmpty())
                        return;
                    if (v.isError())
                        failure = v;
                    else if (v.isNumber())
                        take(v.toNumber());
                });
                if (!failure.isEmpty())
                    return failure;
                continue;
            }
            const CellValue v = number(*arg);
            if (v.isError())
                return v;
            take(v.toNumber());
        }
        if (name == u"SUM"_s)
            return CellValue::number(sum);
        return CellValue::number(any ? best : 0.0);
    }

    // AND and OR evaluate every argument, with no short cut. Blocks count only numbers and logical
    // values, and when no value counted at all, as with AND over a block of text only, the result
    // is #VALUE!.
    if (name == u"AND"_s || name == u"OR"_s) {
        const bool isAnd = name == u"AND"_s;
        bool result = isAnd;
        bool any = false;
        CellValue failure;
        auto take = [&](bool b) {
            result = isAnd ? (result && b) : (result || b);
            any = true;
        };
        for (const auto &arg : args) {
            if (isBlock(*arg)) {
                m_source.forEachValue(arg->range, [&](const CellValue &v) {
                    if (!failure.isEmpty())
                        return;
                    if (v.isError())
                        failure = v;
                    else if (v.isNumber() || v.isBoolean())
                        take(v.toBoolean());
                });
                if (!failure.isEmpty())
                    return failure;
                continue;
            }
            const CellValue v = toBoolean(eval(*arg));
            if (v.isError())
                return v;
            take(v.toBoolean());
        }
        if (!any)
            return CellValue::error(errors::value());
        return CellValue::boolean(result);
    }

    if (name == u"NOT"_s) {
        const CellValue v = toBoolean(eval(*args[0]));
        return v.isError() ? v : CellValue::boolean(!v.toBoolean());
    }

    // IF evaluates only the branch it takes, and a false condition with no third argument gives
    // FALSE.
    if (name == u"IF"_s) {
        const CellValue condition = toBoolean(eval(*args[0]));
        if (condition.isError())
            return condition;
        if (condition.toBoolean())
            return eval(*args[1]);
        if (args.size() < 3)
            return CellValue::boolean(false);
        return eval(*args[2]);
    }

    if (name == u"ABS"_s || name == u"INT"_s) {
        const CellValue v = number(*args[0]);
        if (v.isError())
            return v;
        // INT rounds down, so INT(-2.5) gives -3.
        return CellValue::number(name == u"ABS"_s ? std::fabs(v.toNumber()) : std::floor(v.toNumber()));
    }

    if (name == u"ROUND"_s) {
        const CellValue v = number(*args[0]);
        if (v.isError())
            return v;
        const CellValue digits = number(*args[1]);
        if (digits.isError())
            return digits;
        return CellValue::number(roundTo(v.toNumber(), digits.toNumber()));
    }

    // Unlike the arithmetic operators, VALUE does not convert booleans, so VALUE(TRUE) gives
    // #VALUE!.
    if (name == u"VALUE"_s) {
        const CellValue v = eval(*args[0]);
        if (v.isError() || v.isNumber())
            return v;
        if (v.isEmpty())
            return CellValue::number(0.0);
        double d = 0.0;
        if (v.isText() && textToNumber(v.textValue(), &d))
            return CellValue::number(d);
        return CellValue::error(errors::value());
    }

    // Every function left takes text first, and a number becomes its shown text, so LEN(1.50) is 3
    // because 1.50 shows as "1.5".
    QString s;
    const CellValue textOk = text(*args[0], &s);
    if (textOk.isError())
        return textOk;

    if (name == u"LEN"_s)
        return CellValue::number(double(s.size()));

    // An absent argument takes the fallback, and a present one is truncated toward zero, so
    // LEFT("abc", 1.9) gives "a".
    auto count = [&](size_t index, double fallback, double *out) {
        if (index >= args.size()) {
            *out = fallback;
            return CellValue::boolean(true);
        }
        const CellValue v = number(*args[index]);
        if (v.isError())
            return v;
        *out = std::trunc(v.toNumber());
        return CellValue::boolean(true);
    };

    if (name == u"LEFT"_s || name == u"RIGHT"_s) {
        double n = 0.0;
        const CellValue ok = count(1, 1.0, &n);
        if (ok.isError())
            return ok;
        if (n < 0.0)
            return CellValue::error(errors::value());
        // The count is capped at the length before it is converted, so a huge n cannot overflow
        // qsizetype.
        const qsizetype take = n >= double(s.size()) ? s.size() : qsizetype(n);
        return CellValue::text(name == u"LEFT"_s ? s.left(take) : s.right(take));
    }

    if (name == u"MID"_s) {
        double start = 0.0;
        double n = 0.0;
        CellValue ok = count(1, 1.0, &start);
        if (ok.isError())
            return ok;
        ok = count(2, 0.0, &n);
        if (ok.isError())
            return ok;
        // Example: MID("abcdef", 3, 2) starts at index 2 and gives "cd". A start past the end
        // gives "", and a start below 1 or a negative count gives #VALUE!.
        if (start < 1.0 || n < 0.0)
            return CellValue::error(errors::value());
        if (start > double(s.size()))
            return CellValue::text(QString());
        const qsizetype from = qsizetype(start) - 1;
        const qsizetype take = n >= double(s.size()) ? s.size() : qsizetype(n);
        return CellValue::text(s.mid(from, take));
    }

    // Every name in the table is handled by one of the branches above, so only a name added to the
    // table without a branch would end here.
    return CellValue::error(errors::name());
}

} // namespace spreadsheet
