#pragma once

#include <QList>
#include <QString>

class QObject;
class QWidget;

namespace dataset {
class DataSource;
class Field;
} // namespace dataset

namespace widgets {

class FieldDataLink;

// What every control bound to one field shares: the data source, the field's name and the link between them.
// A control class derives from its Qt widget and from this; the binder reaches any of them through
// dataControls(), whatever the class.
class DataControl
{
public:
    virtual ~DataControl();

    dataset::DataSource *dataSource() const;
    void setDataSource(dataset::DataSource *source);
    QString dataField() const;
    void setDataField(const QString &name);
    // The bound field; null while the source has no open data set or no field of that name.
    dataset::Field *field() const;
    FieldDataLink *dataLink() const { return m_link; }

protected:
    // `owner` is the control itself: the link lives and dies with it.
    explicit DataControl(QObject *owner);

    FieldDataLink *const m_link;
};

// The data-aware controls under `root`, each once.
QList<DataControl *> dataControls(const QWidget *root);

} // namespace widgets
