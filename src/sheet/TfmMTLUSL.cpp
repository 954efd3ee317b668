/*
 * Runs the dialog for one service sheet of a stay and the list of services given under it. The
 * constructor reopens the services through the rules and binds the form to "MTLSource" and the
 * grid to "MTLUSL". It then wires five navigator buttons to navigate(), which drives the services
 * data set, and showNavigator() re-enables those buttons after every action and every state or
 * data signal of the set. bSaveClick() posts any service still being entered, then runs
 * serviceSheetFindings and shows them in a results window created on first use. The dialog accepts
 * only when there are no findings; reject() drops an unposted service before closing.
 */
#include "TfmMTLUSL.h"

#include "SheetChecks.h"
#include "SheetControls.h"
#include "SheetHeader.h"
#include "SheetRules.h"
#include "ui_TfmMTLUSL.h"

#include "CardEdits.h"
#include "ControlBinding.h"
#include "FailureReport.h"
#include "Tkontr.h"

#include "Icd10Index.h"
#include "TData.h"

#include "FieldAids.h"
#include "MessageService.h"

#include "DataSet.h"
#include "Field.h"
#include "Query.h"
#include "Table.h"

#include <QHeaderView>
#include <QIntValidator>

using namespace Qt::Literals::StringLiterals;
using platform::KeyboardLayout;

namespace sheet {

namespace {

// Each button's action is captured by its lambda and reaches navigate() as an int, so these values
// must stay in step with its switch.
enum Navigator { Insert, Delete, Edit, Post, Cancel };

} // namespace

TfmMTLUSL::TfmMTLUSL(db::TData &data, SheetRules &rules, QWidget *parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::TfmMTLUSL>()), m_data(data), m_rules(rules)
{
    m_ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    // The services follow the sheet: read again before the controls show them.
    m_rules.reopenServices();
    forms::bindControls(this, data, u"MTLSource"_s);
    m_ui->UslGrid->setDataSource(forms::moduleSource(data, u"MTLUSL"_s, this));
    m_ui->UslGrid->setColumns(
        {{u"usl_name"_s, u"Наименование услуги"_s}, {u"DOKAZ"_s, u"Дата оказания"_s}, {u"KOLVO"_s, u"Кол-во услуг"_s}});
    m_ui->UslGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_ui->UslGrid->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_ui->UslGrid->setAccessibleName(u"Список оказанных услуг"_s);
    installFieldBehaviour();
    fitSheetControls(this);
    connect(m_ui->bSave, &QPushButton::clicked, this, &TfmMTLUSL::bSaveClick);
    connect(m_ui->bCancel, &QPushButton::clicked, this, &TfmMTLUSL::reject);
    const std::pair<QPushButton *, int> navigator[] = {{m_ui->UslInsert, Insert},
                                                       {m_ui->UslDelete, Delete},
                                                       {m_ui->UslEdit, Edit},
                                                       {m_ui->UslPost, Post},
                                                       {m_ui->UslCancel, Cancel}};
    for (const auto &[button, action] : navigator) {
        // Turned off so that none of these buttons becomes the dialog's default button, which
        // Enter would otherwise press while a field has focus.
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, [this, action] { navigate(action); });
    }
    // Refreshing on both signals keeps the buttons in step with edit-state changes (insert, post,
    // cancel) and with rows appearing or disappearing.
    connect(forms::moduleSource(data, u"MTLUSL"_s, this), &dataset::DataSource::stateChanged, this,
            &TfmMTLUSL::showNavigator);
    connect(forms::moduleSource(data, u"MTLUSL"_s, this), &dataset::DataSource::dataChanged, this,
            &TfmMTLUSL::showNavigator);
    m_ui->bSave->setAutoDefault(false);
    m_ui->bCancel->setAutoDefault(false);
    // Runs once here, so the header labels, diagnosis name and button states are filled before the
    // dialog is first shown.
    FormShow();
}

TfmMTLUSL::~TfmMTLUSL() = default;

void TfmMTLUSL::installFieldBehaviour()
{
    Ui::TfmMTLUSL &ui = *m_ui;
    widgets::layoutOnEntry(ui.STAC_DIAG, KeyboardLayout::English);
    widgets::enterAsTab(this, ui.UslGrid);
    // KOLVO accepts only whole numbers from 1 to 100; the validator is parented to the field and
    // goes with it.
    ui.KOLVO->setValidator(new QIntValidator(1, 100, ui.KOLVO));
    connect(ui.STAC_DIAG, &QLineEdit::textChanged, this, &TfmMTLUSL::DiagChange);
    // The refusal rests on the label text that DiagChange produced, not on the code itself, so
    // both checks depend on the wording of the looked-up name.
    widgets::onExitCheck(ui.STAC_DIAG, [this] {
        const QString text = m_ui->LabelDiagName->text();
        if (text.contains(u"Недопустимый диагноз"_s))
            widgets::refuseExit(m_ui->STAC_DIAG, text + u"\n\rПроверьте правильность диагноза!"_s);
        else if (text.contains(u"МКБ10 не найден"_s))
            widgets::refuseExit(m_ui->STAC_DIAG,
                                u"Диагноз в справочнике МКБ10 не найден!\n\rПроверьте правильность диагноза!"_s);
    });
    ui.DateStart->setAccessibleName(u"Медико-экономический лист с"_s);
    ui.DateEnd->setAccessibleName(u"Медико-экономический лист по"_s);
    // The department list is filtered only while its combo has focus and is unfiltered again on
    // leaving it.
    widgets::onEnter(ui.Otdelen, [this] { m_data.dataSet(u"Otdel"_s)->setFiltered(true); });
    widgets::onExit(ui.Otdelen, [this] { m_data.dataSet(u"Otdel"_s)->setFiltered(false); });
    connect(ui.Otdelen, &widgets::DBLookupComboBox::closeUp, this,
            [this] { staycard::departmentChosen(m_data, *m_data.dataSet(u"MTL"_s)); });
    // The profile list of the sheet's department is narrowed on entry (true) and restored on exit
    // (false).
    widgets::onEnter(ui.DBLookupProfile,
                     [this] { staycard::profileListOfDepartment(m_data, *m_data.dataSet(u"MTL"_s), true); });
    widgets::onExit(ui.DBLookupProfile,
                    [this] { staycard::profileListOfDepartment(m_data, *m_data.dataSet(u"MTL"_s), false); });
}

