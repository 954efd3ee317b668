/*
 * Turns formula text into a FormulaNode tree by recursive descent. FormulaParser::parse makes a
 * fresh Reader, whose run() checks the length, skips an optional leading "=" and calls
 * expression(). That descends through chain() at each operator level, then unary(), postfix() and
 * primary(), which hands literals to string(), number(), errorLiteral() and name(); name() hands
 * function calls to call(). All of them share one cursor, m_pos, and fail() records the first
 * error with its position. A failing step returns null, so the failure unwinds to run().
 */
#include "FormulaParser.h"

#include "FormulaEvaluator.h"

#include <cmath>

using namespace Qt::StringLiterals;

namespace spreadsheet {

namespace {

using Node = FormulaNode;
using NodePtr = std::unique_ptr<FormulaNode>;

bool isNameStart(QChar c)
{
    return c.isLetter() || c == u'_' || c == u'$' || c == u'\\';
}

bool isNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_' || c == u'.' || c == u'$' || c == u'\\';
}

// "A1", "$A$1", "a$1": the column and row of a plain cell reference, or false.
bool parseReference(const QString &name, int *row, int *col)
{
    QString plain;
    qsizetype i = 0;
    if (i < name.size() && name.at(i) == u'$')
        ++i;
    const qsizetype lettersStart = i;
    // The letter run takes only ASCII letters, so a non-ASCII letter ends the column part and
    // stays in the rest passed to parseCell.
    while (i < name.size() && name.at(i).unicode() < 128 && name.at(i).isLetter())
        ++i;
    plain = name.mid(lettersStart, i - lettersStart);
    if (i < name.size() && name.at(i) == u'$')
        ++i;
    plain += name.mid(i);
    if (plain.contains(u'$'))
        return false;
    return CellRange::parseCell(plain, row, col);
}

class Reader
{
public:
    explicit Reader(const QString &text) : m_s(text) {}

    ParsedFormula run()
    {
        ParsedFormula result;
        // The length check runs before any reading. Its error position is the limit itself, not a
        // place in the text.
        if (m_s.size() > FormulaParser::MaxLength) {
            result.error = u"Формула длиннее %1 знаков"_s.arg(FormulaParser::MaxLength);
            result.errorPosition = FormulaParser::MaxLength;
            return result;
        }
        skipSpace();
        if (peek() == u'=') {
            ++m_pos;
            skipSpace();
        }
        if (atEnd()) {
            fail(u"Пустая формула"_s);
        } else {
            NodePtr root = expression();
            skipSpace();
            // A complete expression followed by more text, as in "1 2", is an error at the start
            // of that extra text.
            if (root && !atEnd())
                fail(u"Лишний текст в формуле"_s);
            // The root is kept only when no error was recorded, so a tree is never returned
            // together with an error.
            if (m_error.isEmpty())
                result.root = std::move(root);
        }
        if (!result.root) {
            result.error = m_error;
            result.errorPosition = m_errorPos;
        }
        return result;
    }

private:
    enum Level { Compare, Concat, Additive, Multiplicative, Power, LevelCount };

    bool atEnd() const { return m_pos >= m_s.size(); }
    QChar peek(qsizetype ahead = 0) const { return m_pos + ahead < m_s.size() ? m_s.at(m_pos + ahead) : QChar(); }

    void skipSpace()
    {
        while (!atEnd() && (peek().isSpace()))
            ++m_pos;
    }

    NodePtr fail(const QString &message)
    {
        // Only the first error is kept. The null returns that unwind through the callers' own
        // fail() calls then cannot move the reported position outward.
        if (m_error.isEmpty()) {
            m_error = message;
            m_errorPos = m_pos;
        }
        return nullptr;
    }

    // Parentheses, unary signs and function calls each take one nesting level. Because chain()
    // recurses only a fixed five levels per nesting step, limiting m_nesting to MaxNesting bounds
    // the stack depth.
    bool enter()
    {
        if (++m_nesting > FormulaParser::MaxNesting) {
            fail(u"Слишком глубокая вложенность формулы"_s);
            return false;
        }
        return true;
    }
    void leave() { --m_nesting; }

