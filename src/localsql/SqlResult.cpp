/*
 * Looks cells up by name: the first column matching case-insensitively wins, and an unknown name
 * or out-of-range row gives a null QVariant.
 */
#include "SqlResult.h"

namespace localsql {

int SqlResult::columnIndex(QStringView name) const
{
    for (int i = 0; i < columns.size(); ++i) {
        if (columns[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QVariant SqlResult::value(int row, QStringView column) const
{
    const int index = columnIndex(column);
    if (row < 0 || row >= rows.size() || index < 0)
        return {};
    return rows[row].value(index);
}

} // namespace localsql
