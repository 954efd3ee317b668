#include "SqlExecutor.h"

#ifndef MEDAROK_HAVE_LOCALSQL

using namespace Qt::Literals::StringLiterals;

namespace dataset {

namespace {

// A build without the local-SQL layer: every statement fails with a clear message.
class NoSqlExecutor : public SqlExecutor
{
public:
    SqlOutcome exec(const QString &, const QString &, const QVariantMap &) override
    {
        SqlOutcome outcome;
        outcome.error = u"Local SQL is not part of this build"_s;
        return outcome;
    }
};

} // namespace

std::unique_ptr<SqlExecutor> SqlExecutor::createDefault()
{
    return std::make_unique<NoSqlExecutor>();
}

} // namespace dataset

#endif
