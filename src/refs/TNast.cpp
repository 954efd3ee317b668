/*
 * Edits the institution's departments and the bed profiles of the current department, and picks
 * which institution this installation is. FormShow runs on the first show: it ties Nastr to the
 * department source by TIP, fills the institution list from Lpu with m_codes in step, keeps the
 * Otdel filter and turns it off, and starts watching focus. FormHide runs from done or the
 * destructor: it removes nameless departments, writes the chosen code to Init when it differs,
 * restores the filter and detaches Nastr. m_shown keeps each of the two from running twice.
 */
#include "TNast.h"

#include "Departments.h"
#include "EditableGridModel.h"
#include "InitRows.h"
#include "TAddKoika.h"
#include "TRekviz.h"
#include "ui_TNast.h"

#include "ControlBinding.h"
#include "FailureReport.h"

#include "DataSet.h"
#include "DataSource.h"
#include "Field.h"
#include "Table.h"
#include "TData.h"

#include "FieldAids.h"
#include "MessageService.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>

using namespace Qt::Literals::StringLiterals;
using widgets::MessageService;

namespace refs {

namespace {

// Init row holding this installation's institution code; FormShow reads it and FormHide writes it.
const InitKey kInstitution{std::nullopt, u"lpu"_s};

} // namespace

TNast::TNast(db::TData &data, QWidget *parent) : QDialog(parent), m_ui(std::make_unique<Ui::TNast>()), m_data(data)
{
    m_ui->setupUi(this);
    // The department grid gets an editable model so names are typed in place; its write failures
    // go to report.
    auto *departments = new EditableGridModel(this);
    m_ui->OtdelGrid->setTableModel(departments);
    m_ui->OtdelGrid->setDataSource(m_data.source(u"OtdelSource"_s));
    m_ui->OtdelGrid->setColumns({{u"NAME"_s, u"Наименование отделений"_s}});
    // AnyKeyPressed lets typing a letter on a department start editing its name at once.
    m_ui->OtdelGrid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                     QAbstractItemView::AnyKeyPressed);
    m_ui->KoikaGrid->setDataSource(forms::moduleSource(m_data, u"Nastr"_s, this));
    m_ui->KoikaGrid->setColumns({{u"lst_koika"_s, u"Койки"_s}});
    // Both grids get the event filter, but eventFilter acts only on keys in KoikaGrid; for
    // OtdelGrid it passes everything on.
    for (widgets::DBGrid *grid : {m_ui->OtdelGrid, m_ui->KoikaGrid}) {
        grid->horizontalHeader()->setStretchLastSection(true);
        grid->verticalHeader()->hide();
        grid->installEventFilter(this);
    }
    m_ui->OtdelGrid->setAccessibleName(u"Отделения ЛПУ"_s);
    m_ui->KoikaGrid->setAccessibleName(u"Койки в выбранном отделении"_s);
    m_ui->LpuName->setAccessibleName(u"Учреждение"_s);
    widgets::layoutOnEntry(m_ui->OtdelGrid, platform::KeyboardLayout::Russian);

    connect(departments, &EditableGridModel::writeFailed, this, &TNast::report);
    connect(m_ui->bAddOtdel, &QPushButton::clicked, this, &TNast::bAddOtdelClick);
    connect(m_ui->bDelOtdel, &QPushButton::clicked, this, &TNast::bDelOtdelClick);
    connect(m_ui->bAddKoika, &QPushButton::clicked, this, &TNast::bAddKoikaClick);
    connect(m_ui->bDelKoika, &QPushButton::clicked, this, &TNast::bDelKoikaClick);
    // A double click on the bed grid adds a profile, like bAddKoika.
    connect(m_ui->KoikaGrid, &QAbstractItemView::doubleClicked, this, &TNast::bAddKoikaClick);
    connect(m_ui->bRekviz, &QPushButton::clicked, this, &TNast::bRekvizClick);
    connect(m_ui->bClose, &QPushButton::clicked, this, &TNast::accept);
    // Every dataEvent of the department source refreshes the bed group's title, so the title names
    // the department now current.
    connect(m_data.source(u"OtdelSource"_s), &dataset::DataSource::dataEvent, this, &TNast::updateProfileCaption);
}

