#pragma once

#include <QString>

#include <functional>

namespace dataset {

class DataSet;

// A filter text of a table turned into a test of the active record's data fields. The local-SQL layer
// evaluates it, so a filter means what the same condition means in a statement; a blank character field
// equals ''.
class RecordFilter
{
public:
    using Predicate = std::function<bool(const DataSet &)>;

    // Null predicate and an error text when the filter does not parse or names an unknown field.
    static Predicate compile(const QString &text, const DataSet &dataSet, QString *error);
};

} // namespace dataset
