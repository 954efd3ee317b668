#pragma once

#include "SheetLayout.h"

#include <QAbstractScrollArea>

namespace spreadsheet {

class Sheet;

// Shows a sheet read-only, with column letters and row numbers, grid lines, merged areas, borders,
// alignment, wrapping and widths. The sheet is not copied: call refresh() after changing it.
class SheetView : public QAbstractScrollArea
{
    Q_OBJECT

public:
    explicit SheetView(QWidget *parent = nullptr);

    void setSheet(const Sheet *sheet);
    const Sheet *sheet() const { return m_sheet; }
    void refresh();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void updateScrollBars();

    const Sheet *m_sheet = nullptr;
    SheetLayout m_layout;
    int m_headerHeight = 20;
    int m_headerWidth = 40;
};

} // namespace spreadsheet
