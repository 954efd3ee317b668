// What the stay card's fields do on their own while the staff type: keyboard aids, the checks made on leaving
// a field, and the controls that follow one another.
#include "TStac.h"

#include "CardCheckData.h"
#include "CardEdits.h"
#include "CardRoutines.h"
#include "ControlBinding.h"
#include "OperationPanel.h"
#include "ui_TStac.h"

#include "BedDays.h"
#include "HomeTerritory.h"
#include "TData.h"

#include "DBCheckListBox.h"
#include "DBComboBox.h"
#include "DBCtrlGrid.h"
#include "DBDateEdit.h"
#include "DBGrid.h"
#include "DBLookupComboBox.h"
#include "DBRadioGroup.h"
#include "FieldAids.h"
#include "FieldDataLink.h"
#include "MessageService.h"

#include "DataSet.h"
#include "Field.h"
#include "MemTable.h"
#include "Query.h"

#include <array>

#include <QApplication>
#include <QFrame>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>

using namespace Qt::Literals::StringLiterals;
using platform::KeyboardLayout;
using widgets::MessageService;

namespace staycard {

namespace {

// The value of DBRadioGroup11 that makes the death page visible. While the stay is being edited,
// choosing it also unticks sick leave; any other value removes the death row instead.
const QString kDeathResult = u"6"_s;

// The sheet grid's own keys.
class SheetGridKeys : public QObject
{
public:
    // The filter is parented to the grid, so it lives exactly as long as the grid. It installs
    // itself in its constructor, so creating it is the whole setup.
    SheetGridKeys(QWidget *grid, TStac *window) : QObject(grid), m_window(window) { grid->installEventFilter(this); }

protected:
    // Only key presses are examined. Return and Enter open the current sheet, Insert adds one, and
    // Delete asks to delete it. Returning true swallows those keys so the grid does not also act
    // on them; every other event passes on untouched.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        switch (static_cast<QKeyEvent *>(event)->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            m_window->MTLChangeClick();
            return true;
        case Qt::Key_Insert:
            m_window->MTLAddClick();
            return true;
        case Qt::Key_Delete:
            m_window->MTLDelClick();
            return true;
        default:
            return false;
        }
    }

private:
    TStac *m_window;
};

// An edit the eye does not see at the end of a page's tab order: reaching it turns to the next page.
class PageStepper : public QWidget
{
public:
    // The widget is zero-sized and takes focus only by Tab, so it cannot be clicked into. Its
    // accessible name is what a screen reader announces when Tab lands on it.
    PageStepper(QWidget *page, std::function<void()> step) : QWidget(page), m_step(std::move(step))
    {
        setFocusPolicy(Qt::TabFocus);
        setFixedSize(0, 0);
        setAccessibleName(u"Следующая страница"_s);
    }

protected:
    // The step is queued so that switching the page and moving focus happen after Qt has finished
    // delivering this focus change. Focus that arrives by Backtab or any other reason turns no
    // page, so Shift+Tab passes back through the stepper harmlessly.
    void focusInEvent(QFocusEvent *event) override
    {
        QWidget::focusInEvent(event);
        if (event->reason() == Qt::TabFocusReason)
            QMetaObject::invokeMethod(this, m_step, Qt::QueuedConnection);
    }

private:
    std::function<void()> m_step;
};

// The controls of `page` in tab order.
QList<QWidget *> tabChain(QWidget *page)
{
    // Follows the focus chain from the page and stops at the first widget outside the page's
    // subtree. Only Tab-focusable widgets are kept, hidden and disabled ones included; callers
    // that need a usable control filter for that themselves.
    QList<QWidget *> chain;
    for (QWidget *w = page->nextInFocusChain(); w != page && page->isAncestorOf(w); w = w->nextInFocusChain())
        if (w->focusPolicy() & Qt::TabFocus)
            chain.append(w);
    return chain;
}

// Each field listed switches the keyboard to the given layout when it is entered.
void setLayoutOnEntry(const QList<QWidget *> &fields, KeyboardLayout::Layout layout)
{
    for (QWidget *field : fields)
        widgets::layoutOnEntry(field, layout);
}

} // namespace

