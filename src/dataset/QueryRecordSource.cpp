/*
 * Extends the memory store so that each insert, update and remove is also stored through the
 * matching update statement. Without caching, the statement runs before the memory change, so a
 * failed statement leaves the rows untouched. With caching, each change is recorded in m_pending
 * with its kind, the row as read and a sequence number. applyUpdates replays the changes by that
 * number, and cancelUpdates reverses them in memory.
 */
#include "QueryRecordSource.h"

#include <algorithm>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace dataset {

// Rows go through the base insert, so no statement runs; ids keep counting on from earlier loads.
void QueryRecordSource::load(const QList<FieldDef> &columns, const QList<QVector<QVariant>> &rows)
{
    setFieldDefs(columns);
    m_pending.clear();
    RowId id = 0;
    QString error;
    for (const QVector<QVariant> &row : rows)
        MemoryRecordSource::insert(row, &id, &error);
}

bool QueryRecordSource::run(Change change, const QVector<QVariant> &values, const QVector<QVariant> &oldValues,
                            QString *error)
{
    const QString &statement = change == Change::Insert   ? m_updateSql.insertSql
                               : change == Change::Modify ? m_updateSql.modifySql
                                                          : m_updateSql.deleteSql;
    // A change whose statement is empty fails instead of being silently kept only in memory.
    if (statement.isEmpty()) {
        *error = u"No statement to store this change"_s;
        return false;
    }
    QVariantMap params;
    const QList<FieldDef> defs = fieldDefs();
    // Each field gives three parameters. For a field "id" with new value 5 and old value 4: ID=5,
    // NEW_ID=5, OLD_ID=4. An insert passes no old values, so its OLD_ parameters are invalid.
    for (qsizetype i = 0; i < defs.size(); ++i) {
        const QString name = defs.at(i).name.toUpper();
        params.insert(name, values.value(i));
        params.insert(u"NEW_"_s + name, values.value(i));
        params.insert(u"OLD_"_s + name, oldValues.value(i));
    }
    const SqlOutcome outcome = m_executor->exec(m_directory, statement, params);
    if (!outcome.ok)
        *error = outcome.error;
    return outcome.ok;
}

bool QueryRecordSource::insert(const QVector<QVariant> &values, RowId *id, QString *error)
{
    if (!m_cached && !run(Change::Insert, values, {}, error))
        return false;
    if (!MemoryRecordSource::insert(values, id, error))
        return false;
    if (m_cached)
        m_pending[*id] = {Change::Insert, {}, m_order++};
    return true;
}

bool QueryRecordSource::update(RowId id, const QVector<QVariant> &oldValues, const QVector<QVariant> &values,
                               QString *error)
{
    if (!m_cached && !run(Change::Modify, values, oldValues, error))
        return false;
    QVector<QVariant> stored;
    // The stored row is read before it is overwritten, so the cache can keep the values from
    // before the change.
    if (!read(id, &stored, error) || !MemoryRecordSource::update(id, oldValues, values, error))
        return false;
    // A row changed twice keeps the values it was read with.
    if (m_cached && m_pending.find(id) == m_pending.end())
        m_pending[id] = {Change::Modify, stored, m_order++};
    return true;
}

bool QueryRecordSource::remove(RowId id, const QVector<QVariant> &oldValues, QString *error)
{
    // A delete passes the old values as both sets, so the plain and OLD_ parameters both carry the
    // deleted row.
    if (!m_cached && !run(Change::Delete, oldValues, oldValues, error))
        return false;
    QVector<QVariant> stored;
    if (!read(id, &stored, error) || !MemoryRecordSource::remove(id, oldValues, error))
        return false;
    if (!m_cached)
        return true;
    const auto it = m_pending.find(id);
    // A modified row that is then deleted becomes a delete that keeps the values it was first read
    // with.
    if (it == m_pending.end())
        m_pending[id] = {Change::Delete, stored, m_order++};
    else if (it->second.change == Change::Insert)
        m_pending.erase(it); // never stored: nothing to delete
    else
        it->second.change = Change::Delete;
    return true;
}

bool QueryRecordSource::applyUpdates(QString *error)
{
    // The map iterates by id, so a copy is sorted by sequence number; editing row 7 and then
    // inserting row 3 runs the modify first.
    std::vector<std::pair<RowId, Pending>> ordered(m_pending.begin(), m_pending.end());
    std::sort(ordered.begin(), ordered.end(),
              [](const auto &a, const auto &b) { return a.second.order < b.second.order; });
    for (const auto &[id, pending] : ordered) {
        // A deleted row is no longer in memory, so its old values are used; the other changes read
        // the row's current values.
        QVector<QVariant> values = pending.oldValues;
        if (pending.change != Change::Delete && !read(id, &values, error))
            return false;
        if (!run(pending.change, values, pending.oldValues, error))
            return false;
        // Stored now: it must not be stored twice if a later change fails.
        m_pending.erase(id);
    }
    return true;
}

void QueryRecordSource::cancelUpdates()
{
    QString error;
    // Inserts are removed, modified rows get their read values back, and deleted rows return under
    // their old ids; errors are ignored.
    for (const auto &[id, pending] : m_pending) {
        switch (pending.change) {
        case Change::Insert:
            MemoryRecordSource::remove(id, {}, &error);
            break;
        case Change::Modify:
            MemoryRecordSource::update(id, {}, pending.oldValues, &error);
            break;
        case Change::Delete:
            restore(id, pending.oldValues);
            break;
        }
    }
    m_pending.clear();
}

} // namespace dataset
