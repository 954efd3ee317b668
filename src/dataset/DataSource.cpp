/*
 * Connects observers to one data set: setDataSet registers this source with the data set, which
 * then calls notify with its data events, and each event is re-emitted as a Qt signal. While
 * disabled, the source reports Inactive and emits nothing from notify.
 */
#include "DataSource.h"

#include "DataSet.h"

namespace dataset {

DataSource::DataSource(QObject *parent) : QObject(parent) {}

DataSource::DataSource(DataSet *dataSet, QObject *parent) : QObject(parent)
{
    setDataSet(dataSet);
}

DataSource::~DataSource()
{
    if (m_dataSet)
        m_dataSet->detachSource(this);
}

void DataSource::setDataSet(DataSet *dataSet)
{
    // Setting the same data set again emits no signals.
    if (m_dataSet == dataSet)
        return;
    // Detaching first keeps this source registered with at most one data set.
    if (m_dataSet)
        m_dataSet->detachSource(this);
    m_dataSet = dataSet;
    if (m_dataSet)
        m_dataSet->attachSource(this);
    Q_EMIT stateChanged();
    Q_EMIT dataChanged(nullptr);
}

DataSetState DataSource::state() const
{
    // Observers see Inactive when no data set is attached or the source is disabled.
    return m_dataSet && m_enabled ? m_dataSet->state() : DataSetState::Inactive;
}

void DataSource::setEnabled(bool enabled)
{
    if (m_enabled == enabled)
        return;
    m_enabled = enabled;
    Q_EMIT stateChanged();
    Q_EMIT dataChanged(nullptr);
}

bool DataSource::edit()
{
    if (!m_dataSet || !m_enabled || !m_dataSet->isActive())
        return false;
    // A record already in edit or insert counts as success.
    if (m_dataSet->isEditing())
        return true;
    return m_autoEdit && m_dataSet->edit();
}

void DataSource::notify(DataEvent event, Field *field)
{
    if (!m_enabled)
        return;
    Q_EMIT dataEvent(event, field);
    switch (event) {
    case DataEvent::UpdateState:
        Q_EMIT stateChanged();
        break;
    case DataEvent::FieldChange:
        Q_EMIT dataChanged(field);
        break;
    case DataEvent::RecordChange:
    case DataEvent::DataSetChange:
    case DataEvent::DataSetScroll:
        Q_EMIT dataChanged(nullptr);
        break;
    case DataEvent::UpdateRecord:
        Q_EMIT updateData();
        break;
    }
}

void DataSource::detach()
{
    // Clears the link without calling detachSource.
    m_dataSet = nullptr;
    Q_EMIT stateChanged();
}

} // namespace dataset