void TStac::installFieldBehaviour()
{
    Ui::TStac &ui = *m_ui;
    // Names and address parts are typed in Russian. The ICD-10 code fields and the sheet grid in
    // the next group switch to English.
    setLayoutOnEntry({ui.DBEdit1, ui.DBEdit2, ui.DBEdit3, ui.DBEditRaion, ui.ComboRaion, ui.DBEditPunct, ui.DBEditStrit,
                      ui.DBEditHouse, ui.DBEditCourp, ui.DBEditFlat, ui.DBEditFio},
                     KeyboardLayout::Russian);
    setLayoutOnEntry({ui.DBEditNaprDiag, ui.DBEdit19, ui.DBEditStacDiag, ui.DBEditComp1, ui.DBEditComp2, ui.DBEditComp3,
                      ui.Acc1, ui.Acc2, ui.Acc3, ui.DBEditDeath1, ui.DBEditDeath2, ui.DBEditDeath3, ui.DBEditDeath4,
                      ui.DBGridMtl},
                     KeyboardLayout::English);
    // The casts give the braced list a single element type so the range-for can deduce it.
    for (QLineEdit *name : {static_cast<QLineEdit *>(ui.DBEdit1), static_cast<QLineEdit *>(ui.DBEdit2),
                            static_cast<QLineEdit *>(ui.DBEdit3), static_cast<QLineEdit *>(ui.DBEditRaion),
                            static_cast<QLineEdit *>(ui.DBEditPunct), static_cast<QLineEdit *>(ui.DBEditStrit),
                            static_cast<QLineEdit *>(ui.DBEditFio)})
        widgets::capitalizeFirstLetter(name);
    // The surgeon's name sits on each operation panel, made as the grid needs them.
    ui.DBCtrlGrid1->setPanelFactory([this](QWidget *parent) {
        // The grid creates panels as it needs them, so each new panel's surgeon and time fields
        // are found by object name. A name that is not found just skips its aid. The operation
        // time's exit check passes false, so it never recounts the stay days.
        auto *panel = new OperationPanel(parent);
        if (auto *surgeon = panel->findChild<QLineEdit *>(u"DBEditSurgeon"_s)) {
            widgets::layoutOnEntry(surgeon, KeyboardLayout::Russian);
            widgets::capitalizeFirstLetter(surgeon);
        }
        if (auto *time = panel->findChild<QLineEdit *>(u"DBEdit39"_s))
            widgets::onExitCheck(time, [this, time] { timeExit(time, false); });
        return panel;
    });

    widgets::enterAsTab(this, ui.DBGridMtl);
    // Routes the sheet grid's Return, Insert and Delete keys to MTLChangeClick, MTLAddClick and
    // MTLDelClick.
    new SheetGridKeys(ui.DBGridMtl, this);
    // The steppers read each page's tab chain as it stands at this moment and hook onto its last
    // control.
    installPageSteppers();

    // ICD-10 codes: their names beside them, and a word when the code is left unknown or inadmissible.
    const std::pair<QLineEdit *, QLabel *> codes[] = {
        {ui.DBEditNaprDiag, ui.LabelNaprDiag}, {ui.DBEditStacDiag, ui.LabelStacDiag}, {ui.DBEditComp1, ui.LabelComp1},
        {ui.DBEditComp2, ui.LabelComp2},       {ui.DBEditComp3, ui.LabelComp3},       {ui.Acc1, ui.LabelAcc1},
        {ui.Acc2, ui.LabelAcc2},               {ui.Acc3, ui.LabelAcc3},               {ui.DBEditDeath1, ui.LabelDeath1},
        {ui.DBEditDeath2, ui.LabelDeath2},     {ui.DBEditDeath3, ui.LabelDeath3},     {ui.DBEditDeath4, ui.LabelDeath4}};
    const QList<QLineEdit *> comorbidities = {ui.Acc1, ui.Acc2, ui.Acc3};
    for (const auto &[code, name] : codes) {
        // refreshCodeLabels looks labels up by field in this map, so only fields registered here
        // may be passed to it.
        m_codeLabels.insert(code, name);
        // indexOf gives -1 for a field that is not a co-morbidity, so comorbidity becomes 0 and
        // the plain label path is taken. Acc2, for example, has index 1, so comorbidity is 2,
        // which matches ACCOMP2, LabelAcc2 and Acc_L2 in AccChange.
        const int comorbidity = int(comorbidities.indexOf(code)) + 1;
        if (comorbidity > 0)
            connect(code, &QLineEdit::textChanged, this, [this, comorbidity] { AccChange(comorbidity); });
        else
            connect(code, &QLineEdit::textChanged, name,
                    [this, label = name](const QString &text) { label->setText(m_data.MKB_Find(text)); });
        // diagnosisExit judges the code by the text its label now holds. That text is kept current
        // by the textChanged handlers just connected, so a code is never checked against a stale
        // label.
        widgets::onExitCheck(code, [this, field = code, label = name] { diagnosisExit(field, label); });
        // The card shown already has its codes: their names and check lists start from them.
        if (comorbidity > 0)
            AccChange(comorbidity);
        else
            name->setText(m_data.MKB_Find(code->text()));
    }

    // Leaving the admission or discharge time recounts the stay days, unlike the operation time on
    // the panels.
    widgets::onExitCheck(ui.DBEdit16, [this] { timeExit(m_ui->DBEdit16, true); });
    widgets::onExitCheck(ui.DBEdit17, [this] { timeExit(m_ui->DBEdit17, true); });
    // A date text the field cannot take is explained by the date checks, once.
    for (widgets::DBDateEdit *date : {ui.DP, ui.DW, ui.DBEdit20})
        date->setRefusalReported(false);
    widgets::onExitCheck(ui.DP, [this] { DPExit(); });
    widgets::onExitCheck(ui.DW, [this] { DWExit(); });
    widgets::onExitCheck(ui.DBEdit20, [this] { DBEdit20Exit(); });
    // DBEdit19Exit only refreshes the MES warning and never refuses the exit, so the plain exit
    // hook is enough here.
    widgets::onExit(ui.DBEdit19, [this] { DBEdit19Exit(); });

    // Region, district and insurer.
    ui.ComboRaion->setItems(m_data.homeDistricts());
    // Controls whose neighbouring text is not a label of their own.
    const std::pair<QWidget *, QString> names[] = {
        {ui.ComboRaion, ui.Label20->text()},
        {ui.DBEditRaion, ui.Label20->text()},
        {ui.DBGridMtl, u"Медико-технологические листы"_s},
        {ui.DBDateBlStart, u"Больничный лист с"_s},
        {ui.DBDateBlEnd, u"Больничный лист по"_s}};
    for (const auto &[control, name] : names)
        control->setAccessibleName(name);
    // The co-morbidity rows share their column titles; each control is named with its row.
    const std::array<QWidget *, 3> comorbidityRows[] = {{ui.Acc1, ui.Acc_L1, ui.DBEditMesAcc1},
                                                        {ui.Acc2, ui.Acc_L2, ui.DBEditMesAcc2},
                                                        {ui.Acc3, ui.Acc_L3, ui.DBEditMesAcc3}};
    const QLabel *titles[] = {ui.Label56, ui.Label57, ui.Label58};
    // Row index 1 yields the prefix "Сопутствующее заболевание №2: ". Its code field, its check
    // list and its MES field are then named with that prefix followed by the texts of Label56,
    // Label57 and Label58 respectively.
    for (int row = 0; row < 3; ++row) {
        const QString prefix = u"Сопутствующее заболевание №%1: "_s.arg(row + 1);
        for (int column = 0; column < 3; ++column)
            comorbidityRows[row][column]->setAccessibleName(prefix + titles[column]->text());
    }
    // The name strip repeated over the pages is only read; a page turned to lands on its own first input.
    for (QFrame *header : {ui.AdmHeader, ui.DiagHeader, ui.OperHeader, ui.ResHeader, ui.DeathHeader, ui.MtlHeader})
        for (QLineEdit *name : header->findChildren<QLineEdit *>())
            name->setFocusPolicy(Qt::ClickFocus);
    widgets::onEnter(ui.DBLookupComboBox2, [this] { DBLookupComboBox2Enter(); });
    connect(ui.DBLookupComboBox2, &widgets::DBLookupComboBox::closeUp, this, &TStac::DBLookupComboBox2CloseUp);
    widgets::onExit(ui.DBLookupComboBox2, [this] { DBLookupComboBox2CloseUp(); });
    // This also fires when the cursor moves to another card. Outside editing, the remembered
    // region is reset to the new card's own OBL, so DBLookupComboBox2CloseUp compares against that
    // card and not the previous one.
    connect(ui.DBLookupComboBox2->dataLink(), &widgets::FieldDataLink::dataChanged, this, [this] {
        showDistrictControl();
        // A card just shown counts as entered with its own region.
        if (!m_stacion->isEditing())
            m_regionOnEntry = m_stacion->field(u"OBL"_s).asString().trimmed();
    });
    widgets::onEnter(ui.DBLookupComboBox1, [this] { DBLookupComboBox1Enter(); });
    widgets::onExit(ui.DBLookupComboBox1, [this] { DBLookupComboBox1Exit(); });

    // Department and bed profile.
    widgets::onEnter(ui.Otdelen, [this] { m_data.dataSet(u"Otdel"_s)->setFiltered(true); });
    // The department list is narrowed only while its combo has focus. Showing TabSheet2 also lifts
    // the filter, in PageControl1Change.
    widgets::onExit(ui.Otdelen, [this] { m_data.dataSet(u"Otdel"_s)->setFiltered(false); });
    connect(ui.Otdelen, &widgets::DBLookupComboBox::closeUp, this, &TStac::OtdelenCloseUp);
    widgets::onEnter(ui.DBLookupProfile, [this] { DBLookupProfileEnter(); });
    widgets::onExit(ui.DBLookupProfile, [this] { DBLookupProfileExit(); });

    // Result, death and sick leave.
    connect(ui.DBRadioGroup11, &widgets::DBRadioGroup::changed, this, &TStac::DBRadioGroup11Change);
    connect(ui.CheckBox3, &QCheckBox::clicked, this, &TStac::CheckBox3Click);
    connect(ui.DBLookupBlPovod->dataLink(), &widgets::FieldDataLink::dataChanged, this, &TStac::BL_DetectChange);

    // Operations: the delete button serves the grid it is next to.
    widgets::onEnter(ui.DBCtrlGrid1, [this] { m_ui->OperDell->setEnabled(true); });
    connect(ui.PageControl1, &QTabWidget::currentChanged, this, &TStac::PageControl1Change);

    connect(ui.btDelDel, &QPushButton::clicked, this, &TStac::btDelDelClick);
    connect(ui.MTLAdd, &QPushButton::clicked, this, &TStac::MTLAddClick);
    connect(ui.MTLChange, &QPushButton::clicked, this, &TStac::MTLChangeClick);
    connect(ui.MTLDel, &QPushButton::clicked, this, &TStac::MTLDelClick);
    connect(ui.btMtlUsl, &QPushButton::clicked, this, &TStac::btMtlUslClick);
    // The context menu's action calls N10Click directly. That deletes the current sheet without
    // the last-sheet test and the confirmation that MTLDelClick asks for.
    auto *sheetMenu = new QMenu(ui.MTLDel);
    sheetMenu->addAction(u"Удалить МТЛ"_s, this, &TStac::N10Click)->setObjectName(u"N10"_s);
    ui.MTLDel->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ui.MTLDel, &QWidget::customContextMenuRequested, sheetMenu,
            [sheetMenu, button = ui.MTLDel](const QPoint &at) { sheetMenu->popup(button->mapToGlobal(at)); });
}

