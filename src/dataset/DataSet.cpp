/*
 * A record set over a RecordSource. It opens the source, builds a field layout in which data
 * fields come first and calculated or lookup fields follow, keeps the visible row ids in m_rows,
 * and holds one buffer for the current record. Navigation reads a row from the source into that
 * buffer. Editing changes the buffer, keeps the old data part in m_oldValues, and post writes
 * through insert or update before rebuilding or resyncing the row list. TempState points m_active
 * at another buffer while calculating or filtering, so field reads go to that buffer. Changes
 * reach attached DataSources through dataEvent, and a detail set re-reads its rows on its master's
 * events.
 */
#include "DataSet.h"

#include "FieldValue.h"
#include "RecordFilter.h"

#include <QDebug>

#include <algorithm>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace dataset {

namespace {

// Names are split on ';' and trimmed, and empty names are dropped, so " a; ;b " gives a and b.
QStringList splitNames(const QString &names)
{
    QStringList result;
    for (const QString &name : names.split(u';', Qt::SkipEmptyParts)) {
        const QString trimmed = name.trimmed();
        if (!trimmed.isEmpty())
            result.append(trimmed);
    }
    return result;
}

// Holds a temporary state and active buffer for calculating, filtering or peeking, and restores them.
class TempState
{
public:
    // The constructor saves the current state and active buffer and installs the temporary ones.
    // The destructor puts them back, so any return inside the scope restores them. It holds
    // references to the data set's members, so it must not outlive that data set. Copying is
    // deleted so the restore happens only once.
    TempState(DataSetState &state, QVector<QVariant> *&active, DataSetState tempState, QVector<QVariant> *buffer)
        : m_state(state), m_active(active), m_savedState(state), m_savedActive(active)
    {
        m_state = tempState;
        m_active = buffer;
    }
    ~TempState()
    {
        m_state = m_savedState;
        m_active = m_savedActive;
    }
    TempState(const TempState &) = delete;
    TempState &operator=(const TempState &) = delete;

private:
    DataSetState &m_state;
    QVector<QVariant> *&m_active;
    DataSetState m_savedState;
    QVector<QVariant> *m_savedActive;
};

const QString kNotEditing = u"Dataset not in edit or insert mode"_s;
const QString kClosed = u"Cannot perform this operation on a closed dataset"_s;

} // namespace

DataSet::DataSet(QObject *parent) : QObject(parent) {}

// Disconnecting from the master and detaching each attached source leaves nothing pointing at the
// destroyed set.
DataSet::~DataSet()
{
    QObject::disconnect(m_masterConnection);
    for (DataSource *source : std::as_const(m_sources))
        source->detach();
}

// The old source is closed through close() before it is replaced. The new source's fields are read
// at the next open.
void DataSet::setRecordSource(std::unique_ptr<RecordSource> source)
{
    close();
    m_source = std::move(source);
}

// ---- fields ----

void DataSet::addField(const FieldDef &def)
{
    // Fields can only be declared while the set is closed. A second declaration with the same
    // name, ignoring case, replaces the first one. A new field keeps index -1 until buildFields
    // places it.
    if (isActive()) {
        qWarning() << "DataSet" << objectName() << ": fields cannot be added while open:" << def.name;
        return;
    }
    for (const auto &owned : m_ownedFields) {
        if (owned->fieldName().compare(def.name, Qt::CaseInsensitive) == 0) {
            owned->m_def = def;
            return;
        }
    }
    m_ownedFields.push_back(std::make_unique<Field>(this, def, -1));
}

QList<Field *> DataSet::fields() const
{
    return m_fields;
}

// Names are compared ignoring case, and the first match wins.
Field *DataSet::findField(const QString &name) const
{
    for (Field *field : m_fields) {
        if (field->fieldName().compare(name, Qt::CaseInsensitive) == 0)
            return field;
    }
    if (!isActive()) { // declared fields can take handlers before the data set opens
        for (const auto &owned : m_ownedFields) {
            if (owned->fieldName().compare(name, Qt::CaseInsensitive) == 0)
                return owned.get();
        }
    }
    return nullptr;
}

Field *DataSet::fieldByName(const QString &name) const
{
    Field *field = findField(name);
    if (!field)
        qWarning() << "DataSet" << objectName() << ": field not found:" << name;
    return field;
}

// Unlike fieldByName, which warns and returns null, this ends the process through qFatal when the
// field is missing.
Field &DataSet::field(const QString &name) const
{
    Field *found = findField(name);
    if (!found)
        qFatal("DataSet %s: no field %s", qPrintable(objectName()), qPrintable(name));
    return *found;
}

// The layout follows the source's definitions in order, each one matched to an unused declared
// Data field of the same name or to a newly created field. Declared non-data fields are appended
// after them. For example, a source with A and B plus a declared B and calculated C gives A 0, B
// 1, C 2 and m_dataFieldCount 2.
bool DataSet::buildFields()
{
    const QList<FieldDef> defs = m_source->fieldDefs();
    QList<Field *> layout;
    QList<Field *> unused;
    for (const auto &owned : m_ownedFields)
        unused.append(owned.get());
    for (const FieldDef &def : defs) {
        Field *field = nullptr;
        for (Field *candidate : std::as_const(unused)) {
            if (candidate->kind() == FieldKind::Data &&
                candidate->fieldName().compare(def.name, Qt::CaseInsensitive) == 0) {
                field = candidate;
                break;
            }
        }
        if (field) {
            unused.removeOne(field);
            // Required is kept when either the declaration or the source asks for it; the rest of
            // the definition comes from the source.
            const bool required = field->m_def.required || def.required;
            field->m_def = def;
            field->m_def.required = required;
        } else {
            // A source field that nobody declared is created and owned here. It stays in
            // m_ownedFields, so a later open matches it by name.
            m_ownedFields.push_back(std::make_unique<Field>(this, def, -1));
            field = m_ownedFields.back().get();
        }
        field->m_index = int(layout.size());
        layout.append(field);
    }
    for (Field *field : std::as_const(unused)) {
        if (field->kind() == FieldKind::Data) {
            // A declared data field the source lacks: once opened from an older layout, it reads as null.
            field->m_index = -1;
            continue;
        }
        field->m_index = int(layout.size());
        layout.append(field);
    }
    m_fields = layout;
    m_dataFieldCount = int(defs.size());
    return true;
}

