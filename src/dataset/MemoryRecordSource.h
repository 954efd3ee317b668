#pragma once

#include "RecordSource.h"

#include <map>

namespace dataset {

// Rows held in memory only: the store of memory tables and of query results.
class MemoryRecordSource : public RecordSource
{
public:
    explicit MemoryRecordSource(QList<FieldDef> defs = {});

    void setFieldDefs(const QList<FieldDef> &defs);
    // Named orders, like the index definitions of a memory table.
    void addIndex(const QString &name, const QStringList &keyFields);
    void clear();

    bool open(QString *) override { return true; }
    void close() override {}
    QList<FieldDef> fieldDefs() const override { return m_defs; }
    QStringList indexNames() const override;
    QStringList indexKeyFields(const QString &indexName) const override;
    QList<RowId> allRows() const override;
    bool read(RowId id, QVector<QVariant> *values, QString *error) const override;
    bool insert(const QVector<QVariant> &values, RowId *id, QString *error) override;
    bool update(RowId id, const QVector<QVariant> &oldValues, const QVector<QVariant> &values, QString *error) override;
    bool remove(RowId id, const QVector<QVariant> &oldValues, QString *error) override;

    int rowCount() const { return int(m_rows.size()); }
    // Puts a removed row back under its old id.
    void restore(RowId id, const QVector<QVariant> &values) { m_rows[id] = values; }

private:
    QList<FieldDef> m_defs;
    QList<QPair<QString, QStringList>> m_indexes;
    std::map<RowId, QVector<QVariant>> m_rows;
    RowId m_nextId = 1;
};

} // namespace dataset