void TStac::installPageSteppers()
{
    QTabWidget *pages = m_ui->PageControl1;
    const QList<QWidget *> stepping = {m_ui->TabSheet1, m_ui->TabSheet2, m_ui->TabSheet3, m_ui->TabSheet4,
                                       m_ui->TabSheet5};
    // Only these five pages are cycled, and the last wraps to the first. TabSheet5 (i = 4) steps
    // to index (4 + 1) % 5 = 0, TabSheet1. The death and sheet pages are not in the cycle.
    for (int i = 0; i < stepping.size(); ++i) {
        QWidget *page = stepping.at(i);
        QWidget *next = stepping.at((i + 1) % stepping.size());
        const QList<QWidget *> chain = tabChain(page);
        // The step makes `next` current and focuses its first visible, enabled control in tab
        // order. If no control on that page qualifies, the step focuses nothing.
        auto *stepper = new PageStepper(page, [pages, next] {
            pages->setCurrentWidget(next);
            for (QWidget *w : tabChain(next))
                if (w->isVisible() && w->isEnabled()) {
                    w->setFocus(Qt::TabFocusReason);
                    break;
                }
        });
        // The last control of the page in tab order leads to the stepper.
        if (!chain.isEmpty())
            QWidget::setTabOrder(chain.last(), stepper);
    }
}

