/*
 * Shows a window of a data source's rows as a column of framed panels built by a factory, beside a
 * scroll bar whose value is the current row. A DataSetTableModel tracks the rows and the current
 * row. On each reset or move, refresh shifts the top row so the current row stays visible and
 * leaves the current panel's field links unpinned. It pins the other panels' links to their rows,
 * or past the end when they show none, and emits panelRowChanged where a panel's row changed. An
 * event filter on every panel widget turns clicks, keys and focus into a non-current panel into a
 * change of current row or a redirect of focus.
 */
#include "DBCtrlGrid.h"

#include "DataSetTableModel.h"
#include "FieldDataLink.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace widgets {

namespace {
// A pinned row past every row: the panel's controls show nothing.
constexpr int kNoRow = std::numeric_limits<int>::max();
} // namespace

DBCtrlGrid::DBCtrlGrid(QWidget *parent)
    : QFrame(parent), m_model(new DataSetTableModel(this)), m_panelLayout(new QVBoxLayout),
      m_scrollBar(new QScrollBar(Qt::Vertical, this))
{
    setFrameShape(QFrame::StyledPanel);
    setFocusPolicy(Qt::ClickFocus);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    m_panelLayout->setContentsMargins(0, 0, 0, 0);
    m_panelLayout->setSpacing(0);
    layout->addLayout(m_panelLayout, 1);
    layout->addWidget(m_scrollBar);
    m_scrollBar->setAccessibleName(u"Прокрутка строк"_s);
    m_scrollBar->setFocusPolicy(Qt::NoFocus);
    connect(m_scrollBar, &QScrollBar::valueChanged, this, &DBCtrlGrid::onScrollBar);
    // After a reset every panel announces its row again, even when the index is unchanged.
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        m_reloaded = true;
        refresh();
    });
    connect(m_model, &DataSetTableModel::currentRowChanged, this, &DBCtrlGrid::refresh);
}

dataset::DataSource *DBCtrlGrid::dataSource() const
{
    return m_model->dataSource();
}

void DBCtrlGrid::setDataSource(dataset::DataSource *source)
{
    m_model->setDataSource(source);
    for (QWidget *panel : std::as_const(m_panels))
        bindPanel(panel);
    m_reloaded = true;
    refresh();
}

void DBCtrlGrid::setRowCount(int rows)
{
    // At least one panel is always shown, and setting the same count keeps the panels that exist.
    rows = std::max(1, rows);
    if (rows == m_rowCount)
        return;
    m_rowCount = rows;
    rebuildPanels();
}

void DBCtrlGrid::setPanelFactory(PanelFactory factory)
{
    m_factory = std::move(factory);
    rebuildPanels();
}

void DBCtrlGrid::rebuildPanels()
{
    for (QFrame *frame : std::as_const(m_frames))
        delete frame;
    m_frames.clear();
    m_panels.clear();
    m_shownRows.clear();
    if (!m_factory)
        return;
    for (int i = 0; i < m_rowCount; ++i) {
        auto *frame = new QFrame(this);
        frame->setObjectName(u"panel%1"_s.arg(i));
        frame->setFrameShape(QFrame::StyledPanel);
        frame->setAutoFillBackground(true);
        auto *frameLayout = new QVBoxLayout(frame);
        frameLayout->setContentsMargins(2, 2, 2, 2);
        // The factory receives the frame as parent, so the panel sits inside that frame's layout.
        QWidget *panel = m_factory(frame);
        frameLayout->addWidget(panel);
        m_panelLayout->addWidget(frame, 1);
        m_frames << frame;
        m_panels << panel;
        // -2 matches neither a data row nor -1, so the first refresh reports every panel.
        m_shownRows << -2;
        bindPanel(panel);
    }
    // Panels are made after the widgets that follow the grid: put their controls right behind the grid.
    QList<QWidget *> chain;
    for (QWidget *panel : std::as_const(m_panels)) {
        // Collects the panel's focusable descendants in their existing chain order, stopping at
        // the first widget outside the panel.
        for (QWidget *w = panel->nextInFocusChain(); w != panel && panel->isAncestorOf(w); w = w->nextInFocusChain()) {
            if (w->focusPolicy() != Qt::NoFocus)
                chain << w;
        }
    }
    QWidget *previous = this;
    for (QWidget *w : std::as_const(chain)) {
        // The collected controls are chained right after the grid, panel by panel.
        QWidget::setTabOrder(previous, w);
        previous = w;
    }
    m_reloaded = true;
    refresh();
}