// Only the data part is copied, limited by the smallest of the three sizes. A short source record
// leaves the rest of the buffer as it was, and calculated slots are never overwritten.
void DataSet::copyData(const QVector<QVariant> &values, QVector<QVariant> &buffer) const
{
    std::copy(values.cbegin(), values.cbegin() + std::min<qsizetype>({values.size(), buffer.size(), m_dataFieldCount}),
              buffer.begin());
}

QVector<QVariant> DataSet::dataPart(const QVector<QVariant> &buffer) const
{
    return buffer.mid(0, m_dataFieldCount);
}

// The value is read through m_active, which is the current record normally and the temporary
// buffer while calculating or filtering. An index of -1 or one past the buffer gives an invalid
// QVariant.
QVariant DataSet::fieldValue(const Field &field) const
{
    if (field.m_index < 0 || field.m_index >= m_active->size())
        return {};
    return m_active->at(field.m_index);
}

bool DataSet::setFieldValue(Field &field, const QVariant &value)
{
    m_error.clear();
    // The checks run in this order: the set is open and the field is placed; only data fields
    // change outside calculation; data fields need Edit or Insert; read-only fields change only
    // while calculating.
    if (!isActive() || field.m_index < 0) {
        m_error = isActive() ? u"Field '%1' not found"_s.arg(field.fieldName()) : kClosed;
        return false;
    }
    const bool calculating = m_state == DataSetState::CalcFields;
    if (field.kind() != FieldKind::Data && !calculating) {
        m_error = u"Field '%1' cannot be modified"_s.arg(field.fieldName());
        return false;
    }
    if (field.kind() == FieldKind::Data && !isEditing()) {
        m_error = kNotEditing;
        return false;
    }
    if (field.isReadOnly() && !calculating) {
        m_error = u"Field '%1' cannot be modified"_s.arg(field.fieldName());
        return false;
    }
    bool ok = true;
    QVariant converted = FieldValue::coerce(value, field.type(), &ok);
    if (!ok) {
        m_error = u"'%1' is not a valid value for field '%2'"_s.arg(value.toString(), field.fieldName());
        return false;
    }
    // A string is cut to the field size, so a size of 5 turns "abcdefg" into "abcde".
    if (field.type() == FieldType::String && field.size() > 0 && converted.toString().size() > field.size())
        converted = converted.toString().left(field.size());

    QVector<QVariant> &buffer = *m_active;
    // While calculating, the value goes straight into the buffer, with no validation, no modified
    // flag and no events.
    if (calculating) {
        buffer[field.m_index] = converted;
        return true;
    }
    const QVariant previous = buffer.at(field.m_index);
    buffer[field.m_index] = converted;
    // OnValidate sees the new value already in the buffer. A refusal restores the previous value
    // and leaves m_modified untouched.
    if (field.m_onValidate && !field.m_onValidate(field)) {
        buffer[field.m_index] = previous;
        return false;
    }
    m_modified = true;
    // The calculated part is saved first, so after recalculation only calculated fields whose
    // values actually changed raise FieldChange.
    const QVector<QVariant> calculatedBefore = buffer.mid(m_dataFieldCount);
    calculateFields(buffer);
    if (field.m_onChange)
        field.m_onChange(field);
    dataEvent(DataEvent::FieldChange, &field);
    // A name looked up or calculated from the field changed with it: its controls show the new one at once.
    for (qsizetype i = m_dataFieldCount; i < m_fields.size() && i < m_active->size(); ++i) {
        if (m_active->at(i) != calculatedBefore.value(i - m_dataFieldCount))
            dataEvent(DataEvent::FieldChange, m_fields.at(i));
    }
    return true;
}

void DataSet::calculateFields(QVector<QVariant> &buffer, std::optional<int> recNo)
{
    // This is skipped when there are no calculated or lookup fields and no onCalcFields handler.
    if (m_fields.size() == m_dataFieldCount && !m_events.onCalcFields)
        return;
    // The record number handed to onCalcFields is the current one, or for a peek or search the
    // given row, counted from 1.
    m_calcRecNo = recNo.value_or(this->recNo());
    TempState temp(m_state, m_active, DataSetState::CalcFields, &buffer);
    for (qsizetype i = m_dataFieldCount; i < m_fields.size(); ++i) {
        Field *field = m_fields.at(i);
        // Every calculated slot is cleared first. Lookups fill their slots, and onCalcFields runs
        // last and can read them.
        buffer[i] = QVariant();
        if (field->kind() != FieldKind::Lookup || !field->def().lookupDataSet)
            continue;
        QVariantList keys;
        for (const QString &name : splitNames(field->def().keyFields)) {
            const Field *key = findField(name);
            // Key fields are resolved in this data set; a key that is missing becomes a null key.
            keys.append(key ? buffer.value(key->m_index) : QVariant());
        }
        DataSet *lookupSet = field->def().lookupDataSet;
        if (!lookupSet->isActive())
            continue;
        // A single key goes through the lookup set's cache; several keys use a full scan. A lookup
        // set that is closed leaves the value null.
        const QVariant found =
            keys.size() == 1
                ? lookupSet->lookupCached(field->def().lookupKeyFields, keys.first(), field->def().lookupResultField)
                : lookupSet->lookup(field->def().lookupKeyFields, keys, field->def().lookupResultField);
        buffer[i] = FieldValue::coerce(found, field->type());
    }
    if (m_events.onCalcFields)
        m_events.onCalcFields(*this);
}

// ---- notification ----

void DataSet::attachSource(DataSource *source)
{
    // A source is added only once.
    if (!m_sources.contains(source))
        m_sources.append(source);
}

void DataSet::detachSource(DataSource *source)
{
    m_sources.removeAll(source);
}

