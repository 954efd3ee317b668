/*
 * The standard care sheet dialog over the MTL data set of the current stay. It binds its controls
 * to the data, wires the code fields to ICD-10 name lookups, exit checks and keyboard layouts, and
 * lists the sheet's treatment leaves from the otpusk query. The constructor installs the field
 * behaviour and sizes the controls before FormShow fills the headings and opens the leaves. Leaves
 * are added and deleted in the query only. Save writes them back only when the sheet checks find
 * nothing, and then closes the window; reject drops them. The check-results window is made at the
 * first save and kept.
 */
#include "TF_MTL.h"

#include "CodedFieldEdit.h"
#include "SheetChecks.h"
#include "SheetCodes.h"
#include "SheetControls.h"
#include "SheetHeader.h"
#include "SheetRules.h"
#include "TAdd_Otpusk.h"
#include "TreatmentLeaves.h"
#include "ui_TF_MTL.h"

#include "CardEdits.h"
#include "ControlBinding.h"
#include "FailureReport.h"
#include "Tkontr.h"

#include "Icd10Index.h"
#include "SharedHelpers.h"
#include "TData.h"

#include "DBCheckListBox.h"
#include "FieldAids.h"
#include "FieldDataLink.h"
#include "MessageService.h"

#include "DataSet.h"
#include "Field.h"
#include "Query.h"
#include "Table.h"

using namespace Qt::Literals::StringLiterals;
using platform::KeyboardLayout;
using widgets::MessageService;

