/*
 * Shows a data source's rows in a read-only table view under a multi-title header and keeps the
 * view's current row and the data set's cursor in step in both directions. The model's
 * currentRowChanged and modelReset signals drive followCursor, which moves the selection to the
 * model's current row. The selection model's currentRowChanged drives onCurrentChanged, which asks
 * the model to move the cursor. m_syncing marks the selection changes the grid makes itself, so
 * they are not sent back to the data set. A new model needs connectModel run again, because
 * setModel brings a new selection model.
 */
#include "DBGrid.h"

#include "MultiTitleHeaderView.h"

#include <QHeaderView>

namespace widgets {

DBGrid::DBGrid(QWidget *parent)
    : QTableView(parent), m_model(new DataSetTableModel(this)), m_header(new MultiTitleHeaderView(this))
{
    setHorizontalHeader(m_header);
    setModel(m_model);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setWordWrap(false);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    connectModel();
    // Titles wrap: a narrower column may need a taller header.
    connect(m_header, &QHeaderView::sectionResized, this, &DBGrid::updateGeometries);
}

void DBGrid::connectModel()
{
    connect(m_model, &DataSetTableModel::currentRowChanged, this, &DBGrid::followCursor);
    connect(m_model, &QAbstractItemModel::modelReset, this, &DBGrid::followCursor);
    // selectionModel() belongs to the model now set, so this connection has to be made again after
    // every setModel.
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this, &DBGrid::onCurrentChanged);
}

void DBGrid::setTableModel(DataSetTableModel *model)
{
    model->setParent(this);
    // The new model takes over the source and columns of the one it replaces, so swapping models
    // keeps what the grid shows.
    model->setDataSource(m_model->dataSource());
    model->setColumns(m_model->columns());
    DataSetTableModel *old = m_model;
    QItemSelectionModel *oldSelection = selectionModel();
    m_model = model;
    setModel(m_model);
    // The old selection model and model are deleted only after setModel has installed the new
    // ones, so the view never points at a deleted object.
    delete oldSelection;
    delete old;
    connectModel();
}

dataset::DataSource *DBGrid::dataSource() const
{
    return m_model->dataSource();
}

void DBGrid::setDataSource(dataset::DataSource *source)
{
    m_model->setDataSource(source);
}

void DBGrid::setColumns(const QList<DataSetTableModel::Column> &columns)
{
    m_model->setColumns(columns);
    updateGeometries();
}

void DBGrid::followCursor()
{
    const int row = m_model->currentRow();
    const QModelIndex current = selectionModel()->currentIndex();
    // Nothing to do when the selection is already on the cursor's row; this also covers no cursor
    // row (-1) with no current index (row -1).
    if (row == current.row())
        return;
    m_syncing = true;
    if (row < 0) {
        selectionModel()->clear();
    } else {
        // Keeps the column the user was in; std::max turns the -1 column of an absent current
        // index into column 0.
        const QModelIndex target = m_model->index(row, std::max(0, current.column()));
        selectionModel()->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        scrollTo(target);
    }
    m_syncing = false;
}

void DBGrid::onCurrentChanged(const QModelIndex &current)
{
    if (m_syncing || !current.isValid())
        return;
    // A row the data set cannot move to (its post refused) is not left selected.
    if (!m_model->setCurrentRow(current.row()))
        followCursor();
}

} // namespace widgets
