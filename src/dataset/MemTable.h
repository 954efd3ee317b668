#pragma once

#include "DataSet.h"

namespace dataset {

class MemoryRecordSource;

// A data set whose rows live in memory only and are never written to disk.
class MemTable : public DataSet
{
    Q_OBJECT
public:
    explicit MemTable(QObject *parent = nullptr);
    explicit MemTable(const QList<FieldDef> &dataFields, QObject *parent = nullptr);

    // Replaces the data fields; the table closes and loses its rows.
    void setFieldDefs(const QList<FieldDef> &dataFields);
    // A named order over fields (";"-separated) that setIndexName can select.
    void addIndex(const QString &name, const QString &fields);
    // Removes every row; the table stays open.
    bool emptyTable();

private:
    MemoryRecordSource *m_memory;
};

} // namespace dataset