namespace sheet {

namespace {

// DateEnd must be valid and not earlier than this date before LeaveAdd is enabled.
const QDate kFirstLeaveEnd(2000, 1, 1);

} // namespace

TF_MTL::TF_MTL(db::TData &data, SheetRules &rules, QWidget *parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::TF_MTL>()), m_data(data), m_rules(rules)
{
    m_ui->setupUi(this);
    forms::bindControls(this, data, u"MTLSource"_s);
    m_ui->LeaveGrid->setDataSource(forms::moduleSource(data, u"otpusk"_s, this));
    m_ui->LeaveGrid->setColumns({{u"NACH"_s, u"Дата начала"_s}, {u"KON"_s, u"Дата окончания"_s}});
    m_ui->LeaveGrid->setAccessibleName(u"Лечебные отпуска"_s);
    installFieldBehaviour();
    fitSheetControls(this);
    connect(m_ui->bSave, &QPushButton::clicked, this, &TF_MTL::bSaveClick);
    connect(m_ui->bCancel, &QPushButton::clicked, this, &TF_MTL::reject);
    connect(m_ui->LeaveAdd, &QPushButton::clicked, this, &TF_MTL::OtpuskAddClick);
    connect(m_ui->LeaveDel, &QPushButton::clicked, this, &TF_MTL::OtpuskDelClick);
    // No button is default or auto-default, so Enter pressed in a field presses neither Save nor
    // Cancel.
    m_ui->bSave->setDefault(false);
    m_ui->bSave->setAutoDefault(false);
    m_ui->bCancel->setAutoDefault(false);
    // Runs last, once the bindings, the leave grid's source and the handlers it calls are in
    // place.
    FormShow();
}

TF_MTL::~TF_MTL() = default;

void TF_MTL::installFieldBehaviour()
{
    Ui::TF_MTL &ui = *m_ui;
    // Code fields switch to the English layout on entry, and the doctor's name switches to
    // Russian.
    for (QWidget *code :
         {static_cast<QWidget *>(ui.STAC_DIAG), static_cast<QWidget *>(ui.COMP1), static_cast<QWidget *>(ui.COMP2),
          static_cast<QWidget *>(ui.COMP3), static_cast<QWidget *>(ui.ACCOMP1), static_cast<QWidget *>(ui.ACCOMP2),
          static_cast<QWidget *>(ui.ACCOMP3), static_cast<QWidget *>(ui.DREANIM)})
        widgets::layoutOnEntry(code, KeyboardLayout::English);
    widgets::layoutOnEntry(ui.VR_FIO, KeyboardLayout::Russian);
    widgets::enterAsTab(this, ui.LeaveGrid);

    // The codes of the sheet with their names beside them; DREANIM is looked up only when it is left.
    const std::pair<QLineEdit *, QLabel *> codes[] = {{ui.STAC_DIAG, ui.LabelDiagName}, {ui.COMP1, ui.LabelComp1Name},
                                                      {ui.COMP2, ui.LabelComp2Name},    {ui.COMP3, ui.LabelComp3Name},
                                                      {ui.ACCOMP1, ui.LabelAcc1Name},   {ui.ACCOMP2, ui.LabelAcc2Name},
                                                      {ui.ACCOMP3, ui.LabelAcc3Name}};
    const QList<QLineEdit *> accompanying = {ui.ACCOMP1, ui.ACCOMP2, ui.ACCOMP3};
    for (const auto &[code, name] : codes) {
        // indexOf gives -1 for the fields that are not accompanying codes. So n is 0 for STAC_DIAG
        // and COMP1..3, and 1..3 for ACCOMP1..3.
        const int n = int(accompanying.indexOf(code)) + 1;
        // Accompanying codes go through AccChange, which also enables their action lists. The
        // others only refresh their name label from the typed text and the patient's sex.
        if (n > 0)
            connect(code, &QLineEdit::textChanged, this, [this, n] { AccChange(n); });
        else
            connect(code, &QLineEdit::textChanged, name, [this, label = name](const QString &text) {
                label->setText(m_data.icd10().MKB_Find(text, true, m_data.stacion()->field(u"POL"_s).asInteger()));
            });
        // The exit check reads the name label that the lookup filled, and refuses to leave on a
        // refused or unknown code.
        widgets::onExitCheck(code, [this, field = code, label = name] { diagnosisExit(field, label); });
    }
    widgets::onExitCheck(ui.DREANIM, [this] {
        // The label is set before diagnosisExit reads it, since DREANIM has no lookup while
        // typing.
        m_ui->LabelDreanimName->setText(
            m_data.icd10().MKB_Find(m_ui->DREANIM->text(), true, m_data.stacion()->field(u"POL"_s).asInteger()));
        diagnosisExit(m_ui->DREANIM, m_ui->LabelDreanimName);
    });
    widgets::DBCheckListBox *actions[] = {ui.ACCOMP_L1, ui.ACCOMP_L2, ui.ACCOMP_L3};
    for (int n = 1; n <= 3; ++n) {
        // Each of the three action lists gets the bit values 1, 2 and 4 for its items.
        actions[n - 1]->setBits({1, 2, 4});
        actions[n - 1]->setAccessibleName(u"Сопутствующее заболевание %1: код лечебных действий"_s.arg(n));
    }
    const std::pair<QWidget *, QString> rowNames[] = {
        {ui.COMP1, u"Осложнение 1"_s},
        {ui.COMP2, u"Осложнение 2"_s},
        {ui.COMP3, u"Осложнение 3"_s},
        {ui.MES_ACC1, u"Сопутствующее заболевание 1: код МЭС"_s},
        {ui.MES_ACC2, u"Сопутствующее заболевание 2: код МЭС"_s},
        {ui.MES_ACC3, u"Сопутствующее заболевание 3: код МЭС"_s},
        {ui.ACCOMP1, u"Сопутствующее заболевание 1: код МКБ-10"_s},
        {ui.ACCOMP2, u"Сопутствующее заболевание 2: код МКБ-10"_s},
        {ui.ACCOMP3, u"Сопутствующее заболевание 3: код МКБ-10"_s},
        {ui.DateStart, u"Медико-экономический лист с"_s},
        {ui.DateEnd, u"Медико-экономический лист по"_s},
        {ui.APPEND, u"Совместное нахождение с ребенком одного из родителей"_s},
        {ui.APP_KD, u"Кол-во дней совместного нахождения"_s}};
    for (const auto &[control, name] : rowNames)
        control->setAccessibleName(name);

    // Department and bed profile.
    widgets::onEnter(ui.Otdelen, [this] { m_data.dataSet(u"Otdel"_s)->setFiltered(true); });
    widgets::onExit(ui.Otdelen, [this] { m_data.dataSet(u"Otdel"_s)->setFiltered(false); });
    connect(ui.Otdelen, &widgets::DBLookupComboBox::closeUp, this, &TF_MTL::OtdelenCloseUp);
    // The profile list is limited to the department on entry and released on exit.
    widgets::onEnter(ui.DBLookupProfile,
                     [this] { staycard::profileListOfDepartment(m_data, *m_data.dataSet(u"MTL"_s), true); });
    widgets::onExit(ui.DBLookupProfile,
                    [this] { staycard::profileListOfDepartment(m_data, *m_data.dataSet(u"MTL"_s), false); });

    // OUT_STAC is read at each call, so every coded field follows the stay's current discharge
    // date.
    const auto mark = [this] { return intensiveIsMark(m_data.stacion()->field(u"OUT_STAC"_s).asDate()); };
    for (CodedFieldEdit *coded : findChildren<CodedFieldEdit *>())
        coded->setMarkTest(mark);

    connect(ui.DateEnd, &QLineEdit::textChanged, this, &TF_MTL::DBEdit2Change);
    connect(ui.APPEND, &QCheckBox::clicked, this, &TF_MTL::DBCheckBox1Click);
}

void TF_MTL::FormShow()
{
    Ui::TF_MTL &ui = *m_ui;
    dataset::DataSet &sheet = *m_data.dataSet(u"MTL"_s);
    const dataset::DataSet &stay = *m_data.stacion();
    const int number = sheet.field(u"NOM_MTL"_s).asInteger();
    // The start date is editable only while the sheet has no number (0 or below).
    ui.DateStart->setEnabled(number <= 0);

    const bool mark = intensiveIsMark(stay.field(u"OUT_STAC"_s).asDate());
    ui.LabelIntensiv->setText(mark ? u"Интенсивная терапия"_s : u"Количество дней интенсивной терапии"_s);
    ui.INTENSIV->setAccessibleName(ui.LabelIntensiv->text());
    // A mark is keyed; a day count is typed. The mark's field takes the button colour as its
    // background.
    ui.INTENSIV->setTyping(!mark);
    QPalette palette = ui.INTENSIV->palette();
    palette.setColor(QPalette::Base, QWidget::palette().color(mark ? QPalette::Button : QPalette::Base));
    ui.INTENSIV->setPalette(palette);

    ui.LabelNom->setText(u"МТЛ № %1"_s.arg(number));
    ui.LabelNomib->setText(u"№ истории болезни : "_s + stay.field(u"NOMIB"_s).asString().trimmed());
    ui.LabelPolis->setText(u"Страховой полис: "_s + stay.field(u"SERIA"_s).asString().trimmed() + u' ' +
                           stay.field(u"NUMBER"_s).asString().trimmed());
    ui.LabelFio->setText(u"ФИО "_s + patientName(stay));

    auto *leaves = m_data.query(u"otpusk"_s);
    // A failure to open the leaves is reported, but the window still opens.
    if (!openLeaves(*leaves, m_data.dataDir(), sheet.field(u"ID"_s).value(), number))
        forms::reportFailure(this, leaves->errorString());
    showLeaveButtons();

    ui.DateEnd->setFocus();
    // Sets LeaveAdd from the DateEnd just shown.
    DBEdit2Change();

    const int age = platform::AgeNotNegative(stay.field(u"DR"_s).asDate(), stay.field(u"IN_STAC"_s).asDate());
    // A patient aged 17 at admission in hospital type 1 qualifies for joint stay. A patient aged
    // 18, or any age in another type, does not.
    const bool child = age <= 17 && stay.field(u"TIP_STAC"_s).asInteger() == 1;
    ui.LabelAppend->setEnabled(child);
    ui.APPEND->setEnabled(child);
    // Runs after APPEND's enabling, which it reads.
    DBCheckBox1Click();

    // The specialty list is opened here only when it is not already active.
    if (dataset::DataSet *specialties = m_data.dataSet(u"VrSpec"_s); !specialties->isActive())
        specialties->open();

    // The names of the codes the sheet already has.
    for (int n = 1; n <= 3; ++n)
        AccChange(n);
    const int sex = stay.field(u"POL"_s).asInteger();
    // Empty codes clear their label instead of being looked up.
    for (const auto &[code, name] : {std::pair{ui.STAC_DIAG, ui.LabelDiagName}, std::pair{ui.COMP1, ui.LabelComp1Name},
                                     std::pair{ui.COMP2, ui.LabelComp2Name}, std::pair{ui.COMP3, ui.LabelComp3Name},
                                     std::pair{ui.DREANIM, ui.LabelDreanimName}})
        name->setText(code->text().trimmed().isEmpty() ? QString() : m_data.icd10().MKB_Find(code->text(), true, sex));
}

void TF_MTL::showLeaveButtons()
{
    dataset::DataSet *leaves = m_data.dataSet(u"otpusk"_s);
    // Delete is enabled only when the leaves are open and hold at least one record.
    m_ui->LeaveDel->setEnabled(leaves->isActive() && !leaves->isEmpty());
}

void TF_MTL::DBEdit2Change()
{
    // A blank date counts as invalid, so LeaveAdd is disabled.
    const QDate end = m_ui->DateEnd->isBlank() ? QDate() : m_ui->DateEnd->date();
    m_ui->LeaveAdd->setEnabled(end.isValid() && end >= kFirstLeaveEnd);
}

void TF_MTL::DBCheckBox1Click()
{
    // A checked box on a stay that does not qualify still leaves APP_KD disabled.
    const bool joint = m_ui->APPEND->isEnabled() && m_ui->APPEND->isChecked();
    m_ui->LabelAppKd->setEnabled(joint);
    m_ui->APP_KD->setEnabled(joint);
}

void TF_MTL::AccChange(int number)
{
    QLineEdit *codes[] = {m_ui->ACCOMP1, m_ui->ACCOMP2, m_ui->ACCOMP3};
    QLabel *names[] = {m_ui->LabelAcc1Name, m_ui->LabelAcc2Name, m_ui->LabelAcc3Name};
    widgets::DBCheckListBox *actions[] = {m_ui->ACCOMP_L1, m_ui->ACCOMP_L2, m_ui->ACCOMP_L3};
    dataset::DataSet &sheet = *m_data.dataSet(u"MTL"_s);
    // While the sheet is in edit, the typed text is used because it is not yet stored; otherwise
    // the stored field is used.
    const QString code =
        sheet.isEditing() ? codes[number - 1]->text() : sheet.field(u"ACCOMP%1"_s.arg(number)).asString();
    names[number - 1]->setText(
        code.trimmed().isEmpty() ? QString()
                                 : m_data.icd10().MKB_Find(code, true, m_data.stacion()->field(u"POL"_s).asInteger()));
    const bool entered = staycard::coMorbidityCodeEntered(code);
    actions[number - 1]->setEnabled(entered);
    // Actions left over from a removed code are cleared, provided the sheet is in edit or can be
    // put into it. If edit fails, the value is left as it is.
    if (!entered && sheet.field(u"ACCOMP_L%1"_s.arg(number)).asInteger() != 0) {
        if (sheet.isEditing() || sheet.edit())
            staycard::clearCoMorbidityActions(sheet, number);
    }
}

void TF_MTL::diagnosisExit(QLineEdit *field, QLabel *name)
{
    const QString text = name->text();
    // The label holds the lookup's result, so its text tells whether the code was refused or not
    // found.
    if (text.contains(u"Недопустимый диагноз"_s))
        widgets::refuseExit(field, text + u"\n\rПроверьте правильность диагноза!"_s);
    else if (text.contains(u"МКБ10 не найден"_s))
        widgets::refuseExit(field, u"Диагноз в справочнике МКБ10 не найден!\n\rПроверьте правильность диагноза!"_s);
}

void TF_MTL::OtdelenCloseUp()
{
    staycard::departmentChosen(m_data, *m_data.dataSet(u"MTL"_s));
}

void TF_MTL::OtpuskAddClick()
{
    auto *leaves = m_data.query(u"otpusk"_s);
    const dataset::DataSet &sheet = *m_data.dataSet(u"MTL"_s);
    const dataset::DataSet &stay = *m_data.stacion();
    m_ui->LeaveGrid->setFocus();
    QDate lastEnd;
    if (!leaves->isEmpty())
        lastEnd = leaves->valueAt(leaves->recordCount() - 1, leaves->field(u"KON"_s).index()).toDate();
    const LeaveBounds bounds =
        leaveBounds(lastEnd, stay.field(u"IN_STAC"_s).asDate(),
                    m_ui->DateEnd->isBlank() ? QDate() : m_ui->DateEnd->date(), stay.field(u"OUT_STAC"_s).asDate());
    TAdd_Otpusk dialog(this);
    dialog.setBounds(bounds.low, bounds.high);
    if (MessageService::execDialog(&dialog) != QDialog::Accepted)
        return;
    // The chain stops at the first failure. The failure is reported and the appended record is
    // cancelled.
    const bool added = leaves->append() && leaves->field(u"ID"_s).setValue(stay.field(u"ID"_s).value()) &&
                       leaves->field(u"NOM_MTL"_s).setAsInteger(sheet.field(u"NOM_MTL"_s).asInteger()) &&
                       leaves->field(u"NACH"_s).setAsDate(dialog.firstDay()) &&
                       leaves->field(u"KON"_s).setAsDate(dialog.lastDay()) && leaves->post();
    if (!added) {
        forms::reportFailure(this, leaves->errorString());
        leaves->cancel();
    }
    showLeaveButtons();
}

void TF_MTL::OtpuskDelClick()
{
    auto *leaves = m_data.query(u"otpusk"_s);
    // An empty list returns silently. Otherwise only the last leave is deleted, and only after
    // Yes.
    if (leaves->isEmpty() ||
        MessageService::show(this, MessageService::programCaption(),
                             u"Удалить информация о ПОСЛЕДНЕМ лечебном отпуске?"_s, MessageService::Icon::Warning,
                             QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    if (!leaves->last() || !leaves->deleteRecord())
        forms::reportFailure(this, leaves->errorString());
    showLeaveButtons();
}

staycard::Tkontr &TF_MTL::results()
{
    // Made on first use with this window as parent, and reused by later saves.
    if (!m_results)
        m_results = makeCheckResults(this, m_data);
    return *m_results;
}

void TF_MTL::bSaveClick()
{
    // Committed first, so the checks and the number below see the typed texts.
    commitTypedEdits(this);
    dataset::DataSet &sheet = *m_data.dataSet(u"MTL"_s);
    const dataset::DataSet &stay = *m_data.stacion();
    // A sheet that has no number yet takes the one after the last.
    if (sheet.field(u"NOM_MTL"_s).asInteger() < 1 && (sheet.isEditing() || sheet.edit()))
        sheet.field(u"NOM_MTL"_s).setAsInteger(staycard::lastSheetNumber(sheet) + 1);
    // Lines from an earlier save are cleared before the new checks.
    results().clearLines();
    const QStringList findings = careSheetFindings(sheet, stay, m_rules.references());
    // Leaves are written back only when the checks find nothing. A failed write keeps the window
    // open.
    bool close = findings.isEmpty();
    if (close) {
        QString error;
        if (!writeBackLeaves(*m_data.query(u"otpusk"_s), m_data.dataDir(), sheet.field(u"ID"_s).value(),
                             sheet.field(u"NOM_MTL"_s).asInteger(), &error)) {
            forms::reportFailure(this, error);
            close = false;
        }
    } else {
        results().setLines(findings);
        results().showModal();
    }
    // Runs whether or not the window closes.
    m_rules.MTLAfterScroll();
    if (close) {
        m_data.query(u"otpusk"_s)->close();
        accept();
    }
}

void TF_MTL::reject()
{
    // The leaves of a cancelled sheet are read again at its next opening.
    if (auto *leaves = m_data.query(u"otpusk"_s); leaves->isActive()) {
        // Unsaved added or deleted leaves are dropped before the query closes.
        leaves->cancelUpdates();
        leaves->close();
    }
    QDialog::reject();
}

} // namespace sheet
