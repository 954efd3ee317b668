/*
 * Supplies the default ordering and range logic for sources that have no indexes of their own.
 * rows() resolves an index name or a list of key fields to column positions through fieldIndex(),
 * reads the key values of every live row, sorts them stably and keeps the rows whose key lies
 * within the range. A source with indexes must override indexKeyFields(); otherwise every named
 * index is reported as not found.
 */
#include "RecordSource.h"

#include "FieldValue.h"

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace dataset {

// The source knows no indexes, so any name gives an empty list, which rows() turns into an "Index
// not found" error.
QStringList RecordSource::indexKeyFields(const QString &) const
{
    return {};
}

int RecordSource::fieldIndex(const QString &name) const
{
    // Matching ignores case, so "nach" finds a field defined as "NACH"; the first match wins, and
    // -1 means there is no such field.
    const QList<FieldDef> defs = fieldDefs();
    for (int i = 0; i < defs.size(); ++i) {
        if (defs.at(i).name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

bool RecordSource::rows(const QString &indexName, const QStringList &keyFields, const KeyRange *range,
                        QList<RowId> *out, QString *error)
{
    // A non-empty index name takes precedence, and keyFields are used only when no index is named.
    const QStringList keys = indexName.isEmpty() ? keyFields : indexKeyFields(indexName);
    if (!indexName.isEmpty() && keys.isEmpty()) {
        *error = u"Index not found: %1"_s.arg(indexName);
        return false;
    }
    const QList<FieldDef> defs = fieldDefs();
    QList<int> keyColumns;
    for (const QString &key : keys) {
        const int column = fieldIndex(key);
        if (column < 0) {
            *error = u"Field '%1' not found"_s.arg(key);
            return false;
        }
        keyColumns.append(column);
    }
    const QList<RowId> all = allRows();
    // With no key columns the result is physical order, and any range is ignored.
    if (keyColumns.isEmpty()) {
        *out = all;
        return true;
    }

    struct Keyed
    {
        RowId id;
        QVariantList key;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(all.size());
    QVector<QVariant> values;
    for (RowId id : all) {
        // A failed read aborts the listing with read's error; out has not been touched yet.
        if (!read(id, &values, error))
            return false;
        QVariantList key;
        for (int column : keyColumns)
            key.append(values.value(column));
        keyed.push_back({id, key});
    }
    // Only the first `length` elements are compared; past the end of a list, value() passes a null
    // QVariant.
    auto compareKeys = [](const QVariantList &a, const QVariantList &b, qsizetype length) {
        for (qsizetype i = 0; i < length; ++i) {
            const int c = FieldValue::compare(a.value(i), b.value(i));
            if (c != 0)
                return c;
        }
        return 0;
    };
    // A stable sort keeps rows with equal keys in physical record order.
    std::stable_sort(keyed.begin(), keyed.end(),
                     [&](const Keyed &a, const Keyed &b) { return compareKeys(a.key, b.key, a.key.size()) < 0; });

    QVariantList low, high;
    // Each bound value is coerced to the type of the key column at the same position, and bound
    // elements beyond the number of key columns are dropped.
    if (range) {
        for (qsizetype i = 0; i < range->low.size() && i < keyColumns.size(); ++i)
            low.append(FieldValue::coerce(range->low.at(i), defs.at(keyColumns.at(i)).type));
        for (qsizetype i = 0; i < range->high.size() && i < keyColumns.size(); ++i)
            high.append(FieldValue::coerce(range->high.at(i), defs.at(keyColumns.at(i)).type));
    }
    out->clear();
    for (const Keyed &row : keyed) {
        // Each bound is compared only over its own length. With low = {10} and high = {20}, a row
        // keyed {10, 99} passes both checks. An empty bound restricts nothing, because a
        // zero-length comparison returns 0.
        if (range && (compareKeys(row.key, low, low.size()) < 0 || compareKeys(row.key, high, high.size()) > 0))
            continue;
        out->append(row.id);
    }
    return true;
}

} // namespace dataset
