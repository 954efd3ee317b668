#pragma once

#include <QList>
#include <QString>

namespace localsql {

enum class SqlTokenKind {
    Identifier,       // bare word: names and keywords
    QuotedIdentifier, // "…": a table file after FROM/INTO/…, a string literal elsewhere
    BracketIdentifier, // […]: always a name
    String,           // '…'
    Number,
    Parameter, // :name
    Operator,  // = <> < <= > >= + - * / || !=
    Punctuation, // ( ) , . ;
    Space,     // blanks, line breaks and comments
};

struct SqlToken
{
    SqlTokenKind kind = SqlTokenKind::Space;
    QString text;  // as written
    QString value; // without quotes or the leading colon
    int position = 0; // 0-based offset in the statement

    bool isSpace() const { return kind == SqlTokenKind::Space; }
    bool isWord(QStringView word) const
    {
        return kind == SqlTokenKind::Identifier && text.compare(word, Qt::CaseInsensitive) == 0;
    }
    bool isPunct(QChar c) const { return kind == SqlTokenKind::Punctuation && text.size() == 1 && text[0] == c; }
};

using SqlTokenList = QList<SqlToken>;

} // namespace localsql
