#pragma once

#include "SqlRunner.h"

namespace db {

// The working query of the data module: local SQL over the DBF files of a directory.
class LocalSqlRunner : public SqlRunner
{
public:
    bool exec(const QString &directory, const QString &statement, QString *error) override;
    std::optional<QVariant> scalar(const QString &directory, const QString &statement, QString *error) override;
};

} // namespace db
