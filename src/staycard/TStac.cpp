/*
 * The stay-card window browses the stay table of the current hospital type. It moves between
 * cards, adds, checks, saves, deletes and prints them, and opens the search, document, insurer and
 * representative dialogs. On first show it registers itself with the data module as the stay-card
 * view and as the sink for messages and status text; leaveWindow undoes this once. The record
 * rules report back through the setters at the end (setCardEnabled, setIdentification and so on).
 * buttons() is called after every change of cursor or content, so the navigation and card buttons
 * match the table. The enabled state of the save button is the window's only flag for unsaved
 * work.
 */
#include "TStac.h"

#include "CardCheckRunner.h"
#include "CardEdits.h"
#include "CardRoutines.h"
#include "ControlBinding.h"
#include "PatientLookup.h"
#include "StayCardTables.h"
#include "TFind_Dlg.h"
#include "TNewRec.h"
#include "TSelectPolis.h"
#include "Tkontr.h"
#include "TfmParents.h"
#include "ui_TStac.h"

#include "Lookups.h"
#include "TData.h"

#include "DBCheckBox.h"
#include "DBCheckListBox.h"
#include "DBCtrlGrid.h"
#include "DBDateEdit.h"
#include "DBEdit.h"
#include "DBGrid.h"
#include "DBLookupComboBox.h"
#include "DBRadioGroup.h"
#include "FieldAids.h"
#include "FlashHint.h"
#include "MessageService.h"

#include "DataSet.h"
#include "DataSource.h"
#include "Field.h"
#include "MemTable.h"
#include "SqlDatabase.h"
#include "Table.h"

#include <QAction>
#include <QApplication>
#include <QDate>
#include <QKeyEvent>
#include <QMdiSubWindow>
#include <QMenu>
#include <QProxyStyle>
#include <QStyle>
#include <QTabBar>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;
using widgets::MessageService;

namespace staycard {

namespace {

// The application's look with less room on either side of a tab's caption.
class CompactTabStyle : public QProxyStyle
{
public:
    // The style is parented to its owner, so it is freed with the tab bar it serves.
    explicit CompactTabStyle(QObject *owner) { setParent(owner); }

