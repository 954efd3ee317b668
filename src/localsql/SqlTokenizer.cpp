/*
 * Splits a statement into tokens in a single left-to-right pass: each branch of the loop
 * recognises one token kind from its first character, advances i past it and records its raw text,
 * decoded value and start offset through push. Tokens are contiguous and cover every character, so
 * joining their texts gives back the input. The first fault stops the scan, fills error with the
 * message and offset and discards the tokens gathered so far.
 */
#include "SqlTokenizer.h"

namespace localsql {

namespace {

bool isWordStart(QChar c)
{
    // Any Unicode letter starts a word, so Cyrillic names are identifiers.
    return c.isLetter() || c == u'_';
}

bool isWordChar(QChar c)
{
    // '$' may appear after the first character but cannot start a word.
    return c.isLetterOrNumber() || c == u'_' || c == u'$';
}

} // namespace

SqlTokenList SqlTokenizer::tokenize(const QString &text, SqlError *error)
{
    SqlTokenList tokens;
    const qsizetype n = text.size();
    qsizetype i = 0;
    // tokenize returns this empty list on failure, so a caller never sees a partial list; error
    // may be null.
    auto fail = [&](const QString &message, qsizetype at) {
        if (error)
            *error = SqlError{SqlErrorCode::Syntax, message, text, int(at)};
        return SqlTokenList{};
    };
    auto push = [&](SqlTokenKind kind, qsizetype start, qsizetype end, QString value) {
        tokens.append(SqlToken{kind, text.mid(start, end - start), std::move(value), int(start)});
    };

    while (i < n) {
        const QChar c = text[i];
        const qsizetype start = i;
        if (c.isSpace()) {
            while (i < n && text[i].isSpace())
                ++i;
            push(SqlTokenKind::Space, start, i, {});
        } else if (c == u'-' && i + 1 < n && text[i + 1] == u'-') {
            while (i < n && text[i] != u'\n')
                ++i;
            push(SqlTokenKind::Space, start, i, {});
        } else if (c == u'/' && i + 1 < n && text[i + 1] == u'*') {
            const qsizetype end = text.indexOf(QStringLiteral("*/"), i + 2);
            if (end < 0)
                return fail(QStringLiteral("Незакрытый комментарий"), start);
            i = end + 2;
            push(SqlTokenKind::Space, start, i, {});
        } else if (c == u'\'') {
            QString value;
            ++i;
            for (;;) {
                if (i >= n)
                    return fail(QStringLiteral("Незакрытая строка"), start);
                if (text[i] == u'\'') {
                    // Two quotes in a row are one quote in value: 'it''s' gives value it's while
                    // text keeps the doubled quote.
                    if (i + 1 < n && text[i + 1] == u'\'') {
                        value += u'\'';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                value += text[i++];
            }
            push(SqlTokenKind::String, start, i, value);
        } else if (c == u'"' || c == u'[') {
            // Unlike '…', these quotes have no doubling: the first closing character ends the
            // token, and value is the inside without the quotes.
            const QChar close = c == u'"' ? u'"' : u']';
            const qsizetype end = text.indexOf(close, i + 1);
            if (end < 0)
                return fail(c == u'"' ? QStringLiteral("Незакрытая кавычка") : QStringLiteral("Незакрытая скобка ["),
                            start);
            i = end + 1;
            push(c == u'"' ? SqlTokenKind::QuotedIdentifier : SqlTokenKind::BracketIdentifier, start, i,
                 text.mid(start + 1, end - start - 1));
        } else if (c.isDigit()) {
            while (i < n && text[i].isDigit())
                ++i;
            // A dot joins the number only when a digit follows, so 12. gives Number 12 and then
            // Punctuation.
            if (i + 1 < n && text[i] == u'.' && text[i + 1].isDigit()) {
                ++i;
                while (i < n && text[i].isDigit())
                    ++i;
            }
            // An exponent needs at least one digit after an optional sign; otherwise i stays on
            // the e, as in 1e or 2e+.
            if (i < n && (text[i] == u'e' || text[i] == u'E')) {
                qsizetype j = i + 1;
                if (j < n && (text[j] == u'+' || text[j] == u'-'))
                    ++j;
                if (j < n && text[j].isDigit()) {
                    i = j;
                    while (i < n && text[i].isDigit())
                        ++i;
                }
            }
            // A letter right after the digits is an error, so 12abc fails and so does a 1e left
            // above.
            if (i < n && isWordStart(text[i]))
                return fail(QStringLiteral("Неверное число"), start);
            push(SqlTokenKind::Number, start, i, text.mid(start, i - start));
        } else if (isWordStart(c)) {
            while (i < n && isWordChar(text[i]))
                ++i;
            push(SqlTokenKind::Identifier, start, i, text.mid(start, i - start));
        } else if (c == u':') {
            ++i;
            // A colon must be followed by a word start: :1 or a lone colon is an error; value
            // drops the colon.
            if (i >= n || !isWordStart(text[i]))
                return fail(QStringLiteral("Ожидалось имя параметра"), start);
            while (i < n && isWordChar(text[i]))
                ++i;
            push(SqlTokenKind::Parameter, start, i, text.mid(start + 1, i - start - 1));
        } else if (c == u'(' || c == u')' || c == u',' || c == u'.' || c == u';') {
            ++i;
            push(SqlTokenKind::Punctuation, start, i, QString(c));
        } else {
            // Two-character operators are tried before single ones, so <= is one token and not <
            // followed by =.
            static const QString twoChar[] = {QStringLiteral("<>"), QStringLiteral("<="), QStringLiteral(">="),
                                              QStringLiteral("!="), QStringLiteral("||")};
            bool matched = false;
            for (const QString &op : twoChar) {
                if (QStringView(text).mid(i).startsWith(op)) {
                    i += 2;
                    matched = true;
                    break;
                }
            }
            if (!matched) {
                // Only these single characters are operators; anything else, such as ! alone or #,
                // is an error naming the character.
                if (!QStringView(u"=<>+-*/%").contains(c))
                    return fail(QStringLiteral("Недопустимый символ «%1»").arg(c), start);
                ++i;
            }
            push(SqlTokenKind::Operator, start, i, text.mid(start, i - start));
        }
    }
    // Empty or blank input gives an empty or all-Space list without touching error.
    return tokens;
}

} // namespace localsql
