#pragma once

#include "SqlError.h"
#include "TableColumn.h"

#include <QVariantList>

#include <memory>

namespace localsql {

class FilterExpressionPrivate;

// A table filter compiled once and tested against one record at a time, in the same expression
// language as the statements: "detect='true'", "TERR='1137'", "tip=0", "(tip='1' or tip='3')",
// "SELECT=1", "((pol_obl='1137') and((hash='') or (tip_stac>1 and mcod=''))) or (hash='X')".
class FilterExpression
{
public:
    FilterExpression();
    ~FilterExpression();
    FilterExpression(FilterExpression &&) noexcept;
    FilterExpression &operator=(FilterExpression &&) noexcept;

    // An empty text accepts every record. On failure error() tells why and where.
    bool compile(const QString &text, const TableColumns &fields);
    const SqlError &error() const;
    bool isEmpty() const;

    // `values` in the order of the fields given to compile() (QString, numbers, QDate, bool; null for
    // blank). A condition that comes out NULL (blank field) does not hold.
    bool matches(const QVariantList &values) const;

private:
    std::unique_ptr<FilterExpressionPrivate> d;
};

} // namespace localsql
