#pragma once

#include "SqlError.h"
#include "TranslatedStatement.h"

#include <QList>
#include <QString>
#include <QVariant>

namespace localsql {

enum class SqlValueType { Text, Integer, Float, Date, Boolean };

struct SqlResultColumn
{
    QString name;
    SqlValueType type = SqlValueType::Text;
};

// What a statement gave: the rows of a SELECT (values as QString, qint64, double, QDate or bool; a
// null QVariant for NULL) or the number of rows an INSERT, UPDATE or DELETE touched; or the error.
struct SqlResult
{
    StatementKind kind = StatementKind::Other;
    SqlError error;
    QList<SqlResultColumn> columns;
    QList<QVariantList> rows;
    qint64 rowsAffected = 0;

    bool ok() const { return !error.isError(); }
    QString errorString() const { return error.toString(); }
    int columnIndex(QStringView name) const; // case-insensitive, -1 when absent
    QVariant value(int row, QStringView column) const;
};

} // namespace localsql
