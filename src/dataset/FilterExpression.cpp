/*
 * Compiles filter text into a predicate over a data set. tokenize() turns the text into a token
 * list that always ends with an End token. Parser is a recursive descent in which OR binds
 * loosest, then AND, then NOT and parentheses, then a single comparison. Each comparison becomes a
 * closure holding the Field pointers found at compile time, and those fields are read only when
 * the predicate runs. Errors keep the first message and yield an empty predicate.
 */
#include "FilterExpression.h"

#include "DataSet.h"
#include "FieldValue.h"

#include <QList>

using namespace Qt::Literals::StringLiterals;

namespace dataset {

namespace {

enum class TokenKind { Name, Text, Number, Operator, LeftParen, RightParen, End };

struct Token
{
    TokenKind kind;
    QString text;
};

bool tokenize(const QString &source, QList<Token> *tokens, QString *error)
{
    qsizetype i = 0;
    const qsizetype n = source.size();
    while (i < n) {
        const QChar c = source.at(i);
        if (c.isSpace()) {
            ++i;
        } else if (c == u'\'' || c == u'"') {
            QString text;
            ++i;
            for (;;) {
                if (i >= n) {
                    *error = u"Unterminated text in filter"_s;
                    return false;
                }
                if (source.at(i) == c) {
                    if (i + 1 < n && source.at(i + 1) == c) { // doubled quote
                        text.append(c);
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                text.append(source.at(i++));
            }
            tokens->append({TokenKind::Text, text});
        } else if (c == u'[') {
            const qsizetype close = source.indexOf(u']', i);
            if (close < 0) {
                *error = u"Unterminated field name in filter"_s;
                return false;
            }
            tokens->append({TokenKind::Name, source.mid(i + 1, close - i - 1)});
            i = close + 1;
        } else if (c.isDigit() || (c == u'-' && i + 1 < n && source.at(i + 1).isDigit())) {
            qsizetype j = i + 1;
            while (j < n && (source.at(j).isDigit() || source.at(j) == u'.'))
                ++j;
            tokens->append({TokenKind::Number, source.mid(i, j - i)});
            i = j;
        } else if (c.isLetter() || c == u'_') {
            qsizetype j = i + 1;
            while (j < n && (source.at(j).isLetterOrNumber() || source.at(j) == u'_'))
                ++j;
            tokens->append({TokenKind::Name, source.mid(i, j - i)});
            i = j;
        } else if (c == u'(') {
            tokens->append({TokenKind::LeftParen, u"("_s});
            ++i;
        } else if (c == u')') {
            tokens->append({TokenKind::RightParen, u")"_s});
            ++i;
        } else if (c == u'=' || c == u'<' || c == u'>' || c == u'!') {
            QString op(c);
            // Two-character operators are <=, >=, <> and any operator followed by '='. The != form
            // is normalised to <>, so the parser sees a single spelling for not-equal.
            if (i + 1 < n && (source.at(i + 1) == u'=' || (c == u'<' && source.at(i + 1) == u'>')))
                op.append(source.at(++i));
            ++i;
            if (op == u"!"_s) {
                *error = u"Unexpected '!' in filter"_s;
                return false;
            }
            tokens->append({TokenKind::Operator, op == u"!="_s ? u"<>"_s : op});
        } else {
            *error = u"Unexpected character '%1' in filter"_s.arg(c);
            return false;
        }
    }
    // The End token lets peek() always read a valid token, so the parser never checks the list
    // size.
    tokens->append({TokenKind::End, {}});
    return true;
}

// An operand: a field of the data set or a constant.
struct Operand
{
    Field *field = nullptr;
    QVariant constant;
    bool isText = false;
};

class Parser
{
public:
    Parser(const QList<Token> &tokens, const DataSet &dataSet)
        : m_tokens(tokens)
        , m_dataSet(dataSet)
    {
    }

    FilterExpression::Predicate parse(QString *error)
    {
        FilterExpression::Predicate result = parseOr();
        if (result && peek().kind != TokenKind::End)
            fail(u"Unexpected '%1' in filter"_s.arg(peek().text));
        if (!m_error.isEmpty()) {
            *error = m_error;
            return {};
        }
        return result;
    }

private:
    const Token &peek() const { return m_tokens.at(m_pos); }
    Token take() { return m_tokens.at(m_pos++); }
    bool isWord(const char16_t *word) const
    {
        return peek().kind == TokenKind::Name && peek().text.compare(QStringView(word), Qt::CaseInsensitive) == 0;
    }
    // Only the first error is kept, because nested parsers fail in turn once an inner one has
    // failed. The empty predicate returned makes every caller stop.
    FilterExpression::Predicate fail(const QString &error)
    {
        if (m_error.isEmpty())
            m_error = error;
        return {};
    }

    FilterExpression::Predicate parseOr()
    {
        FilterExpression::Predicate left = parseAnd();
        // Operands chain to the left, so "a or b or c" nests as ((a or b) or c). The closures use
        // || and &&, so evaluation short-circuits.
        while (left && isWord(u"or")) {
            take();
            FilterExpression::Predicate right = parseAnd();
            if (!right)
                return {};
            left = [left, right](const DataSet &ds) { return left(ds) || right(ds); };
        }
        return left;
    }

    FilterExpression::Predicate parseAnd()
    {
        FilterExpression::Predicate left = parseNot();
        while (left && isWord(u"and")) {
            take();
            FilterExpression::Predicate right = parseNot();
            if (!right)
                return {};
            left = [left, right](const DataSet &ds) { return left(ds) && right(ds); };
        }
        return left;
    }

    FilterExpression::Predicate parseNot()
    {
        // NOT recurses into itself, so "not not x" is allowed, and it binds tighter than AND.
        if (isWord(u"not")) {
            take();
            FilterExpression::Predicate inner = parseNot();
            if (!inner)
                return {};
            return [inner](const DataSet &ds) { return !inner(ds); };
        }
        if (peek().kind == TokenKind::LeftParen) {
            take();
            FilterExpression::Predicate inner = parseOr();
            if (!inner)
                return {};
            // take() consumes the token even when it is not ')', but the failure stops the parse,
            // so the position no longer matters.
            if (take().kind != TokenKind::RightParen)
                return fail(u"Missing ')' in filter"_s);
            return inner;
        }
        return parseComparison();
    }

    bool parseOperand(Operand *operand)
    {
        const Token token = take();
        switch (token.kind) {
        case TokenKind::Text:
            operand->constant = token.text;
            operand->isText = true;
            return true;
        case TokenKind::Number:
            operand->constant = token.text.toDouble();
            return true;
        case TokenKind::Name:
            // The word null leaves the operand with neither field nor constant, so it reads as an
            // invalid QVariant and compares as null.
            if (token.text.compare(u"null"_s, Qt::CaseInsensitive) == 0)
                return true;
            operand->field = m_dataSet.findField(token.text);
            if (!operand->field) {
                fail(u"Field '%1' not found"_s.arg(token.text));
                return false;
            }
            return true;
        default:
            fail(u"Unexpected '%1' in filter"_s.arg(token.text));
            return false;
        }
    }

    FilterExpression::Predicate parseComparison()
    {
        Operand left, right;
        if (!parseOperand(&left))
            return {};
        if (peek().kind != TokenKind::Operator)
            return fail(u"Comparison expected in filter"_s);
        const QString op = take().text;
        if (!parseOperand(&right))
            return {};
        // When a constant stands left of a field, the operands are swapped so the field is on the
        // left for typing. The reversed flag swaps them back when the predicate runs, so "5 <
        // [QTY]" keeps its meaning.
        bool reversed = false;
        if (!left.field && right.field) {
            std::swap(left, right);
            reversed = true;
        }
        return comparison(left, right, op, reversed);
    }

    enum class Op { Equal, NotEqual, Less, Greater, LessOrEqual, GreaterOrEqual };

    static FilterExpression::Predicate comparison(const Operand &left, const Operand &right, const QString &opText,
                                                  bool reversed)
    {
        const Op op = opText == u"="_s    ? Op::Equal
                      : opText == u"<>"_s ? Op::NotEqual
                      : opText == u"<"_s  ? Op::Less
                      : opText == u">"_s  ? Op::Greater
                      : opText == u"<="_s ? Op::LessOrEqual
                                          : Op::GreaterOrEqual;
        // A constant is converted once to the type of the field it is compared with.
        const FieldType type = left.field ? left.field->type() : FieldType::String;
        // The type comes from the left field; a comparison of two constants compares as text. In a
        // text comparison, a quoted constant ending in '*' becomes a prefix test: [NAME] = 'AB*'
        // matches ABC and AB. A constant that fails to coerce becomes null.
        bool prefix = false;
        QVariant constant = right.constant;
        if (!right.field && left.field) {
            if (right.isText && type == FieldType::String && constant.toString().endsWith(u'*')) {
                prefix = true;
                constant = constant.toString().chopped(1);
            } else {
                constant = FieldValue::coerce(constant, type);
            }
        }
        Field *leftField = left.field;
        Field *rightField = right.field;
        const QVariant leftConstant = left.constant;
        // The closure captures copies of the operands and the converted constant, so it does not
        // depend on the token list or the parser once compiled.
        return [=](const DataSet &) {
            QVariant a = leftField ? leftField->value() : leftConstant;
            QVariant b = rightField ? rightField->value() : constant;
            if (reversed)
                std::swap(a, b);
            const bool textual = type == FieldType::String;
            if (textual) {
                // Blank text and null are the same in a dBase character field.
                a = a.isValid() ? QVariant(a.toString()) : QVariant(QString());
                b = b.isValid() ? QVariant(b.toString()) : QVariant(QString());
            } else if (!a.isValid() || !b.isValid()) {
                const bool bothNull = !a.isValid() && !b.isValid();
                if (op == Op::Equal)
                    return bothNull;
                return op == Op::NotEqual && !bothNull;
            }
            // A prefix test is defined only for = and <>; any other operator with a trailing '*'
            // is always false.
            if (prefix) {
                const bool starts = reversed ? b.toString().startsWith(a.toString())
                                             : a.toString().startsWith(b.toString());
                return op == Op::NotEqual ? !starts : (op == Op::Equal && starts);
            }
            // compare() is called with case sensitivity, so 'abc' does not equal ABC in a filter.
            const int c = FieldValue::compare(a, b);
            switch (op) {
            case Op::Equal:
                return c == 0;
            case Op::NotEqual:
                return c != 0;
            case Op::Less:
                return c < 0;
            case Op::Greater:
                return c > 0;
            case Op::LessOrEqual:
                return c <= 0;
            case Op::GreaterOrEqual:
                break;
            }
            return c >= 0;
        };
    }

    const QList<Token> &m_tokens;
    const DataSet &m_dataSet;
    qsizetype m_pos = 0;
    QString m_error;
};

} // namespace

FilterExpression::Predicate FilterExpression::compile(const QString &text, const DataSet &dataSet, QString *error)
{
    QList<Token> tokens;
    if (!tokenize(text, &tokens, error))
        return {};
    // Text that is empty or only spaces tokenizes to the lone End token and accepts every record.
    if (tokens.size() == 1) { // empty text: every record
        return [](const DataSet &) { return true; };
    }
    Parser parser(tokens, dataSet);
    return parser.parse(error);
}

} // namespace dataset
