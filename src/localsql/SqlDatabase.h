#pragma once

#include "SqlResult.h"

#include <QVariantMap>

#include <functional>
#include <memory>

namespace localsql {

class SqlDatabasePrivate;

// Runs BDE local-SQL statements over the DBF files of a directory. Each statement opens the files it
// names (shared) and closes them when it ends, so other programs, and exclusive operations between
// statements, see the tables free.
class SqlDatabase
{
public:
    explicit SqlDatabase(const QString &directory = {});
    ~SqlDatabase();
    SqlDatabase(const SqlDatabase &) = delete;
    SqlDatabase &operator=(const SqlDatabase &) = delete;

    QString directory() const;
    void setDirectory(const QString &directory);

    // `parameters` by name without the colon, compared without regard to case; a date is a QDate
    // (a text "dd.mm.yyyy" is taken as a date too).
    SqlResult exec(const QString &statement, const QVariantMap &parameters = {});
    // As exec, but each row of a SELECT goes to `row` instead of the result (returning false stops).
    using RowHandler = std::function<bool(const QVariantList &row)>;
    SqlResult exec(const QString &statement, const QVariantMap &parameters, const RowHandler &row);

    // Records read from the files by the last statement: a lookup through an index reads few.
    qint64 recordsRead() const;

private:
    std::unique_ptr<SqlDatabasePrivate> d;
};

} // namespace localsql
