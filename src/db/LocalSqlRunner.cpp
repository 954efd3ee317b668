/*
 * Runs local SQL over a directory's DBF files, opening a fresh database for each call. Failures
 * report their text through the optional error pointer.
 */
#include "LocalSqlRunner.h"

#include "SqlDatabase.h"

namespace db {

bool LocalSqlRunner::exec(const QString &directory, const QString &statement, QString *error)
{
    localsql::SqlDatabase database(directory);
    const auto result = database.exec(statement);
    if (!result.ok() && error)
        *error = result.errorString();
    return result.ok();
}

std::optional<QVariant> LocalSqlRunner::scalar(const QString &directory, const QString &statement, QString *error)
{
    localsql::SqlDatabase database(directory);
    const auto result = database.exec(statement);
    if (!result.ok()) {
        if (error)
            *error = result.errorString();
        return std::nullopt;
    }
    // A successful statement with no rows yields an empty QVariant, which is distinct from the
    // nullopt returned on failure.
    if (result.rows.isEmpty() || result.rows.first().isEmpty())
        return QVariant();
    return result.rows.first().first();
}

} // namespace db
