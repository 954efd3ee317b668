#pragma once

#include "DataSetTableModel.h"

namespace refs {

// A grid model whose cells are typed into: a value entered is written into the row's field and saved at once.
class EditableGridModel : public widgets::DataSetTableModel
{
    Q_OBJECT

public:
    using DataSetTableModel::DataSetTableModel;

    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

Q_SIGNALS:
    // The row could not be saved; the reason is empty when a record rule refused it and has said why.
    void writeFailed(const QString &reason);
};

} // namespace refs
