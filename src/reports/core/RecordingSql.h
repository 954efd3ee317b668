#pragma once

#include "SqlDatabase.h"

#include <QStringList>

namespace reports {

// Runs statements on a database and notes each, so that a build can tell what it ran (the benchmarks compare
// exactly those statements with native SQLite).
class RecordingSql
{
public:
    RecordingSql(localsql::SqlDatabase &sql, QStringList &notes) : m_sql(sql), m_notes(notes) {}

    localsql::SqlResult exec(const QString &statement, const QVariantMap &parameters = {})
    {
        m_notes.append(statement);
        return m_sql.exec(statement, parameters);
    }
    localsql::SqlResult exec(const QString &statement, const QVariantMap &parameters,
                             const localsql::SqlDatabase::RowHandler &row)
    {
        m_notes.append(statement);
        return m_sql.exec(statement, parameters, row);
    }

private:
    localsql::SqlDatabase &m_sql;
    QStringList &m_notes;
};

} // namespace reports
