/*
 * Holds one record as a byte buffer laid out by a field list: byte 0 is the deletion flag and each
 * field is the slice at its offset and width. Reads decode that slice through the field, and
 * writes either encode a value or copy raw bytes into it. The name overloads resolve to a field
 * number with indexOf and reuse the number-based methods.
 */
#include "DbfRecord.h"

using namespace Qt::StringLiterals;

namespace xbase {

namespace {

// The buffer length is the furthest field end, at least 1 for the flag byte. For example, fields
// at offset 1 width 10 and offset 11 width 8 give 19.
int recordLength(const QList<DbfField> &fields)
{
    int length = 1;
    for (const DbfField &field : fields)
        length = qMax(length, field.offset + field.width);
    return length;
}

XbaseError noField(QStringView name)
{
    return xbaseError(XbaseErrorCode::NotFound, u"No field %1"_s.arg(name));
}

} // namespace

DbfRecord::DbfRecord(QList<DbfField> fields, QByteArray data, qint64 recno)
    : m_fields(std::move(fields)), m_data(std::move(data)), m_recno(recno)
{
    // Data of any other size, empty included, is replaced by a blank record of spaces, which is
    // not deleted. Every field slice therefore lies inside m_data.
    const int length = recordLength(m_fields);
    if (m_data.size() != length)
        m_data = QByteArray(length, ' ');
}

bool DbfRecord::isDeleted() const
{
    return !m_data.isEmpty() && m_data[0] == '*';
}

void DbfRecord::setDeleted(bool deleted)
{
    if (!m_data.isEmpty())
        m_data[0] = deleted ? '*' : ' ';
}

int DbfRecord::indexOf(QStringView name) const
{
    // Only the wanted name is trimmed. Field names are compared as they are stored.
    const QStringView wanted = name.trimmed();
    for (int i = 0; i < m_fields.size(); ++i) {
        if (wanted.compare(m_fields[i].name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QVariant DbfRecord::value(int field) const
{
    if (field < 0 || field >= m_fields.size())
        return QVariant();
    const DbfField &f = m_fields[field];
    return f.decode(QByteArrayView(m_data).sliced(f.offset, f.width));
}

QVariant DbfRecord::value(QStringView name) const
{
    return value(indexOf(name));
}

XbaseResult<QVariant> DbfRecord::checkedValue(int field) const
{
    if (field < 0 || field >= m_fields.size())
        return xbaseError(XbaseErrorCode::NotFound, u"No field number %1"_s.arg(field));
    const DbfField &f = m_fields[field];
    // Unlike value(), an unknown field number or a failed decode comes back as an error rather
    // than a null QVariant.
    return f.decodeChecked(QByteArrayView(m_data).sliced(f.offset, f.width));
}

XbaseStatus DbfRecord::setValue(int field, const QVariant &value)
{
    if (field < 0 || field >= m_fields.size())
        return xbaseError(XbaseErrorCode::NotFound, u"No field number %1"_s.arg(field));
    // at(): a record shares its field list with the table, and a write must not copy the list.
    const DbfField &f = m_fields.at(field);
    XbaseResult<QByteArray> bytes = f.encode(value);
    // Nothing is written when encoding fails, so the record keeps its old bytes.
    if (!bytes)
        return bytes.error();
    m_data.replace(f.offset, f.width, bytes.value());
    return {};
}

XbaseStatus DbfRecord::setValue(QStringView name, const QVariant &value)
{
    const int i = indexOf(name);
    if (i < 0)
        return noField(name);
    return setValue(i, value);
}

void DbfRecord::clear(int field)
{
    if (field >= 0 && field < m_fields.size())
        m_data.replace(m_fields.at(field).offset, m_fields.at(field).width, QByteArray(m_fields.at(field).width, ' '));
}

QByteArray DbfRecord::rawValue(int field) const
{
    if (field < 0 || field >= m_fields.size())
        return {};
    return m_data.mid(m_fields[field].offset, m_fields[field].width);
}

XbaseStatus DbfRecord::setRawValue(int field, const QByteArray &bytes)
{
    if (field < 0 || field >= m_fields.size())
        return xbaseError(XbaseErrorCode::NotFound, u"No field number %1"_s.arg(field));
    const DbfField &f = m_fields.at(field);
    // The size must match because replace() with a different length would shift the later fields
    // and change the record length.
    if (bytes.size() != f.width)
        return xbaseError(XbaseErrorCode::BadValue,
                          u"Field %1: %2 bytes given for width %3"_s.arg(f.name).arg(bytes.size()).arg(f.width));
    m_data.replace(f.offset, f.width, bytes);
    return {};
}

} // namespace xbase