// --- ICD-10 codes ------------------------------------------------------------------------------------------

void TStac::refreshCodeLabels(const QList<QLineEdit *> &codes)
{
    // Relabels only the given fields from their current text. Pages call this when shown, so the
    // names match codes that changed while the page was hidden.
    for (QLineEdit *code : codes)
        m_codeLabels.value(code)->setText(m_data.MKB_Find(code->text()));
}

void TStac::diagnosisExit(QLineEdit *field, QLabel *label)
{
    // The decision rests on the label text that MKB_Find produced for the code. The exit is
    // refused when the label contains either marker. For an inadmissible code, the label's own
    // text is repeated in the message.
    const QString text = label->text();
    if (text.contains(u"МКБ10 не найден"_s))
        widgets::refuseExit(field, u"Диагноз в справочнике МКБ10 не найден!\n\rПроверьте правильность диагноза!"_s);
    else if (text.contains(u"Недопустимый диагноз"_s))
        widgets::refuseExit(field, text + u"\n"_s + u"\r"_s + u"Проверьте правильность диагноза!"_s);
}

void TStac::AccChange(int number)
{
    QLineEdit *codes[] = {m_ui->Acc1, m_ui->Acc2, m_ui->Acc3};
    QLabel *labels[] = {m_ui->LabelAcc1, m_ui->LabelAcc2, m_ui->LabelAcc3};
    widgets::DBCheckListBox *lists[] = {m_ui->Acc_L1, m_ui->Acc_L2, m_ui->Acc_L3};
    // `number` must be 1, 2 or 3: it indexes the three arrays at number - 1 and names the field
    // ACCOMP<number>.
    const int i = number - 1;
    // While the stay is being edited, the typed text is used. When browsing, the stored field is
    // read; for example, number 3 reads ACCOMP3.
    const QString code =
        m_stacion->isEditing() ? codes[i]->text() : m_stacion->field(u"ACCOMP%1"_s.arg(number)).asString();
    labels[i]->setText(m_data.MKB_Find(code));
    const bool entered = coMorbidityCodeEntered(code);
    lists[i]->setEnabled(entered);
    // A code that does not count as entered disables its action list and clears the actions stored
    // for that co-morbidity number.
    if (!entered)
        clearCoMorbidityActions(*m_stacion, number);
}

