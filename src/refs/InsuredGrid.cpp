/*
 * Shows a scrolling list of insured people without loading them all. The model holds only one
 * screen of rows, read from the browser starting at the index cursor m_top, and m_row is the
 * current row inside that page. Keys, the wheel and a separate scroll bar all lead to moveBy,
 * scrollBy, toFirst, toLast or a placeAt jump. Each one settles a new top and calls fill to reload
 * the page, and showCurrent then syncs the selection and the bar's thumb.
 */
#include "InsuredGrid.h"

#include "InsuredPageModel.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTableView>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace refs {

namespace {

// The bar's resolution: its value is the current record's share of the index times this.
constexpr int kBarRange = 10000;
// Rows scrolled per wheel notch.
constexpr int kWheelRows = 3;

} // namespace

InsuredGrid::InsuredGrid(QWidget *parent)
    : QWidget(parent), m_view(new QTableView(this)), m_bar(new QScrollBar(Qt::Vertical, this)),
      m_model(new InsuredPageModel(this))
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_view);
    layout->addWidget(m_bar);
    m_view->setObjectName(QStringLiteral("InsuredView"));
    m_view->setModel(m_model);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    // The view's own bar could only scroll the one loaded page, so it is hidden and m_bar stands
    // in.
    m_view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->setWordWrap(false);
    m_view->verticalHeader()->hide();
    m_view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_view->verticalHeader()->setDefaultSectionSize(m_view->fontMetrics().height() + 6);
    m_view->horizontalHeader()->setStretchLastSection(true);
    // Keys arrive at the view and wheel events at its viewport, so both are filtered here.
    m_view->installEventFilter(this);
    m_view->viewport()->installEventFilter(this);
    setFocusProxy(m_view);
    m_bar->setRange(0, kBarRange);
    m_bar->setSingleStep(1);
    connect(m_bar, &QScrollBar::actionTriggered, this, &InsuredGrid::onScrollAction);
    connect(m_view->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) {
                // m_syncing is set while showCurrent changes the selection itself, so that change
                // does not feed back into m_row. A cleared selection is ignored too.
                if (m_syncing || !current.isValid())
                    return;
                m_row = current.row();
                showCurrent();
            });
}

void InsuredGrid::setBrowser(InsuredBrowser *browser)
{
    m_browser = browser;
    m_top.reset();
    m_row = 0;
    m_model->setRows({});
    if (m_browser && m_browser->isOpen())
        toFirst();
}

bool InsuredGrid::check(const QString &error)
{
    if (error.isEmpty())
        return true;
    Q_EMIT readFailed(error);
    return false;
}

int InsuredGrid::pageRows() const
{
    const int height = m_view->viewport()->height();
    // Example: a viewport 300 px high with 20 px rows gives 15 rows; the result is never below 1.
    const int row = std::max(1, m_view->verticalHeader()->defaultSectionSize());
    return std::max(1, height / row);
}

qint64 InsuredGrid::currentRecord() const
{
    const QList<InsuredRow> &rows = m_model->rows();
    return m_row >= 0 && m_row < rows.size() ? rows.at(m_row).recno : 0;
}

const QList<InsuredRow> &InsuredGrid::shownRows() const
{
    return m_model->rows();
}

void InsuredGrid::fill(xbase::NtxCursor top, int row)
{
    if (!m_browser)
        return;
    const int page = pageRows();
    QString error;
    auto rows = m_browser->rowsFrom(top, page, &error);
    if (!rows)
        return (void)check(error);
    if (rows->size() < page && !rows->isEmpty()) {
        // The end of the base: the screen ends with its last person.
        const auto back = top.skip(-(page - int(rows->size())));
        if (!back)
            return (void)check(back.error().message);
        // skip returns the signed distance moved, so moving the top back 5 raises the row by 5.
        // Near the start of the index it may move fewer.
        row -= back.value();
        rows = m_browser->rowsFrom(top, page, &error);
        if (!rows)
            return (void)check(error);
    }
    m_top = top;
    m_row = std::clamp(row, 0, std::max(0, int(rows->size()) - 1));
    m_model->setRows(*rows);
    showCurrent();
}

