/*
 * Window that edits one day's census of one department. A single census book feeds two
 * CensusModels over the same query, one per census kind, each in its own grid; the book's type
 * decides which grid is shown. The Save button's enabled state doubles as the unsaved-work flag:
 * enableSave sets it, Open and Save clear it, and leaveDay asks before any move away from a day
 * that has changes. m_reading is set while the book reads, so loading marks nothing as changed and
 * a close during Open's own read does not blank the window.
 */
#include "TToDay.h"

#include "CensusModel.h"
#include "CensusPrint.h"
#include "TDayDlg.h"
#include "ui_TToDay.h"

#include "DefaultPrinterService.h"
#include "FieldAids.h"
#include "MessageService.h"
#include "MultiTitleHeaderView.h"
#include "SheetPrintJob.h"
#include "TData.h"

#include "Query.h"
#include "Sheet.h"
#include "Table.h"

#include <QAction>
#include <QHeaderView>
#include <QMenu>
#include <QStyle>
#include <QTableView>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;
using widgets::MessageService;

namespace census {

TToDay::TToDay(db::TData &data, QWidget *parent)
    : forms::DataWindow(parent), m_ui(std::make_unique<Ui::TToDay>()), m_data(data), m_book(data),
      m_printService(std::make_unique<reports::DefaultPrinterService>())
{
    m_ui->setupUi(this);
    setCardTables(forms::CardTables({m_book.query()}));
    // Each toolbar button is paired with a standard icon and its handler, so the setup below is
    // one loop.
    const struct
    {
        QToolButton *button;
        QStyle::StandardPixmap icon;
        void (TToDay::*handler)();
    } buttons[] = {{m_ui->bOpen, QStyle::SP_DialogOpenButton, &TToDay::OpenClick},
                   {m_ui->bSave, QStyle::SP_DialogSaveButton, &TToDay::SaveClick},
                   {m_ui->bDelete, QStyle::SP_TrashIcon, &TToDay::DeleteClick},
                   {m_ui->bPrint, QStyle::SP_FileDialogDetailedView, &TToDay::PrintClick},
                   {m_ui->bPrior, QStyle::SP_MediaSeekBackward, &TToDay::PriorClick},
                   {m_ui->bNext, QStyle::SP_MediaSeekForward, &TToDay::NextClick},
                   {m_ui->bNew, QStyle::SP_FileIcon, &TToDay::NewClick}};
    for (const auto &b : buttons) {
        b.button->setIcon(style()->standardIcon(b.icon, nullptr, this));
        connect(b.button, &QToolButton::clicked, this, b.handler);
    }

    // Both models read the shared query. Open and showClosed reset both, so the hidden grid never
    // shows stale rows.
    m_roundTheClock = new CensusModel(*m_book.query(), true, this);
    m_dayHospital = new CensusModel(*m_book.query(), false, this);
    m_grid1 = makeGrid(m_roundTheClock, u"DBGridEh1"_s);
    m_grid2 = makeGrid(m_dayHospital, u"DBGridEh2"_s);
    m_dayDlg = new TDayDlg(data, this);
    createMenu();
    widgets::windowKeysFirst(this);

    m_data.setCensusView(this);
    // The main window closes the census query when the hospital type changes: the census is then to be opened
    // again.
    m_book.query()->events().afterClose = [this](dataset::DataSet &) {
        if (!m_reading)
            showClosed();
    };
    showClosed();
}

TToDay::~TToDay()
{
    leaveUnasked();
}

QTableView *TToDay::makeGrid(CensusModel *model, const QString &name)
{
    auto *grid = new QTableView(this);
    grid->setObjectName(name);
    grid->setAccessibleName(u"Ежедневка"_s);
    grid->setHorizontalHeader(new widgets::MultiTitleHeaderView(grid));
    grid->setModel(model);
    // AnyKeyPressed lets the staff start typing a count without a double click first.
    grid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                          QAbstractItemView::AnyKeyPressed);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->verticalHeader()->setVisible(false);
    // A column is as wide as the longest word of its own title, so that no word of a title is cut.
    const int padding = fontMetrics().horizontalAdvance(u"000"_s);
    for (int c = 0; c < model->columnCount(); ++c) {
        // Each column is at least six digits wide; the width of three more digits is added as
        // padding.
        int width = fontMetrics().horizontalAdvance(u"000000"_s);
        // Only the last level is the column's own title. For "...|выписано больных|всего" that is
        // "всего", and the column gets the larger of six digits and that word.
        const QString own = model->columnList().at(c).title.section(widgets::MultiTitleHeaderView::separator(), -1);
        for (const QString &word : own.split(u' ', Qt::SkipEmptyParts))
            width = std::max(width, fontMetrics().horizontalAdvance(word));
        grid->horizontalHeader()->resizeSection(c, width + padding);
    }
    // The name column is then given a fixed width taken from a long sample profile name.
    grid->horizontalHeader()->resizeSection(0, fontMetrics().horizontalAdvance(u"Гастроэнтерологические 000"_s));
    grid->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    connect(model, &CensusModel::editFailed, this, &TToDay::reportFailure);
    m_ui->gridPlace->addWidget(grid);
    return grid;
}

