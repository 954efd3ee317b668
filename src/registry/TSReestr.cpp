/*
 * Dialog for the registry period and payer. The payer radio buttons are built at construction from
 * RegistryRequest::paymentCaptions, each with id FirstPayment plus its position, so checkedId is
 * the payment code itself. Dates are loaded from the settings store's "reestr" section on every
 * show and written back on every close through done. When TData has no settings store, today is
 * shown and nothing is saved. The chosen payer is not stored; it lasts only as long as the dialog
 * object.
 */
#include "TSReestr.h"

#include "ui_TSReestr.h"

#include "DataFile.h"
#include "TData.h"

#include <QButtonGroup>
#include <QKeyEvent>
#include <QPushButton>
#include <QRadioButton>

using namespace Qt::Literals::StringLiterals;

namespace registry {

namespace {

const QString Section = u"reestr"_s;
const QString StartKey = u"start"_s;
const QString EndKey = u"end"_s;

} // namespace

TSReestr::TSReestr(db::TData &data, QWidget *parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::TSReestr>()), m_data(data)
{
    m_ui->setupUi(this);
    // A dialog of fixed size: no minimising or maximising.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    m_payments = new QButtonGroup(this);
    const QStringList captions = RegistryRequest::paymentCaptions();
    for (int i = 0; i < captions.size(); ++i) {
        auto *item = new QRadioButton(captions.at(i), m_ui->RadioGroup1);
        item->setObjectName(u"RadioGroup1Item"_s + QString::number(i));
        item->setAccessibleName(captions.at(i));
        m_ui->paymentLayout->addWidget(item);
        // Example: the third caption's button gets id FirstPayment + 2, which request() returns as
        // the payment.
        m_payments->addButton(item, RegistryRequest::FirstPayment + i);
    }
    // The first payer is checked so request() has a real payment even when the dialog was never
    // touched.
    m_payments->button(RegistryRequest::FirstPayment)->setChecked(true);
    connect(m_ui->Button1, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_ui->Button2, &QPushButton::clicked, this, &QDialog::reject);
}

TSReestr::~TSReestr() = default;

RegistryRequest TSReestr::request() const
{
    RegistryRequest request;
    request.from = m_ui->DStart->date();
    request.to = m_ui->DEnd->date();
    request.payment = m_payments->checkedId();
    return request;
}

void TSReestr::setRequest(const RegistryRequest &request)
{
    m_ui->DStart->setDate(request.from);
    m_ui->DEnd->setDate(request.to);
    // A payment code with no button leaves the current choice unchanged.
    if (auto *item = m_payments->button(request.payment))
        item->setChecked(true);
}

void TSReestr::FormShow()
{
    // Today at midnight is the default for a missing key; only the date part is shown.
    const QDateTime today = QDateTime(QDate::currentDate(), QTime());
    db::DataFile *settings = m_data.settings();
    m_ui->DStart->setDate(settings ? settings->ReadDate(Section, StartKey, today).value.date() : today.date());
    m_ui->DEnd->setDate(settings ? settings->ReadDate(Section, EndKey, today).value.date() : today.date());
}

void TSReestr::FormClose()
{
    if (db::DataFile *settings = m_data.settings()) {
        settings->WriteDate(Section, StartKey, QDateTime(m_ui->DStart->date(), QTime()));
        settings->WriteDate(Section, EndKey, QDateTime(m_ui->DEnd->date(), QTime()));
    }
}

void TSReestr::showEvent(QShowEvent *event)
{
    FormShow();
    QDialog::showEvent(event);
}

void TSReestr::keyPressEvent(QKeyEvent *event)
{
    // Enter moves on to the next control; on a button it presses it.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Only a bare Enter is handled here; Enter with a modifier goes to QDialog's own handling.
    if (enter && event->modifiers() == Qt::NoModifier) {
        // A focused push button is clicked, so Enter on Button1 accepts and on Button2 rejects.
        // Anywhere else focus moves to the next control instead of closing the dialog.
        if (auto *button = qobject_cast<QPushButton *>(focusWidget()))
            button->click();
        else
            focusNextChild();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TSReestr::done(int result)
{
    // Accept, reject and closing the window all end in done, so the dates are saved in each of
    // these cases.
    FormClose();
    QDialog::done(result);
}

} // namespace registry
