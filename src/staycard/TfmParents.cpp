/*
 * Edits a child's representative in the "Parents" row, through controls bound to the data's
 * ParentsSource. Finishing the policy series or number edit runs a lookup in the Polis table; on a
 * match, the insured person is copied into the row being edited. OK commits every bound edit, then
 * validates the representative together with fields of the stay row, and closes only when no
 * problems come back.
 */
#include "TfmParents.h"

#include "ControlBinding.h"
#include "PatientLookup.h"
#include "RepresentativeCheck.h"
#include "ui_TfmParents.h"

#include "TData.h"

#include "DBEdit.h"
#include "FieldAids.h"
#include "MessageService.h"

#include "DataSet.h"
#include "Field.h"
#include "Table.h"

#include <DbfRecord.h>

using namespace Qt::Literals::StringLiterals;
using widgets::MessageService;

namespace staycard {

TfmParents::TfmParents(db::TData &data, QWidget *parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::TfmParents>()), m_data(data)
{
    m_ui->setupUi(this);
    forms::bindControls(this, data, u"ParentsSource"_s);
    m_ui->OBL->setDropDownRows(15);
    // Series and number are stored in upper case and typed in the Russian layout. Leaving either
    // field runs the policy lookup.
    for (widgets::DBEdit *e : {m_ui->SERIA, m_ui->NUMBER}) {
        e->setCharCase(widgets::DBEdit::CharCase::Upper);
        widgets::layoutOnEntry(e, platform::KeyboardLayout::Russian);
        connect(e, &QLineEdit::editingFinished, this, &TfmParents::policyExit);
    }
    connect(m_ui->OKBtn, &QPushButton::clicked, this, &TfmParents::accept);
    connect(m_ui->CancelBtn, &QPushButton::clicked, this, &TfmParents::reject);
}

TfmParents::~TfmParents() = default;

void TfmParents::policyExit()
{
    // Committing first writes the typed text into the row, so the fields read below hold what was
    // just entered.
    m_ui->SERIA->commit();
    m_ui->NUMBER->commit();
    dataset::DataSet *parents = m_data.dataSet(u"Parents"_s);
    auto *polis = m_data.table(u"Polis"_s);
    if (!parents || !polis || !parents->isEditing())
        return;
    const QString seria = parents->field(u"SERIA"_s).asString();
    const QString number = parents->field(u"NUMBER"_s).asString();
    // Both parts must be non-blank, so leaving the series before the number is typed does nothing.
    if (seria.trimmed().isEmpty() || number.trimmed().isEmpty())
        return;
    if (const auto person = findInsuredPerson(*polis, seria, number, PolicyHolder::Representative))
        copyRepresentative(*person, *parents);
}

void TfmParents::accept()
{
    // These commits make sure an edit that still has focus reaches the row before the row is
    // validated.
    for (auto *edit : findChildren<widgets::DBEdit *>())
        edit->commit();
    const dataset::DataSet &rep = *m_data.dataSet(u"Parents"_s);
    const dataset::DataSet &stay = *m_data.stacion();
    const auto text = [](const dataset::DataSet &ds, const QString &field) { return ds.field(field).asString(); };
    const dataset::Field &status = stay.field(u"F_DELEGAT"_s);
    // F_DELEGAT counts as set only when it is non-null and non-zero. POL_OBL is trimmed, but both
    // OBL values are passed as stored.
    const QString problems = representativeProblems(
        {text(rep, u"NUMBER"_s), text(rep, u"DOC_S"_s), text(rep, u"DOC_N"_s), text(rep, u"ADR"_s),
         text(rep, u"FAMILY"_s), text(rep, u"NAME"_s), text(rep, u"FATHER"_s), rep.field(u"DR"_s).asDate(),
         !status.isNull() && status.asInteger() != 0, text(stay, u"POL_OBL"_s).trimmed(), text(stay, u"OBL"_s),
         text(rep, u"OBL"_s)});
    if (!problems.isEmpty()) {
        MessageService::show(this, u"Обнаружены ошибки"_s, u"Обнаружены ошибки заполнения:\n\r"_s + problems,
                             MessageService::Icon::Warning);
        // When problems are found, the dialog stays open so the user can correct them.
        return;
    }
    QDialog::accept();
}

} // namespace staycard