void DBCtrlGrid::bindPanel(QWidget *panel)
{
    const auto links = panel->findChildren<FieldDataLink *>();
    for (FieldDataLink *link : links) {
        // A link that already has its own source keeps it.
        if (!link->dataSource())
            link->setDataSource(dataSource());
    }
    // Only the panel and the child widgets it has at this moment get the filter.
    panel->installEventFilter(this);
    const auto children = panel->findChildren<QWidget *>();
    for (QWidget *child : children)
        child->installEventFilter(this);
}

int DBCtrlGrid::panelRow(int index) const
{
    const int row = m_shownRows.value(index, -1);
    // Both the initial -2 and "no row" come back as -1.
    return row >= 0 ? row : -1;
}

int DBCtrlGrid::currentPanel() const
{
    const int current = m_model->currentRow();
    if (current < 0)
        return -1;
    // With top row 4, current row 6 is panel 2; with three panels, current row 8 gives -1.
    const int index = current - m_topRow;
    return index >= 0 && index < m_panels.size() ? index : -1;
}

void DBCtrlGrid::refresh()
{
    // A call made while refresh is already running returns at once.
    if (m_refreshing)
        return;
    m_refreshing = true;
    const int rows = m_model->rowCount();
    const int current = m_model->currentRow();
    // Keep the current row in sight, moving the window of rows as little as possible.
    if (current >= 0) {
        // With three panels and top row 0, current row 5 moves the top to 3 so that rows 3 to 5
        // are shown; current row 1 after that moves it back to 1.
        if (current < m_topRow)
            m_topRow = current;
        else if (current >= m_topRow + m_rowCount)
            m_topRow = current - m_rowCount + 1;
    }
    // With 4 rows and 3 panels the top row is at most 1; with fewer rows than panels it is 0.
    m_topRow = std::clamp(m_topRow, 0, std::max(0, rows - m_rowCount));

    // Signals are blocked so that setting the value does not reach onScrollBar and set the current
    // row again.
    m_scrollBar->blockSignals(true);
    m_scrollBar->setRange(0, std::max(0, rows - 1));
    m_scrollBar->setPageStep(m_rowCount);
    m_scrollBar->setValue(std::max(0, current));
    m_scrollBar->blockSignals(false);
    m_scrollBar->setEnabled(rows > 1);

    const bool reloaded = m_reloaded;
    m_reloaded = false;
    for (int i = 0; i < m_panels.size(); ++i) {
        const int row = m_topRow + i < rows ? m_topRow + i : -1;
        // The current panel's links get -1 and edit the current record; the other panels are
        // pinned to their rows, and empty panels to kNoRow.
        const int pin = row < 0 ? kNoRow : (row == current ? -1 : row);
        const auto links = m_panels.at(i)->findChildren<FieldDataLink *>();
        for (FieldDataLink *link : links)
            link->setPinnedRow(pin);
        m_panels.at(i)->setEnabled(row >= 0);
        // The panel that edits stands out from those that only show their rows.
        m_frames.at(i)->setBackgroundRole(row >= 0 && row == current ? QPalette::Midlight : QPalette::Window);
        // A panel is reported only when its row changed, unless a reset or rebuild asks for all of
        // them.
        if (reloaded || m_shownRows.at(i) != row) {
            m_shownRows[i] = row;
            Q_EMIT panelRowChanged(m_panels.at(i), row);
        }
    }
    m_refreshing = false;
}

void DBCtrlGrid::activatePanel(int index)
{
    const int row = panelRow(index);
    // A click into the current panel or into an empty one changes nothing.
    if (row < 0 || row == m_model->currentRow())
        return;
    m_model->setCurrentRow(row);
    refresh();
}

void DBCtrlGrid::onScrollBar(int value)
{
    // Dragging the bar to 7 makes row 7 current, and refresh then moves the window to show it.
    m_model->setCurrentRow(value);
    refresh();
}

