#pragma once

#include "SqlError.h"
#include "TableColumn.h"

#include <QHash>
#include <QString>

struct sqlite3;

namespace localsql {

// The SQLite virtual-table module "dbf": CREATE VIRTUAL TABLE t USING dbf('<path>') makes a DBF file
// a table. rowid = record number; deleted records are invisible; INSERT, UPDATE and DELETE write
// through the engine (indexes included); equality, IN and range constraints on a field with its own
// index tag are answered from the tag instead of a scan.
class DbfModule
{
public:
    explicit DbfModule(sqlite3 *db);
    ~DbfModule();
    DbfModule(const DbfModule &) = delete;
    DbfModule &operator=(const DbfModule &) = delete;

    int status() const { return m_status; } // of the registration

    // Fields of a table created on this connection, by its SQL name.
    TableColumns columns(const QString &sqlName) const { return m_columns.value(sqlName.toLower()); }

    // Records fetched from files since the last reset: how a test tells an index lookup from a scan.
    qint64 recordsRead() const { return m_recordsRead; }
    // Records appended, rewritten or deleted since the last reset. The files have no transactions, so
    // this also counts what a statement wrote before it failed.
    qint64 recordsWritten() const { return m_recordsWritten; }
    void resetStatistics()
    {
        m_recordsRead = 0;
        m_recordsWritten = 0;
        m_recordChanged = false;
        ++m_statement;
    }
    // Runs the statement again after another user changed a record under it: what it wrote stays written and
    // counted, and is not written a second time (recordWrittenBefore).
    void startAnotherAttempt()
    {
        m_recordsRead = 0;
        m_recordChanged = false;
    }
    // Tells the tables which statement they write for: a new one forgets what the last one wrote.
    quint64 statementSerial() const { return m_statement; }
    // A record the statement chose to change was changed by another user before the statement could write it.
    bool recordChangedUnderStatement() const { return m_recordChanged; }

    // The kind of the last failure inside a table (a value that does not fit, a locked record…).
    SqlErrorCode lastErrorCode() const { return m_lastErrorCode; }
    void clearLastError() { m_lastErrorCode = SqlErrorCode::None; }

    // Used by the module's callbacks.
    void registerTable(const QString &sqlName, const TableColumns &columns) { m_columns.insert(sqlName.toLower(), columns); }
    void unregisterTable(const QString &sqlName) { m_columns.remove(sqlName.toLower()); }
    void countRecordRead() { ++m_recordsRead; }
    void countRecordWritten() { ++m_recordsWritten; }
    void setLastErrorCode(SqlErrorCode code) { m_lastErrorCode = code; }
    void noteRecordChangedUnderStatement() { m_recordChanged = true; }

private:
    int m_status = 0;
    QHash<QString, TableColumns> m_columns;
    qint64 m_recordsRead = 0;
    qint64 m_recordsWritten = 0;
    bool m_recordChanged = false;
    quint64 m_statement = 0;
    SqlErrorCode m_lastErrorCode = SqlErrorCode::None;
};

} // namespace localsql