TNast::~TNast()
{
    // A dialog destroyed while still shown, without going through done, still stores the
    // institution and restores the filter.
    if (m_shown)
        FormHide();
}

void TNast::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // showEvent comes on every show; m_shown lets FormShow run only once until FormHide clears it.
    if (!m_shown)
        FormShow();
}

void TNast::done(int result)
{
    if (m_shown)
        FormHide();
    QDialog::done(result);
}

void TNast::report(const QString &reason)
{
    forms::reportFailure(this, reason);
}

void TNast::FormShow()
{
    m_shown = true;
    dataset::Table *departments = m_data.table(u"Otdel"_s);
    dataset::DataSet *profiles = m_data.dataSet(u"Nastr"_s);
    profiles->setMasterSource(m_data.source(u"OtdelSource"_s), u"TIP"_s);

    const QString code = readInitRow(*m_data.init(), kInstitution);
    m_ui->LpuName->clear();
    m_codes.clear();
    dataset::DataSet *institutions = m_data.dataSet(u"Lpu"_s);
    // -1 leaves the list with no selection when the stored code matches no institution. Only the
    // first match is taken, so duplicate KOD_LPU values select the earliest.
    int chosen = -1;
    if (institutions->isActive()) {
        // The loop runs while first() and next() report a record. Testing isEmpty keeps an empty
        // set from adding a blank entry.
        for (bool more = institutions->first() && !institutions->isEmpty(); more; more = institutions->next()) {
            const QString kod = institutions->field(u"KOD_LPU"_s).asString().trimmed();
            if (kod == code && chosen < 0)
                chosen = int(m_codes.size());
            // m_codes grows in the same order as the list items, so an item's index is also its
            // code's index; FormHide relies on this.
            m_codes.append(kod);
            m_ui->LpuName->addItem(institutions->field(u"NAIM"_s).asString().trimmed());
        }
    }
    m_ui->LpuName->setCurrentIndex(chosen);

    m_keptFilter = departments->filter();
    m_keptFiltered = departments->isFiltered();
    // Unfiltered, so every department is listed, also the ones the kept filter hid.
    departments->setFiltered(false);
    departments->first();
    updateProfileCaption();
    // The connection is kept so that FormHide can drop it; otherwise focus changes would keep
    // reaching a hidden dialog.
    m_focusConnection = connect(qApp, &QApplication::focusChanged, this, &TNast::onFocusChanged);
}

void TNast::FormHide()
{
    m_shown = false;
    disconnect(m_focusConnection);
    // Closing leaves no department without a name behind, however the window goes.
    OtdelGridExit();

    dataset::Table *init = m_data.init();
    const QString code = readInitRow(*init, kInstitution);
    QString current;
    // The stored code and the choice are compared by name: the NAIM looked up for the stored
    // KOD_LPU against the list's text. Init is written only when the two differ, so closing
    // without a change leaves the row untouched.
    if (dataset::DataSet *institutions = m_data.dataSet(u"Lpu"_s); institutions->isActive() && !code.isEmpty())
        current = institutions->lookup(u"KOD_LPU"_s, {code.toInt()}, u"NAIM"_s).toString().trimmed();
    const int index = m_ui->LpuName->currentIndex();
    const QString chosen = m_ui->LpuName->currentText().trimmed();
    if (current != chosen) {
        QString error;
        // With nothing chosen (index -1), an empty code is written.
        if (!writeInitRow(*init, kInstitution, index >= 0 ? m_codes.at(index) : QString(), &error))
            report(error);
    }

    dataset::Table *departments = m_data.table(u"Otdel"_s);
    // The filter kept by FormShow is put back as it was, both its text and whether it was on.
    departments->setFilter(m_keptFilter);
    departments->setFiltered(m_keptFiltered);
    // Nastr is detached so it no longer follows the current department after the dialog.
    m_data.dataSet(u"Nastr"_s)->setMasterSource(nullptr, {});
}

void TNast::updateProfileCaption()
{
    m_ui->GroupKoika->setTitle(u"  Койки в "_s + currentDepartmentName(m_data) + u" отделении  "_s);
}