// --- times and dates ---------------------------------------------------------------------------------------

void TStac::timeExit(QLineEdit *field, bool recount)
{
    // An unreadable time refuses the exit and skips the recount. Only a readable time at a field
    // that asks for a recount refreshes the day count.
    if (!timeReadable(field->text())) {
        widgets::refuseExit(field, u"Неверно введено время!"_s);
        return;
    }
    if (recount)
        setDayCount(m_data.stayDayCountText());
}

bool TStac::dateExit(widgets::DBDateEdit *field, const QDate &min, const QString &dayOffMessage)
{
    // The typed text goes through Date_kontrol before it is read. The filling date in DBEdit20Exit
    // deliberately skips that step.
    const QString text = Date_kontrol(field->maskedText());
    const auto date = readDate(text);
    if (!date) {
        widgets::refuseExit(field, unreadableDateMessage(text));
        return false;
    }
    const QDate today = QDate::currentDate();
    // Returns true only for a readable date within [min, today]. Each failed test refuses the exit
    // with its own message and stops the remaining tests.
    if (*date < min || *date > today) {
        widgets::refuseExit(field, dateRangeMessage(min, today));
        return false;
    }
    // The day-off test runs only when a message is given and hospitalType() is above 1. It refuses
    // any date that Free_Day finds in the holiday list.
    if (!dayOffMessage.isEmpty() && m_data.hospitalType() > 1 && db::Free_Day(*date, m_data.holidays())) {
        widgets::refuseExit(field, dayOffMessage);
        return false;
    }
    return true;
}

void TStac::afterDateExit()
{
    // Called only after a date passes its checks: the day count and the status line's dates are
    // refreshed together.
    setDayCount(m_data.stayDayCountText());
    Q_EMIT statusMessage(m_data.stayDatesText());
}

void TStac::DPExit()
{
    const QDate birth = m_stacion->field(u"DR"_s).asDate();
    const QDate floor(1990, 1, 1);
    // The admission date's lower bound is the birth date when it is valid and later than
    // 1990-01-01, and 1990-01-01 otherwise. Born 1985-05-10 gives 1990-01-01; born 2005-03-02
    // gives 2005-03-02.
    const QDate min = birth.isValid() && birth > floor ? birth : floor;
    if (dateExit(m_ui->DP, min,
                 u"Воскресные и праздничные дни, для стационара дневного пребывания и стационара на дому - не могут "
                 u"быть датой поступления!"_s))
        afterDateExit();
}

void TStac::DWExit()
{
    // A discharge date cannot come before the admission date stored in IN_STAC, nor after today,
    // and it follows the same day-off rule.
    if (dateExit(m_ui->DW, m_stacion->field(u"IN_STAC"_s).asDate(),
                 u"Воскресные и праздничные дни, для стационара дневного пребывания и стационара на дому - не могут "
                 u"быть датой выписки(смерти)!"_s))
        afterDateExit();
}

