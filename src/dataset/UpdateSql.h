#pragma once

#include <QString>

namespace dataset {

// The statements that store a query's changed rows. Parameters name the row's fields: ":NACH" or
// ":NEW_NACH" is the value being stored, ":OLD_ID" the value the row had when it was read.
struct UpdateSql
{
    QString modifySql;
    QString insertSql;
    QString deleteSql;

    bool isEmpty() const { return modifySql.isEmpty() && insertSql.isEmpty() && deleteSql.isEmpty(); }
};

} // namespace dataset