void TfmMTLUSL::FormShow()
{
    const dataset::DataSet &sheet = *m_data.dataSet(u"MTL"_s);
    const dataset::DataSet &stay = *m_data.stacion();
    m_ui->LabelNom->setText(u"МТЛ № %1"_s.arg(sheet.field(u"NOM_MTL"_s).asInteger()));
    m_ui->LabelNomib->setText(u"№ истории болезни: "_s + stay.field(u"NOMIB"_s).asString().trimmed());
    m_ui->LabelPolis->setText(u"Страховой полис: "_s + stay.field(u"SERIA"_s).asString().trimmed() + u' ' +
                              stay.field(u"NUMBER"_s).asString().trimmed());
    m_ui->LabelFio->setText(u"ФИО: "_s + patientName(stay));
    // Fills the name label for the code shown now; the textChanged connection reports only later
    // changes.
    DiagChange();
    showNavigator();
}

void TfmMTLUSL::DiagChange()
{
    const QString code = m_ui->STAC_DIAG->text();
    // A blank code clears the label; otherwise the name is looked up with the stay's POL value and
    // split over two lines if it is longer than 78 characters.
    m_ui->LabelDiagName->setText(
        code.trimmed().isEmpty()
            ? QString()
            : wrappedDiagnosisName(m_data.icd10().MKB_Find(code, true, m_data.stacion()->field(u"POL"_s).asInteger())));
}

void TfmMTLUSL::showNavigator()
{
    dataset::DataSet *services = m_data.dataSet(u"MTLUSL"_s);
    // For an active but empty set only Insert is enabled; Delete and Edit need at least one row;
    // Post and Cancel are enabled only while a row is being edited.
    const bool active = services->isActive();
    const bool editing = services->isEditing();
    const bool rows = active && !services->isEmpty();
    m_ui->UslInsert->setEnabled(active && !editing);
    m_ui->UslDelete->setEnabled(rows && !editing);
    m_ui->UslEdit->setEnabled(rows && !editing);
    m_ui->UslPost->setEnabled(editing);
    m_ui->UslCancel->setEnabled(editing);
}

void TfmMTLUSL::navigate(int action)
{
    dataset::DataSet *services = m_data.dataSet(u"MTLUSL"_s);
    bool done = true;
    switch (action) {
    case Insert:
        done = services->append();
        break;
    case Edit:
        done = services->edit();
        break;
    case Delete:
        // An unconfirmed delete returns at once, leaving the set and the buttons as they were.
        if (!widgets::MessageService::confirm(this, u"Удалить услугу?"_s))
            return;
        done = services->deleteRecord();
        break;
    case Post:
        // Pushes text still held by a focused editor into the row, so the post writes what is on
        // screen.
        commitTypedEdits(this);
        done = services->post();
        break;
    case Cancel:
        done = services->cancel();
        break;
    }
    if (!done)
        forms::reportFailure(this, services->errorString());
    // Focus moves to the service field only after a successful insert or edit, ready for typing.
    if (done && (action == Insert || action == Edit))
        m_ui->USLUG->setFocus();
    showNavigator();
}

staycard::Tkontr &TfmMTLUSL::results()
{
    // Created once and kept, so every later save reuses the same results window.
    if (!m_results)
        m_results = makeCheckResults(this, m_data);
    return *m_results;
}

void TfmMTLUSL::bSaveClick()
{
    commitTypedEdits(this);
    dataset::DataSet *services = m_data.dataSet(u"MTLUSL"_s);
    // A service still being entered is saved first; if its rule refuses it, the window stays for it.
    if (services->isEditing() && !services->post()) {
        forms::reportFailure(this, services->errorString());
        return;
    }
    // Lines from an earlier save are cleared even when this check finds nothing.
    results().clearLines();
    const QStringList findings = serviceSheetFindings(*m_data.dataSet(u"MTL"_s), *m_data.stacion(),
                                                      services->isActive() && !services->isEmpty());
    if (!findings.isEmpty()) {
        results().setLines(findings);
        results().showModal();
    }
    // Runs whether or not there were findings; afterwards the dialog accepts only on a clean
    // check, otherwise it stays open after the results have been shown.
    m_rules.MTLAfterScroll();
    if (findings.isEmpty())
        accept();
}

void TfmMTLUSL::reject()
{
    // A service row left in edit is cancelled, so closing never leaves the set in edit state.
    if (dataset::DataSet *services = m_data.dataSet(u"MTLUSL"_s); services->isEditing())
        services->cancel();
    QDialog::reject();
}

} // namespace sheet
