#pragma once

#include "InsuredBrowser.h"

#include <QWidget>

#include <optional>

class QScrollBar;
class QTableView;

namespace refs {

class InsuredPageModel;

// The grid of the insured-persons base: a screenful of rows around the current person, in policy order. Only the
// rows on screen are read; arrows, pages, Ctrl+Home and Ctrl+End, the wheel and the scroll bar move through the
// base by its index. The scroll bar shows roughly where the screen stands in the base.
class InsuredGrid : public QWidget
{
    Q_OBJECT

public:
    explicit InsuredGrid(QWidget *parent = nullptr);

    // The base to show, from its first person; null shows nothing.
    void setBrowser(InsuredBrowser *browser);
    // Puts the person of a place on screen as the current row (a search's result), at the top where the base goes
    // on far enough.
    void showPlace(const xbase::NtxCursor &place);
    void toFirst();
    void toLast();
    // Moves the current row by `count` persons.
    void moveBy(int count);

    // Record number of the current person; 0 when none.
    qint64 currentRecord() const;
    // The rows on screen, the current one among them.
    const QList<InsuredRow> &shownRows() const;
    int currentRow() const { return m_row; }
    QTableView *view() const { return m_view; }

Q_SIGNALS:
    // A reading of the base failed; the grid keeps what it showed.
    void readFailed(const QString &reason);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    int pageRows() const;
    // The screen from `top`, the current row `row` rows below it; a screen the base does not fill to the bottom
    // starts earlier.
    void fill(xbase::NtxCursor top, int row);
    void scrollBy(int count);
    void onScrollAction(int action);
    void showCurrent();
    bool check(const QString &error);

    InsuredBrowser *m_browser = nullptr;
    QTableView *m_view;
    QScrollBar *m_bar;
    InsuredPageModel *m_model;
    std::optional<xbase::NtxCursor> m_top;
    int m_row = 0;
    bool m_syncing = false;
};

} // namespace refs