    // Reads an operator of the level at the current position, if any.
    bool readOperator(Level level, Node::Op *op)
    {
        skipSpace();
        const QChar c = peek();
        const QChar next = peek(1);
        switch (level) {
        // Two-character operators are tested before "<" and ">", so "<=" is not read as "<"
        // followed by "=". These branches advance m_pos themselves and return at once.
        case Compare:
            if (c == u'=') {
                *op = Node::Op::Eq;
                m_pos += 1;
            } else if (c == u'<' && next == u'>') {
                *op = Node::Op::Ne;
                m_pos += 2;
            } else if (c == u'<' && next == u'=') {
                *op = Node::Op::Le;
                m_pos += 2;
            } else if (c == u'>' && next == u'=') {
                *op = Node::Op::Ge;
                m_pos += 2;
            } else if (c == u'<') {
                *op = Node::Op::Lt;
                m_pos += 1;
            } else if (c == u'>') {
                *op = Node::Op::Gt;
                m_pos += 1;
            } else {
                return false;
            }
            return true;
        case Concat:
            if (c != u'&')
                return false;
            *op = Node::Op::Concat;
            break;
        case Additive:
            if (c != u'+' && c != u'-')
                return false;
            *op = c == u'+' ? Node::Op::Add : Node::Op::Sub;
            break;
        case Multiplicative:
            if (c != u'*' && c != u'/')
                return false;
            *op = c == u'*' ? Node::Op::Mul : Node::Op::Div;
            break;
        case Power:
            if (c != u'^')
                return false;
            *op = Node::Op::Pow;
            break;
        case LevelCount:
            return false;
        }
        // The single-character operators of the other levels share this one advance.
        ++m_pos;
        return true;
    }

    NodePtr expression() { return chain(Compare); }

    NodePtr chain(Level level)
    {
        // Each level reads its operands at the next higher level, and the Power level reads them
        // from unary(). So "1+2*3" has the product as the second operand of the sum.
        NodePtr first = level == Power ? unary() : chain(Level(level + 1));
        if (!first)
            return nullptr;
        NodePtr node;
        Node::Op op = Node::Op::Add;
        while (readOperator(level, &op)) {
            NodePtr operand = level == Power ? unary() : chain(Level(level + 1));
            if (!operand)
                return nullptr;
            // The Chain node is created only when a first operator appears. A lone operand is
            // returned unwrapped, and "1+2-3" becomes one Chain with args [1,2,3] and ops
            // [Add,Sub].
            if (!node) {
                node = std::make_unique<Node>();
                node->kind = Node::Kind::Chain;
                node->args.push_back(std::move(first));
            }
            node->ops.push_back(op);
            node->args.push_back(std::move(operand));
        }
        return node ? std::move(node) : std::move(first);
    }

    // Signs bind tighter than "^" here: "-2^2" gives a Power chain whose first operand is
    // Negate(2).
    NodePtr unary()
    {
        skipSpace();
        const QChar c = peek();
        if (c != u'-' && c != u'+')
            return postfix();
        ++m_pos;
        if (!enter())
            return nullptr;
        NodePtr operand = unary();
        leave();
        // A unary plus leaves no node, so "+5" parses to the number 5 itself.
        if (!operand || c == u'+')
            return operand;
        auto node = std::make_unique<Node>();
        node->kind = Node::Kind::Negate;
        node->args.push_back(std::move(operand));
        return node;
    }

    NodePtr postfix()
    {
        NodePtr node = primary();
        int percents = 0;
        while (node) {
            skipSpace();
            if (peek() != u'%')
                break;
            ++m_pos;
            // Each "%" wraps the node once more, so "50%%" is Percent(Percent(50)). The count is
            // capped like nesting because every wrapper deepens the tree.
            if (++percents > FormulaParser::MaxNesting)
                return fail(u"Слишком глубокая вложенность формулы"_s);
            auto wrapper = std::make_unique<Node>();
            wrapper->kind = Node::Kind::Percent;
            wrapper->args.push_back(std::move(node));
            node = std::move(wrapper);
        }
        return node;
    }

