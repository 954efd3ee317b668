/*
 * Runs statements through the local-SQL layer and converts each result into the data set's own
 * outcome form. Column types map to field types, and row values are copied column by column: nulls
 * become invalid values and integers are narrowed to int. The database handle lives as long as the
 * engine and is pointed at a new directory only when the requested one differs from its current
 * one.
 */
#include "LocalSqlEngine.h"

#include <SqlDatabase.h>

namespace dataset {

namespace {

// Text, and any value the switch does not name, falls through to String.
FieldType fieldType(localsql::SqlValueType type)
{
    switch (type) {
    case localsql::SqlValueType::Integer:
        return FieldType::Integer;
    case localsql::SqlValueType::Float:
        return FieldType::Float;
    case localsql::SqlValueType::Date:
        return FieldType::Date;
    case localsql::SqlValueType::Boolean:
        return FieldType::Boolean;
    case localsql::SqlValueType::Text:
        break;
    }
    return FieldType::String;
}

// Null and invalid values both become an invalid QVariant, so callers see a single empty form;
// Integer values are read as 64-bit and then cast to int.
QVariant plain(const QVariant &value, FieldType type)
{
    if (!value.isValid() || value.isNull())
        return {};
    if (type == FieldType::Integer)
        return QVariant(int(value.toLongLong()));
    return value;
}

} // namespace

std::unique_ptr<SqlExecutor> SqlExecutor::createDefault()
{
    return std::make_unique<LocalSqlEngine>();
}

LocalSqlEngine::LocalSqlEngine() : m_database(std::make_unique<localsql::SqlDatabase>()) {}

LocalSqlEngine::~LocalSqlEngine() = default;

SqlOutcome LocalSqlEngine::exec(const QString &directory, const QString &statement, const QVariantMap &params)
{
    if (m_database->directory() != directory)
        m_database->setDirectory(directory);
    const localsql::SqlResult result = m_database->exec(statement, params);
    SqlOutcome outcome;
    outcome.ok = result.ok();
    if (!outcome.ok) {
        outcome.error = result.errorString();
        return outcome;
    }
    outcome.rowsAffected = result.rowsAffected;
    // Only a SELECT counts as returning rows, and Query::openSource refuses any outcome without
    // them.
    outcome.hasRows = result.kind == localsql::StatementKind::Select;
    for (const localsql::SqlResultColumn &column : result.columns)
        outcome.columns.append(FieldDef::data(column.name, fieldType(column.type)));
    outcome.rows.reserve(result.rows.size());
    for (const QVariantList &row : result.rows) {
        // Each row is sized to the column count; row.value(i) gives an invalid value for a missing
        // cell, so a short row is padded with empty values and extra cells are dropped.
        QVector<QVariant> values(outcome.columns.size());
        for (qsizetype i = 0; i < values.size(); ++i)
            values[i] = plain(row.value(i), outcome.columns.at(i).type);
        outcome.rows.append(values);
    }
    return outcome;
}

} // namespace dataset
