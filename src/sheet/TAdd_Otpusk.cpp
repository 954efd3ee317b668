/*
 * A dialog of two date pickers for a treatment leave. setBounds limits both pickers to one range
 * and presets them, and the caller reads firstDay and lastDay after the dialog is accepted. OK
 * accepts and Cancel rejects.
 */
#include "TAdd_Otpusk.h"

#include "ui_TAdd_Otpusk.h"

#include "AccessibleNames.h"

#include <QLineEdit>

namespace sheet {

TAdd_Otpusk::TAdd_Otpusk(QWidget *parent) : QDialog(parent), m_ui(std::make_unique<Ui::TAdd_Otpusk>())
{
    m_ui->setupUi(this);
    connect(m_ui->OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_ui->CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    m_ui->OKBtn->setDefault(true);
    // Naming runs before the loop below, which copies each picker's accessible name to its text
    // part.
    widgets::nameControlsAfterLabels(this);
    // The text part of a date picker is what a screen reader lands on: it goes by the picker's name.
    for (QDateEdit *picker : {m_ui->DateNach, m_ui->DateKon})
        if (auto *editor = picker->findChild<QLineEdit *>())
            editor->setAccessibleName(picker->accessibleName());
}

TAdd_Otpusk::~TAdd_Otpusk() = default;

void TAdd_Otpusk::setBounds(const QDate &low, const QDate &high)
{
    for (QDateEdit *picker : {m_ui->DateNach, m_ui->DateKon})
        picker->setDateRange(low, std::max(low, high));
    m_ui->DateNach->setDate(low);
    m_ui->DateKon->setDate(std::max(low, high));
}

QDate TAdd_Otpusk::firstDay() const
{
    return m_ui->DateNach->date();
}

QDate TAdd_Otpusk::lastDay() const
{
    return m_ui->DateKon->date();
}

} // namespace sheet