    NodePtr primary()
    {
        skipSpace();
        if (atEnd())
            return fail(u"Формула оборвалась"_s);
        const QChar c = peek();
        // A parenthesised expression returns its inner node directly, so grouping leaves no node
        // of its own in the tree.
        if (c == u'(') {
            ++m_pos;
            if (!enter())
                return nullptr;
            NodePtr inner = expression();
            leave();
            if (!inner)
                return nullptr;
            skipSpace();
            if (peek() != u')')
                return fail(u"Нет закрывающей скобки"_s);
            ++m_pos;
            return inner;
        }
        if (c == u'"')
            return string();
        // ".5" starts a number. A non-ASCII digit also gets here, but number() reads only ASCII
        // digits, so it fails with an empty number.
        if (c.isDigit() || (c == u'.' && peek(1).isDigit()))
            return number();
        if (c == u'#')
            return errorLiteral();
        if (isNameStart(c))
            return name();
        return fail(u"Неожиданный знак в формуле"_s);
    }

    NodePtr string()
    {
        ++m_pos; // opening quote
        QString text;
        while (true) {
            if (atEnd())
                return fail(u"Нет закрывающей кавычки"_s);
            const QChar ch = m_s.at(m_pos++);
            // Inside a string, two quotes in a row stand for one quote character: "a""b" gives the
            // text a"b.
            if (ch == u'"') {
                if (peek() == u'"') {
                    text.append(u'"');
                    ++m_pos;
                    continue;
                }
                break;
            }
            text.append(ch);
        }
        auto node = std::make_unique<Node>();
        node->kind = Node::Kind::Text;
        node->text = text;
        return node;
    }

    NodePtr number()
    {
        const qsizetype start = m_pos;
        auto isAsciiDigit = [](QChar ch) { return ch >= u'0' && ch <= u'9'; };
        while (isAsciiDigit(peek()))
            ++m_pos;
        if (peek() == u'.') {
            ++m_pos;
            while (isAsciiDigit(peek()))
                ++m_pos;
        }
        // "e" belongs to the number only if a digit, or a sign and a digit, follows. In "2e" the
        // "e" is left unread, and run() then reports extra text. The jump of two skips "e" and its
        // sign or first digit.
        if ((peek() == u'e' || peek() == u'E') &&
            (isAsciiDigit(peek(1)) || ((peek(1) == u'+' || peek(1) == u'-') && isAsciiDigit(peek(2))))) {
            m_pos += 2;
            while (isAsciiDigit(peek()))
                ++m_pos;
        }
        if (m_pos == start)
            return fail(u"Неверное число"_s);
        bool ok = false;
        const double value = QStringView(m_s).mid(start, m_pos - start).toDouble(&ok);
        auto node = std::make_unique<Node>();
        // A number too large for a double, such as 1e999, is not a parse failure. It becomes an
        // Error node holding errors::num().
        if (!ok || !std::isfinite(value)) {
            node->kind = Node::Kind::Error;
            node->text = errors::num();
        } else {
            node->kind = Node::Kind::Number;
            node->number = value;
        }
        return node;
    }

    NodePtr errorLiteral()
    {
        static const QString codes[] = {u"#DIV/0!"_s, u"#VALUE!"_s, u"#NAME?"_s, u"#REF!"_s,
                                        u"#N/A"_s,    u"#NUM!"_s,   u"#NULL!"_s};
        for (const QString &code : codes) {
            // Codes match case-insensitively as a prefix of the rest of the text, and the node
            // stores the code as listed, so "#n/a" yields "#N/A".
            if (QStringView(m_s).mid(m_pos).startsWith(code, Qt::CaseInsensitive)) {
                m_pos += code.size();
                auto node = std::make_unique<Node>();
                node->kind = Node::Kind::Error;
                node->text = code;
                return node;
            }
        }
        return fail(u"Неизвестное значение ошибки"_s);
    }

