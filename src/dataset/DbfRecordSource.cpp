/*
 * Adapts a dBase table engine to the record-source interface the data set reads through. open()
 * must run first: it builds the field definitions and the map from each definition to its engine
 * column, and read(), fill() and rows() index by that map. rows() walks a production tag when the
 * order has a single key field, and otherwise lets the base class sort a scan. beginEdit() locks a
 * record and rereads it, and endEdit() releases the lock. Every engine failure becomes user text
 * naming the file path.
 */
#include "DbfRecordSource.h"

#include "FieldValue.h"

#include "XbaseErrorText.h"

#include <QFileInfo>

using namespace Qt::Literals::StringLiterals;

namespace dataset {

namespace {

// Nulls stay invalid. Integer types are narrowed through toLongLong() to int, so any numeric
// QVariant the engine hands back reaches the data set as an int.
QVariant plainValue(const QVariant &value, FieldType type)
{
    if (!value.isValid() || value.isNull())
        return {};
    if (type == FieldType::SmallInt || type == FieldType::Integer)
        return QVariant(int(value.toLongLong()));
    return value;
}

} // namespace

bool DbfRecordSource::open(QString *error)
{
    const xbase::XbaseStatus status = m_table.open(m_path, m_mode);
    if (!status) {
        *error = xbase::userErrorText(status.error(), m_path);
        return false;
    }
    // Both lists are cleared so that opening again after close() does not append a second copy of
    // every field.
    m_defs.clear();
    m_columns.clear();
    const QList<xbase::DbfField> &fields = m_table.fields();
    for (int i = 0; i < fields.size(); ++i) {
        const xbase::DbfField &f = fields.at(i);
        if (f.kind() == xbase::DbfFieldKind::Unsupported)
            continue;
        // m_defs and m_columns grow together, so entry i of each describes the same field.
        // Example: engine fields NAME (C), X (unsupported), QTY (N 3,0) give defs [NAME, QTY] and
        // columns [0, 2].
        m_defs.append(FieldDef::data(f.name, fieldTypeForDbase(f.type, f.width, f.decimals), f.width, f.decimals));
        m_columns.append(i);
    }
    return true;
}

void DbfRecordSource::close()
{
    m_table.close();
}

QStringList DbfRecordSource::indexNames() const
{
    return m_table.tagNames();
}

QStringList DbfRecordSource::indexKeyFields(const QString &indexName) const
{
    // Tag names match without regard to case. The key expression is split on '+', so "LAST+FIRST"
    // yields ["LAST", "FIRST"]. An unknown name yields an empty list.
    for (const xbase::DbfTagInfo &tag : m_table.tags()) {
        if (tag.name.compare(indexName, Qt::CaseInsensitive) != 0)
            continue;
        QStringList fields;
        for (const QString &part : tag.expression.split(u'+'))
            fields.append(part.trimmed());
        return fields;
    }
    return {};
}

QList<RowId> DbfRecordSource::allRows() const
{
    // A table that cannot be read shows the rows up to the damage, as reading them one by one would.
    QList<RowId> rows;
    // The callback returns true to keep scanning. A record whose first byte is '*' carries the
    // dBase deletion flag and is skipped.
    const xbase::XbaseStatus scanned = m_table.scan([&rows](qint64 recno, QByteArrayView record) {
        if (record.front() != '*')
            rows.append(recno);
        return true;
    });
    Q_UNUSED(scanned);
    return rows;
}

bool DbfRecordSource::rows(const QString &indexName, const QStringList &keyFields, const KeyRange *range,
                           QList<RowId> *out, QString *error)
{
    // An empty index name gives no keys, so it always takes the base-class path. So do compound
    // tags and ranges with more than one value per bound.
    const QStringList keys = indexName.isEmpty() ? QStringList() : indexKeyFields(indexName);
    // Tags on one field walk the index; other orders sort a scan.
    if (keys.size() != 1 || (range && (range->low.size() > 1 || range->high.size() > 1)))
        return RecordSource::rows(indexName, keyFields, range, out, error);

    // fieldIndex() is taken to be negative for a name missing from m_defs, for example a tag built
    // on an unsupported column.
    const int column = fieldIndex(keys.first());
    if (column < 0) {
        *error = u"Field '%1' not found"_s.arg(keys.first());
        return false;
    }
    const FieldType type = m_defs.at(column).type;
    xbase::DbfKeyRange keyRange;
    if (range) {
        const QVariant low = FieldValue::coerce(range->low.value(0), type);
        const QVariant high = FieldValue::coerce(range->high.value(0), type);
        // This branch is reached only when both bounds were given and both converted to null. For
        // a non-text key no stored value can match, so the result is empty and still counts as
        // success.
        if (!low.isValid() && !high.isValid() && !range->low.isEmpty() && !range->high.isEmpty()) {
            // A range on a blank key: blank texts, and no numbers or dates at all.
            if (type != FieldType::String) {
                out->clear();
                return true;
            }
            keyRange = xbase::DbfKeyRange::equal(QString());
        } else {
            // Without a range, keyRange stays default-constructed and is passed to tagRecords()
            // that way.
            keyRange = xbase::DbfKeyRange::between(low, high);
        }
    }
    const xbase::XbaseResult<QList<qint64>> records = m_table.tagRecords(indexName, keyRange);
    if (!records) {
        *error = xbase::userErrorText(records.error(), m_path);
        return false;
    }
    // The tag lists record numbers regardless of the deletion flag, so deleted records are dropped
    // here to agree with allRows().
    const xbase::XbaseResult<QList<qint64>> live = m_table.withoutDeleted(records.value());
    if (!live) {
        *error = xbase::userErrorText(live.error(), m_path);
        return false;
    }
    *out = live.value();
    return true;
}

bool DbfRecordSource::read(RowId id, QVector<QVariant> *values, QString *error) const
{
    const xbase::XbaseResult<xbase::DbfRecord> record = m_table.readRecord(id);
    if (!record) {
        *error = xbase::userErrorText(record.error(), m_path);
        return false;
    }
    // The output is resized to the visible fields. Value i is taken from engine column
    // m_columns[i], not from column i.
    values->resize(m_defs.size());
    for (qsizetype i = 0; i < m_defs.size(); ++i)
        (*values)[i] = plainValue(record.value().value(m_columns.at(i)), m_defs.at(i).type);
    return true;
}

bool DbfRecordSource::beginEdit(RowId id, QVector<QVariant> *values, QString *error)
{
    // The lock comes before the reread, so the values returned are the ones held under the lock.
    const xbase::XbaseStatus locked = m_table.lockRecord(id);
    if (!locked) {
        // Another desk holds the record while it edits it: say so in the user's words, not the engine's.
        *error = locked.code() == xbase::XbaseErrorCode::Locked
                     ? u"Запись редактируется на другом рабочем месте (%1, запись %2): изменить ее сейчас нельзя, "
                       u"попробуйте позже."_s.arg(QFileInfo(m_table.fileName()).fileName())
                           .arg(id)
                     : xbase::userErrorText(locked.error(), m_path);
        return false;
    }
    // Another user may have changed the record since it was shown.
    if (!read(id, values, error)) {
        // Releases the lock taken above, so a failed edit start does not leave the record locked.
        m_table.unlockRecord(id);
        return false;
    }
    return true;
}

void DbfRecordSource::endEdit(RowId id)
{
    m_table.unlockRecord(id);
}

bool DbfRecordSource::fill(xbase::DbfRecord *record, const QVector<QVariant> &values, QString *error) const
{
    // Only indices present in both m_defs and values are written. Extra values are ignored, and
    // columns beyond a short vector keep their contents. The loop stops at the first column that
    // fails, and nothing has been written to the table at that point.
    for (qsizetype i = 0; i < m_defs.size() && i < values.size(); ++i) {
        const QVariant &value = values.at(i);
        xbase::XbaseStatus status;
        if (!value.isValid() || value.isNull())
            record->clear(m_columns.at(i));
        else
            status = record->setValue(m_columns.at(i), value);
        if (!status) {
            *error = xbase::userErrorText(status.error(), m_path);
            return false;
        }
    }
    return true;
}

bool DbfRecordSource::insert(const QVector<QVariant> &values, RowId *id, QString *error)
{
    // The record starts from the engine's blank record. The row id returned is the record number
    // given by appendRecord().
    xbase::DbfRecord record = m_table.newRecord();
    if (!fill(&record, values, error))
        return false;
    const xbase::XbaseResult<qint64> appended = m_table.appendRecord(record);
    if (!appended) {
        *error = xbase::userErrorText(appended.error(), m_path);
        return false;
    }
    *id = appended.value();
    return true;
}

// The old values are not consulted. The record lock from beginEdit() is what guards the row.
bool DbfRecordSource::update(RowId id, const QVector<QVariant> &, const QVector<QVariant> &values, QString *error)
{
    // Start from the stored bytes so that fields this layer does not show keep their values.
    xbase::XbaseResult<xbase::DbfRecord> record = m_table.readRecord(id);
    if (!record) {
        *error = xbase::userErrorText(record.error(), m_path);
        return false;
    }
    if (!fill(&record.value(), values, error))
        return false;
    const xbase::XbaseStatus written = m_table.writeRecord(id, record.value());
    if (!written) {
        *error = xbase::userErrorText(written.error(), m_path);
        return false;
    }
    return true;
}

// Only the record number is needed, and the old values go unused. Whether the engine marks or
// removes the record is decided inside deleteRecord().
bool DbfRecordSource::remove(RowId id, const QVector<QVariant> &, QString *error)
{
    const xbase::XbaseStatus status = m_table.deleteRecord(id);
    if (!status)
        *error = xbase::userErrorText(status.error(), m_path);
    return status.ok();
}

bool DbfRecordSource::flush(QString *error)
{
    const xbase::XbaseStatus status = m_table.flush();
    if (!status)
        *error = xbase::userErrorText(status.error(), m_path);
    return status.ok();
}

bool DbfRecordSource::refresh(QString *error)
{
    const xbase::XbaseStatus status = m_table.refresh();
    if (!status)
        *error = xbase::userErrorText(status.error(), m_path);
    return status.ok();
}

} // namespace dataset
