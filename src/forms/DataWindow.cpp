#include "DataWindow.h"

#include "FailureReport.h"
#include "MessageService.h"

#include <QCloseEvent>

using namespace Qt::Literals::StringLiterals;
using widgets::MessageService;

namespace forms {

DataWindow::DataWindow(QWidget *parent) : QWidget(parent)
{
}

void DataWindow::leaveUnasked()
{
    if (m_left)
        return;
    m_left = true;
    m_tables.cancel();
    leaveWindow();
}

void DataWindow::reportFailure(const QString &reason)
{
    forms::reportFailure(this, reason);
}

bool DataWindow::postCard()
{
    if (m_tables.post())
        return true;
    reportFailure(m_tables.errorString());
    return false;
}

bool DataWindow::cancelCard()
{
    if (m_tables.cancel())
        return true;
    reportFailure(m_tables.errorString());
    return false;
}

bool DataWindow::guardedMove(const std::function<bool()> &check, const std::function<void()> &move)
{
    if (!check() || !postCard())
        return false;
    move();
    return true;
}

QString DataWindow::saveQuestion() const
{
    return u"Сохранить сделанные изменения"_s;
}

bool DataWindow::closeQuestion()
{
    // A table still in edit is work to save too, whatever the window's own state says: it is asked about, not
    // dropped.
    if (hasUnsavedWork() || m_tables.isEditing()) {
        const auto answer =
            MessageService::show(this, MessageService::programCaption(), saveQuestion(), MessageService::Icon::Warning,
                                 QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        if (answer == QMessageBox::Cancel)
            return false;
        // A card that cannot be written keeps the window open rather than lose it.
        if (answer == QMessageBox::Yes ? !saveOnClose() : !discardOnClose())
            return false;
    }
    // Whatever the answer left in edit (nothing, as a rule) goes now: no lock outlives the window.
    return cancelCard();
}

void DataWindow::closeEvent(QCloseEvent *event)
{
    if (!m_left) {
        if (!closeQuestion()) {
            event->ignore();
            return;
        }
        m_left = true;
        leaveWindow();
    }
    event->accept();
}

} // namespace forms
