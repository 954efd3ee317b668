#pragma once

#include "DataSetState.h"

#include <QObject>

namespace dataset {

class DataSet;
class Field;

// What happened to the data set, as data-aware controls need to know it.
enum class DataEvent {
    FieldChange,   // one field of the active record got a new value
    RecordChange,  // the active record changed as a whole (edit began, values reloaded)
    DataSetChange, // the rows changed (open, post, cancel, delete, range, filter, refresh)
    DataSetScroll, // the cursor moved
    UpdateRecord,  // a post is coming: controls write what they hold
    UpdateState,   // the state changed
};

// The link between one data set and the controls bound to it. Controls never hold data; they read the fields
// of dataSet() when told that data changed.
class DataSource : public QObject
{
    Q_OBJECT
public:
    explicit DataSource(QObject *parent = nullptr);
    explicit DataSource(DataSet *dataSet, QObject *parent = nullptr);
    ~DataSource() override;

    DataSet *dataSet() const { return m_dataSet; }
    void setDataSet(DataSet *dataSet);
    DataSetState state() const;

    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    // Typing into a control of a browsed record puts the data set into edit mode.
    bool autoEdit() const { return m_autoEdit; }
    void setAutoEdit(bool autoEdit) { m_autoEdit = autoEdit; }
    // What a control calls before changing a field: edits the record when allowed, true when it may write.
    bool edit();

Q_SIGNALS:
    void dataEvent(dataset::DataEvent event, dataset::Field *field);
    // A field (field set) or the whole record or row set (field null) changed, the cursor included.
    void dataChanged(dataset::Field *field);
    void stateChanged();
    void updateData();

private:
    friend class DataSet;
    void notify(DataEvent event, Field *field);
    void detach();

    DataSet *m_dataSet = nullptr;
    bool m_enabled = true;
    bool m_autoEdit = true;
};

} // namespace dataset