// Every event drops the one-row peek cache. Every event except FieldChange and UpdateState also
// drops the lookup cache, since rows may have changed. Both caches are reset even while controls
// are disabled.
void DataSet::dataEvent(DataEvent event, Field *field)
{
    m_peekPos = -1;
    if (event != DataEvent::FieldChange && event != DataEvent::UpdateState)
        m_lookupCache.clear();
    if (m_disableCount > 0)
        return;
    // Sources are notified from a copy and each one is checked again, so a source detached by an
    // earlier notification is skipped.
    const QList<DataSource *> sources = m_sources;
    for (DataSource *source : sources) {
        if (m_sources.contains(source))
            source->notify(event, field);
    }
}

void DataSet::setState(DataSetState state)
{
    if (m_state == state)
        return;
    m_state = state;
    dataEvent(DataEvent::UpdateState);
}

void DataSet::disableControls()
{
    // Calls nest, and the state at the outermost disable is remembered.
    if (m_disableCount++ == 0)
        m_disableState = m_state;
}

void DataSet::enableControls()
{
    // An enable without a matching disable is ignored. The outermost enable sends UpdateState if
    // the state differs, and DataSetChange unless either state is Inactive.
    if (m_disableCount == 0 || --m_disableCount > 0)
        return;
    if (m_state != m_disableState)
        dataEvent(DataEvent::UpdateState);
    if (m_disableState != DataSetState::Inactive && m_state != DataSetState::Inactive)
        dataEvent(DataEvent::DataSetChange);
}

// A missing handler counts as success. The outer m_aborted is saved and cleared around the call,
// so a nested refusal does not leak outward. A refusal, shown by m_aborted being set, also clears
// m_error.
bool DataSet::callHandler(const DataSetEvents::Handler &handler)
{
    if (!handler)
        return true;
    const bool outer = m_aborted;
    m_aborted = false;
    handler(*this);
    const bool ok = !m_aborted;
    m_aborted = outer;
    if (!ok)
        m_error.clear();
    return ok;
}

// ---- open and close ----

bool DataSet::openSource()
{
    if (!m_source) {
        m_error = u"No record source"_s;
        return false;
    }
    return m_source->open(&m_error);
}

void DataSet::closeSource()
{
    if (m_source)
        m_source->close();
}

// The steps run in order: beforeOpen, open the source, build fields, size the buffer, then collect
// rows. If rows cannot be collected, everything is reset and the source is closed, and the error
// is saved across these steps so it survives them.
bool DataSet::open()
{
    if (isActive())
        return true;
    m_error.clear();
    if (!callHandler(m_events.beforeOpen))
        return false;
    if (!openSource())
        return false;
    buildFields();
    m_buffer = QVector<QVariant>(m_fields.size());
    m_modified = false;
    m_state = DataSetState::Browse;
    if (!rebuildRows()) {
        const QString error = m_error;
        m_state = DataSetState::Inactive;
        m_rows.clear();
        closeSource();
        m_error = error;
        return false;
    }
    loadRow(m_rows.isEmpty() ? -1 : 0);
    m_bof = true;
    m_eof = m_rows.isEmpty();
    // The state was Browse only while rows were collected. Setting it back to Inactive makes
    // setState notice the change and send UpdateState.
    m_state = DataSetState::Inactive;
    setState(DataSetState::Browse);
    dataEvent(DataEvent::DataSetChange);
    callHandler(m_events.afterOpen);
    // AfterScroll runs only when there is a row to show.
    if (!isEmpty())
        callHandler(m_events.afterScroll);
    return true;
}

void DataSet::close()
{
    if (!isActive())
        return;
    if (!callHandler(m_events.beforeClose))
        return;
    // A pending edit is ended without posting, so unposted changes are lost. An insert needs no
    // endEdit.
    if (m_state == DataSetState::Edit && m_source && m_pos >= 0)
        m_source->endEdit(m_rows.at(m_pos));
    setState(DataSetState::Inactive);
    m_rows.clear();
    m_pos = -1;
    m_bof = m_eof = true;
    m_modified = false;
    m_buffer.clear();
    m_oldValues.clear();
    closeSource();
    dataEvent(DataEvent::DataSetChange);
    callHandler(m_events.afterClose);
}

bool DataSet::canModify() const
{
    return m_source && m_source->canModify();
}

// ---- rows, buffers ----

QStringList DataSet::currentKeyFields() const
{
    // A named index gives its key fields from the source; otherwise the index field names are
    // used.
    if (!m_indexName.isEmpty())
        return m_source ? m_source->indexKeyFields(m_indexName) : QStringList();
    return splitNames(m_indexFieldNames);
}

// There is one value per master field name, and a missing master or field gives null.
QVariantList DataSet::masterValues() const
{
    QVariantList values;
    DataSet *master = m_master ? m_master->dataSet() : nullptr;
    for (const QString &name : m_masterFields) {
        const Field *field = master ? master->findField(name) : nullptr;
        values.append(field ? field->value() : QVariant());
    }
    return values;
}

bool DataSet::rebuildRows()
{
    KeyRange masterRange;
    const KeyRange *range = m_range ? &*m_range : nullptr;
    // While the master is open, its current values become both ends of the range and replace any
    // range set by setRange.
    if (m_master && !m_masterFields.isEmpty() && m_master->dataSet() && m_master->dataSet()->isActive()) {
        masterRange.low = masterRange.high = masterValues();
        range = &masterRange;
    }
    QList<RowId> rows;
    if (!m_source->rows(m_indexName, splitNames(m_indexFieldNames), range, &rows, &m_error))
        return false;

    // The filter is compiled again on every rebuild, and a blank text means no filter.
    m_filterPredicate = {};
    if (m_filtered && !m_filterText.trimmed().isEmpty()) {
        QString error;
        m_filterPredicate = RecordFilter::compile(m_filterText, *this, &error);
        if (!m_filterPredicate) {
            m_error = error;
            return false;
        }
    }
    if (m_filtered && (m_filterPredicate || m_events.onFilterRecord)) {
        QList<RowId> kept;
        QVector<QVariant> buffer(m_fields.size());
        // Each row is read into a scratch buffer under Filter state, so the predicate and
        // onFilterRecord read that row through m_active. A read failure leaves m_rows unchanged.
        for (RowId row : std::as_const(rows)) {
            QVector<QVariant> values;
            if (!m_source->read(row, &values, &m_error))
                return false;
            copyData(values, buffer);
            TempState temp(m_state, m_active, DataSetState::Filter, &buffer);
            if (acceptRecord())
                kept.append(row);
        }
        rows = kept;
    }
    m_rows = rows;
    return true;
}

