#pragma once

#include "DataSet.h"
#include "SqlExecutor.h"
#include "UpdateSql.h"

#include <QVariantMap>

namespace dataset {

class QueryRecordSource;

// A data set over the rows of a local-SQL statement run in a directory. ":name" parameters take the values
// set here, or, when a master source is given, the master row's fields of the same names (the query then
// runs again whenever the master row changes). Rows are stored back through the update statements.
class Query : public DataSet
{
    Q_OBJECT
public:
    explicit Query(QObject *parent = nullptr);
    ~Query() override;

    QString databaseName() const { return m_databaseName; }
    void setDatabaseName(const QString &directory);
    QString sql() const { return m_sql; }
    // Closes the query; parameters of the same names keep their values.
    void setSql(const QString &text);
    QStringList paramNames() const { return m_paramNames; }
    void setParam(const QString &name, const QVariant &value);
    QVariant param(const QString &name) const;
    void clearParams() { m_params.clear(); }

    // The master whose current row supplies the parameters that were not set.
    void setDataSource(DataSource *master) { setMasterSource(master, QString()); }

    // Runs a statement that returns no rows (INSERT, UPDATE, DELETE, ALTER).
    bool execSql();
    qint64 rowsAffected() const { return m_rowsAffected; }

    void setUpdateSql(const UpdateSql &updateSql);
    UpdateSql updateSql() const { return m_updateSql; }
    bool cachedUpdates() const { return m_cachedUpdates; }
    void setCachedUpdates(bool cached);
    bool updatesPending() const;
    // Stores the cached changes through the update statements (posting the row being edited first).
    bool applyUpdates();
    // The cache is emptied by a successful applyUpdates already; kept for the callers that ask for it.
    void commitUpdates() {}
    // Forgets the cached changes and shows the rows as they were read.
    bool cancelUpdates();

    void setExecutor(std::unique_ptr<SqlExecutor> executor);

protected:
    bool openSource() override;
    bool masterChanged() override;

private:
    QVariantMap boundParams() const;

    QueryRecordSource *m_rows;
    std::unique_ptr<SqlExecutor> m_executor;
    QString m_databaseName;
    QString m_sql;
    QStringList m_paramNames;
    QVariantMap m_params; // upper-cased names
    UpdateSql m_updateSql;
    bool m_cachedUpdates = false;
    qint64 m_rowsAffected = 0;
};

} // namespace dataset