void TToDay::createMenu()
{
    m_menu = new QMenu(u"Ежедневки"_s, this);
    m_menu->setObjectName(u"N1"_s);
    // Each action is also added to the window, so its WidgetWithChildrenShortcut key works while
    // focus is anywhere inside it.
    const auto item = [this](const QString &name, const QString &text, const QKeySequence &key,
                             void (TToDay::*handler)()) {
        auto *action = new QAction(text, this);
        action->setObjectName(name);
        action->setShortcut(key);
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        m_menu->addAction(action);
        addAction(action);
        if (handler)
            connect(action, &QAction::triggered, this, handler);
        return action;
    };
    item(u"mOpen"_s, u"Открыть"_s, QKeySequence(Qt::CTRL | Qt::Key_O), &TToDay::OpenClick);
    m_saveAction = item(u"mSave"_s, u"Сохранить"_s, QKeySequence(Qt::CTRL | Qt::Key_S), &TToDay::SaveClick);
    m_printAction = item(u"mPrint"_s, u"Печать"_s, QKeySequence(Qt::CTRL | Qt::Key_P), &TToDay::PrintClick);
    m_menu->addSeparator();
    // This item is given no handler, so nothing is connected to it here.
    item(u"mClose"_s, u"Закрыть ежедневку"_s, QKeySequence(Qt::CTRL | Qt::Key_Z), nullptr);
}

void TToDay::setPrintService(std::unique_ptr<spreadsheet::PrintService> service)
{
    m_printService = std::move(service);
}

bool TToDay::hasUnsavedWork() const
{
    return m_ui->bSave->isEnabled();
}

void TToDay::enableSave()
{
    // Changes made while a day is being read do not count as unsaved work.
    if (!m_reading)
        setSaveEnabled(true);
}

void TToDay::setSaveEnabled(bool enabled)
{
    m_ui->bSave->setEnabled(enabled);
    m_saveAction->setEnabled(enabled);
}

void TToDay::showClosed()
{
    m_grid1->setVisible(false);
    m_grid2->setVisible(false);
    setSaveEnabled(false);
    for (QWidget *w : {m_ui->bDelete, m_ui->bPrior, m_ui->bNext, m_ui->bNew, m_ui->bPrint})
        w->setEnabled(false);
    m_printAction->setEnabled(false);
    m_ui->OtdelName->clear();
    m_ui->DayLabel->clear();
    m_roundTheClock->reload();
    m_dayHospital->reload();
}

QTableView *TToDay::shownGrid() const
{
    // Type 1 is the round-the-clock census; every other type uses the day-hospital grid.
    return m_book.type() == 1 ? m_grid1 : m_grid2;
}

QString TToDay::saveQuestion() const
{
    return u"Сохранить сделанные изменения?"_s;
}

bool TToDay::saveOnClose()
{
    return Save();
}

bool TToDay::discardOnClose()
{
    return cancelCard();
}

void TToDay::leaveWindow()
{
    // The handler is cleared first so that closing the query here does not call showClosed on a
    // window that is being left.
    m_book.query()->events().afterClose = nullptr;
    m_book.query()->close();
    m_data.setCensusView(nullptr);
}