bool DataSet::acceptRecord()
{
    // A row is kept only when both the compiled filter and the handler accept it.
    if (m_filterPredicate && !m_filterPredicate(*this))
        return false;
    return !m_events.onFilterRecord || m_events.onFilterRecord(*this);
}

void DataSet::clearBuffer()
{
    m_buffer = QVector<QVariant>(m_fields.size());
}

// An out-of-range position is clamped into the list, so position 7 with 5 rows loads index 4. An
// empty list gives -1 and a cleared buffer. A read failure leaves the buffer cleared and returns
// false.
bool DataSet::loadRow(int pos)
{
    m_pos = pos;
    clearBuffer();
    if (pos < 0 || pos >= m_rows.size()) {
        m_pos = m_rows.isEmpty() ? -1 : std::clamp(pos, 0, int(m_rows.size()) - 1);
        if (m_pos < 0)
            return true;
    }
    QVector<QVariant> values;
    if (!m_source->read(m_rows.at(m_pos), &values, &m_error))
        return false;
    copyData(values, m_buffer);
    calculateFields(m_buffer);
    return true;
}

// The row id is found again in the rebuilt list. If it is gone, the fallback position is loaded
// after clamping. BOF and EOF are set only when the list is empty.
void DataSet::resyncTo(RowId row, int fallbackPos)
{
    const int pos = int(m_rows.indexOf(row));
    loadRow(pos >= 0 ? pos : fallbackPos);
    m_bof = m_eof = m_rows.isEmpty();
}

bool DataSet::isEmpty() const
{
    // A set in Insert state is not empty even when it has no stored rows.
    return m_rows.isEmpty() && m_state != DataSetState::Insert;
}

int DataSet::recNo() const
{
    // Record numbers count from 1, and -1 means an insert or no row.
    if (m_state == DataSetState::Insert || m_pos < 0)
        return -1;
    return m_pos + 1;
}

// ---- navigation ----

bool DataSet::checkBrowseMode()
{
    // Leaving Edit or Insert sends UpdateRecord first so controls push their pending text, then
    // posts if modified or cancels otherwise. A failed post returns false and keeps editing.
    if (!isEditing())
        return true;
    updateRecord();
    return m_modified ? post() : cancel();
}

void DataSet::updateRecord()
{
    dataEvent(DataEvent::UpdateRecord);
}

bool DataSet::first()
{
    m_error.clear();
    if (!isActive()) {
        m_error = kClosed;
        return false;
    }
    // A pending edit is settled before beforeScroll can refuse. BOF becomes true, and EOF becomes
    // true only for an empty list.
    if (!checkBrowseMode() || !callHandler(m_events.beforeScroll))
        return false;
    loadRow(m_rows.isEmpty() ? -1 : 0);
    m_bof = true;
    m_eof = m_rows.isEmpty();
    dataEvent(DataEvent::DataSetChange);
    callHandler(m_events.afterScroll);
    return true;
}

bool DataSet::last()
{
    m_error.clear();
    if (!isActive()) {
        m_error = kClosed;
        return false;
    }
    if (!checkBrowseMode() || !callHandler(m_events.beforeScroll))
        return false;
    loadRow(int(m_rows.size()) - 1);
    m_eof = true;
    m_bof = m_rows.isEmpty();
    dataEvent(DataEvent::DataSetChange);
    callHandler(m_events.afterScroll);
    return true;
}

// The return value is the number of rows actually moved. A move of 0, or a move past an edge
// already reached in that direction, returns 0. With 5 rows at position 3, moveBy(4) aims at 7, is
// clamped to 4, sets EOF and returns 1.
int DataSet::moveBy(int distance)
{
    m_error.clear();
    if (!isActive()) {
        m_error = kClosed;
        return 0;
    }
    if (!checkBrowseMode() || !callHandler(m_events.beforeScroll))
        return 0;
    if (!((distance > 0 && !m_eof) || (distance < 0 && !m_bof)))
        return 0;
    m_bof = m_eof = false;
    const int count = int(m_rows.size());
    int target = m_pos + distance;
    if (target >= count) {
        target = count - 1;
        m_eof = true;
    }
    if (target < 0) {
        target = count > 0 ? 0 : -1;
        m_bof = true;
    }
    if (count == 0)
        m_bof = m_eof = true;
    const int moved = target - m_pos;
    loadRow(target);
    dataEvent(DataEvent::DataSetScroll);
    callHandler(m_events.afterScroll);
    return moved;
}

// No open check is made here; each caller in this file checks first.
bool DataSet::scrollTo(int pos)
{
    if (!checkBrowseMode() || !callHandler(m_events.beforeScroll))
        return false;
    loadRow(pos);
    m_bof = m_eof = false;
    dataEvent(DataEvent::DataSetChange);
    callHandler(m_events.afterScroll);
    return true;
}

bool DataSet::setRecNo(int recNo)
{
    m_error.clear();
    // Record numbers run from 1 to the number of visible rows.
    if (!isActive() || recNo < 1 || recNo > m_rows.size()) {
        m_error = isActive() ? u"Record number out of range"_s : kClosed;
        return false;
    }
    return scrollTo(recNo - 1);
}

Bookmark DataSet::bookmark() const
{
    // A bookmark is a row id, so it still finds its row after the order changes, as long as the
    // row stays visible.
    if (m_state == DataSetState::Insert || m_pos < 0)
        return {};
    return {m_rows.at(m_pos)};
}