void TStac::DBEdit20Exit()
{
    // No blank-to-0001 reading here: an empty filling date is reported as such.
    const QString text = m_ui->DBEdit20->maskedText();
    const auto date = readDate(text);
    if (!date) {
        widgets::refuseExit(m_ui->DBEdit20, unreadableDateMessage(text));
        return;
    }
    // The filling date has no day-off rule. It must lie between the discharge date OUT_STAC and
    // today, inclusive.
    const QDate discharge = m_stacion->field(u"OUT_STAC"_s).asDate();
    const QDate today = QDate::currentDate();
    if (*date < discharge || *date > today)
        widgets::refuseExit(m_ui->DBEdit20, dateRangeMessage(discharge, today));
}

void TStac::DBEdit19Exit()
{
    setMesWarning(m_data.mesDurationWarning());
}

// --- region, district and insurer --------------------------------------------------------------------------

// A home-region patient picks the district from the list; without a list it is typed, as for anyone else.
void TStac::showDistrictControl()
{
    // Home means an open stay set whose trimmed OBL equals kHomeTerritory. The list control is
    // shown only if that region also has districts to choose from; otherwise the free-text field
    // is shown.
    const bool home = m_stacion->isActive() && m_stacion->field(u"OBL"_s).asString().trimmed() == db::kHomeTerritory;
    const bool listed = home && !m_data.homeDistricts().isEmpty();
    m_ui->RaionStack->setCurrentWidget(listed ? m_ui->RaionHome : m_ui->RaionFree);
}

void TStac::DBLookupComboBox2Enter()
{
    showDistrictControl();
    // Remembered so that the close-up can tell a changed region from a pass through the list. With
    // no open stay set it is empty.
    m_regionOnEntry = m_stacion->isActive() ? m_stacion->field(u"OBL"_s).asString().trimmed() : QString();
}

void TStac::DBLookupComboBox2CloseUp()
{
    showDistrictControl();
    dataset::DataSet *company = m_data.dataSet(u"Company"_s);
    const QString region = m_stacion->field(u"OBL"_s).asString().trimmed();
    // Nothing is done when the insurer set is closed, or when its current filter already names
    // this region's territory.
    if (!company->isActive() || insurerFilterTerritory(company->filter()) == region)
        return;
    // The insurer goes only with a region the user changed: passing through the list of a card whose insurer
    // list was last narrowed for another card must not cost this card its insurer.
    if (QString error; region != m_regionOnEntry && !clearInsurer(*m_stacion, &error)) {
        reportFailure(error);
        return;
    }
    // The insurer combo is repainted so that what it shows follows the narrowed list.
    company->setFilter(insurerFilter(region));
    m_ui->DBLookupComboBox1->update();
}

void TStac::DBLookupComboBox1Enter()
{
    dataset::DataSet *company = m_data.dataSet(u"Company"_s);
    if (!company->isActive())
        return;
    // Narrows insurers to the card's region, untrimmed here, but only while the combo has focus.
    // Exit lifts the filtering and keeps the filter text, which DBLookupComboBox2CloseUp later
    // reads back.
    company->setFilter(insurerFilter(m_stacion->field(u"OBL"_s).asString()));
    company->setFiltered(true);
}

void TStac::DBLookupComboBox1Exit()
{
    if (dataset::DataSet *company = m_data.dataSet(u"Company"_s); company->isActive())
        company->setFiltered(false);
}

// --- department and bed profile ----------------------------------------------------------------------------

void TStac::OtdelenCloseUp()
{
    departmentChosen(m_data, *m_stacion);
}

void TStac::DBLookupProfileEnter()
{
    profileListOfDepartment(m_data, *m_stacion, true);
}

void TStac::DBLookupProfileExit()
{
    profileListOfDepartment(m_data, *m_stacion, false);
}

// --- result, death and sick leave --------------------------------------------------------------------------

void TStac::DBRadioGroup11Change()
{
    // Whether the death page is visible follows the result both while browsing and while editing.
    const bool death = m_ui->DBRadioGroup11->value() == kDeathResult;
    m_ui->PageControl1->setTabVisible(m_ui->PageControl1->indexOf(m_ui->TabSheetDeath), death);
    // Only a result the user changes reshapes the card; browsing past a card leaves its rows alone.
    if (!m_stacion->isEditing())
        return;
    if (death) {
        // Choosing death unticks sick leave. setChecked does not emit clicked, so CheckBox3Click
        // is called explicitly, which clears the four BL1 fields.
        if (m_ui->CheckBox3->isChecked()) {
            m_ui->CheckBox3->setChecked(false);
            CheckBox3Click();
        }
        return;
    }
    // Any non-death result chosen while editing removes the death row. A failure is only reported;
    // the chosen result stays.
    if (QString error; !removeDeathRow(*m_data.dataSet(u"Death"_s), &error))
        reportFailure(error);
}