void DBCtrlGrid::moveBy(int rows)
{
    const int current = std::max(0, m_model->currentRow());
    // With 10 rows and current row 8, moveBy(3) lands on row 9; no current row counts as row 0.
    m_model->setCurrentRow(std::clamp(current + rows, 0, std::max(0, m_model->rowCount() - 1)));
}

int DBCtrlGrid::panelOf(QObject *object) const
{
    auto *widget = qobject_cast<QWidget *>(object);
    for (int i = 0; widget && i < m_panels.size(); ++i) {
        if (widget == m_panels.at(i) || m_panels.at(i)->isAncestorOf(widget))
            return i;
    }
    return -1;
}

namespace {

bool takesTabFocus(const QWidget *w)
{
    return (w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisible();
}

} // namespace

void DBCtrlGrid::focusPanel(int index, bool last, Qt::FocusReason reason)
{
    QWidget *panel = m_panels.value(index);
    if (!panel)
        return;
    // The panel's controls were moved behind the grid in the tab order; the panel itself stayed where it was.
    QWidget *found = nullptr;
    // Walks the grid's focus chain from the grid onward and takes the panel's first tabbable
    // control, or with last its final one, which is where Backtab should land.
    for (QWidget *w = nextInFocusChain(); w != this; w = w->nextInFocusChain()) {
        if (panel->isAncestorOf(w) && takesTabFocus(w)) {
            found = w;
            if (!last)
                break;
        }
    }
    if (found)
        found->setFocus(reason);
}

void DBCtrlGrid::leave(bool forward)
{
    // The widgets of every panel are passed over: only the current panel's controls take part in the tab order.
    QWidget *w = this;
    // Skips every widget inside the grid and any that can't take tab focus; if it comes full
    // circle, focus stays where it is.
    do {
        w = forward ? w->nextInFocusChain() : w->previousInFocusChain();
    } while (w != this && (isAncestorOf(w) || !takesTabFocus(w)));
    if (w != this)
        w->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
}

bool DBCtrlGrid::eventFilter(QObject *watched, QEvent *event)
{
    const int index = panelOf(watched);
    const int current = currentPanel();
    // Events in the current panel, or outside every panel, pass through untouched.
    if (index < 0 || index == current)
        return QFrame::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::KeyPress: // a key typed into a panel that only shows its row first makes that row current
        activatePanel(index);
        break;
    case QEvent::FocusIn: {
        // Focus that reaches a panel which only shows its row, other than by a click, belongs to the current
        // panel, or goes past the grid when it was tabbed out of the current panel.
        const auto reason = static_cast<QFocusEvent *>(event)->reason();
        // Tabbing out of the current panel's last control lands in a later panel and goes past the
        // grid. Backtabbing into an earlier panel goes before it. Other arrivals, such as Tab from
        // before the grid reaching panel 0 while panel 2 is current, go to the current panel's
        // controls.
        if (reason == Qt::MouseFocusReason || current < 0)
            activatePanel(index);
        else if (reason == Qt::TabFocusReason && index > current)
            leave(true);
        else if (reason == Qt::BacktabFocusReason && index < current)
            leave(false);
        else
            focusPanel(current, reason == Qt::BacktabFocusReason, reason);
        break;
    }
    default:
        break;
    }
    // Events are never consumed: a click into another panel also reaches its control once that row
    // is current.
    return QFrame::eventFilter(watched, event);
}

void DBCtrlGrid::focusInEvent(QFocusEvent *event)
{
    QFrame::focusInEvent(event);
    // With no current panel, focusPanel finds no panel and focus stays on the grid.
    focusPanel(currentPanel(), event->reason() == Qt::BacktabFocusReason, event->reason());
}

void DBCtrlGrid::wheelEvent(QWheelEvent *event)
{
    // One wheel notch is 120 units, and rolling up goes to earlier rows: 240 gives moveBy(-2).
    // Deltas below 120 are dropped.
    const int steps = event->angleDelta().y() / 120;
    if (steps != 0)
        moveBy(-steps);
    // The wheel is taken even when it moves nothing, so it never scrolls a parent.
    event->accept();
}

} // namespace widgets