bool DataSet::bookmarkValid(const Bookmark &bookmark) const
{
    return bookmark.isValid() && m_rows.contains(bookmark.row);
}

bool DataSet::gotoBookmark(const Bookmark &bookmark)
{
    m_error.clear();
    if (!isActive()) {
        m_error = kClosed;
        return false;
    }
    if (!checkBrowseMode())
        return false;
    const int pos = int(m_rows.indexOf(bookmark.row));
    if (!bookmark.isValid() || pos < 0) {
        m_error = u"Record not found"_s;
        return false;
    }
    return scrollTo(pos);
}

QList<Field *> DataSet::resolveFields(const QString &names)
{
    // Every name must be placed in the layout, and one missing name gives an empty list with an
    // error. An empty names text gives an empty list without an error.
    QList<Field *> result;
    for (const QString &name : splitNames(names)) {
        Field *field = findField(name);
        if (!field || field->m_index < 0) {
            m_error = u"Field '%1' not found"_s.arg(name);
            return {};
        }
        result.append(field);
    }
    return result;
}

// A linear scan from the first visible row returns the first matching position. It returns -1 when
// nothing matches or a read fails, with m_error set in the second case.
int DataSet::findRow(const QList<Field *> &fields, const QVariantList &values, LocateOptions options)
{
    bool needsCalc = false;
    QVariantList wanted;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        needsCalc = needsCalc || fields.at(i)->kind() != FieldKind::Data;
        const QVariant value = values.value(i);
        // Partial keys compare as text; other values convert to the field's type.
        wanted.append(fields.at(i)->type() == FieldType::String ? FieldValue::coerce(value, FieldType::String)
                                                                : FieldValue::coerce(value, fields.at(i)->type()));
    }
    const bool caseInsensitive = options.testFlag(LocateOption::CaseInsensitive);
    const bool partial = options.testFlag(LocateOption::PartialKey);
    QVector<QVariant> buffer(m_fields.size());
    for (qsizetype pos = 0; pos < m_rows.size(); ++pos) {
        QVector<QVariant> values;
        if (!m_source->read(m_rows.at(pos), &values, &m_error))
            return -1;
        std::fill(buffer.begin(), buffer.end(), QVariant());
        copyData(values, buffer);
        // Calculated values are computed for each row only when a searched field is not a data
        // field.
        if (needsCalc)
            calculateFields(buffer, int(pos) + 1);
        bool match = true;
        for (qsizetype i = 0; i < fields.size() && match; ++i) {
            const QVariant &have = buffer.at(fields.at(i)->m_index);
            const QVariant &want = wanted.at(i);
            if (fields.at(i)->type() == FieldType::String) {
                const QString a = have.toString(), b = want.toString();
                const Qt::CaseSensitivity cs = caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive;
                // With PartialKey, "Smi" matches "Smith". Without it, the whole text must be
                // equal.
                match = partial ? a.startsWith(b, cs) : a.compare(b, cs) == 0;
            } else {
                match = FieldValue::compare(have, want) == 0;
            }
        }
        if (match)
            return int(pos);
    }
    return -1;
}

bool DataSet::locate(const QString &keyFields, const QVariantList &values, LocateOptions options)
{
    m_error.clear();
    if (!isActive()) {
        m_error = kClosed;
        return false;
    }
    const QList<Field *> fields = resolveFields(keyFields);
    if (fields.isEmpty())
        return false;
    // The engine ran the before-scroll handler ahead of posting pending changes.
    if (!callHandler(m_events.beforeScroll) || !checkBrowseMode())
        return false;
    const int pos = findRow(fields, values, options);
    if (pos < 0)
        return false;
    loadRow(pos);
    m_bof = m_eof = false;
    dataEvent(DataEvent::DataSetChange);
    callHandler(m_events.afterScroll);
    return true;
}

// For each key and result pair, one pass over the visible rows builds a hash from key text to
// result, keeping the first row when keys repeat. Later calls are hash lookups until dataEvent
// clears the cache. Calculated fields, a closed set and read errors fall back to lookup.
QVariant DataSet::lookupCached(const QString &keyField, const QVariant &value, const QString &resultField)
{
    const Field *key = findField(keyField);
    const Field *result = findField(resultField);
    if (!isActive() || !key || !result || key->kind() != FieldKind::Data || result->kind() != FieldKind::Data)
        return lookup(keyField, {value}, resultField);
    // The same equality as a search: text exactly, other types by value, null only with null.
    const auto keyText = [type = key->type()](const QVariant &v) {
        if (type == FieldType::String)
            return v.toString();
        // Null gets a text that no string key ever reaches, because string keys return earlier, so
        // null matches only null.
        if (!v.isValid() || v.isNull())
            return u"\u0001"_s;
        if (type == FieldType::Date)
            return QString::number(v.toDate().toJulianDay());
        // Seventeen significant digits keep distinct doubles apart as text.
        return QString::number(v.toDouble(), 'g', 17);
    };
    const QString cacheKey = key->fieldName() + u';' + result->fieldName();
    auto cache = m_lookupCache.find(cacheKey);
    if (cache == m_lookupCache.end()) {
        QHash<QString, QVariant> map;
        for (const RowId row : std::as_const(m_rows)) {
            QVector<QVariant> values;
            if (!m_source->read(row, &values, &m_error))
                return lookup(keyField, {value}, resultField);
            const QString text = keyText(values.value(key->m_index));
            if (!map.contains(text))
                map.insert(text, values.value(result->m_index));
        }
        cache = m_lookupCache.insert(cacheKey, map);
    }
    return cache->value(keyText(FieldValue::coerce(value, key->type())));
}

