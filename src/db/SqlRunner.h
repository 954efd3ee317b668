#pragma once

#include <QString>
#include <QVariant>

#include <optional>

namespace db {

// Runs local-SQL texts in a directory, as the working query of the data module does.
class SqlRunner
{
public:
    virtual ~SqlRunner() = default;
    // Runs a statement; false with `error` set when it failed.
    virtual bool exec(const QString &directory, const QString &statement, QString *error) = 0;
    // The first column of the first row; a null QVariant when there is no row or the value is empty.
    virtual std::optional<QVariant> scalar(const QString &directory, const QString &statement, QString *error) = 0;
};

} // namespace db
