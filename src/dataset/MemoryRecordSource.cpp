/*
 * Keeps rows in an ordered map keyed by ids from a counter that starts at 1 and is never reset, so
 * ids stay unique even after clear, and allRows lists them in id order. Indexes are stored only as
 * names with their key fields; no ordering is built here. open and close do nothing.
 */
#include "MemoryRecordSource.h"

using namespace Qt::Literals::StringLiterals;

namespace dataset {

MemoryRecordSource::MemoryRecordSource(QList<FieldDef> defs) : m_defs(std::move(defs)) {}

void MemoryRecordSource::setFieldDefs(const QList<FieldDef> &defs)
{
    m_defs = defs;
    // Old rows follow the old field layout, so all of them are dropped.
    clear();
}

void MemoryRecordSource::addIndex(const QString &name, const QStringList &keyFields)
{
    m_indexes.append({name, keyFields});
}

void MemoryRecordSource::clear()
{
    m_rows.clear();
}

QStringList MemoryRecordSource::indexNames() const
{
    QStringList names;
    for (const auto &index : m_indexes)
        names.append(index.first);
    return names;
}

// Names match regardless of case; an unknown name gives an empty list, and the first match wins if
// two names differ only in case.
QStringList MemoryRecordSource::indexKeyFields(const QString &indexName) const
{
    for (const auto &index : m_indexes) {
        if (index.first.compare(indexName, Qt::CaseInsensitive) == 0)
            return index.second;
    }
    return {};
}

QList<RowId> MemoryRecordSource::allRows() const
{
    QList<RowId> ids;
    ids.reserve(qsizetype(m_rows.size()));
    for (const auto &row : m_rows)
        ids.append(row.first);
    return ids;
}

bool MemoryRecordSource::read(RowId id, QVector<QVariant> *values, QString *error) const
{
    const auto it = m_rows.find(id);
    if (it == m_rows.end()) {
        *error = u"Record not found"_s;
        return false;
    }
    *values = it->second;
    return true;
}

// Insertion cannot fail here, so the error text is never set.
bool MemoryRecordSource::insert(const QVector<QVariant> &values, RowId *id, QString *)
{
    *id = m_nextId++;
    m_rows[*id] = values;
    return true;
}

// The old values are ignored and the row is replaced whole.
bool MemoryRecordSource::update(RowId id, const QVector<QVariant> &, const QVector<QVariant> &values, QString *error)
{
    const auto it = m_rows.find(id);
    if (it == m_rows.end()) {
        *error = u"Record not found"_s;
        return false;
    }
    it->second = values;
    return true;
}

bool MemoryRecordSource::remove(RowId id, const QVector<QVariant> &, QString *error)
{
    // erase returns the number of entries removed, which is 0 for an unknown id.
    if (m_rows.erase(id) == 0) {
        *error = u"Record not found"_s;
        return false;
    }
    return true;
}

} // namespace dataset
