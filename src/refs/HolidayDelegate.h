#pragma once

#include <QStyledItemDelegate>

namespace refs {

// Draws the exceptions of the holiday book (working days off) on aqua, except the row selected, which keeps the
// grid's selection colours.
class HolidayDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Whether a row is drawn as an exception: the data set's IDENT of that row is 2.
    static bool isException(const QModelIndex &index);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

} // namespace refs
