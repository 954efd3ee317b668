/*
 * Holds the screenful of insured rows as a flat table model. setRows takes the rows, the columns
 * and their titles come from InsuredBrowser::columns(), and each cell is the row's value at that
 * column, given only for the display role.
 */
#include "InsuredPageModel.h"

namespace refs {

void InsuredPageModel::setRows(const QList<InsuredRow> &rows)
{
    // With an unchanged row count the rows are swapped in place and one dataChanged covers the
    // whole block, so the view keeps its current index; a changed count needs a reset because rows
    // appear or vanish.
    if (rows.size() == m_rows.size()) {
        m_rows = rows;
        // Going from an empty list to an empty list sends nothing, as index(-1, …) would not be
        // valid.
        if (!m_rows.isEmpty())
            Q_EMIT dataChanged(index(0, 0), index(int(m_rows.size()) - 1, columnCount() - 1));
        return;
    }
    beginResetModel();
    m_rows = rows;
    endResetModel();
}

int InsuredPageModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int InsuredPageModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(InsuredBrowser::columns().size());
}

QVariant InsuredPageModel::data(const QModelIndex &index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= m_rows.size())
        return {};
    // A column past the end of a row's values gives an empty QVariant rather than failing.
    return m_rows.at(index.row()).values.value(index.column());
}

QVariant InsuredPageModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal)
        return {};
    return InsuredBrowser::columns().value(section).title;
}

} // namespace refs
