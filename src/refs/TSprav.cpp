/*
 * Shows the reference books on the pages of one tab widget: five data-set grids (LstOper,
 * Compoper, Anest, Holiday, Mes) set up from one table, and the insured-persons base read through
 * InsuredBrowser into PolisGrid. FormShow runs on each show: it sets the institution caption,
 * opens polis.dbf once and hands it to the grid, and updates the person count when that page is
 * current. The standards page searches by a typed code of at least three characters.
 */
#include "TSprav.h"

#include "HolidayDelegate.h"
#include "InsuredGrid.h"
#include "StandardSearch.h"
#include "TAdd_Holliday.h"
#include "ui_TSprav.h"

#include "ControlBinding.h"
#include "FailureReport.h"

#include "DataSet.h"
#include "Table.h"
#include "TData.h"

#include "FieldAids.h"
#include "MessageService.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QTimer>

using namespace Qt::Literals::StringLiterals;
using widgets::MessageService;

namespace refs {

namespace {

// bFindMesClick reads the result label back: it still shows this text only if the last find
// succeeded and the code has not been edited since, because MesCodeChange clears the label.
const QString kFound = u"Запись найдена"_s;

} // namespace

TSprav::TSprav(db::TData &data, QWidget *parent) : QDialog(parent), m_ui(std::make_unique<Ui::TSprav>()), m_data(data)
{
    m_ui->setupUi(this);
    // One row per data-set grid, with its grid, data set, columns and accessible name; the loop
    // below applies the setup they share.
    const struct
    {
        widgets::DBGrid *grid;
        const char16_t *dataSet;
        QList<widgets::DataSetTableModel::Column> columns;
        const char16_t *name;
    } grids[] = {
        {m_ui->OperGrid, u"LstOper", {{u"ID"_s, u"Шифр"_s}, {u"NAME"_s, u"Наименование операции"_s}}, u"Список операций"},
        {m_ui->CompGrid,
         u"Compoper",
         {{u"ID"_s, u"Шифр"_s}, {u"NAME"_s, u"Наименование осложнения операции"_s}},
         u"Осложнения операций"},
        {m_ui->AnestGrid,
         u"Anest",
         {{u"ID"_s, u"Шифр"_s}, {u"NAME"_s, u"Наименование анестезиологического пособия"_s}},
         u"Анестезиологические пособия"},
        {m_ui->HolidayGrid,
         u"Holiday",
         {{u"DATA"_s, u"Дата"_s}, {u"NAIM"_s, u"Наименование праздника"_s}},
         u"Праздничные дни и исключения"},
        {m_ui->MesGrid,
         u"Mes",
         {{u"KOD"_s, u"Код"_s}, {u"NOZOLOG"_s, u"Заболевания"_s}, {u"SROK"_s, u"Срок лечения"_s}},
         u"Медико-экономические стандарты"},
    };
    for (const auto &g : grids) {
        g.grid->setDataSource(forms::moduleSource(m_data, QString::fromUtf16(g.dataSet), this));
        g.grid->setColumns(g.columns);
        g.grid->verticalHeader()->hide();
        g.grid->horizontalHeader()->setStretchLastSection(true);
        g.grid->setAccessibleName(QString::fromUtf16(g.name));
    }
    m_ui->OperGrid->setColumnWidth(0, 60);
    m_ui->CompGrid->setColumnWidth(0, 60);
    m_ui->AnestGrid->setColumnWidth(0, 60);
    m_ui->HolidayGrid->setColumnWidth(0, 80);
    m_ui->MesGrid->setColumnWidth(0, 100);
    // The standards grid stretches its middle NOZOLOG column instead of the last one, so SROK
    // keeps its width.
    m_ui->MesGrid->horizontalHeader()->setStretchLastSection(false);
    m_ui->MesGrid->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    m_ui->HolidayGrid->setItemDelegate(new HolidayDelegate(m_ui->HolidayGrid));
    m_ui->PolisGrid->view()->setAccessibleName(u"Застрахованное население"_s);
    int column = 0;
    // Widths for the first six columns of the insured grid, from left to right.
    for (const int width : {80, 160, 170, 120, 160, 40})
        m_ui->PolisGrid->view()->setColumnWidth(column++, width);

    // Labels beside their editors name them; the code editor and the search fields have their own labels.
    m_ui->EditFamily->setAccessibleName(u"Фамилия"_s);
    m_ui->EditName->setAccessibleName(u"Имя"_s);
    m_ui->EditFather->setAccessibleName(u"Отчество"_s);
    m_ui->EditSeria->setAccessibleName(u"Серия"_s);
    m_ui->EditNumber->setAccessibleName(u"Номер"_s);
    m_ui->MesCode->setAccessibleName(u"Код заболевания"_s);
    for (QLineEdit *edit : {m_ui->EditFamily, m_ui->EditName, m_ui->EditFather})
        widgets::layoutOnEntry(edit, platform::KeyboardLayout::Russian);
    widgets::layoutOnEntry(m_ui->MesCode, platform::KeyboardLayout::English);
    m_ui->MesCode->installEventFilter(this);

    connect(m_ui->RadioFio, &QRadioButton::toggled, this, &TSprav::chooseSearchMode);
    connect(m_ui->bFind, &QPushButton::clicked, this, &TSprav::bFindClick);
    connect(m_ui->bAddDate, &QPushButton::clicked, this, &TSprav::bAddDateClick);
    connect(m_ui->bDelDate, &QPushButton::clicked, this, &TSprav::bDelDateClick);
    connect(m_ui->bFindMes, &QPushButton::clicked, this, &TSprav::bFindMesClick);
    connect(m_ui->MesCode, &QLineEdit::textChanged, this, &TSprav::MesCodeChange);
    connect(m_ui->bClose, &QPushButton::clicked, this, &TSprav::accept);
    connect(m_ui->PolisGrid, &InsuredGrid::readFailed, this, &TSprav::report);
    // Switching to the insured page refreshes the person count; other pages change nothing.
    connect(m_ui->PageControl1, &QTabWidget::currentChanged, this, [this](int page) {
        if (m_ui->PageControl1->widget(page) == m_ui->TabSheet1)
            showInsuredPage();
    });
    // Called once so that only the fields of the mode checked at start are visible before any
    // toggle.
    chooseSearchMode();
}

TSprav::~TSprav() = default;

InsuredGrid *TSprav::insuredGrid() const
{
    return m_ui->PolisGrid;
}

void TSprav::report(const QString &reason)
{
    forms::reportFailure(this, reason);
}

void TSprav::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // FormShow runs on every show, not once; the open check inside keeps polis.dbf from being
    // opened again.
    FormShow();
}

