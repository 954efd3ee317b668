#pragma once

#include "DbfField.h"
#include "XbaseResult.h"

#include <QByteArray>
#include <QList>
#include <QStringView>
#include <QVariant>

namespace xbase {

// One record buffer: the deletion flag and the field bytes, with typed access by field.
class DbfRecord
{
public:
    DbfRecord() = default;
    // `data` must hold the whole record (1 + sum of widths); a blank record when empty.
    DbfRecord(QList<DbfField> fields, QByteArray data = {}, qint64 recno = 0);

    qint64 recno() const { return m_recno; } // 1-based, 0 for a record not yet appended
    void setRecno(qint64 recno) { m_recno = recno; }

    bool isDeleted() const;
    void setDeleted(bool deleted);

    const QList<DbfField> &fields() const { return m_fields; }
    int fieldCount() const { return int(m_fields.size()); }
    int indexOf(QStringView name) const; // case-insensitive, -1 when absent

    QVariant value(int field) const;
    QVariant value(QStringView name) const;
    XbaseResult<QVariant> checkedValue(int field) const;
    XbaseStatus setValue(int field, const QVariant &value);
    XbaseStatus setValue(QStringView name, const QVariant &value);
    void clear(int field); // blanks

    QByteArray rawValue(int field) const;
    XbaseStatus setRawValue(int field, const QByteArray &bytes); // exactly the field's width
    const QByteArray &data() const { return m_data; }

private:
    QList<DbfField> m_fields;
    QByteArray m_data;
    qint64 m_recno = 0;
};

} // namespace xbase
