#pragma once

#include "DataSetEvents.h"
#include "DataSetState.h"
#include "DataSource.h"
#include "Field.h"
#include "RecordSource.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QVector>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace dataset {

enum class LocateOption { CaseInsensitive = 1, PartialKey = 2 };
Q_DECLARE_FLAGS(LocateOptions, LocateOption)

// A position that survives moves: the stored record's identity.
struct Bookmark
{
    RowId row = -1;
    bool isValid() const { return row >= 0; }
    bool operator==(const Bookmark &) const = default;
};

// The cursor over a record source that the program's rules are written against: fields of the active record,
// the states browse / edit / insert, navigation, locate, bookmarks, edit / append / insert / post / cancel /
// delete, the events in the original engine's order, ranges on the current index, a filter, master-detail and
// the data sources that controls observe.
//
// Operations return false on failure: errorString() then holds the reason, or is empty when a handler
// abandoned the operation (abort()).
class DataSet : public QObject
{
    Q_OBJECT
public:
    explicit DataSet(QObject *parent = nullptr);
    ~DataSet() override;

    DataSetEvents &events() { return m_events; }
    QString errorString() const { return m_error; }
    // Called by a handler to abandon the operation that called it.
    void abort() { m_aborted = true; }

    // Calculated and lookup fields, defined before the data set opens.
    void addField(const FieldDef &def);
    QList<Field *> fields() const;
    int fieldCount() const { return int(m_fields.size()); }
    Field *findField(const QString &name) const;   // names ignore case; null when absent
    Field *fieldByName(const QString &name) const; // as findField, but a missing name is a programming error
    // The field of that name for code that names fields it relies on: a missing one stops the program with the
    // data set's and the field's names, so a wrong name fails the first test that reaches it.
    Field &field(const QString &name) const;
    Field *field(int index) const { return m_fields.value(index); }

    bool open();
    void close();
    bool isActive() const { return m_state != DataSetState::Inactive; }
    DataSetState state() const { return m_state; }
    bool isEditing() const { return m_state == DataSetState::Edit || m_state == DataSetState::Insert; }
    bool isModified() const { return m_modified; }
    bool canModify() const;

    bool first();
    bool last();
    bool next() { return moveBy(1) != 0; } // true when the cursor moved
    bool prior() { return moveBy(-1) != 0; }
    int moveBy(int distance);
    bool eof() const { return m_eof; }
    bool bof() const { return m_bof; }
    bool isEmpty() const;
    int recordCount() const { return int(m_rows.size()); }
    int recNo() const; // 1-based position in the visible rows; -1 while inserting or empty
    // Inside the calculated-fields handler: the 1-based position of the row being calculated, which a grid
    // or a search may calculate without moving the cursor; -1 for a row being inserted.
    int calcRecNo() const { return m_calcRecNo; }
    bool setRecNo(int recNo);

    Bookmark bookmark() const;
    bool gotoBookmark(const Bookmark &bookmark);
    bool bookmarkValid(const Bookmark &bookmark) const;

    // Fields separated by ";"; values in the same order. Searches the visible rows from the first.
    bool locate(const QString &keyFields, const QVariantList &values, LocateOptions options = {});
    // Value(s) of resultFields in the first visible row matching the keys, without moving; null when none.
    QVariant lookup(const QString &keyFields, const QVariantList &values, const QString &resultFields);
    // As lookup() on one data field, from a map built once per row set: lookup fields ask for every row shown.
    QVariant lookupCached(const QString &keyField, const QVariant &value, const QString &resultField);

    bool edit();
    bool append();
    bool insert();
    bool post();
    bool cancel();
    bool deleteRecord();
    bool appendRecord(const QVariantList &values);
    // Posts nothing: writes what the source buffers to disk.
    bool flushBuffers();
    bool refresh();

    // Order: a named index of the source, or a list of fields separated by ";".
    QString indexName() const { return m_indexName; }
    bool setIndexName(const QString &name);
    QString indexFieldNames() const { return m_indexFieldNames; }
    bool setIndexFieldNames(const QString &fields);
    QStringList currentKeyFields() const;
    bool setRange(const QVariantList &low, const QVariantList &high);
    bool cancelRange();
    bool hasRange() const { return m_range.has_value(); }
    // Seek on the current order: exact key, or the first row not below it.
    bool findKey(const QVariantList &key);
    bool findNearest(const QVariantList &key);

