#pragma once

#include "DataSetTableModel.h"

#include <QTableView>

namespace widgets {

class MultiTitleHeaderView;

// Read-only grid over a data source with multi-level column titles ("Common|Title").
//   setDataSource(sheets); setColumns({{u"START"_s, u"Медико- технологический лист|с"_s}, ...});
// The selected row follows the data set's cursor, and choosing a row moves the cursor there.
class DBGrid : public QTableView
{
    Q_OBJECT
public:
    explicit DBGrid(QWidget *parent = nullptr);

    dataset::DataSource *dataSource() const;
    void setDataSource(dataset::DataSource *source);
    void setColumns(const QList<DataSetTableModel::Column> &columns);
    DataSetTableModel *tableModel() const { return m_model; }
    // A model of its own kind (one that edits in place, say) instead of the plain one; the grid takes it over.
    void setTableModel(DataSetTableModel *model);
    MultiTitleHeaderView *titleHeader() const { return m_header; }

private:
    void connectModel();
    void followCursor();
    void onCurrentChanged(const QModelIndex &current);

    DataSetTableModel *m_model;
    MultiTitleHeaderView *m_header;
    bool m_syncing = false;
};

} // namespace widgets
