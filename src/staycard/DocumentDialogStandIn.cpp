/*
 * Dialog with two line edits for a policy series and number, filled from the current record of the
 * stays data set when it is active and written back into that record on OK. accept() puts the
 * record into edit when it is not already, but does not post it.
 */
#include "DocumentDialogStandIn.h"

#include "DataSet.h"
#include "Field.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>

using namespace Qt::Literals::StringLiterals;

namespace staycard {

DocumentDialogStandIn::DocumentDialogStandIn(dataset::DataSet *stays, const QString &caption, QWidget *parent)
    : QDialog(parent), m_stays(stays), m_seria(new QLineEdit(this)), m_number(new QLineEdit(this))
{
    setObjectName(u"DocumentDialogStandIn"_s);
    setWindowTitle(caption);
    m_seria->setObjectName(u"Seria"_s);
    // Limits typed input to 9 characters for the series and 16 for the number.
    m_seria->setMaxLength(9);
    m_number->setObjectName(u"Number"_s);
    m_number->setMaxLength(16);
    auto *form = new QFormLayout(this);
    form->addRow(u"Серия полиса"_s, m_seria);
    form->addRow(u"Номер полиса"_s, m_number);
    auto *box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    box->button(QDialogButtonBox::Ok)->setText(u"ОК"_s);
    box->button(QDialogButtonBox::Cancel)->setText(u"Отмена"_s);
    form->addRow(box);
    connect(box, &QDialogButtonBox::accepted, this, &DocumentDialogStandIn::accept);
    connect(box, &QDialogButtonBox::rejected, this, &DocumentDialogStandIn::reject);
    // A null or inactive data set leaves both edits empty.
    if (m_stays && m_stays->isActive()) {
        m_seria->setText(m_stays->fieldByName(u"SERIA"_s)->asString().trimmed());
        m_number->setText(m_stays->fieldByName(u"NUMBER"_s)->asString().trimmed());
    }
}

void DocumentDialogStandIn::accept()
{
    // With no data set, or when edit() fails, the typed values are dropped but the dialog still
    // closes as accepted.
    if (m_stays && (m_stays->isEditing() || m_stays->edit())) {
        m_stays->fieldByName(u"SERIA"_s)->setAsString(m_seria->text().trimmed());
        m_stays->fieldByName(u"NUMBER"_s)->setAsString(m_number->text().trimmed());
    }
    QDialog::accept();
}

} // namespace staycard
