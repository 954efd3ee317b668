/*
 * Compiles a filter text into a predicate with the local-SQL filter expression when the build
 * includes it. The data fields of the set are described as DBF-style columns, and the expression
 * is compiled against them once. The returned closure reads those fields' current values in the
 * same order for each test. Without the layer, only a blank filter compiles, accepting every row;
 * any other text reports an error.
 */
#include "RecordFilter.h"

#include "DataSet.h"

#include <QList>

#ifdef MEDAROK_HAVE_LOCALSQL
#include <FilterExpression.h>
#endif

using namespace Qt::Literals::StringLiterals;

namespace dataset {

#ifdef MEDAROK_HAVE_LOCALSQL

namespace {

// Character columns are at least 1 wide; integers use their size or, when it is 0, 4 for SmallInt
// and 9 otherwise; floats are at least 10 wide with the field's decimals; dates are 8 and logicals
// 1.
localsql::TableColumn columnOf(const Field &field)
{
    localsql::TableColumn column;
    column.name = field.fieldName();
    switch (field.type()) {
    case FieldType::String:
        column.type = 'C';
        column.width = std::max(field.size(), 1);
        break;
    case FieldType::SmallInt:
    case FieldType::Integer:
        column.type = 'N';
        column.width = field.size() > 0 ? field.size() : (field.type() == FieldType::SmallInt ? 4 : 9);
        break;
    case FieldType::Float:
        column.type = 'N';
        column.width = std::max(field.size(), 10);
        column.decimals = field.def().decimals;
        break;
    case FieldType::Date:
        column.type = 'D';
        column.width = 8;
        break;
    case FieldType::Boolean:
        column.type = 'L';
        column.width = 1;
        break;
    }
    return column;
}

} // namespace

RecordFilter::Predicate RecordFilter::compile(const QString &text, const DataSet &dataSet, QString *error)
{
    // The local-SQL layer evaluates filters, so a filter means what the same condition means in a statement.
    localsql::TableColumns columns;
    QList<const Field *> fields;
    for (const Field *field : dataSet.fields()) {
        // Fields of other kinds become no columns, so a filter naming one fails as an unknown
        // field.
        if (field->kind() != FieldKind::Data)
            continue;
        columns.append(columnOf(*field));
        fields.append(field);
    }
    // The shared pointer lets every copy of the std::function use one compiled expression.
    auto expression = std::make_shared<localsql::FilterExpression>();
    if (!expression->compile(text, columns)) {
        *error = expression->error().toString();
        return {};
    }
    // The argument is ignored; the closure holds Field pointers from this set, and value positions
    // match the columns because both lists were filled together.
    return [expression, fields](const DataSet &) {
        QVariantList values;
        values.reserve(fields.size());
        for (const Field *field : fields) {
            const QVariant value = field->value();
            // A blank character field is an empty text, as the engine compared it.
            values.append(!value.isValid() && field->type() == FieldType::String ? QVariant(QString()) : value);
        }
        return expression->matches(values);
    };
}

#else

RecordFilter::Predicate RecordFilter::compile(const QString &text, const DataSet &, QString *error)
{
    // A blank or whitespace-only filter accepts every row.
    if (text.trimmed().isEmpty())
        return [](const DataSet &) { return true; };
    *error = u"Filters need the local-SQL layer, which is not part of this build"_s;
    return {};
}

#endif

} // namespace dataset
