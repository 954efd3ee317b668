#pragma once

#include "InsuredBrowser.h"

#include <QAbstractTableModel>

namespace refs {

// The screenful of insured persons the grid shows, one column per field of InsuredBrowser::columns().
class InsuredPageModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    using QAbstractTableModel::QAbstractTableModel;

    void setRows(const QList<InsuredRow> &rows);
    const QList<InsuredRow> &rows() const { return m_rows; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QList<InsuredRow> m_rows;
};

} // namespace refs