// One result field returns its value, and several return a list. A row that is not found gives
// null. The found row is read again, with its calculated fields filled.
QVariant DataSet::lookup(const QString &keyFields, const QVariantList &values, const QString &resultFields)
{
    if (!isActive())
        return {};
    const QList<Field *> fields = resolveFields(keyFields);
    const QList<Field *> results = resolveFields(resultFields);
    if (fields.isEmpty() || results.isEmpty())
        return {};
    const int pos = findRow(fields, values, {});
    if (pos < 0)
        return {};
    QVector<QVariant> values2;
    if (!m_source->read(m_rows.at(pos), &values2, &m_error))
        return {};
    QVector<QVariant> buffer(m_fields.size());
    copyData(values2, buffer);
    calculateFields(buffer, pos + 1);
    if (results.size() == 1)
        return buffer.at(results.first()->m_index);
    QVariantList list;
    for (const Field *field : results)
        list.append(buffer.at(field->m_index));
    return list;
}

// ---- editing ----

bool DataSet::edit()
{
    m_error.clear();
    if (isEditing())
        return true;
    if (!isActive()) {
        m_error = kClosed;
        return false;
    }
    if (m_rows.isEmpty())
        return insert();
    if (!canModify()) {
        m_error = u"Cannot modify a read-only dataset"_s;
        return false;
    }
    if (!callHandler(m_events.beforeEdit))
        return false;
    QVector<QVariant> values;
    // The source hands back the record's current values. The data part is kept in m_oldValues for
    // update and delete.
    if (!m_source->beginEdit(m_rows.at(m_pos), &values, &m_error))
        return false;
    clearBuffer();
    copyData(values, m_buffer);
    m_oldValues = dataPart(m_buffer);
    calculateFields(m_buffer);
    m_modified = false;
    setState(DataSetState::Edit);
    dataEvent(DataEvent::RecordChange);
    callHandler(m_events.afterEdit);
    return true;
}

bool DataSet::beginInsert(bool appendAtEnd)
{
    m_error.clear();
    if (!isActive()) {
        m_error = kClosed;
        return false;
    }
    if (!canModify()) {
        m_error = u"Cannot modify a read-only dataset"_s;
        return false;
    }
    // Any pending edit is settled before beforeInsert and beforeScroll run.
    if (!checkBrowseMode() || !callHandler(m_events.beforeInsert) || !callHandler(m_events.beforeScroll))
        return false;
    const int previousPos = m_pos;
    // Append moves to the last row, so a cancel returns there.
    if (appendAtEnd && !m_rows.isEmpty())
        m_pos = int(m_rows.size()) - 1;

    clearBuffer();
    for (Field *field : std::as_const(m_fields)) {
        if (field->kind() == FieldKind::Data && field->defaultValue().isValid())
            m_buffer[field->m_index] = FieldValue::coerce(field->defaultValue(), field->type());
    }
    // For an insert, every old value is null.
    m_oldValues = QVector<QVariant>(m_dataFieldCount);
    m_bof = m_eof = false;
    setState(DataSetState::Insert);

    // A detail row belongs to the master's current row.
    if (m_master && m_master->dataSet()) {
        const QStringList keys = currentKeyFields();
        const QVariantList values = masterValues();
        // Master values go through setFieldValue, so validation and change events run. The i-th
        // key field of the current order gets the i-th master value.
        for (qsizetype i = 0; i < keys.size() && i < values.size(); ++i) {
            if (Field *field = findField(keys.at(i)))
                setFieldValue(*field, values.at(i));
        }
    }
    // A refusal in onNewRecord returns to the row shown before the insert.
    if (!callHandler(m_events.onNewRecord)) {
        setState(DataSetState::Browse);
        m_modified = false;
        loadRow(previousPos);
        m_bof = m_eof = m_rows.isEmpty();
        dataEvent(DataEvent::DataSetChange);
        return false;
    }
    // Defaults and master keys alone do not count as changes, so checkBrowseMode cancels such an
    // untouched insert.
    m_modified = false;
    calculateFields(m_buffer);
    dataEvent(DataEvent::DataSetChange);
    callHandler(m_events.afterInsert);
    callHandler(m_events.afterScroll);
    return true;
}

bool DataSet::insert()
{
    return beginInsert(false);
}

bool DataSet::append()
{
    return beginInsert(true);
}

bool DataSet::appendRecord(const QVariantList &values)
{
    if (!append())
        return false;
    // Values follow data field order, and an invalid QVariant skips a field. The first failure
    // cancels the new record and returns its error.
    for (qsizetype i = 0; i < values.size() && i < m_dataFieldCount; ++i) {
        if (values.at(i).isValid() && !setFieldValue(*m_fields.at(i), values.at(i))) {
            const QString error = m_error;
            cancel();
            m_error = error;
            return false;
        }
    }
    return post();
}

bool DataSet::post()
{
    m_error.clear();
    if (!isEditing()) {
        m_error = isActive() ? kNotEditing : kClosed;
        return false;
    }
    // UpdateRecord lets controls write pending text before beforePost runs and before required
    // data fields are checked for null.
    updateRecord();
    if (!callHandler(m_events.beforePost))
        return false;
    for (qsizetype i = 0; i < m_dataFieldCount; ++i) {
        const Field *field = m_fields.at(i);
        if (field->isRequired() && field->isNull()) {
            m_error = u"Field '%1' must have a value"_s.arg(field->fieldName());
            return false;
        }
    }
    const QVector<QVariant> values = dataPart(m_buffer);
    RowId row = -1;
    const bool inserting = m_state == DataSetState::Insert;
    if (inserting) {
        if (!m_source->insert(values, &row, &m_error))
            return false;
    } else {
        row = m_rows.at(m_pos);
        if (!m_source->update(row, m_oldValues, values, &m_error))
            return false;
        m_source->endEdit(row);
    }

    // The row list is rebuilt after an insert, under a filter or master, or when a key field of
    // the current order changed. For example, in NAME order, editing only AGE keeps the list as it
    // is.
    bool keysChanged = inserting || m_filtered || m_master;
    if (!keysChanged) {
        for (const QString &key : currentKeyFields()) {
            const Field *field = findField(key);
            if (field && field->m_index < m_dataFieldCount &&
                FieldValue::compare(m_oldValues.value(field->m_index), values.at(field->m_index)) != 0)
                keysChanged = true;
        }
    }
    const int previousPos = m_pos;
    m_modified = false;
    m_oldValues.clear();
    setState(DataSetState::Browse);
    if (keysChanged && !rebuildRows()) {
        // The record is stored; only the list of visible rows could not be read again.
        qWarning() << "DataSet" << objectName() << ":" << m_error;
        m_error.clear();
    }
    // The stored row is found again by id; if it is no longer visible, the previous position is
    // shown.
    resyncTo(row, previousPos);
    dataEvent(DataEvent::DataSetChange);
    callHandler(m_events.afterPost);
    return true;
}

