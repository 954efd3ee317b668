/*
 * Paints holiday-book rows whose IDENT field equals kWorkingException with a cyan background and
 * black, elided text. Selected rows and all other rows use the standard painting.
 */
#include "HolidayDelegate.h"

#include "HolidayBook.h"

#include "DataSet.h"
#include "DataSetTableModel.h"
#include "Field.h"

#include <QPainter>

using namespace Qt::Literals::StringLiterals;

namespace refs {

bool HolidayDelegate::isException(const QModelIndex &index)
{
    const auto *model = qobject_cast<const widgets::DataSetTableModel *>(index.model());
    dataset::DataSet *rows = model && model->dataSource() ? model->dataSource()->dataSet() : nullptr;
    const dataset::Field *kind = rows ? rows->findField(u"IDENT"_s) : nullptr;
    // A model that is not a DataSetTableModel, or a data set without IDENT, never yields an
    // exception.
    return kind && model->fieldValue(index.row(), kind->index()).toInt() == kWorkingException;
}

void HolidayDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    if ((option.state & QStyle::State_Selected) || !isException(index)) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    // save and restore keep the pen and font changes from reaching the next cell painted.
    painter->save();
    painter->fillRect(option.rect, QColor(Qt::cyan));
    painter->setPen(Qt::black);
    painter->setFont(option.font);
    // A 2-pixel inset on the left, top and right.
    const QRect text = option.rect.adjusted(2, 2, -2, 0);
    painter->drawText(text, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                      option.fontMetrics.elidedText(index.data().toString(), Qt::ElideRight, text.width()));
    painter->restore();
}

} // namespace refs
