/*
 * Builds a data set over an in-memory row store that it creates, hands to the base class and keeps
 * a raw pointer to. Field, index and clearing requests go straight to that store.
 */
#include "MemTable.h"

#include "MemoryRecordSource.h"

namespace dataset {

MemTable::MemTable(QObject *parent) : MemTable({}, parent) {}

MemTable::MemTable(const QList<FieldDef> &dataFields, QObject *parent) : DataSet(parent)
{
    // The pointer stays usable after the move because the unique_ptr passes ownership to the base,
    // and the object itself is not freed.
    auto source = std::make_unique<MemoryRecordSource>(dataFields);
    m_memory = source.get();
    setRecordSource(std::move(source));
}

void MemTable::setFieldDefs(const QList<FieldDef> &dataFields)
{
    close();
    m_memory->setFieldDefs(dataFields);
}

void MemTable::addIndex(const QString &name, const QString &fields)
{
    QStringList names;
    // "a; b;;c" yields a, b, c: empty parts are skipped and each name is trimmed.
    for (const QString &field : fields.split(u';', Qt::SkipEmptyParts))
        names.append(field.trimmed());
    m_memory->addIndex(name, names);
}

bool MemTable::emptyTable()
{
    const bool wasActive = isActive();
    // A pending edit is cancelled first; if that fails, the rows are kept and false is returned.
    if (wasActive && !cancel())
        return false;
    close();
    m_memory->clear();
    // A table that was closed stays closed, and one that was open reopens empty.
    return wasActive ? open() : true;
}

} // namespace dataset