bool DataSet::cancel()
{
    m_error.clear();
    // Cancelling when not editing succeeds at once. After an insert there is nothing to end, and
    // loadRow shows the row that was current before it.
    if (!isEditing())
        return true;
    if (!callHandler(m_events.beforeCancel))
        return false;
    if (m_state == DataSetState::Edit && m_pos >= 0)
        m_source->endEdit(m_rows.at(m_pos));
    m_modified = false;
    m_oldValues.clear();
    setState(DataSetState::Browse);
    loadRow(m_pos);
    if (m_rows.isEmpty())
        m_bof = m_eof = true;
    dataEvent(DataEvent::DataSetChange);
    callHandler(m_events.afterCancel);
    return true;
}

bool DataSet::deleteRecord()
{
    m_error.clear();
    if (!isActive()) {
        m_error = kClosed;
        return false;
    }
    // Deleting during an insert only drops the new record.
    if (m_state == DataSetState::Insert)
        return cancel();
    if (m_rows.isEmpty()) {
        m_error = u"Cannot perform this operation on an empty dataset"_s;
        return false;
    }
    if (!canModify()) {
        m_error = u"Cannot modify a read-only dataset"_s;
        return false;
    }
    if (!callHandler(m_events.beforeDelete) || !callHandler(m_events.beforeScroll))
        return false;
    const RowId row = m_rows.at(m_pos);
    QVector<QVariant> values;
    // In Edit, the values read at edit time are passed and the edit is ended first.
    if (m_state == DataSetState::Edit) {
        values = m_oldValues;
        m_source->endEdit(row);
    } else {
        values = dataPart(m_buffer);
    }
    if (!m_source->remove(row, values, &m_error))
        return false;
    m_rows.removeAt(m_pos);
    m_modified = false;
    m_oldValues.clear();
    setState(DataSetState::Browse);
    // The position keeps its index, so the next row is shown, or the new last row when the last
    // one was deleted.
    loadRow(std::min(m_pos, int(m_rows.size()) - 1));
    m_bof = m_eof = m_rows.isEmpty();
    dataEvent(DataEvent::DataSetChange);
    callHandler(m_events.afterDelete);
    callHandler(m_events.afterScroll);
    return true;
}

bool DataSet::flushBuffers()
{
    m_error.clear();
    if (!isActive()) {
        m_error = kClosed;
        return false;
    }
    return m_source->flush(&m_error);
}

bool DataSet::refresh()
{
    m_error.clear();
    if (!isActive()) {
        m_error = kClosed;
        return false;
    }
    if (!checkBrowseMode())
        return false;
    const RowId row = m_pos >= 0 ? m_rows.at(m_pos) : -1;
    if (!m_source->refresh(&m_error) || !rebuildRows())
        return false;
    // The old BOF and EOF flags come back unless the list became empty.
    const bool bof = m_bof, eof = m_eof;
    resyncTo(row, m_pos);
    if (!m_rows.isEmpty()) {
        m_bof = bof;
        m_eof = eof;
    }
    dataEvent(DataEvent::DataSetChange);
    return true;
}

// ---- order, range, filter ----

bool DataSet::applyOrderChange()
{
    // While closed, only the settings are kept. While open, the rows are rebuilt and first() runs
    // the scroll handlers.
    if (!isActive())
        return true;
    if (!rebuildRows())
        return false;
    m_pos = m_rows.isEmpty() ? -1 : 0;
    return first();
}

bool DataSet::setIndexName(const QString &name)
{
    m_error.clear();
    if (isActive() && !checkBrowseMode())
        return false;
    // A name is checked only when the source lists indexes. Choosing an index clears the index
    // field names and the range, and the current row is kept if it is still visible.
    if (!name.isEmpty() && m_source && !m_source->indexNames().isEmpty() && m_source->indexKeyFields(name).isEmpty()) {
        m_error = u"Index not found: %1"_s.arg(name);
        return false;
    }
    m_indexName = name;
    m_indexFieldNames.clear();
    m_range.reset();
    if (!isActive())
        return true;
    const RowId row = m_pos >= 0 ? m_rows.at(m_pos) : -1;
    if (!rebuildRows())
        return false;
    resyncTo(row, 0);
    dataEvent(DataEvent::DataSetChange);
    return true;
}

bool DataSet::setIndexFieldNames(const QString &fields)
{
    m_error.clear();
    if (isActive() && !checkBrowseMode())
        return false;
    m_indexFieldNames = fields;
    m_indexName.clear();
    m_range.reset();
    if (!isActive())
        return true;
    const RowId row = m_pos >= 0 ? m_rows.at(m_pos) : -1;
    if (!rebuildRows())
        return false;
    resyncTo(row, 0);
    dataEvent(DataEvent::DataSetChange);
    return true;
}

// Setting a range needs active key fields, replaces any earlier range and moves to the first row.
bool DataSet::setRange(const QVariantList &low, const QVariantList &high)
{
    m_error.clear();
    if (isActive() && !checkBrowseMode())
        return false;
    if (currentKeyFields().isEmpty()) {
        m_error = u"No index is active"_s;
        return false;
    }
    m_range = KeyRange{low, high};
    return applyOrderChange();
}

bool DataSet::cancelRange()
{
    m_error.clear();
    if (isActive() && !checkBrowseMode())
        return false;
    m_range.reset();
    return applyOrderChange();
}