void TStac::CheckBox3Click()
{
    const bool issued = m_ui->CheckBox3->isChecked();
    m_ui->PanelBL->setVisible(issued);
    // The four sick-leave fields are cleared only when the box is unticked and editStay()
    // succeeds. Ticking it just shows the panel. The care group is re-evaluated either way.
    if (!issued && editStay())
        for (const QString &name : {u"BL1_START"_s, u"BL1_END"_s, u"BL1_POVOD"_s, u"BL1_POL"_s})
            m_stacion->field(name).clear();
    BL_DetectChange();
}

bool TStac::careGroupShown() const
{
    dataset::DataSet *reasons = m_data.dataSet(u"LstBl"_s);
    // With either set closed, the care group stays hidden. Otherwise the reason's name is looked
    // up in LstBl by the BL1_POVOD id, and CardCheckData decides from that name and the tick.
    if (!m_stacion->isActive() || !reasons->isActive())
        return false;
    const QVariant reason =
        reasons->lookup(u"id"_s, {m_stacion->field(u"BL1_POVOD"_s).value()}, u"NAIM"_s);
    return CardCheckData::careGroupShown(m_ui->CheckBox3->isChecked(), reason.toString());
}

void TStac::BL_DetectChange()
{
    m_ui->GroupBoxCare->setVisible(careGroupShown());
}

// --- pages -------------------------------------------------------------------------------------------------

void TStac::PageControl1Change()
{
    QWidget *page = m_ui->PageControl1->currentWidget();
    // Any page other than TabSheet4 disables the operations delete button. Each page then
    // refreshes what depends on fields that may have changed while it was hidden.
    if (page != m_ui->TabSheet4)
        m_ui->OperDell->setEnabled(false);
    if (page == m_ui->TabSheet2) {
        m_data.dataSet(u"Otdel"_s)->setFiltered(false);
        refreshCodeLabels({m_ui->DBEditNaprDiag});
    } else if (page == m_ui->TabSheet3) {
        refreshCodeLabels({m_ui->DBEditStacDiag});
        DBEdit19Exit();
    } else if (page == m_ui->TabSheet5) {
        BL_DetectChange();
    } else if (page == m_ui->TabSheetDeath) {
        refreshCodeLabels({m_ui->DBEditDeath1, m_ui->DBEditDeath2, m_ui->DBEditDeath3, m_ui->DBEditDeath4});
    }
}

// --- representative ----------------------------------------------------------------------------------------

