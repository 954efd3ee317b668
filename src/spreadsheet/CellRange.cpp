/*
 * Implements the geometry of 1-based cell blocks and their A1 names: putting corners in order,
 * checking validity against the sheet limits, testing overlap, and converting between column
 * numbers and letters and between text such as "B7" and a row and column.
 */
#include "CellRange.h"

#include <algorithm>

namespace spreadsheet {

CellRange CellRange::of(int row1, int col1, int row2, int col2)
{
    return {std::min(row1, row2), std::min(col1, col2), std::max(row1, row2), std::max(col1, col2)};
}

bool CellRange::isValid() const
{
    // A block is valid only with top-left at 1 or more, corners in order and bottom-right within
    // MaxRows and MaxColumns. A block from of() already has its corners in order.
    return top >= 1 && left >= 1 && top <= bottom && left <= right && bottom <= MaxRows && right <= MaxColumns;
}

bool CellRange::intersects(const CellRange &other) const
{
    return top <= other.bottom && other.top <= bottom && left <= other.right && other.left <= right;
}

QString CellRange::toA1() const
{
    const QString first = columnName(left) + QString::number(top);
    if (isSingleCell())
        return first;
    return first + QLatin1Char(':') + columnName(right) + QString::number(bottom);
}

QString CellRange::columnName(int col)
{
    QString name;
    while (col > 0) {
        // Uses base 26 with no zero digit, so Z is 26. Example 28: rest 1 gives 'B' and col
        // becomes 1, then rest 0 gives 'A', so the name is "AB". A column of 0 or less gives "".
        const int rest = (col - 1) % 26;
        name.prepend(QChar(u'A' + rest));
        col = (col - 1) / 26;
    }
    return name;
}

int CellRange::columnFromName(const QString &letters)
{
    // No column of more than three letters is within MaxColumns, so longer texts are rejected
    // before the loop. Lower-case letters are accepted.
    if (letters.isEmpty() || letters.size() > 3)
        return 0;
    int col = 0;
    for (const QChar ch : letters) {
        const char16_t c = ch.toUpper().unicode();
        if (c < u'A' || c > u'Z')
            return 0;
        col = col * 26 + (c - u'A' + 1);
    }
    return col <= MaxColumns ? col : 0;
}

bool CellRange::parseCell(const QString &text, int *row, int *col)
{
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isLetter() && text.at(i).unicode() < 128)
        ++i;
    const int c = columnFromName(text.left(i));
    // Needs at least one digit after the letters and at most seven, which is as many digits as
    // MaxRows has, so r cannot overflow before the range check. Example: "b07" gives row 7, column
    // 2.
    if (c == 0 || i == text.size() || i + 7 < text.size())
        return false;
    int r = 0;
    for (qsizetype j = i; j < text.size(); ++j) {
        if (!text.at(j).isDigit() || text.at(j).unicode() > 127)
            return false;
        r = r * 10 + (text.at(j).unicode() - u'0');
    }
    if (r < 1 || r > MaxRows)
        return false;
    *row = r;
    *col = c;
    return true;
}

} // namespace spreadsheet
