#pragma once

#include "MemoryRecordSource.h"
#include "SqlExecutor.h"
#include "UpdateSql.h"

#include <map>

namespace dataset {

// The rows of a query result, held in memory. Changes reach the files through the update statements: at
// once, or, with cached updates, when the query applies them.
class QueryRecordSource : public MemoryRecordSource
{
public:
    enum class Change { Insert, Modify, Delete };

    QueryRecordSource() = default;

    void setExecutor(SqlExecutor *executor) { m_executor = executor; }
    void setDirectory(const QString &directory) { m_directory = directory; }
    void setUpdateSql(const UpdateSql &updateSql) { m_updateSql = updateSql; }
    void setCachedUpdates(bool cached) { m_cached = cached; }
    // Replaces the rows with a fresh result; pending changes are forgotten.
    void load(const QList<FieldDef> &columns, const QList<QVector<QVariant>> &rows);

    bool canModify() const override { return m_cached || !m_updateSql.isEmpty(); }
    bool insert(const QVector<QVariant> &values, RowId *id, QString *error) override;
    bool update(RowId id, const QVector<QVariant> &oldValues, const QVector<QVariant> &values, QString *error) override;
    bool remove(RowId id, const QVector<QVariant> &oldValues, QString *error) override;

    bool updatesPending() const { return !m_pending.empty(); }
    // Runs the statement of each pending change in the order the changes were made; stops at the first
    // failure, keeping that change and the later ones pending.
    bool applyUpdates(QString *error);
    // Puts back the rows as they were read.
    void cancelUpdates();

private:
    struct Pending
    {
        Change change;
        QVector<QVariant> oldValues;
        quint64 order;
    };

    bool run(Change change, const QVector<QVariant> &values, const QVector<QVariant> &oldValues, QString *error);

    SqlExecutor *m_executor = nullptr;
    QString m_directory;
    UpdateSql m_updateSql;
    bool m_cached = false;
    std::map<RowId, Pending> m_pending;
    quint64 m_order = 0;
};

} // namespace dataset
