#pragma once

#include <QDate>
#include <QString>

namespace localsql {

// Literals for text that comes from the user or the disk, so that it can never end the literal
// early and become SQL of its own.
class SqlEscape
{
public:
    // 'text' with inner quotes doubled.
    static QString literal(const QString &text);
    // A table file for FROM or INTO: '<path>' with inner quotes doubled.
    static QString path(const QString &filePath);
    // A LIKE pattern from a search text in which "*" stands for any run and "?" for one character:
    // '%' and '_' typed by the user match themselves. Gives "'pattern'" or "'pattern' ESCAPE '\'".
    static QString likePattern(const QString &searchText);
    // A date as the program writes it into statements: "dd.mm.yyyy" in double quotes.
    static QString date(const QDate &date);
};

} // namespace localsql
