/*
 * A modal dialog whose controls are bound to "StacSource", so the document and policy typed here
 * go straight into the current stay record. The Local/Other choice is not stored. It is read
 * through isLocal when the patient is looked up, and with the document code it decides whether the
 * F_DOCS row is shown. While the dialog is visible it registers applyLayout with the data module
 * as the document-change handler, and it removes that handler on hide and on destruction. Every
 * ending, OK or Cancel, first commits the edits.
 */
#include "TNewRec.h"

#include "ControlBinding.h"
#include "PatientLookup.h"
#include "ui_TNewRec.h"

#include "TData.h"

#include "DBEdit.h"
#include "FieldAids.h"
#include "MessageService.h"

#include "DataSet.h"
#include "Field.h"
#include "Table.h"

using namespace Qt::Literals::StringLiterals;

namespace staycard {

TNewRec::TNewRec(db::TData &data, QWidget *parent) : QDialog(parent), m_ui(std::make_unique<Ui::TNewRec>()), m_data(data)
{
    m_ui->setupUi(this);
    // Binding to the stay source means no copy is kept: Cancel does not undo what was typed.
    forms::bindControls(this, data, u"StacSource"_s);
    m_ui->DOKUMENT->setDropDownRows(15);
    m_ui->F_DOCS->setDropDownRows(8);
    // Series and numbers are forced to upper case as they are typed.
    for (widgets::DBEdit *e : {m_ui->SERIA, m_ui->NUMBER, m_ui->d_seria, m_ui->d_nomber})
        e->setCharCase(widgets::DBEdit::CharCase::Upper);
    // These three fields switch the keyboard to the Russian layout when the focus enters them.
    for (QWidget *w : {static_cast<QWidget *>(m_ui->DOKUMENT), static_cast<QWidget *>(m_ui->d_seria),
                       static_cast<QWidget *>(m_ui->SERIA)})
        widgets::layoutOnEntry(w, platform::KeyboardLayout::Russian);
    m_ui->GroupTerritory->setAccessibleName(u"Местный или иногородний"_s);
    connect(m_ui->Local, &QRadioButton::clicked, this, &TNewRec::applyLayout);
    connect(m_ui->Other, &QRadioButton::clicked, this, &TNewRec::applyLayout);
    connect(m_ui->OKBtn, &QPushButton::clicked, this, &TNewRec::accept);
    connect(m_ui->CancelBtn, &QPushButton::clicked, this, &TNewRec::reject);
}

TNewRec::~TNewRec()
{
    // The handler captures this, so it must not outlive the dialog.
    m_data.setDocumentChangeHandler({});
}

bool TNewRec::run(const QString &caption)
{
    setWindowTitle(caption);
    return widgets::MessageService::execDialog(this) == QDialog::Accepted;
}

bool TNewRec::isLocal() const
{
    return m_ui->Local->isChecked();
}

void TNewRec::showEvent(QShowEvent *event)
{
    const QString territory = m_data.stacion()->field(u"POL_OBL"_s).asString().trimmed();
    // An empty territory or the home territory counts as local. Any other value selects Other.
    const bool other = !territory.isEmpty() && territory != QString::fromUtf16(db::kHomeTerritory);
    (other ? m_ui->Other : m_ui->Local)->setChecked(true);
    applyLayout();
    // Changing the document code while the dialog is open shows or hides the F_DOCS row at once.
    m_data.setDocumentChangeHandler([this] { applyLayout(); });
    QDialog::showEvent(event);
}

void TNewRec::hideEvent(QHideEvent *event)
{
    // Once hidden, the dialog no longer reacts to document changes made elsewhere in the card.
    m_data.setDocumentChangeHandler({});
    QDialog::hideEvent(event);
}

void TNewRec::applyLayout()
{
    const int document = m_data.stacion()->field(u"DOKUMENT"_s).asInteger();
    // Both conditions must hold. Document code 1 for a local patient keeps the row hidden.
    const bool passport = (document == 1 || document == 3) && m_ui->Other->isChecked();
    m_ui->LabelFDocs->setVisible(passport);
    m_ui->F_DOCS->setVisible(passport);
}

void TNewRec::done(int result)
{
    // The text being typed belongs in its field whichever way the dialog ends.
    m_ui->OKBtn->setFocus();
    for (auto *edit : findChildren<widgets::DBEdit *>())
        edit->commit();
    QDialog::done(result);
}

} // namespace staycard
