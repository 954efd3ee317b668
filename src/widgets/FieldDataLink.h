#pragma once

#include "DataSource.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

class QWidget;

namespace dataset {
class Field;
} // namespace dataset

namespace widgets {

// Binds one control to one field of a data source: the control reads the field when the link says the data
// changed and writes through writeValue()/writeText(), which first put the data set into edit (as typing into a
// bound control did). The control itself keeps no data.
//
// A link can be pinned to one visible row (0-based) instead of the active record: it then shows that row's
// values and never writes. The panel grid pins the links of the panels that are not current.
//
//   setDataSource(src); setFieldName(u"FAMILY"_s);
//   value() / text()          what the control shows (null / "" when unbound)
//   canModify()               false while unbound, the source is read-only, the field is read-only or pinned
//   writeValue(v) / writeText(t)  edit + set; false (with errorString()) when refused
//   dataChanged()             reload the display; stateChanged() re-evaluate canModify(); updateRecord() commit
class FieldDataLink : public QObject
{
    Q_OBJECT
public:
    explicit FieldDataLink(QObject *parent = nullptr);

    dataset::DataSource *dataSource() const { return m_source; }
    void setDataSource(dataset::DataSource *source);
    QString fieldName() const { return m_fieldName; }
    void setFieldName(const QString &name);

    // The bound field; null while there is no open data set or no field of that name.
    dataset::Field *field() const;
    bool isActive() const { return field() != nullptr; }
    bool isEditing() const;
    bool canModify() const;

    int pinnedRow() const { return m_pinnedRow; }
    void setPinnedRow(int row); // -1 follows the active record

    QVariant value() const;
    QString text() const; // editing text: dates dd.mm.yyyy, numbers as typed, null as ""

    bool edit();
    bool writeValue(const QVariant &value);
    bool writeText(const QString &text);
    QString errorString() const { return m_error; }
    // Shows the reason of the last refused write, when there is one (a locked record, a value the field refused).
    void reportError(QWidget *parent) const;

Q_SIGNALS:
    void dataChanged();
    void stateChanged();
    void updateRecord();

private:
    void onDataChanged(dataset::Field *field);
    void connectSource();

    QPointer<dataset::DataSource> m_source;
    QString m_fieldName;
    int m_pinnedRow = -1;
    QString m_error;
    QList<QMetaObject::Connection> m_connections;
};

} // namespace widgets
