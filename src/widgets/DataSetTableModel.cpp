/*
 * Table model showing a data source's records as rows and a chosen list of fields as columns, for
 * grids and drop-down lists. resolveFields caches the field indexes, the data set shown, whether
 * it was active and the row count; only a model reset renews them. The source's dataEvent drives
 * resets, row repaints and currentRowChanged, and stateChanged goes to checkShape, which resets
 * only when the cached shape no longer matches. Row n is the data set's record n+1, and while a
 * record is being inserted an extra last row stands for it.
 */
#include "DataSetTableModel.h"

#include "DataSet.h"
#include "Field.h"
#include "FieldValue.h"

namespace widgets {

using dataset::DataEvent;
using dataset::DataSet;
using dataset::DataSetState;
using dataset::DataSource;

DataSetTableModel::DataSetTableModel(QObject *parent) : QAbstractTableModel(parent) {}

void DataSetTableModel::setDataSource(DataSource *source)
{
    // Setting the same source again keeps the connections and causes no reset.
    if (m_source == source)
        return;
    // Connections to the previous source are dropped, so its events no longer reach this model.
    for (const auto &c : std::as_const(m_connections))
        disconnect(c);
    m_connections.clear();
    m_source = source;
    if (m_source) {
        m_connections << connect(m_source, &DataSource::dataEvent, this, &DataSetTableModel::onDataEvent)
                      << connect(m_source, &DataSource::stateChanged, this, &DataSetTableModel::checkShape)
                      << connect(m_source, &QObject::destroyed, this, &DataSetTableModel::reset);
    }
    reset();
}

void DataSetTableModel::setColumns(const QList<Column> &columns)
{
    beginResetModel();
    m_columns = columns;
    resolveFields();
    endResetModel();
}

void DataSetTableModel::resolveFields()
{
    m_fieldIndexes.clear();
    const DataSet *ds = dataSet();
    for (const Column &column : std::as_const(m_columns)) {
        const dataset::Field *f = ds && ds->isActive() ? ds->findField(column.fieldName) : nullptr;
        // A column whose field is not found gets -1 and shows empty.
        m_fieldIndexes << (f ? f->index() : -1);
    }
    m_rowCount = 0;
    m_shownDataSet = const_cast<DataSet *>(ds);
    m_active = ds && ds->isActive();
    if (m_active)
        m_rowCount = ds->recordCount() + (inserting() ? 1 : 0);
}

void DataSetTableModel::reset()
{
    beginResetModel();
    resolveFields();
    endResetModel();
    // A reset loses the views' current index, so the current row is announced again for them to
    // follow.
    Q_EMIT currentRowChanged(currentRow());
}

DataSet *DataSetTableModel::dataSet() const
{
    // A disabled source shows nothing, as its controls do.
    return m_source && m_source->isEnabled() ? m_source->dataSet() : nullptr;
}

void DataSetTableModel::checkShape()
{
    // Going into edit changes nothing the view shows; opening, closing, an insert or another data set does.
    const DataSet *ds = dataSet();
    const bool active = ds && ds->isActive();
    const int rows = active ? ds->recordCount() + (inserting() ? 1 : 0) : 0;
    // Example: entering Insert adds a row, so the counts differ and the model resets; entering
    // edit keeps them all equal.
    if (ds != m_shownDataSet || active != m_active || rows != m_rowCount)
        reset();
}

bool DataSetTableModel::inserting() const
{
    const DataSet *ds = dataSet();
    return ds && ds->state() == DataSetState::Insert;
}

void DataSetTableModel::onDataEvent(DataEvent event, dataset::Field *)
{
    switch (event) {
    case DataEvent::DataSetChange:
        reset();
        break;
    case DataEvent::UpdateState: // the source's stateChanged follows
        break;
    case DataEvent::DataSetScroll:
        // A cursor move changes no cell, only which row is current.
        Q_EMIT currentRowChanged(currentRow());
        break;
    case DataEvent::FieldChange:
    case DataEvent::RecordChange: {
        const int row = currentRow();
        // Only the current row can have changed, so just its cells across all columns are
        // repainted.
        if (row >= 0 && row < m_rowCount && !m_columns.isEmpty())
            Q_EMIT dataChanged(index(row, 0), index(row, int(m_columns.size()) - 1));
        break;
    }
    case DataEvent::UpdateRecord:
        break;
    }
}

int DataSetTableModel::currentRow() const
{
    const DataSet *ds = dataSet();
    if (!ds || !ds->isActive() || m_rowCount == 0)
        return -1;
    if (inserting())
        return m_rowCount - 1;
    const int recNo = ds->recNo();
    // recNo counts from 1; a value of 0 or past the rows gives -1.
    return recNo > 0 && recNo <= m_rowCount ? recNo - 1 : -1;
}

bool DataSetTableModel::setCurrentRow(int row)
{
    DataSet *ds = dataSet();
    if (!ds || row < 0 || row >= m_rowCount)
        return false;
    // Staying on the same row succeeds without asking the data set.
    if (row == currentRow())
        return true;
    // setRecNo's false passes through, which the grid uses to put its selection back.
    return ds->setRecNo(row + 1);
}

int DataSetTableModel::fieldIndex(int column) const
{
    // A column past the list gives -1, like an unfound field.
    return m_fieldIndexes.value(column, -1);
}

QVariant DataSetTableModel::fieldValue(int row, int fieldIndex) const
{
    DataSet *ds = dataSet();
    if (!ds || fieldIndex < 0 || row < 0 || row >= m_rowCount)
        return {};
    // The record being edited or inserted shows its pending values.
    if (row == currentRow() && ds->isEditing()) {
        const dataset::Field *f = ds->field(fieldIndex);
        // A null pending value becomes an invalid QVariant.
        return f && !f->isNull() ? f->value() : QVariant();
    }
    // Every other row is read from the data set by position.
    return ds->valueAt(row, fieldIndex);
}

QString DataSetTableModel::displayText(int row, int column) const
{
    const int fi = fieldIndex(column);
    DataSet *ds = dataSet();
    if (fi < 0 || !ds)
        return {};
    const dataset::Field *f = ds->field(fi);
    // A field with a display rule of its own (a coded field showing its text) shows the row's value through it.
    QString text = f->hasGetText() ? ds->displayTextFor(*f, fieldValue(row, fi))
                                   : dataset::FieldValue::toText(fieldValue(row, fi), f->type());
    // Character fields come padded from the table.
    while (text.endsWith(u' '))
        text.chop(1);
    return text;
}

int DataSetTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rowCount;
}

int DataSetTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant DataSetTableModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return displayText(index.row(), index.column());
    case Qt::TextAlignmentRole: {
        const DataSet *ds = dataSet();
        const int fi = fieldIndex(index.column());
        if (!ds || fi < 0)
            return {};
        const auto type = ds->field(fi)->type();
        // Numeric field types are right-aligned, all others left-aligned.
        const bool number = type == dataset::FieldType::SmallInt || type == dataset::FieldType::Integer ||
                            type == dataset::FieldType::Float;
        return QVariant::fromValue(Qt::AlignVCenter | (number ? Qt::AlignRight : Qt::AlignLeft));
    }
    default:
        return {};
    }
}

QVariant DataSetTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= m_columns.size())
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
        const Column &column = m_columns.at(section);
        // An empty title falls back to the field's name, as for the columns DBLookupComboBox
        // builds.
        return column.title.isEmpty() ? column.fieldName : column.title;
    }
    return {};
}

} // namespace widgets