// The binary search relies on the visible rows being in key order. A key shorter than the index
// compares only its leading fields. A missing or calculated key field gives -1.
int DataSet::findKeyPosition(const QVariantList &key, bool nearest)
{
    const QStringList keys = currentKeyFields();
    QList<Field *> fields;
    for (qsizetype i = 0; i < key.size() && i < keys.size(); ++i) {
        Field *field = findField(keys.at(i));
        if (!field || field->m_index < 0 || field->m_index >= m_dataFieldCount)
            return -1;
        fields.append(field);
    }
    if (fields.isEmpty()) {
        m_error = u"No index is active"_s;
        return -1;
    }
    QVariantList wanted;
    for (qsizetype i = 0; i < fields.size(); ++i)
        wanted.append(FieldValue::coerce(key.at(i), fields.at(i)->type()));
    auto compareAt = [&](int pos) {
        QVector<QVariant> values;
        m_source->read(m_rows.at(pos), &values, &m_error);
        for (qsizetype i = 0; i < fields.size(); ++i) {
            const int c = FieldValue::compare(values.value(fields.at(i)->m_index), wanted.at(i));
            if (c != 0)
                return c;
        }
        return 0;
    };
    // The visible rows are in key order: the first row not below the key.
    int lo = 0, hi = int(m_rows.size());
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (compareAt(mid) < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (nearest)
        return lo < m_rows.size() ? lo : int(m_rows.size()) - 1;
    return lo < m_rows.size() && compareAt(lo) == 0 ? lo : -1;
}

bool DataSet::findKey(const QVariantList &key)
{
    m_error.clear();
    if (!isActive()) {
        m_error = kClosed;
        return false;
    }
    if (!checkBrowseMode())
        return false;
    const int pos = findKeyPosition(key, false);
    return pos >= 0 && scrollTo(pos);
}

bool DataSet::findNearest(const QVariantList &key)
{
    m_error.clear();
    if (!isActive()) {
        m_error = kClosed;
        return false;
    }
    if (!checkBrowseMode())
        return false;
    const int pos = findKeyPosition(key, true);
    return pos >= 0 && scrollTo(pos);
}

bool DataSet::setFilter(const QString &text)
{
    m_error.clear();
    // While open, the text is compiled only to test it, and it is stored whatever the outcome. It
    // is applied only while filtering is on, and a closed set reports errors at open.
    if (isActive() && !text.trimmed().isEmpty()) {
        QString error;
        if (!RecordFilter::compile(text, *this, &error)) {
            m_error = error;
            return false;
        }
    }
    if (isActive() && m_filtered && !checkBrowseMode())
        return false;
    m_filterText = text;
    return m_filtered ? applyOrderChange() : true;
}

bool DataSet::setFiltered(bool filtered)
{
    m_error.clear();
    if (m_filtered == filtered)
        return true;
    if (isActive() && !checkBrowseMode())
        return false;
    m_filtered = filtered;
    return applyOrderChange();
}

// ---- master-detail ----

void DataSet::setMasterSource(DataSource *master, const QString &masterFields)
{
    // The old master connection is dropped before the new one is made. An open detail follows the
    // new master at once.
    QObject::disconnect(m_masterConnection);
    m_master = master;
    m_masterFields = splitNames(masterFields);
    if (master) {
        m_masterConnection = connect(master, &DataSource::dataEvent, this,
                                     [this](DataEvent event, Field *field) { onMasterEvent(event, field); });
    }
    if (isActive())
        masterChanged();
}

void DataSet::onMasterEvent(DataEvent event, Field *field)
{
    if (!isActive())
        return;
    // Row-changing events always make the detail follow. FieldChange does so only for a linked
    // master field, and UpdateState only while the master is not open, so the rows are rebuilt
    // without the master's range. UpdateRecord is ignored.
    switch (event) {
    case DataEvent::RecordChange:
    case DataEvent::DataSetChange:
    case DataEvent::DataSetScroll:
        break;
    case DataEvent::FieldChange:
        if (!field || !m_masterFields.contains(field->fieldName(), Qt::CaseInsensitive))
            return;
        break;
    case DataEvent::UpdateState:
        if (m_master && m_master->dataSet() && m_master->dataSet()->isActive())
            return;
        break;
    case DataEvent::UpdateRecord:
        return;
    }
    masterChanged();
}

bool DataSet::masterChanged()
{
    // Pending detail changes are posted (or dropped when untouched) before the detail follows; a detail
    // row that cannot be posted keeps its values and the detail stays where it is.
    if (!checkBrowseMode())
        return false;
    return applyOrderChange();
}

// ---- grids ----

QString DataSet::displayTextFor(const Field &field, const QVariant &value)
{
    // A field outside the layout is formatted from its type alone.
    if (field.m_index < 0 || field.m_index >= m_active->size())
        return FieldValue::toText(value, field.type());
    // Lent to the active record for the call, rather than copying the record for every cell a grid paints.
    QVariant &slot = (*m_active)[field.m_index];
    QVariant own = std::exchange(slot, value);
    const QString text = field.displayText();
    (*m_active)[field.m_index] = std::move(own);
    return text;
}

// The current row reads from the active buffer, so unposted edits show. Other rows come from a
// one-row peek cache that holds calculated values and is reset by any dataEvent. A read failure
// gives an invalid value.
QVariant DataSet::valueAt(int row, int fieldIndex)
{
    if (!isActive() || fieldIndex < 0 || fieldIndex >= m_fields.size() || row < 0 || row >= m_rows.size())
        return {};
    if (row == m_pos && m_state != DataSetState::Insert)
        return m_active->value(fieldIndex);
    if (m_peekPos != row) {
        QVector<QVariant> values;
        QString error;
        if (!m_source->read(m_rows.at(row), &values, &error))
            return {};
        m_peekBuffer = QVector<QVariant>(m_fields.size());
        copyData(values, m_peekBuffer);
        calculateFields(m_peekBuffer, row + 1);
        m_peekPos = row;
    }
    return m_peekBuffer.value(fieldIndex);
}

} // namespace dataset