    NodePtr name()
    {
        const qsizetype start = m_pos;
        while (!atEnd() && isNameChar(peek()))
            ++m_pos;
        const QString ident = m_s.mid(start, m_pos - start);
        const qsizetype afterName = m_pos;
        skipSpace();
        // Any name directly followed by "(" is a call, even one that reads as a cell reference. A
        // name containing "$" is never a call.
        if (peek() == u'(' && !ident.contains(u'$'))
            return call(ident.toUpper());
        m_pos = afterName;

        int row = 0;
        int col = 0;
        if (parseReference(ident, &row, &col)) {
            auto node = std::make_unique<Node>();
            node->kind = Node::Kind::Reference;
            node->range = CellRange::cell(row, col);
            skipSpace();
            if (peek() != u':') {
                // Spaces after a single reference are given back, so the caller sees them as
                // before.
                m_pos = afterName;
                return node;
            }
            ++m_pos;
            skipSpace();
            const qsizetype secondStart = m_pos;
            while (!atEnd() && isNameChar(peek()))
                ++m_pos;
            int row2 = 0;
            int col2 = 0;
            // The part after ":" must itself be a plain reference. On failure the error points at
            // its start.
            if (!parseReference(m_s.mid(secondStart, m_pos - secondStart), &row2, &col2)) {
                m_pos = secondStart;
                return fail(u"Неверная ссылка на ячейки"_s);
            }
            node->kind = Node::Kind::Range;
            node->range = CellRange::of(row, col, row2, col2);
            return node;
        }
        auto node = std::make_unique<Node>();
        const QString upper = ident.toUpper();
        // TRUE and FALSE in any case become Boolean literals; every other name that is not a cell
        // is kept as Name with its original spelling.
        if (upper == u"TRUE"_s || upper == u"FALSE"_s) {
            node->kind = Node::Kind::Boolean;
            node->number = upper == u"TRUE"_s ? 1.0 : 0.0;
        } else {
            node->kind = Node::Kind::Name;
            node->text = ident;
        }
        return node;
    }

    NodePtr call(const QString &functionName)
    {
        ++m_pos; // "("
        if (!enter())
            return nullptr;
        auto node = std::make_unique<Node>();
        node->kind = Node::Kind::Call;
        node->text = functionName;
        skipSpace();
        // "F()" has no arguments. A separator or ")" where an argument should start adds a default
        // node of kind Missing, so "F(1,)" has two arguments and "IF(A1,,2)" has three.
        if (peek() == u')') {
            ++m_pos;
        } else {
            while (true) {
                skipSpace();
                const QChar c = peek();
                if (c == u',' || c == u';' || c == u')') {
                    node->args.push_back(std::make_unique<Node>()); // omitted argument
                } else {
                    NodePtr arg = expression();
                    if (!arg)
                        return nullptr;
                    node->args.push_back(std::move(arg));
                }
                skipSpace();
                const QChar separator = peek();
                // The cursor moves past whatever follows the argument. If that is not a separator,
                // the step is undone so the error points at it.
                ++m_pos;
                if (separator == u')')
                    break;
                if (separator != u',' && separator != u';') {
                    --m_pos;
                    return fail(u"Нет закрывающей скобки"_s);
                }
                // The limit is checked only after a separator, so the count is tested while more
                // arguments are still to come.
                if (node->args.size() > 255)
                    return fail(u"Слишком много аргументов"_s);
            }
        }
        leave();
        int minArgs = 0;
        int maxArgs = 0;
        // Arity is checked only for names FormulaEvaluator knows. Other names parse freely and are
        // left to evaluation.
        if (FormulaEvaluator::functionArity(functionName, &minArgs, &maxArgs)) {
            const int count = int(node->args.size());
            if (count < minArgs || count > maxArgs)
                return fail(u"Неверное число аргументов функции %1"_s.arg(functionName));
        }
        return node;
    }

    // The Reader holds a reference to the caller's text, which parse() keeps alive for the
    // Reader's whole life.
    const QString &m_s;
    qsizetype m_pos = 0;
    int m_nesting = 0;
    QString m_error;
    // -1 until fail() records an error.
    qsizetype m_errorPos = -1;
};

} // namespace

// Each call uses a new Reader, so no cursor or error state carries over between parses.
ParsedFormula FormulaParser::parse(const QString &formula)
{
    return Reader(formula).run();
}

} // namespace spreadsheet