    int pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const override
    {
        // Integer division: a base spacing of 12 pixels becomes 4, and 10 becomes 3.
        if (metric == PM_TabBarTabHSpace)
            return QProxyStyle::pixelMetric(metric, option, widget) / 3;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

const QString kOperations = u"Operat"_s;
const QString kRepresentative = u"Parents"_s;

const QString kIdentFilter = u"((pol_obl='1137') and((hash='') or (tip_stac>1 and mcod=''))) or (hash='X')"_s;
const QString kIntervalHint = u"Промежуточная карта добавлена.\r\nТеперь необходимо изменить порядковый номер "
                              u"\r\nпромежуточной карты, дату выписки и добавить МТЛ"_s;
// About three seconds: long enough to read, and the window stays usable meanwhile.
constexpr int kIntervalHintCount = 20;

} // namespace

TStac::TStac(db::TData &data, QWidget *parent)
    : forms::DataWindow(parent), m_ui(std::make_unique<Ui::TStac>()), m_data(data), m_stacion(data.stacion())
{
    m_ui->setupUi(this);
    // All seven pages keep their tabs in sight at the window's size: the tabs take no more room than their captions
    // need, and a caption is never shortened.
    QTabBar *tabs = m_ui->PageControl1->tabBar();
    tabs->setElideMode(Qt::ElideNone);
    tabs->setExpanding(false);
    tabs->setStyle(new CompactTabStyle(tabs));
    // Which tables the card works on is taken from the data module and handed to the base window.
    setCardTables(stayCardTables(data));
    // The document dialog is created once and kept, parented to this window, because both the
    // insert path and the document button use it.
    m_newRec = new TNewRec(data, this);

    const struct
    {
        QToolButton *button;
        QStyle::StandardPixmap icon;
    } icons[] = {{m_ui->bTop, QStyle::SP_MediaSkipBackward},
                 {m_ui->bPrior, QStyle::SP_MediaSeekBackward},
                 {m_ui->bNext, QStyle::SP_MediaSeekForward},
                 {m_ui->bBottom, QStyle::SP_MediaSkipForward},
                 {m_ui->bInsert, QStyle::SP_FileIcon},
                 {m_ui->bDelete, QStyle::SP_TrashIcon},
                 {m_ui->bControl, QStyle::SP_DialogApplyButton},
                 {m_ui->bSave, QStyle::SP_DialogSaveButton},
                 {m_ui->FounRec, QStyle::SP_FileDialogContentsView},
                 {m_ui->bPrint, QStyle::SP_FileDialogDetailedView},
                 {m_ui->bInterval, QStyle::SP_FileDialogNewFolder},
                 {m_ui->btIngor, QStyle::SP_MessageBoxQuestion}};
    // The icons come from the current style, so they follow the application's look.
    for (const auto &i : icons)
        i.button->setIcon(style()->standardIcon(i.icon, nullptr, this));

    // The actions must exist before the end of the constructor, which disables the save and print
    // actions.
    createMenu();
    bindControls();
    // The menu's keys work wherever the focus is in the card, as the menu shows them.
    widgets::windowKeysFirst(this);
    // A slightly smaller tab font keeps all the page captions readable in the main window's width.
    QFont tabFont = m_ui->PageControl1->tabBar()->font();
    // For example, a 10-point tab font becomes 8.5 points.
    tabFont.setPointSizeF(QFontInfo(tabFont).pointSizeF() * 0.85);
    m_ui->PageControl1->tabBar()->setFont(tabFont);

    connect(m_ui->RadioGroup1, &widgets::DBRadioGroup::clicked, this, &TStac::RadioGroup1Click);
    connect(m_ui->num_karta, &QLineEdit::textChanged, this, &TStac::num_kartaChange);
    m_ui->num_karta->installEventFilter(this);
    connect(m_ui->identFilter, &QCheckBox::clicked, this, &TStac::identFilterClick);
    connect(m_ui->btSelPolis, &QToolButton::clicked, this, &TStac::OtherPolisClick);
    connect(m_ui->abcButton1, &QPushButton::clicked, this, &TStac::abcButton1Click);
    connect(m_ui->btDocum, &QPushButton::clicked, this, [this] {
        // Only on OK is the patient looked up again and the card marked as changed.
        if (!m_newRec->run(u"Изменить данные документа ..."_s))
            return;
        FindPacient();
        enableSave();
    });
    // A click on a card being browsed puts it into edit: a mark the user sees must not go unsaved.
    const auto intoxication = [this] {
        if (!editStay())
            return;
        // Checked boxes add up: alcohol gives 1, drugs gives 2, both give 3.
        m_stacion->field(u"INTOXICAT"_s)
            .setAsInteger((m_ui->Alkogol->isChecked() ? 1 : 0) + (m_ui->Narkot->isChecked() ? 2 : 0));
    };
    connect(m_ui->Alkogol, &QCheckBox::clicked, this, intoxication);
    connect(m_ui->Narkot, &QCheckBox::clicked, this, intoxication);

    // Parts of the pages shown with the data.
    connect(m_ui->DBRadioGroup15, &widgets::DBRadioGroup::changed, this,
            [this] { m_ui->DBRadioGroupDise->setVisible(m_ui->DBRadioGroup15->itemIndex() == 0); });
    connect(m_ui->DBEditStacDiag, &QLineEdit::textChanged, this, [this](const QString &text) {
        // A diagnosis such as "S72.0" or "s06" shows the trauma lookup. Any other code hides it.
        const bool trauma = text.trimmed().startsWith(u'S', Qt::CaseInsensitive);
        m_ui->LabelTravma->setVisible(trauma);
        m_ui->DBLookupTravma->setVisible(trauma);
    });
    installFieldBehaviour();

    m_ui->RadioGroup1->setItemIndex(0);
    // The page's grid would rather squeeze the two choices than grow when the number row appears.
    m_ui->RadioGroup1->setMinimumHeight(m_ui->RadioGroup1->sizeHint().height());
    m_ui->numKartaRow->setVisible(false);
    m_ui->PanelBL->setVisible(false);
    m_ui->LabelTravma->setVisible(false);
    m_ui->DBLookupTravma->setVisible(false);
    m_ui->DBRadioGroupDise->setVisible(false);
    // The death page starts hidden. It is not part of the card's initial display.
    m_ui->PageControl1->setTabVisible(m_ui->PageControl1->indexOf(m_ui->TabSheetDeath), false);
    m_ui->RaionStack->setCurrentWidget(m_ui->RaionFree);
    setChildStatusVisible(false);
    // Starts with a default state, before the record rules have reported on any card.
    setIdentification({});
    m_ui->DBEdit1->setToolTip(kIntervalHint);
    m_ui->DBEdit1->setToolTipDuration(1);
    m_ui->bSave->setEnabled(false);
    m_saveAction->setEnabled(false);
    m_ui->bPrint->setEnabled(false);
    m_printAction->setEnabled(false);
    m_ui->btIngor->setEnabled(false);
}

TStac::~TStac()
{
    // Freed without closing: the data module must not reach for this window any more.
    leaveUnasked();
}

void TStac::createMenu()
{
    m_menu = new QMenu(u"Выписка"_s, this);
    m_menu->setObjectName(u"Vypiska"_s);
    // An item always appears in this window's menu and shortcut list. Given a handler, both the
    // action and the button call it. Given only a button, the action clicks the button, so the
    // button's own connection runs.
    const auto item = [this](const QString &name, const QString &text, const QKeySequence &key,
                             QAbstractButton *button, void (TStac::*handler)()) {
        auto *action = new QAction(text, this);
        action->setObjectName(name);
        action->setShortcut(key);
        // Shortcuts work wherever the focus is inside the card, and from the main menu.
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        m_menu->addAction(action);
        addAction(action);
        if (handler) {
            connect(action, &QAction::triggered, this, handler);
            if (button)
                connect(button, &QAbstractButton::clicked, this, handler);
        } else if (button) {
            connect(action, &QAction::triggered, button, &QAbstractButton::click);
        }
        return action;
    };
    // The order matters: buttons() treats the first two of these as the moves toward the beginning
    // and the last two as the moves toward the end.
    m_moveActions = {item(u"mTop"_s, u"Первая запись"_s, QKeySequence(Qt::CTRL | Qt::Key_PageUp), m_ui->bTop,
                          &TStac::bTopClick),
                     item(u"mPrior"_s, u"Предыдущая запись"_s, QKeySequence(Qt::Key_PageUp), m_ui->bPrior,
                          &TStac::bPriorClick),
                     item(u"mNext"_s, u"Следующая запись"_s, QKeySequence(Qt::Key_PageDown), m_ui->bNext,
                          &TStac::bNextClick),
                     item(u"mBottom"_s, u"Последняя запись"_s, QKeySequence(Qt::CTRL | Qt::Key_PageDown),
                          m_ui->bBottom, &TStac::bBottomClick)};
    m_menu->addSeparator();
    item(u"mInsert"_s, u"Новая выписка"_s, QKeySequence(Qt::CTRL | Qt::Key_N), m_ui->bInsert, &TStac::bInsertClick);
    m_deleteAction = item(u"mDelete"_s, u"Удалить текущую выписку"_s, QKeySequence(Qt::CTRL | Qt::Key_D),
                          m_ui->bDelete, &TStac::bDeleteClick);
    m_controlAction = item(u"mControl"_s, u"Контроль текущей выписки"_s, QKeySequence(Qt::CTRL | Qt::Key_Q),
                           m_ui->bControl, &TStac::bControlClick);
    connect(m_ui->btIngor, &QAbstractButton::clicked, this, &TStac::btIngorClick);
    m_saveAction = item(u"mSave"_s, u"Сохранить изменения"_s, QKeySequence(Qt::CTRL | Qt::Key_S), m_ui->bSave,
                        &TStac::bSaveClick);
    m_findAction = item(u"mFind"_s, u"Найти карту "_s, QKeySequence(Qt::CTRL | Qt::Key_F), m_ui->FounRec,
                        &TStac::FounRecClick);
    m_printAction =
        item(u"mPrint"_s, u"Печать выписки"_s, QKeySequence(Qt::CTRL | Qt::Key_P), m_ui->bPrint, &TStac::bPrintClick);
    m_menu->addSeparator();
    // The document menu item does what the document button does.
    item(u"mDocum"_s, u"Изменить данные документа"_s, QKeySequence(Qt::CTRL | Qt::Key_A), m_ui->btDocum, nullptr);
    m_menu->addSeparator();
    // This item has neither a button nor a handler. Its own connection follows.
    auto *exit = item(u"Stac_Exit"_s, u"Закрыть выписку"_s, QKeySequence(Qt::CTRL | Qt::Key_Z), nullptr, nullptr);
    connect(exit, &QAction::triggered, this, [this] {
        // Inside the main window the frame closes, and asks this window first.
        if (auto *frame = qobject_cast<QMdiSubWindow *>(parentWidget()))
            frame->close();
        else
            close();
    });
    connect(m_ui->bInterval, &QToolButton::clicked, this, &TStac::bIntervalClick);
    connect(m_ui->OperAdd, &QPushButton::clicked, this, &TStac::OperAddClick);
    connect(m_ui->OperDell, &QPushButton::clicked, this, &TStac::OperDellClick);
}

dataset::DataSource *TStac::sourceFor(const QString &name)
{
    return forms::moduleSource(m_data, name, this);
}

void TStac::bindControls()
{
    // Long reference texts must not widen the page beyond the main window.
    for (auto *w : findChildren<widgets::DBLookupComboBox *>()) {
        w->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        w->setMinimumContentsLength(10);
    }
    // The generic binding is made after the combo boxes are narrowed. The grids below get their
    // own sources.
    forms::bindControls(this, m_data, u"StacSource"_s);

    m_ui->DBCtrlGrid1->setDataSource(sourceFor(u"OperatSource"_s));

    m_ui->DBGridMtl->setDataSource(sourceFor(u"MTLSource"_s));
    m_ui->DBGridMtl->setColumns({{u"START"_s, u"Медико- технологический лист|с"_s},
                                 {u"END"_s, u"Медико- технологический лист|по"_s},
                                 {u"STAC_DIAG"_s, u"Код медико- страхового заболевания МКБ-10"_s},
                                 {u"KOD_MES"_s, u"Код МЭС"_s},
                                 {u"KURACIA"_s, u"Категория сложности курации"_s},
                                 {u"STAN_OBSL"_s, u"Стандарт обследования"_s},
                                 {u"STAN_LECEN"_s, u"Стандарт лечения"_s},
                                 {u"KACH_MES"_s, u"Критерии качества МЭСа"_s},
                                 {u"INTENSIV"_s, u"Интенсив- ная терапия"_s},
                                 {u"INTERRUPT"_s, u"Закончен ность случая"_s}});
}

bool TStac::hasUnsavedWork() const
{
    // enableSave sets this state, and only a successful bSaveClick clears it.
    return m_ui->bSave->isEnabled();
}

void TStac::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The window's setup runs on the first show only. Later shows, such as restoring from a
    // minimised state, skip it.
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TStac::FormShow()
{
    // Re-arms leaveWindow, which runs only once per registration.
    m_left = false;
    m_data.setStayWindowOpen(true);
    m_data.setStayCardView(this);
    // What the record rules have to say reaches the user through this window while it is open.
    m_data.setMessageSink([this](const QString &text) {
        MessageService::show(this, MessageService::programCaption(), text, MessageService::Icon::Warning);
    });
    m_data.setStatusSink([this](const QString &text) { Q_EMIT statusMessage(text); });
    m_data.initValue(u"recno"_s); // opens Init.dbf when it is closed

    m_ui->PageControl1->setCurrentIndex(0);
    buttons();
    m_ui->identFilter->setChecked(false);
    // Runs the handler with the box cleared, which removes any stay filter left from before.
    identFilterClick();

    if (m_stacion->isActive()) {
        // An old range is cancelled only when the table has rows. The table is then narrowed to a
        // range whose low and high bounds are both the hospital type.
        if (!m_stacion->isEmpty())
            m_stacion->cancelRange();
        m_stacion->setRange({m_data.hospitalType()}, {m_data.hospitalType()});
    }

    // Hospital type 1 makes the referral and department controls editable. For any other type they
    // are disabled and painted in the button colour.
    const bool roundTheClock = m_data.hospitalType() == 1;
    for (QWidget *w : {static_cast<QWidget *>(m_ui->DBLookupNaprav), static_cast<QWidget *>(m_ui->Otdelen)}) {
        w->setEnabled(roundTheClock);
        QPalette palette = w->palette();
        palette.setColor(QPalette::Base, roundTheClock ? QApplication::palette().color(QPalette::Base)
                                                       : QApplication::palette().color(QPalette::Button));
        w->setPalette(palette);
    }

    // The pages are enabled only when the current card has an identifier greater than zero. A
    // closed table or a card with ID 0 leaves them disabled.
    const bool hasId = m_stacion->isActive() && m_stacion->field(u"ID"_s).asFloat() > 0;
    setPagesEnabled(hasId);
    // Called again because the range and filter changes above may have moved the cursor.
    buttons();
    Q_EMIT institutionLevelRefresh();
}

void TStac::setPagesEnabled(bool enabled)
{
    m_ui->PageControl1->setEnabled(enabled);
    m_ui->btDocum->setEnabled(enabled);
}

void TStac::buttons()
{
    const bool active = m_stacion->isActive();
    // A closed table counts as empty, so every move is disabled for it.
    const bool empty = !active || m_stacion->isEmpty();
    const bool atBegin = empty || m_stacion->bof();
    const bool atEnd = empty || m_stacion->eof();
    m_ui->bTop->setEnabled(!atBegin);
    m_ui->bPrior->setEnabled(!atBegin);
    m_ui->bNext->setEnabled(!atEnd);
    m_ui->bBottom->setEnabled(!atEnd);
    for (int i = 0; i < m_moveActions.size(); ++i)
        m_moveActions[i]->setEnabled(i < 2 ? !atBegin : !atEnd);
    for (QWidget *w : {static_cast<QWidget *>(m_ui->bPrint), static_cast<QWidget *>(m_ui->FounRec),
                       static_cast<QWidget *>(m_ui->bControl), static_cast<QWidget *>(m_ui->bDelete)})
        w->setEnabled(!empty);
    for (QAction *a : {m_printAction, m_findAction, m_controlAction, m_deleteAction})
        a->setEnabled(!empty);
}

Tkontr &TStac::results()
{
    // The results window is created on first use and parented here, so it is freed with the card.
    if (!m_results)
        m_results = new Tkontr(this);
    return *m_results;
}

// reportClean is passed on unchanged: bControlClick gives 1, and the checks before moving, saving
// or inserting give 0.
bool TStac::KontrolRec(int reportClean)
{
    const bool passed = CardCheckRunner(m_data, results(), this).KontrolRec(reportClean, careGroupShown());
    // Discarding a card moves the cursor or empties the table.
    buttons();
    return passed;
}

void TStac::btIngorClick()
{
    CardCheckRunner(m_data, results(), this).btIngorClick();
    buttons();
}

void TStac::FounRecClick()
{
    // One search window is kept and reused, so its values remain between openings unless the user
    // clears them.
    if (!m_findDlg) {
        m_findDlg = new TFind_Dlg(m_data, this);
        m_findDlg->setAfterStep([this] { buttons(); });
    }
    // Activated: the staff type the surname straight away.
    MessageService::showDialog(m_findDlg);
}

void TStac::OtherPolisClick()
{
    if (!m_selectPolis)
        m_selectPolis = new TSelectPolis(m_data, this);
    if (MessageService::execDialog(m_selectPolis) != QDialog::Accepted)
        return;
    const QString insurer = m_selectPolis->chosenInsurer();
    // An empty code, from a territory with no insurers, leaves POLIS unchanged and the card out of
    // edit.
    if (!insurer.isEmpty() && editStay())
        m_stacion->field(u"POLIS"_s).setAsString(insurer);
}

void TStac::abcButton1Click()
{
    // A blank policy number is null.
    if (!m_stacion->field(u"NUMBER"_s).isNull()) {
        MessageService::show(this, u"Внимание"_s,
                             u"Полис представителя необходимо указывать только при отсутствии полиса у ребенка"_s,
                             MessageService::Icon::Information);
        return;
    }
    dataset::DataSet *parents = m_data.dataSet(kRepresentative);
    if (!parents->isActive() && !parents->open()) {
        reportFailure(parents->errorString());
        return;
    }
    // A record already in edit is reused. Otherwise an empty table gets a new row, and a table
    // with a row has its current row edited.
    const bool started = parents->isEditing() || (parents->isEmpty() ? parents->append() : parents->edit());
    if (!started) {
        reportFailure(parents->errorString());
        return;
    }
    // Only a representative with no ID yet is linked to the current stay. An existing link is
    // kept.
    if (dataset::Field &id = parents->field(u"ID"_s); id.isNull())
        id.setValue(m_stacion->field(u"ID"_s).value());
    TfmParents dialog(m_data, this);
    if (MessageService::execDialog(&dialog) == QDialog::Accepted)
        enableSave();
}

void TStac::FindPacient()
{
    auto *polis = m_data.table(u"Polis"_s);
    dataset::DataSet *company = m_data.dataSet(u"Company"_s);
    // Missing Polis or Company data sets skip the lookup quietly. isLocal comes from the document
    // dialog's last choice.
    if (polis && company && !staycard::FindPacient(*m_stacion, *polis, *company, m_newRec->isLocal()))
        reportFailure(m_stacion->errorString());
}

bool TStac::editStay()
{
    // A card already in edit counts as success, so callers can call this before every field write.
    if (m_stacion->isEditing() || m_stacion->edit())
        return true;
    reportFailure(m_stacion->errorString());
    return false;
}

void TStac::moveTo(bool (dataset::DataSet::*move)())
{
    // The check and the move are handed to guardedMove together. buttons() then follows wherever
    // the cursor ended up.
    guardedMove([this] { return KontrolRec(0); }, [this, move] { (m_stacion->*move)(); });
    buttons();
}

void TStac::bTopClick()
{
    moveTo(&dataset::DataSet::first);
}

void TStac::bPriorClick()
{
    moveTo(&dataset::DataSet::prior);
}

void TStac::bNextClick()
{
    moveTo(&dataset::DataSet::next);
}

void TStac::bBottomClick()
{
    moveTo(&dataset::DataSet::last);
}

void TStac::abandonNewCard(const dataset::Bookmark &returnTo)
{
    // Cancel drops the appended row. The bookmark is checked first because the card it marks may
    // no longer be valid.
    m_stacion->cancel();
    if (m_stacion->bookmarkValid(returnTo))
        m_stacion->gotoBookmark(returnTo);
    buttons();
}

// A card is never stored without an identifier of its own (the opening would delete it) nor with another
// card's: when none can be issued, the new card is given up with the reason and `returnTo` shown again.
bool TStac::giveNextStayId(const dataset::Bookmark &returnTo)
{
    const qint64 id = m_data.nextStayId();
    // With the counter at "41", the new card gets 42. A failed write of the ID is reported with
    // the stay table's error.
    if (id > 0 && m_stacion->field(u"ID"_s).setValue(id))
        return true;
    const QString reason = id == 0 ? u"в Init.dbf нет счетчика номеров карт (строки \"recno\")"_s
                           : id < 0 ? m_data.errorString()
                                    : m_stacion->errorString();
    abandonNewCard(returnTo);
    MessageService::error(this, u"Новой карте не удалось выдать номер: %1\n\rКарта не создана."_s.arg(reason));
    return false;
}

void TStac::bInsertClick()
{
    // An empty table has no current card to check, so the first card can be added without a check.
    if (!m_stacion->isEmpty() && !KontrolRec(0))
        return;
    if (!postCard())
        return;
    // The bookmark is taken after posting, so giving up the new card returns to the card that was
    // shown.
    const dataset::Bookmark shown = m_stacion->bookmark();
    if (!m_stacion->append()) {
        reportFailure(m_stacion->errorString());
        return;
    }
    // The sheets grid is hidden for the new card.
    m_ui->DBGridMtl->hide();
    if (!m_newRec->run(u"Завести нового пациента ..."_s)) {
        // Cancelling the document dialog discards the new row.
        m_stacion->cancel();
        buttons();
        return;
    }
    // The patient is looked up before the ID is issued, from the document just typed.
    FindPacient();
    if (!giveNextStayId(shown))
        return;
    enableSave();
    setPagesEnabled(true);
    buttons();
    m_ui->PageControl1->setCurrentIndex(0);
}

void TStac::bSaveClick()
{
    if (!KontrolRec(0))
        return;
    QString error;
    // The order is check, stamp, then post. Any failure leaves the save button enabled, so the
    // changes still count as unsaved.
    if (!clearOutdatedStamp(*m_stacion, &error)) {
        reportFailure(error);
        return;
    }
    if (!postCard())
        return;
    buttons();
    m_ui->bSave->setEnabled(false);
    m_saveAction->setEnabled(false);
}

void TStac::bPrintClick()
{
    // Printing does not check the card: an incomplete card prints with what it has.
    if (m_cardPrint && m_stacion->isActive() && !m_stacion->isEmpty())
        m_cardPrint(this);
}

void TStac::bDeleteClick()
{
    const auto answer = MessageService::show(this, MessageService::programCaption(),
                                             u" Вы действительно хотите удалить текущую запись? "_s,
                                             MessageService::Icon::Warning, QMessageBox::Yes | QMessageBox::No);
    // The table is tested for emptiness again after the question, right before deleting.
    if (answer != QMessageBox::Yes || m_stacion->isEmpty())
        return;
    if (!m_stacion->deleteRecord())
        reportFailure(m_stacion->errorString());
    buttons();
}

void TStac::bControlClick()
{
    KontrolRec(1);
}

void TStac::OperAddClick()
{
    dataset::DataSet *operations = m_data.dataSet(kOperations);
    // The operations grid is shown before the row is added, so the new row is visible to edit.
    setOperationsPresent(true);
    if (!operations->append()) {
        reportFailure(operations->errorString());
        return;
    }
    // Each operation is linked to its stay through the stay's ID.
    operations->field(u"ID"_s).setValue(m_stacion->field(u"ID"_s).value());
    m_ui->DBCtrlGrid1->setFocus();
}

void TStac::OperDellClick()
{
    dataset::DataSet *operations = m_data.dataSet(kOperations);
    if (MessageService::show(this, MessageService::programCaption(),
                             u" Вы действительно хотите удалить текущую операцию? "_s, MessageService::Icon::Warning,
                             QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    // An empty operations list is not deleted from, so confirming then only moves the focus back.
    if (!operations->isEmpty() && !operations->deleteRecord())
        reportFailure(operations->errorString());
    m_ui->DBCtrlGrid1->setFocus();
}

void TStac::bIntervalClick()
{
    // With NUM_KARTA at zero nothing happens.
    if (m_stacion->field(u"NUM_KARTA"_s).asInteger() == 0)
        return;
    QString error;
    dataset::MemTable *copy = m_data.memTable(u"MemStacion"_s);
    // Whatever stops it is said: a silent failure would leave the user believing the card was made.
    const auto notMade = [this](const QString &error) {
        reportFailure(error.isEmpty() ? u"Промежуточная карта не создана."_s : error);
    };
    // The copy is taken before the check and post, so it holds the card exactly as shown.
    if (!keepIntermediateCopy(*m_stacion, *copy, QDate::currentDate(), &error)) {
        notMade(error);
        return;
    }
    if (!KontrolRec(0) || !postCard())
        return;
    const dataset::Bookmark source = m_stacion->bookmark();
    // If adding the copy fails, the new row is dropped and the cursor goes back to the card it
    // came from.
    if (!appendIntermediateCard(*m_stacion, *copy, &error)) {
        abandonNewCard(source);
        notMade(error);
        return;
    }
    // On failure giveNextStayId has already given the card up and told the user.
    if (!giveNextStayId(source))
        return;

    enableSave();
    setPagesEnabled(true);
    buttons();

    // The copy's dates, not the card it came from, on the status line.
    Q_EMIT statusMessage(m_data.stayDatesText());
    FlashHint::show(m_ui->DBEdit1, kIntervalHintCount);
}

void TStac::RadioGroup1Click()
{
    const bool intermediate = m_ui->RadioGroup1->itemIndex() == 1;
    m_ui->numKartaRow->setVisible(intermediate);
    // Choosing the intermediate option only shows the number row. Choosing the first option puts
    // the card into edit and sets NUM_KARTA to 0.
    if (intermediate || !editStay())
        return;
    m_stacion->field(u"NUM_KARTA"_s).setAsInteger(0);
}

void TStac::num_kartaChange()
{
    const QString text = m_ui->num_karta->text().trimmed();
    if (text.isEmpty())
        return;
    // Only the shown choice follows the number; the card is not put into edit by merely showing it.
    const bool intermediate = text.toInt() >= 1;
    m_ui->RadioGroup1->setItemIndex(intermediate ? 1 : 0);
    m_ui->numKartaRow->setVisible(intermediate);
}

void TStac::num_kartaExit()
{
    if (!m_stacion->isActive() || m_stacion->isEmpty())
        return;
    const int number = m_stacion->field(u"NUM_KARTA"_s).asInteger();
    // Numbers 0 and 1 have no earlier intermediate card to look for.
    if (number <= 1)
        return;
    localsql::SqlDatabase sql(m_data.dataDir());
    // For card number 3 of a history number, this looks for number 2 with the same NOMIB. A
    // missing predecessor only raises a warning and does not block the card.
    const auto result = sql.exec(u"select num_karta from \"stacion.dbf\" where NOMIB=:nomib and NUM_KARTA=:num"_s,
                                 {{u"nomib"_s, m_stacion->field(u"NOMIB"_s).value()}, {u"num"_s, number - 1}});
    if (!result.ok()) {
        reportFailure(result.errorString());
        return;
    }
    if (result.rows.isEmpty())
        MessageService::show(this, MessageService::programCaption(),
                             u"Отсутствует Предыдущая Промежуточная Карта. \n\rУбедитесь в правильности указания "
                             u"порядкового номера промежуточной карты!"_s,
                             MessageService::Icon::Warning);
}

void TStac::identFilterClick()
{
    if (!m_stacion->isActive())
        return;
    const bool on = m_ui->identFilter->isChecked();
    // Turning the filter off clears its text as well as the filtered flag.
    if (!m_stacion->setFilter(on ? kIdentFilter : QString()) || !m_stacion->setFiltered(on))
        reportFailure(m_stacion->errorString());
    buttons();
}

bool TStac::eventFilter(QObject *watched, QEvent *event)
{

    if (watched == m_ui->num_karta) {
        if (event->type() == QEvent::KeyPress) {
            auto *key = static_cast<QKeyEvent *>(event);
            const QString text = key->text();
            // Only digits are typed here and Backspace is refused too; Delete and the keys that move on still work.
            const bool printable = !text.isEmpty() && text.at(0).isPrint();
            // A pasted "12a" is refused as a whole, because one non-digit is enough.
            if (key->key() == Qt::Key_Backspace ||
                (printable && !std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; })))
                return true;
        } else if (event->type() == QEvent::FocusOut) {
            // Commit first, so that num_kartaExit reads the number that was just typed from the
            // field.
            m_ui->num_karta->commit();
            num_kartaExit();
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TStac::leaveWindow()
{
    if (m_left)
        return;
    // Set before the work below, so a second call does nothing.
    m_left = true;
    m_data.setStayWindowOpen(false);
    // The sinks are cleared only while this window is still the registered view, so another card
    // window that took over keeps its own.
    if (m_data.stayCardView() == this) {
        m_data.setStayCardView(nullptr);
        m_data.setMessageSink({});
        m_data.setStatusSink({});
    }
    // The filter is dropped, so other users of the stay table see all its rows.
    if (m_stacion->isActive()) {
        m_stacion->setFiltered(false);
        m_stacion->setFilter({});
    }
    Q_EMIT statusMessage({});
}

// --- what the record rules show on the window -----------------------------------------------------------

void TStac::enableSave()
{
    // The button and the menu action always change together, here and in bSaveClick.
    m_ui->bSave->setEnabled(true);
    m_saveAction->setEnabled(true);
}

void TStac::setForeignCheckEnabled(bool enabled)
{
    // Only the data module's rules turn this button on. The constructor starts it disabled.
    m_ui->btIngor->setEnabled(enabled);
}

// Delete is left alone here. Its state comes only from buttons().
void TStac::setCardEnabled(bool enabled)
{
    setPagesEnabled(enabled);
    for (QWidget *w : {static_cast<QWidget *>(m_ui->bPrint), static_cast<QWidget *>(m_ui->FounRec),
                       static_cast<QWidget *>(m_ui->bControl)})
        w->setEnabled(enabled);
    for (QAction *a : {m_printAction, m_findAction, m_controlAction})
        a->setEnabled(enabled);
}

void TStac::setSickLeaveIssued(bool issued)
{
    // Signals are blocked, so setting the box from data does not run the handlers for a user
    // click.
    const QSignalBlocker block(m_ui->CheckBox3);
    m_ui->CheckBox3->setChecked(issued);
    m_ui->PanelBL->setVisible(issued);
    BL_DetectChange();
}

void TStac::setDayCount(const QString &text)
{
    m_ui->DayCount->setText(text);
}

void TStac::setIntoxication(bool alcohol, bool drugs)
{
    // No signals are blocked here. clicked is emitted only by the user, so these sets do not write
    // INTOXICAT back.
    m_ui->Alkogol->setChecked(alcohol);
    m_ui->Narkot->setChecked(drugs);
}

void TStac::setMesWarning(const QString &text)
{
    m_ui->LabelMes->setText(text);
}

void TStac::setOperationsPresent(bool present)
{
    // Hiding the grid also disables the delete button, so a missing operation cannot be deleted.
    m_ui->DBCtrlGrid1->setVisible(present);
    m_ui->OperDell->setEnabled(present);
}

void TStac::setSheetsPresent(bool present)
{
    m_ui->DBGridMtl->setVisible(present);
    m_ui->MTLDel->setEnabled(present);
    m_ui->MTLChange->setEnabled(present);
}

void TStac::setRepresentativeDeletable(bool enabled)
{
    m_ui->btDelDel->setEnabled(enabled);
}

void TStac::setIdentification(const db::IdentificationState &state)
{
    // Known values show in green, and values not found show in red.
    const auto colour = [](bool good) { return good ? u"color: green"_s : u"color: red"_s; };
    m_ui->LabelIdent->setVisible(state.shown);
    m_ui->LabelIdent->setText(state.text);
    m_ui->LabelIdent->setStyleSheet(colour(state.identified));
    m_ui->LabelMcodCaption->setVisible(state.organisationShown);
    // The caption and its value are shown and hidden together.
    m_ui->LabelMcod->setVisible(state.organisationShown);
    m_ui->LabelMcod->setText(state.organisation);
    m_ui->LabelMcod->setStyleSheet(colour(state.organisationKnown));
}

void TStac::setPlaceOfWorkVisible(bool visible)
{
    m_ui->LabelPlaceW->setVisible(visible);
    m_ui->DBEditPlaceW->setVisible(visible);
}

void TStac::setChildStatusVisible(bool visible)
{
    m_ui->LabelFStatus->setVisible(visible);
    m_ui->DBLookupFStatus->setVisible(visible);
}

void TStac::focusBirthDate()
{
    m_ui->DBDateEdit1->setFocus();
}

} // namespace staycard