    QString filter() const { return m_filterText; }
    bool setFilter(const QString &text);
    bool isFiltered() const { return m_filtered; }
    bool setFiltered(bool filtered);

    // The detail follows the master's current row: its current order's leading fields equal masterFields.
    void setMasterSource(DataSource *master, const QString &masterFields);
    DataSource *masterSource() const { return m_master; }

    void disableControls();
    void enableControls();
    bool controlsDisabled() const { return m_disableCount > 0; }

    // Value of a field in the visible row (0-based) without moving the cursor, calculated fields included;
    // for grids. The active row while editing shows its pending values.
    QVariant valueAt(int row, int fieldIndex);
    // The display text `field` gives `value`, a value of another row (for grids): its get-text handler sees that
    // value as the field's.
    QString displayTextFor(const Field &field, const QVariant &value);

    // Values of the active record, data fields then calculated ones; for copying rows.
    QVector<QVariant> activeValues() const { return *m_active; }

protected:
    void setRecordSource(std::unique_ptr<RecordSource> source);
    RecordSource *recordSource() const { return m_source.get(); }
    void setError(const QString &error) { m_error = error; }
    // Prepares the source before opening (a query runs its statement here).
    virtual bool openSource();
    virtual void closeSource();
    // A master row changed; the default restricts this data set by range.
    virtual bool masterChanged();
    QVariantList masterValues() const;
    QStringList masterFieldList() const { return m_masterFields; }

private:
    friend class Field;
    friend class DataSource;

    QVariant fieldValue(const Field &field) const;
    bool setFieldValue(Field &field, const QVariant &value);
    void attachSource(DataSource *source);
    void detachSource(DataSource *source);
    void dataEvent(DataEvent event, Field *field = nullptr);
    void setState(DataSetState state);

    bool callHandler(const DataSetEvents::Handler &handler);
    bool checkBrowseMode();
    void updateRecord();
    bool rebuildRows();
    bool loadRow(int pos);
    void clearBuffer();
    // `recNo` of the calculated row; the active row's when not given.
    void calculateFields(QVector<QVariant> &buffer, std::optional<int> recNo = std::nullopt);
    bool acceptRecord();
    bool scrollTo(int pos);
    void resyncTo(RowId row, int fallbackPos);
    bool applyOrderChange();
    bool buildFields();
    QVector<QVariant> dataPart(const QVector<QVariant> &buffer) const;
    void copyData(const QVector<QVariant> &values, QVector<QVariant> &buffer) const;
    int findRow(const QList<Field *> &fields, const QVariantList &values, LocateOptions options);
    void onMasterEvent(DataEvent event, Field *field);
    QList<Field *> resolveFields(const QString &names);
    bool beginInsert(bool appendAtEnd);
    int findKeyPosition(const QVariantList &key, bool nearest);

    std::unique_ptr<RecordSource> m_source;
    DataSetEvents m_events;
    std::vector<std::unique_ptr<Field>> m_ownedFields; // every field ever defined, so pointers stay valid
    QList<Field *> m_fields;                           // the open layout: data fields, then calculated ones
    int m_dataFieldCount = 0;
    int m_peekPos = -1;
    int m_calcRecNo = -1;
    // "key;result" → key as text → result of the first row with that key.
    QHash<QString, QHash<QString, QVariant>> m_lookupCache;
    QVector<QVariant> m_peekBuffer;

    DataSetState m_state = DataSetState::Inactive;
    QList<RowId> m_rows;
    int m_pos = -1;
    bool m_bof = true;
    bool m_eof = true;
    QVector<QVariant> m_buffer;
    QVector<QVariant> m_oldValues;
    QVector<QVariant> *m_active = &m_buffer;
    bool m_modified = false;
    bool m_aborted = false;
    QString m_error;

    QString m_indexName;
    QString m_indexFieldNames;
    std::optional<KeyRange> m_range;
    QString m_filterText;
    bool m_filtered = false;
    std::function<bool(const DataSet &)> m_filterPredicate;

    QPointer<DataSource> m_master;
    QStringList m_masterFields;
    QMetaObject::Connection m_masterConnection;

    QList<DataSource *> m_sources;
    int m_disableCount = 0;
    DataSetState m_disableState = DataSetState::Inactive;
    DataEvent m_enableEvent = DataEvent::DataSetChange;
};

} // namespace dataset

Q_DECLARE_OPERATORS_FOR_FLAGS(dataset::LocateOptions)
