#pragma once

#include "FieldDef.h"

#include <QList>
#include <QString>
#include <QVariantMap>
#include <QVector>

#include <memory>

namespace dataset {

// What one statement gave back to a query.
struct SqlOutcome
{
    bool ok = false;
    QString error;
    bool hasRows = false; // a SELECT: columns and rows are filled
    QList<FieldDef> columns;
    QList<QVector<QVariant>> rows;
    qint64 rowsAffected = 0;
};

// Runs a statement of the local-SQL dialect in a directory. Queries use the local-SQL layer; tests may
// install another executor to watch the statements a query sends.
class SqlExecutor
{
public:
    virtual ~SqlExecutor() = default;
    virtual SqlOutcome exec(const QString &directory, const QString &statement, const QVariantMap &params) = 0;

    static std::unique_ptr<SqlExecutor> createDefault();
};

} // namespace dataset