void TStac::btDelDelClick()
{
    if (MessageService::show(this, MessageService::programCaption(), u"Удалить представителя пациента?"_s,
                             MessageService::Icon::Question, QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    dataset::Query *remove = m_data.query(u"del_parents"_s);
    // The stay's ID field is read as a float and truncated to qint64 for the query parameter.
    remove->setParam(u"id"_s, qint64(m_stacion->field(u"ID"_s).asFloat()));
    if (!remove->execSql()) {
        reportFailure(remove->errorString());
        return;
    }
    // Only after the deletion succeeds is the open Parents set refreshed and the button disabled.
    if (dataset::DataSet *parents = m_data.dataSet(u"Parents"_s); parents->isActive())
        parents->refresh();
    m_ui->btDelDel->setEnabled(false);
}

// --- sheets ------------------------------------------------------------------------------------------------

void TStac::afterSheetChange()
{
    dataset::DataSet *sheets = m_data.dataSet(u"MTL"_s);
    // The grid takes focus only if it is on screen, so an action started from another page does
    // not pull the user away.
    setSheetsPresent(sheets->isActive() && !sheets->isEmpty());
    if (m_ui->DBGridMtl->isVisible())
        m_ui->DBGridMtl->setFocus();
}

void TStac::showSheetPage(const db::SheetPage &page)
{
    Ui::TStac &ui = *m_ui;
    ui.LabelMtlProfile->setText(page.profile);
    ui.LabelMtlEmerg->setText(page.emergency);
    ui.LabelMtlRes->setText(page.result);
    ui.LabelMtlIshod->setText(page.outcome);
    // Each co-morbidity row holds six labels, shown or hidden together by `shown`. Positions 1, 3
    // and 5 carry the MES, code and actions; the even positions are captions left as they are.
    const std::array<std::array<QLabel *, 6>, 3> rows = {
        {{ui.Label99, ui.LabelMtlMes1, ui.Label100, ui.LabelMtlMkb1, ui.Label101, ui.LabelMtlAct1},
         {ui.Label102, ui.LabelMtlMes2, ui.Label103, ui.LabelMtlMkb2, ui.Label104, ui.LabelMtlAct2},
         {ui.Label105, ui.LabelMtlMes3, ui.Label106, ui.LabelMtlMkb3, ui.Label107, ui.LabelMtlAct3}}};
    for (int n = 0; n < 3; ++n) {
        const auto &accompanying = page.accompanying[n];
        for (QLabel *label : rows[n])
            label->setVisible(accompanying.shown);
        rows[n][1]->setText(accompanying.mes);
        rows[n][3]->setText(accompanying.code);
        rows[n][5]->setText(accompanying.actions);
    }
    ui.LabelMtlUsl->setText(page.service ? u"Да"_s : u"Нет"_s);
}

void TStac::MTLAddClick()
{
    dataset::DataSet *sheets = m_data.dataSet(u"MTL"_s);
    if (!sheets->isActive())
        return;
    // Sheets are marked present before the append so the grid and buttons are live for the new
    // row. On failure, afterSheetChange sets them again from the real contents.
    setSheetsPresent(true);
    if (QString error; !appendCareSheet(*sheets, *m_stacion, &error)) {
        reportFailure(error);
        afterSheetChange();
        return;
    }
    // The appended row goes on to MTLChangeClick, which opens its window and posts the row on
    // acceptance or cancels it otherwise.
    MTLChangeClick();
}

void TStac::MTLChangeClick()
{
    dataset::DataSet *sheets = m_data.dataSet(u"MTL"_s);
    // An empty set has nothing to open unless a row is being inserted.
    if (!sheets->isActive() || (sheets->isEmpty() && !sheets->isEditing()))
        return;
    const int kind = sheets->field(u"VIDMTL"_s).asInteger();
    // Until the sheet windows are there, a sheet is kept as it was entered.
    const bool accepted = !m_sheetWindow || m_sheetWindow(this, kind);
    if (sheets->isEditing()) {
        if (accepted) {
            if (!sheets->post())
                reportFailure(sheets->errorString());
        } else {
            sheets->cancel();
        }
    }
    // The flush runs after a post, a cancel or a failed post alike. Afterwards the grid state is
    // taken again from the data.
    if (!sheets->flushBuffers())
        reportFailure(sheets->errorString());
    afterSheetChange();
}

void TStac::MTLDelClick()
{
    dataset::DataSet *sheets = m_data.dataSet(u"MTL"_s);
    if (!sheets->isActive() || sheets->isEmpty())
        return;
    // Only the sheet whose number equals lastSheetNumber may be deleted; any earlier one is
    // refused with a warning.
    if (sheets->field(u"NOM_MTL"_s).asInteger() != lastSheetNumber(*sheets)) {
        MessageService::show(this, MessageService::programCaption(), u"Удаление непоследнего МТЛ невозможно!"_s,
                             MessageService::Icon::Warning);
        return;
    }
    if (MessageService::show(this, MessageService::programCaption(),
                             u" Вы действительно хотите удалить текущий Медико-технологический лист? "_s,
                             MessageService::Icon::Warning, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes)
        N10Click();
}

void TStac::N10Click()
{
    dataset::DataSet *sheets = m_data.dataSet(u"MTL"_s);
    if (sheets->isActive() && !sheets->isEmpty()) {
        // A failed delete skips the flush. Either failure is reported from the set's errorString.
        if (!sheets->deleteRecord() || !sheets->flushBuffers())
            reportFailure(sheets->errorString());
    }
    afterSheetChange();
}

void TStac::btMtlUslClick()
{
    dataset::DataSet *sheets = m_data.dataSet(u"MTL"_s);
    if (!sheets->isActive())
        return;
    if (QString error; !appendServiceSheet(*sheets, *m_stacion, &error)) {
        reportFailure(error);
        return;
    }
    // The new row is opened as a service sheet (kSheetService). Rejecting the window cancels it;
    // accepting it, or having no window set, posts and flushes it.
    const bool accepted = !m_sheetWindow || m_sheetWindow(this, kSheetService);
    if (!accepted) {
        sheets->cancel();
    } else if (!sheets->post() || !sheets->flushBuffers()) {
        reportFailure(sheets->errorString());
    }
    afterSheetChange();
}

} // namespace staycard
