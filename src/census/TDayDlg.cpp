/*
 * Lets the user choose the department and the day of the census to open. Each time the dialog is
 * shown, FormShow refills the list of departments and selects the remembered choice. Changes of
 * selection are tracked in m_department. done() stores the choice whatever the result, and a
 * failure to store it is reported without keeping the dialog open.
 */
#include "TDayDlg.h"

#include "CensusChoice.h"
#include "ui_TDayDlg.h"

#include "AccessibleNames.h"
#include "MessageService.h"
#include "TData.h"

using namespace Qt::Literals::StringLiterals;

namespace census {

TDayDlg::TDayDlg(db::TData &data, QWidget *parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::TDayDlg>()), m_data(data)
{
    m_ui->setupUi(this);
    widgets::nameControlsAfterLabels(this);
    connect(m_ui->OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_ui->CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_ui->ComboBox1, &QComboBox::currentIndexChanged, this, &TDayDlg::ComboBox1Change);
}

TDayDlg::~TDayDlg() = default;

QDate TDayDlg::day() const
{
    return m_ui->DateTimePicker1->date();
}

void TDayDlg::showEvent(QShowEvent *event)
{
    // The list is rebuilt before the base class shows the dialog, so each showing offers the
    // departments as they are at that moment.
    FormShow();
    QDialog::showEvent(event);
}

void TDayDlg::FormShow()
{
    // Signals are blocked so that clearing and refilling the list does not pass through
    // ComboBox1Change; m_department is set once at the end instead.
    const QSignalBlocker quiet(m_ui->ComboBox1);
    m_ui->ComboBox1->clear();
    for (const CensusChoice::Department &d : CensusChoice::departments(m_data))
        m_ui->ComboBox1->addItem(d.name, d.tip);
    const CensusChoice remembered =
        m_data.settings() ? CensusChoice::remembered(*m_data.settings()) : CensusChoice{QStringLiteral("0"), {}};
    m_ui->DateTimePicker1->setDate(remembered.day.isValid() ? remembered.day : QDate::currentDate());
    // A department no longer active is not offered: the first one is proposed, as when none was chosen yet.
    const int found = m_ui->ComboBox1->findData(remembered.department.toInt());
    // "0" means nothing was chosen yet.
    m_ui->ComboBox1->setCurrentIndex(remembered.department == u"0" || found < 0 ? 0 : found);
    // An empty list has no current data, and toInt then gives 0.
    m_department = m_ui->ComboBox1->currentData().toInt();
}

void TDayDlg::ComboBox1Change(int index)
{
    // Index -1, meaning nothing is selected, leaves the last department in place.
    if (index >= 0)
        m_department = m_ui->ComboBox1->itemData(index).toInt();
}

void TDayDlg::done(int result)
{
    if (db::DataFile *store = m_data.settings()) {
        QString error;
        if (!CensusChoice::remember(*store, {QString::number(m_department), day()}, &error))
            widgets::MessageService::error(this, error);
    }
    QDialog::done(result);
}

} // namespace census
