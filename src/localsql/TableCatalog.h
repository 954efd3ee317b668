#pragma once

#include "SqlError.h"
#include "TableColumn.h"

#include <optional>

namespace localsql {

// A table file made available to SQLite under `sqlName`.
struct AttachedTable
{
    QString sqlName;
    TableColumns columns;
};

// Where the dialect layer finds the files a statement names. The session implements it over a
// directory and the `dbf` module; tests stub it.
class TableCatalog
{
public:
    virtual ~TableCatalog() = default;
    // `written` is the reference as it stands in the statement without quotes: a name with or without
    // ".dbf", or (isPath) a full file path. Returns the file's path, or sets `error`.
    virtual std::optional<QString> locate(const QString &written, bool isPath, SqlError *error) = 0;
    // Makes the located file a table SQLite can use in the statement.
    virtual std::optional<AttachedTable> attach(const QString &path, SqlError *error) = 0;
};

} // namespace localsql