void InsuredGrid::showCurrent()
{
    m_syncing = true;
    if (m_model->rows().isEmpty()) {
        m_view->selectionModel()->clear();
    } else {
        const QModelIndex at = m_model->index(m_row, std::max(0, m_view->currentIndex().column()));
        m_view->selectionModel()->setCurrentIndex(at, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    // The thumb is left alone while the user drags it, so it does not jump under the mouse.
    if (m_top && !m_bar->isSliderDown()) {
        xbase::NtxCursor current = *m_top;
        (void)current.skip(m_row);
        const qint64 count = m_browser ? m_browser->recordCount() : 0;
        // The thumb's size is the page's share of all records: 15 rows of 1000 gives 150. A count
        // of 0 gives the whole range.
        m_bar->setPageStep(int(std::clamp<qint64>(count ? kBarRange * pageRows() / count : kBarRange, 1, kBarRange)));
        m_bar->setValue(int(std::lround(current.share() * kBarRange)));
    }
    m_syncing = false;
}

void InsuredGrid::showPlace(const xbase::NtxCursor &place)
{
    if (place.isValid())
        fill(place, 0);
}

void InsuredGrid::toFirst()
{
    if (!m_browser)
        return;
    QString error;
    // No place and no error means an empty base, so the page is emptied.
    if (const auto place = m_browser->firstPlace(&error); place && place->isValid())
        fill(*place, 0);
    else if (check(error))
        m_model->setRows({});
}

void InsuredGrid::toLast()
{
    if (!m_browser)
        return;
    QString error;
    const auto place = m_browser->lastPlace(&error);
    if (!place || !place->isValid())
        return (void)check(error);
    // The last person at the bottom of the screen.
    fill(*place, pageRows() - 1);
}

void InsuredGrid::moveBy(int count)
{
    if (!m_top || count == 0)
        return;
    const int page = pageRows();
    const int target = m_row + count;
    // Within the loaded page only the highlight moves, with no read.
    if (target >= 0 && target < m_model->rows().size() && target < page) {
        m_row = target;
        showCurrent();
        return;
    }
    // Otherwise the target is counted from the top record; skip stops at either end of the index
    // and reports how far it got.
    xbase::NtxCursor current = *m_top;
    const auto moved = current.skip(target);
    if (!moved)
        return (void)check(moved.error().message);
    if (moved.value() >= 0 && moved.value() < page) {
        m_row = moved.value();
        showCurrent();
        return;
    }
    if (moved.value() < 0) {
        fill(current, 0);
        return;
    }
    // Past the page, the reached record goes to the bottom row with page − 1 records above it.
    // Example: page 15, m_row 14, one down: skip 15, back 14, row 14.
    xbase::NtxCursor top = current;
    const auto back = top.skip(-(page - 1));
    if (!back)
        return (void)check(back.error().message);
    fill(top, -back.value());
}

void InsuredGrid::scrollBy(int count)
{
    if (!m_top)
        return;
    xbase::NtxCursor top = *m_top;
    const auto moved = top.skip(count);
    if (!moved)
        return (void)check(moved.error().message);
    // The current row keeps its place on the screen; fill pins the page at the end of the base.
    fill(top, m_row);
}

void InsuredGrid::onScrollAction(int action)
{
    if (!m_browser || !m_top)
        return;
    switch (action) {
    case QAbstractSlider::SliderSingleStepAdd:
        moveBy(1);
        break;
    case QAbstractSlider::SliderSingleStepSub:
        moveBy(-1);
        break;
    case QAbstractSlider::SliderPageStepAdd:
        scrollBy(pageRows());
        break;
    case QAbstractSlider::SliderPageStepSub:
        scrollBy(-pageRows());
        break;
    case QAbstractSlider::SliderToMinimum:
        toFirst();
        break;
    case QAbstractSlider::SliderToMaximum:
        toLast();
        break;
    // Dragging jumps to the record at the thumb's share of the index, shown as the top row.
    case QAbstractSlider::SliderMove: {
        const double share = double(m_bar->sliderPosition()) / kBarRange;
        // At the very end, the last record is shown at the bottom instead of alone at the top.
        if (share >= 1.0) {
            toLast();
            break;
        }
        QString error;
        if (const auto place = m_browser->placeAt(share, &error); place && place->isValid())
            fill(*place, 0);
        else
            check(error);
        break;
    }
    default:
        break;
    }
}

bool InsuredGrid::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_view && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const int page = pageRows();
        switch (key->key()) {
        case Qt::Key_Down:
            moveBy(1);
            return true;
        case Qt::Key_Up:
            moveBy(-1);
            return true;
        // Page keys move the current row by a page, while the bar's page step scrolls the top
        // instead.
        case Qt::Key_PageDown:
            moveBy(page);
            return true;
        case Qt::Key_PageUp:
            moveBy(-page);
            return true;
        case Qt::Key_Home:
            if (key->modifiers() & Qt::ControlModifier) {
                toFirst();
                return true;
            }
            break;
        case Qt::Key_End:
            if (key->modifiers() & Qt::ControlModifier) {
                toLast();
                return true;
            }
            break;
        default:
            break;
        }
    }
    if (watched == m_view->viewport() && event->type() == QEvent::Wheel) {
        // One notch is 120 units of angleDelta; smaller deltas give 0 steps and are dropped.
        const int steps = static_cast<QWheelEvent *>(event)->angleDelta().y() / 120;
        if (steps)
            scrollBy(-steps * kWheelRows);
        // The event is consumed even with no steps, so the view never scrolls its one page by
        // itself.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void InsuredGrid::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A new height changes pageRows, so the page is read again from the same top.
    if (m_top)
        fill(*m_top, m_row);
}

} // namespace refs
