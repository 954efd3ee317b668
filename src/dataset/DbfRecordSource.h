#pragma once

#include "RecordSource.h"

#include <DbfTable.h>

namespace dataset {

// Records of a dBase file through the table engine: record numbers are the row ids, production tags the
// named orders, record locks held while a row is edited. Deleted records are not shown.
class DbfRecordSource : public RecordSource
{
public:
    DbfRecordSource() = default;

    void setPath(const QString &path) { m_path = path; }
    QString path() const { return m_path; }
    void setOpenMode(xbase::DbfOpenMode mode) { m_mode = mode; }
    xbase::DbfTable &table() { return m_table; }

    bool open(QString *error) override;
    void close() override;
    QList<FieldDef> fieldDefs() const override { return m_defs; }
    QStringList indexNames() const override;
    QStringList indexKeyFields(const QString &indexName) const override;
    QList<RowId> allRows() const override;
    bool rows(const QString &indexName, const QStringList &keyFields, const KeyRange *range, QList<RowId> *out,
              QString *error) override;
    bool read(RowId id, QVector<QVariant> *values, QString *error) const override;
    bool canModify() const override { return m_mode != xbase::DbfOpenMode::ReadOnly; }
    bool beginEdit(RowId id, QVector<QVariant> *values, QString *error) override;
    void endEdit(RowId id) override;
    bool insert(const QVector<QVariant> &values, RowId *id, QString *error) override;
    bool update(RowId id, const QVector<QVariant> &oldValues, const QVector<QVariant> &values, QString *error) override;
    bool remove(RowId id, const QVector<QVariant> &oldValues, QString *error) override;
    bool flush(QString *error) override;
    bool refresh(QString *error) override;

private:
    bool fill(xbase::DbfRecord *record, const QVector<QVariant> &values, QString *error) const;

    QString m_path;
    xbase::DbfOpenMode m_mode = xbase::DbfOpenMode::Shared;
    xbase::DbfTable m_table;
    QList<FieldDef> m_defs;
    QList<int> m_columns; // engine field index of each data field
};

} // namespace dataset
