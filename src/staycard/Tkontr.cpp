/*
 * Shows the findings of a check as lines of plain text and reports which of its two buttons closed
 * it. showModal resets the outcome to ReturnToEditing before running, so each run starts fresh.
 * The discard button records DiscardChanges and runs the optional handler, and only then does the
 * dialog accept.
 */
#include "Tkontr.h"

#include "ui_Tkontr.h"

#include "MessageService.h"

#include <QKeyEvent>

namespace staycard {

Tkontr::Tkontr(QWidget *parent) : QDialog(parent), m_ui(std::make_unique<Ui::Tkontr>())
{
    m_ui->setupUi(this);
    // These flags keep a title bar but leave no close box.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    connect(m_ui->bReturn, &QPushButton::clicked, this, [this] {
        m_outcome = Outcome::ReturnToEditing;
        accept();
    });
    connect(m_ui->bDiscard, &QPushButton::clicked, this, &Tkontr::bDiscardClick);
}

Tkontr::~Tkontr() = default;

void Tkontr::clearLines()
{
    m_ui->ResKontrol->clear();
}

void Tkontr::addLine(const QString &line)
{
    m_ui->ResKontrol->appendPlainText(line);
}

void Tkontr::setLines(const QStringList &lines)
{
    m_ui->ResKontrol->setPlainText(lines.join(u'\n'));
}

QStringList Tkontr::lines() const
{
    const QString text = m_ui->ResKontrol->toPlainText();
    // An empty text gives an empty list rather than a list with one empty line.
    return text.isEmpty() ? QStringList() : text.split(u'\n');
}

Tkontr::Outcome Tkontr::showModal()
{
    m_outcome = Outcome::ReturnToEditing;
    m_ui->bReturn->setFocus();
    widgets::MessageService::execDialog(this);
    return m_outcome;
}

void Tkontr::discard()
{
    m_outcome = Outcome::DiscardChanges;
    // Having no handler set is allowed; in that case only the outcome changes.
    if (m_discard)
        m_discard();
}

void Tkontr::bDiscardClick()
{
    discard();
    accept();
}

// Without a close box Escape must not end the window either: one of the buttons decides.
void Tkontr::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace staycard
