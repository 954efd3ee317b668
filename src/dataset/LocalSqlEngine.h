#pragma once

#include "SqlExecutor.h"

#include <QHash>

#include <memory>

namespace localsql {
class SqlDatabase;
}

namespace dataset {

// Statements through the local-SQL layer over the DBF files of the directory.
class LocalSqlEngine : public SqlExecutor
{
public:
    LocalSqlEngine();
    ~LocalSqlEngine() override;
    SqlOutcome exec(const QString &directory, const QString &statement, const QVariantMap &params) override;

private:
    std::unique_ptr<localsql::SqlDatabase> m_database;
};

} // namespace dataset