void TSprav::FormShow()
{
    m_ui->Label1->setText(m_data.institutionName());
    // If opening fails the grid gets no browser and bFindClick does nothing; the next show tries
    // again.
    if (!m_insured.isOpen()) {
        QString error;
        if (m_insured.open(m_data.baseDirectory(u"polis.dbf"_s), &error))
            m_ui->PolisGrid->setBrowser(&m_insured);
        else
            report(error);
    }
    if (m_ui->PageControl1->currentWidget() == m_ui->TabSheet1)
        showInsuredPage();
}

void TSprav::showInsuredPage()
{
    m_ui->CountLabel->setText(QString::number(m_insured.recordCount()));
}

void TSprav::chooseSearchMode()
{
    const bool byName = m_ui->RadioFio->isChecked();
    m_ui->FioFields->setVisible(byName);
    m_ui->PolisFields->setVisible(!byName);
}

void TSprav::bFindClick()
{
    if (!m_insured.isOpen())
        return;
    QString error;
    // The checked radio button chooses the search by surname, name and patronymic, or by policy
    // series and number.
    const auto place = m_ui->RadioFio->isChecked()
                           ? m_insured.findName(m_ui->EditFamily->text(), m_ui->EditName->text(),
                                                m_ui->EditFather->text(), &error)
                           : m_insured.findPolicy(m_ui->EditSeria->text(), m_ui->EditNumber->text(), &error);
    // A miss with an empty error is a plain not-found and passes silently; only a reading error is
    // reported.
    if (place)
        m_ui->PolisGrid->showPlace(*place);
    else if (!error.isEmpty())
        report(error);
}

void TSprav::bAddDateClick()
{
    TAdd_Holliday dialog(m_data, this);
    MessageService::execDialog(&dialog);
    m_ui->HolidayGrid->setFocus();
}

void TSprav::bDelDateClick()
{
    dataset::DataSet *holidays = m_data.dataSet(u"Holiday"_s);
    if (!holidays->isActive() || holidays->isEmpty())
        return;
    // Nothing is deleted unless the user confirms.
    if (!MessageService::confirm(this, u"Удалить текущую дату?"_s))
        return;
    if (!holidays->deleteRecord() || !holidays->flushBuffers())
        report(holidays->errorString());
}

QString TSprav::typedCode() const
{
    // The editor shows its point even before anything follows it; the code is what was typed.
    QString code = m_ui->MesCode->text().trimmed();
    // For example, "A01." gives "A01".
    if (code.endsWith(u'.'))
        code.chop(1);
    return code.trimmed();
}

void TSprav::MesCodeChange()
{
    m_ui->MesResult->clear();
    // The button needs three characters at least: "A0." gives "A0" and stays disabled, "A01"
    // enables it.
    m_ui->bFindMes->setEnabled(typedCode().size() >= 3);
}

void TSprav::bFindMesClick()
{
    // The label is read before it is cleared, so a repeated press continues with again set to
    // true.
    const bool again = m_ui->MesResult->text() == kFound;
    m_ui->MesResult->clear();
    if (findStandard(*m_data.dataSet(u"Mes"_s), typedCode(), again)) {
        m_ui->MesResult->setText(kFound);
        return;
    }
    // The label stays empty after a miss, so the next find starts with again set to false.
    MessageService::information(this, u"Заболевание в базе МЭС не найдено!"_s);
}

bool TSprav::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_ui->MesCode) {
        if (event->type() == QEvent::FocusIn)
            QTimer::singleShot(0, m_ui->MesCode, [edit = m_ui->MesCode] { edit->setCursorPosition(0); });
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            // Enter is always consumed; with fewer than three characters it does nothing, the same
            // as the disabled button.
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                if (typedCode().size() > 2)
                    bFindMesClick();
                return true;
            }
            // In the code editor, Escape clears the code instead of closing the dialog.
            if (key == Qt::Key_Escape) {
                m_ui->MesCode->clear();
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace refs
