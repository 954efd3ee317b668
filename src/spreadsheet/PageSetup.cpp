/*
 * Expands the page codes of a header or footer pattern by copying it one character at a time. "&P"
 * and "&N" become numbers and "&&" becomes one ampersand, with code letters matched in either
 * case.
 */
#include "PageSetup.h"

namespace spreadsheet {

QString PageSetup::expand(const QString &pattern, int page, int pageCount)
{
    QString out;
    out.reserve(pattern.size());
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar ch = pattern.at(i);
        // A lone '&' at the very end of the pattern is copied as it is.
        if (ch != QLatin1Char('&') || i + 1 == pattern.size()) {
            out.append(ch);
            continue;
        }
        const QChar code = pattern.at(i + 1).toUpper();
        if (code == QLatin1Char('P'))
            out.append(QString::number(page));
        else if (code == QLatin1Char('N'))
            out.append(QString::number(pageCount));
        else if (code == QLatin1Char('&'))
            out.append(QLatin1Char('&'));
        else {
            // An unknown code keeps its '&' and leaves the next character to the following pass,
            // so "&X" stays "&X".
            out.append(ch);
            continue;
        }
        // Skips the code letter: for page 2 of 5, "Page &p of &N" gives "Page 2 of 5", and "&&P"
        // gives "&P".
        ++i;
    }
    return out;
}

} // namespace spreadsheet