bool TNast::insideDepartments(const QWidget *widget) const
{
    // The name editor open in the grid is a child of it, so focus moving into that editor still
    // counts as inside.
    return widget && (widget == m_ui->OtdelGrid || m_ui->OtdelGrid->isAncestorOf(widget));
}

// Runs for every focus change in the application while the dialog is shown. Focus going from the
// department grid to a button of this dialog removes nameless departments.
void TNast::onFocusChanged(QWidget *old, QWidget *now)
{
    // Only a move inside this window leaves the grid; a message box or another program taking the focus does not.
    if (insideDepartments(old) && now && !insideDepartments(now) && now->window() == this)
        OtdelGridExit();
}

void TNast::OtdelGridExit()
{
    QString error;
    // Drops departments left without a name, such as a row added by bAddOtdelClick and never typed
    // into. The caption is refreshed because the current department may have changed.
    if (!removeNamelessDepartments(m_data, &error))
        report(error);
    updateProfileCaption();
}

void TNast::bAddOtdelClick()
{
    dataset::DataSet *departments = m_data.dataSet(u"Otdel"_s);
    // The record is created, posted and written out in that order; a failure at any step skips the
    // steps after it.
    if (!departments->append() || !departments->post() || !departments->flushBuffers()) {
        const QString why = departments->errorString();
        // The error text is taken before cancel, which could replace it. A record still being
        // edited after a failed post is then cancelled so no half-made row stays.
        if (departments->isEditing())
            departments->cancel();
        // A refused number has been told by the counter's rule.
        if (!why.isEmpty())
            report(why);
        return;
    }
    // The new department's name is typed straight into its row.
    m_ui->OtdelGrid->setFocus();
    // recNo counts from 1, so record 3 is model row 2.
    const QModelIndex cell = m_ui->OtdelGrid->model()->index(departments->recNo() - 1, 0);
    m_ui->OtdelGrid->setCurrentIndex(cell);
    m_ui->OtdelGrid->edit(cell);
}

void TNast::bDelOtdelClick()
{
    dataset::DataSet *departments = m_data.dataSet(u"Otdel"_s);
    // With no current department there is nothing to delete and no question is asked.
    if (!departments->isActive() || departments->isEmpty())
        return;
    if (MessageService::show(this, MessageService::programCaption(),
                             u" Вы действительно хотите удалить текущее отделение? "_s, MessageService::Icon::Warning,
                             QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    if (!departments->deleteRecord() || !departments->flushBuffers())
        report(departments->errorString());
    updateProfileCaption();
}

void TNast::bAddKoikaClick()
{
    // An empty current department name stops the add before the choice is shown.
    if (currentDepartmentName(m_data).isEmpty())
        return;
    TAddKoika choice(m_data, this);
    if (MessageService::execDialog(&choice) != QDialog::Accepted)
        return;
    const std::optional<int> profile = choice.chosenProfile();
    // OK on an empty profile list gives no profile, so nothing is added.
    if (!profile)
        return;
    QString error;
    if (!addBedProfile(m_data, *profile, &error))
        report(error);
}

void TNast::bDelKoikaClick()
{
    dataset::DataSet *profiles = m_data.dataSet(u"Nastr"_s);
    if (!profiles->isActive() || profiles->isEmpty())
        return;
    if (MessageService::show(this, MessageService::programCaption(), u" Вы действительно хотите удалить текущую койку? "_s,
                             MessageService::Icon::Warning, QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    if (!profiles->deleteRecord() || !profiles->flushBuffers())
        report(profiles->errorString());
}

void TNast::bRekvizClick()
{
    // The institution currently chosen in the list is shown as the seller even before FormHide
    // stores it.
    TRekviz details(m_data, m_ui->LpuName->currentText(), this);
    MessageService::execDialog(&details);
}

bool TNast::eventFilter(QObject *watched, QEvent *event)
{
    // Insert and Delete in the bed grid add and remove profiles like the buttons, and the key is
    // consumed.
    if (watched == m_ui->KoikaGrid && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Insert) {
            bAddKoikaClick();
            return true;
        }
        if (key == Qt::Key_Delete) {
            bDelKoikaClick();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace refs
