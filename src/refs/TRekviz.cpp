/*
 * Edits seven Init rows of seller and buyer details through seven line editors, kept in one order
 * by editors(), with detailKey(i) naming the row of editor i. The constructor loads each editor
 * from its row and marks the dialog changed on any typing. bCloseClick, which reject also runs,
 * asks whether to save only when something was typed, writes the rows in order and closes as
 * accepted.
 */
#include "TRekviz.h"

#include "InitRows.h"
#include "ui_TRekviz.h"

#include "FailureReport.h"

#include "Table.h"
#include "TData.h"

#include "AccessibleNames.h"
#include "FieldAids.h"
#include "MessageService.h"

#include <QRegularExpressionValidator>

using namespace Qt::Literals::StringLiterals;
using widgets::MessageService;

namespace refs {

TRekviz::TRekviz(db::TData &data, const QString &sellerName, QWidget *parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::TRekviz>()), m_data(data)
{
    m_ui->setupUi(this);
    m_ui->NaimProd->setText(sellerName);
    // Telephones and tax numbers are digits only.
    auto *digits = new QRegularExpressionValidator(QRegularExpression(u"[0-9]*"_s), this);
    for (QLineEdit *edit : {m_ui->TelProd, m_ui->InnProd, m_ui->TelPok, m_ui->InnPok})
        edit->setValidator(digits);
    // Both tax numbers take at most 15 digits.
    m_ui->InnProd->setMaxLength(15);
    m_ui->InnPok->setMaxLength(15);
    for (QLineEdit *edit : {m_ui->AddrProd, m_ui->NaimPok, m_ui->AddrPok})
        widgets::layoutOnEntry(edit, platform::KeyboardLayout::Russian);
    // The same labels stand in both groups: each editor is named with its party.
    const std::array<QString, 7> names = {u"Адрес продавца"_s,      u"Телефон продавца"_s, u"ИНН продавца"_s,
                                          u"Наименование покупателя"_s, u"Адрес покупателя"_s, u"Телефон покупателя"_s,
                                          u"ИНН покупателя"_s};
    const auto fields = editors();
    dataset::Table &init = *m_data.init();
    // names[i] and editors()[i] follow the same order, so index i names and fills one editor.
    for (int i = 0; i < kDetailCount; ++i) {
        fields[i]->setAccessibleName(names[i]);
        fields[i]->setText(readInitRow(init, detailKey(i)));
        // The cursor goes to 0 so a long value shows its start rather than its end.
        fields[i]->setCursorPosition(0);
        // textEdited comes only from typing, not from the setText above, so loading the rows does
        // not mark the dialog changed.
        connect(fields[i], &QLineEdit::textEdited, this, [this] { m_changed = true; });
    }
    connect(m_ui->bClose, &QPushButton::clicked, this, &TRekviz::bCloseClick);
}

TRekviz::~TRekviz() = default;

std::array<QLineEdit *, 7> TRekviz::editors() const
{
    return {m_ui->AddrProd, m_ui->TelProd, m_ui->InnProd, m_ui->NaimPok, m_ui->AddrPok, m_ui->TelPok, m_ui->InnPok};
}

void TRekviz::reject()
{
    bCloseClick();
}

void TRekviz::bCloseClick()
{
    // With nothing typed no question is asked; answering No closes without writing anything.
    if (m_changed && MessageService::show(this, MessageService::programCaption(), u" Сохранить изменения? "_s,
                                          MessageService::Icon::Warning,
                                          QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes) {
        const auto fields = editors();
        for (int i = 0; i < kDetailCount; ++i) {
            QString error;
            // What could not be written stays on screen.
            if (!writeInitRow(*m_data.init(), detailKey(i), fields[i]->text(), &error)) {
                // Rows before the failing one have already been written by then.
                forms::reportFailure(this, error);
                return;
            }
        }
    }
    m_changed = false;
    // Both Close and Escape, through reject, end as Accepted, with m_changed cleared first.
    QDialog::done(QDialog::Accepted);
}

} // namespace refs
