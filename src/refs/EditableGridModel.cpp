/*
 * Makes every cell of the data-set grid editable. An entered text is written through the data set
 * by editing the row, setting the field, posting and flushing.
 */
#include "EditableGridModel.h"

#include "DataSet.h"
#include "Field.h"

namespace refs {

Qt::ItemFlags EditableGridModel::flags(const QModelIndex &index) const
{
    return DataSetTableModel::flags(index) | Qt::ItemIsEditable;
}

bool EditableGridModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    dataset::DataSet *rows = dataSource() ? dataSource()->dataSet() : nullptr;
    const int field = fieldIndex(index.column());
    if (role != Qt::EditRole || !rows || field < 0 || !setCurrentRow(index.row()))
        return false;
    // An unchanged value counts as written, without opening an edit.
    if (rows->field(field)->asString() == value.toString())
        return true;
    if (!rows->edit() || !rows->field(field)->setAsString(value.toString()) || !rows->post() ||
        !rows->flushBuffers()) {
        // The reason is taken first; cancel then takes the data set out of edit mode after a
        // partial failure.
        const QString why = rows->errorString();
        if (rows->isEditing())
            rows->cancel();
        Q_EMIT writeFailed(why);
        return false;
    }
    return true;
}

} // namespace refs
