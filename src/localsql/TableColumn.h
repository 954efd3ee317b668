#pragma once

#include <QList>
#include <QString>

namespace localsql {

// A field of a table as the dialect layer sees it: enough to type results and to expand `*`.
struct TableColumn
{
    QString name;
    char type = 'C'; // dBase type: 'C', 'N', 'F', 'D', 'L'
    int width = 1;
    int decimals = 0;

    bool operator==(const TableColumn &other) const = default;
};

using TableColumns = QList<TableColumn>;

} // namespace localsql
