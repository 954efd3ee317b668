#pragma once

#include <QFrame>

#include <functional>

class QScrollBar;
class QVBoxLayout;

namespace dataset {
class DataSource;
} // namespace dataset

namespace widgets {

class DataSetTableModel;

// Grid of panels over a data source: rowCount() rows (3 unless set) are shown at a time, each as a panel of
// data-aware controls made by the panel factory. The controls of the panel of the current row edit it; those of
// the other panels are pinned to their rows and only show them. Clicking into a panel, the scroll bar and the wheel
// make another row current; the tab order passes through the current panel only, and focus given to the grid goes
// to that panel. No insert or delete of its own.
//   setPanelFactory([](QWidget *parent) { auto *p = new OperationPanel(parent); return p; });
//   setDataSource(operations);   every control in a panel is bound to this source unless it has its own
//   panelRowChanged(panel, row)  a panel now shows another row (-1: none); windows refresh derived labels on it
class DBCtrlGrid : public QFrame
{
    Q_OBJECT
    Q_PROPERTY(int rowCount READ rowCount WRITE setRowCount)
public:
    using PanelFactory = std::function<QWidget *(QWidget *parent)>;

    explicit DBCtrlGrid(QWidget *parent = nullptr);

    dataset::DataSource *dataSource() const;
    void setDataSource(dataset::DataSource *source);
    int rowCount() const { return m_rowCount; }
    void setRowCount(int rows);
    void setPanelFactory(PanelFactory factory);

    int panelCount() const { return int(m_panels.size()); }
    QWidget *panel(int index) const { return m_panels.value(index); }
    int topRow() const { return m_topRow; }
    int panelRow(int index) const; // 0-based data set row shown by the panel, -1 when it shows none
    int currentPanel() const;      // panel of the current row, -1 when none

Q_SIGNALS:
    void panelRowChanged(QWidget *panel, int row);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    // Focus given to the grid goes to the first control of the current row's panel.
    void focusInEvent(QFocusEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    void rebuildPanels();
    void refresh();
    void bindPanel(QWidget *panel);
    void activatePanel(int index);
    void onScrollBar(int value);
    void moveBy(int rows);
    int panelOf(QObject *object) const;
    void focusPanel(int index, bool last, Qt::FocusReason reason);
    void leave(bool forward);

    DataSetTableModel *m_model;
    PanelFactory m_factory;
    QList<QWidget *> m_panels;
    QList<QFrame *> m_frames;
    QList<int> m_shownRows;
    QVBoxLayout *m_panelLayout;
    QScrollBar *m_scrollBar;
    int m_rowCount = 3;
    int m_topRow = 0;
    bool m_refreshing = false;
    bool m_reloaded = false;
};

} // namespace widgets
