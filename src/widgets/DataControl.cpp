/*
 * Shared part of the data-aware controls: a FieldDataLink created as a child of the control,
 * through which the data source, the field name and the bound field are read and set. dataControls
 * finds these controls among a widget's descendants.
 */
#include "DataControl.h"

#include "FieldDataLink.h"

#include <QWidget>

namespace widgets {

DataControl::DataControl(QObject *owner) : m_link(new FieldDataLink(owner)) {}

DataControl::~DataControl() = default;

dataset::DataSource *DataControl::dataSource() const
{
    return m_link->dataSource();
}

void DataControl::setDataSource(dataset::DataSource *source)
{
    m_link->setDataSource(source);
}

QString DataControl::dataField() const
{
    return m_link->fieldName();
}

void DataControl::setDataField(const QString &name)
{
    m_link->setFieldName(name);
}

dataset::Field *DataControl::field() const
{
    return m_link->field();
}

QList<DataControl *> dataControls(const QWidget *root)
{
    QList<DataControl *> controls;
    // findChildren searches the whole tree below root; dynamic_cast is needed because DataControl
    // is not a QObject, so qobject_cast cannot reach it.
    for (QWidget *w : root->findChildren<QWidget *>())
        if (auto *control = dynamic_cast<DataControl *>(w))
            controls << control;
    return controls;
}

} // namespace widgets
