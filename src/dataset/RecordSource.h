#pragma once

#include "FieldDef.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

namespace dataset {

// Identity of a stored record within its source (a DBF record number, a memory row id); bookmarks hold it.
using RowId = qint64;

// A range on the leading fields of an order: a row is inside when its key, cut to the length of each bound,
// lies between low and high inclusive.
struct KeyRange
{
    QVariantList low;
    QVariantList high;
};

// The storage behind a data set: DBF file, memory rows or a query result. The data set keeps the cursor,
// the buffers, the states and the events; a source only stores and lists records.
class RecordSource
{
public:
    virtual ~RecordSource() = default;

    virtual bool open(QString *error) = 0;
    virtual void close() = 0;
    virtual QList<FieldDef> fieldDefs() const = 0;

    virtual QStringList indexNames() const { return {}; }
    // Fields of a named index, in key order; empty when the source has no such index.
    virtual QStringList indexKeyFields(const QString &indexName) const;

    // Live rows in physical order.
    virtual QList<RowId> allRows() const = 0;
    // Live rows ordered by the named index (or by keyFields when indexName is empty; both empty: physical
    // order), restricted to the range when one is given. The default sorts and filters allRows().
    virtual bool rows(const QString &indexName, const QStringList &keyFields, const KeyRange *range, QList<RowId> *out,
                      QString *error);

    virtual bool read(RowId id, QVector<QVariant> *values, QString *error) const = 0;

    virtual bool canModify() const { return true; }
    // A record about to be edited: a source shared with other programs locks and re-reads it here.
    virtual bool beginEdit(RowId id, QVector<QVariant> *values, QString *error) { return read(id, values, error); }
    virtual void endEdit(RowId) {}
    virtual bool insert(const QVector<QVariant> &values, RowId *id, QString *error) = 0;
    virtual bool update(RowId id, const QVector<QVariant> &oldValues, const QVector<QVariant> &values,
                        QString *error) = 0;
    virtual bool remove(RowId id, const QVector<QVariant> &oldValues, QString *error) = 0;
    virtual bool flush(QString *) { return true; }
    // Re-reads what other users may have changed.
    virtual bool refresh(QString *) { return true; }

protected:
    int fieldIndex(const QString &name) const;
};

} // namespace dataset