bool TToDay::leaveDay()
{
    if (!hasUnsavedWork())
        return true;
    // Yes saves, and the move goes ahead only if saving succeeds. No moves on without saving.
    // Cancel stays on the current day.
    const auto answer = MessageService::show(this, MessageService::programCaption(), saveQuestion(),
                                             MessageService::Icon::Warning,
                                             QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    if (answer == QMessageBox::Cancel)
        return false;
    return answer == QMessageBox::No || Save();
}

void TToDay::OpenClick()
{
    if (leaveDay())
        Open();
}

bool TToDay::Open(const QDate &day)
{
    QDate chosen = day;
    // With a given day, the book's current department is kept. Otherwise the dialog supplies both,
    // and cancelling it changes nothing.
    int department = m_book.department();
    if (!chosen.isValid()) {
        if (MessageService::execDialog(m_dayDlg) != QDialog::Accepted)
            return false;
        chosen = m_dayDlg->day();
        department = m_dayDlg->department();
    }
    m_reading = true;
    const bool opened = m_book.open(chosen, department, m_data.hospitalType());
    m_reading = false;
    // A failed read leaves the window in its closed state.
    if (!opened) {
        reportFailure(m_book.errorString());
        showClosed();
        return false;
    }
    // A day just read has no unsaved work.
    setSaveEnabled(false);
    const bool roundTheClock = m_book.type() == 1;
    m_roundTheClock->reload();
    m_dayHospital->reload();
    m_grid1->setVisible(roundTheClock);
    m_grid2->setVisible(!roundTheClock);
    // The staff start typing into the first count of the first profile.
    shownGrid()->setCurrentIndex(shownGrid()->model()->index(0, 1));
    shownGrid()->setFocus();
    dataset::Table *departments = m_data.table(u"Otdel"_s);
    // With the department table not active, the name stays empty, both on screen and in the print
    // heading.
    m_departmentName = departments->isActive()
                           ? departments->lookup(u"TIP"_s, {department}, u"NAME"_s).toString().trimmed()
                           : QString();
    m_ui->OtdelName->setText(m_departmentName);
    m_ui->DayLabel->setText(chosen.toString(u"dd.MM.yyyy"_s));
    // Prior and Next are enabled only when the neighbouring day is known to be stored; an empty
    // answer counts as not stored.
    m_ui->bPrior->setEnabled(m_book.isStored(chosen.addDays(-1)).value_or(false));
    m_ui->bNext->setEnabled(m_book.isStored(chosen.addDays(1)).value_or(false));
    for (QWidget *w : {m_ui->bDelete, m_ui->bNew, m_ui->bPrint})
        w->setEnabled(true);
    m_printAction->setEnabled(true);
    return true;
}

bool TToDay::Save()
{
    if (!m_book.save()) {
        reportFailure(m_book.errorString());
        return false;
    }
    setSaveEnabled(false);
    // The day is stored now: the days around it may be walked to.
    m_ui->bPrior->setEnabled(m_book.isStored(m_book.day().addDays(-1)).value_or(false));
    m_ui->bNext->setEnabled(m_book.isStored(m_book.day().addDays(1)).value_or(false));
    return true;
}

void TToDay::SaveClick()
{
    if (hasUnsavedWork())
        Save();
}

void TToDay::DeleteClick()
{
    if (!m_book.isOpen())
        return;
    const auto answer = MessageService::show(
        this, MessageService::programCaption(),
        u"Вы действительно хотите удалить ВСЕ ежедневки с датой позже текущей?\n\rВосстановить удаленные ежеденвки будет "
        u"невозможно!!!"_s,
        MessageService::Icon::Warning, QMessageBox::Yes | QMessageBox::No);
    if (answer == QMessageBox::Yes && !m_book.deleteLaterDays())
        reportFailure(m_book.errorString());
}

void TToDay::PriorClick()
{
    if (m_book.isOpen() && leaveDay())
        Open(m_book.day().addDays(-1));
}

void TToDay::NextClick()
{
    if (m_book.isOpen() && leaveDay())
        Open(m_book.day().addDays(1));
}

void TToDay::NewClick()
{
    if (!m_book.isOpen() || !leaveDay())
        return;
    // An empty result with no error text means there is nothing to report, so no message appears.
    const auto day = m_book.newCensusDay();
    if (day)
        Open(*day);
    else if (!m_book.errorString().isEmpty())
        reportFailure(m_book.errorString());
}

void TToDay::PrintClick()
{
    if (!m_book.isOpen())
        return;
    QTableView *grid = shownGrid();
    // What is being typed into the grid goes into the census first.
    grid->setCurrentIndex(grid->currentIndex());
    const QString caption = window()->windowTitle();
    // The heading takes the window title from the first "(" to its end; a title without one gives
    // empty type words.
    const qsizetype bracket = caption.indexOf(u'(');
    const CensusPrint::Heading heading{m_data.institutionName(), bracket < 0 ? QString() : caption.mid(bracket),
                                       m_departmentName, m_book.day()};
    const spreadsheet::Sheet sheet =
        CensusPrint::sheet(*static_cast<const CensusModel *>(grid->model()), heading);
    QString error;
    // Only an outright failure is reported; any other result of the print job passes silently.
    if (spreadsheet::SheetPrintJob::print(sheet, *m_printService, this, &error) ==
        spreadsheet::SheetPrintJob::Result::Failed)
        reportFailure(error);
}

} // namespace census
