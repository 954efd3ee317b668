/*
 * Keeps a card's data sets in their writing order. Each operation clears the error first, then
 * stops at the first set that fails and keeps that set's error text. Posting walks the list
 * forward and cancelling walks it backward. deleteStored runs one SQL delete per named table file,
 * then rereads the open sets.
 */
#include "CardTables.h"

#include "DataSet.h"
#include "Query.h"
#include "Table.h"

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace forms {

CardTables::CardTables(const QList<dataset::DataSet *> &dataSets)
{
    // Nulls are dropped here, so the loops below dereference each entry without checking.
    for (dataset::DataSet *set : dataSets)
        if (set)
            m_dataSets << set;
}

bool CardTables::isEditing() const
{
    // A closed set counts as not editing.
    return std::any_of(m_dataSets.cbegin(), m_dataSets.cend(),
                       [](const dataset::DataSet *set) { return set->isActive() && set->isEditing(); });
}

bool CardTables::fail(const dataset::DataSet &set)
{
    m_error = set.errorString();
    return false;
}

bool CardTables::post()
{
    m_error.clear();
    for (dataset::DataSet *set : std::as_const(m_dataSets)) {
        if (!set->isActive())
            continue;
        // Every open set is flushed, whether or not it was editing.
        if ((set->isEditing() && !set->post()) || !set->flushBuffers())
            return fail(*set);
    }
    return true;
}

bool CardTables::cancel()
{
    m_error.clear();
    for (auto it = m_dataSets.crbegin(); it != m_dataSets.crend(); ++it) {
        dataset::DataSet *set = *it;
        if (!set->isActive())
            continue;
        if ((set->isEditing() && !set->cancel()) || !set->flushBuffers())
            return fail(*set);
    }
    return true;
}

bool CardTables::deleteStored(const QString &dataDir, const QString &keyField, const QVariant &key)
{
    m_error.clear();
    for (dataset::DataSet *set : std::as_const(m_dataSets)) {
        const auto *table = qobject_cast<dataset::Table *>(set);
        // Only sets that are tables with a table name have a file to delete from.
        if (!table || table->tableName().isEmpty())
            continue;
        dataset::Query query;
        query.setDatabaseName(dataDir);
        // The key is bound as a parameter, while the table name is quoted and `keyField` is
        // inserted as given.
        query.setSql(u"delete from \"%1\" where %2=:key"_s.arg(table->tableName(), keyField));
        query.setParam(u"key"_s, key);
        if (!query.execSql())
            return fail(query);
    }
    // Rereading happens only after every delete succeeded; a failure returns before it, with
    // earlier tables' rows already gone.
    for (dataset::DataSet *set : std::as_const(m_dataSets))
        if (set->isActive())
            set->refresh();
    return true;
}

} // namespace forms
