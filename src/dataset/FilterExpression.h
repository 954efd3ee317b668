#pragma once

#include <QString>

#include <functional>

namespace dataset {

class DataSet;

// A filter text of a table turned into a test of the active record. The language is the engine's filter
// language: field names (bare or in brackets), quoted texts and numbers, = <> != < > <= >=, and / or / not,
// parentheses; a quoted text ending in "*" compares as a prefix. A text compared with a field converts to the
// field's type first, so "detect='true'" tests a logical field and "TERR=1137" a character one.
class FilterExpression
{
public:
    using Predicate = std::function<bool(const DataSet &)>;

    // Null predicate and an error text when the filter does not parse or names an unknown field.
    static Predicate compile(const QString &text, const DataSet &dataSet, QString *error);
};

} // namespace dataset
