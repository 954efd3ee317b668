#include "MessageService.h"

#include <QFileDialog>
#include <QPrintDialog>
#include <QPrinter>

namespace widgets {

namespace {

struct ScriptState
{
    bool scripted = false;
    std::deque<QMessageBox::StandardButton> answers;
    std::deque<QString> fileNames;
    std::deque<bool> printerAnswers;
    std::vector<MessageService::Shown> shown;
};

ScriptState &state()
{
    static ScriptState s;
    return s;
}

QMessageBox::Icon toQt(MessageService::Icon icon)
{
    switch (icon) {
    case MessageService::Icon::Information:
        return QMessageBox::Information;
    case MessageService::Icon::Warning:
        return QMessageBox::Warning;
    case MessageService::Icon::Critical:
        return QMessageBox::Critical;
    case MessageService::Icon::Question:
        return QMessageBox::Question;
    case MessageService::Icon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

QMessageBox::StandardButton defaultAnswer(QMessageBox::StandardButtons buttons)
{
    for (auto b : {QMessageBox::Yes, QMessageBox::Ok})
        if (buttons.testFlag(b))
            return b;
    return QMessageBox::NoButton;
}

QString scriptedFileName()
{
    auto &s = state();
    if (s.fileNames.empty())
        return {};
    QString name = s.fileNames.front();
    s.fileNames.pop_front();
    return name;
}

} // namespace

QString MessageService::programCaption()
{
    return QStringLiteral("Медарок");
}

QMessageBox::StandardButton MessageService::show(QWidget *parent, const QString &caption, const QString &text,
                                                 Icon icon, QMessageBox::StandardButtons buttons)
{
    auto &s = state();
    if (s.scripted) {
        s.shown.push_back({caption, text, icon, buttons});
        if (s.answers.empty())
            return defaultAnswer(buttons);
        const auto answer = s.answers.front();
        s.answers.pop_front();
        return answer;
    }
    QMessageBox box(toQt(icon), caption, text, buttons, parent);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

void MessageService::information(QWidget *parent, const QString &text)
{
    show(parent, programCaption(), text, Icon::Information);
}

void MessageService::warning(QWidget *parent, const QString &text)
{
    show(parent, programCaption(), text, Icon::Warning);
}

void MessageService::error(QWidget *parent, const QString &text)
{
    show(parent, QStringLiteral("Ошибка"), text, Icon::Critical);
}

bool MessageService::confirm(QWidget *parent, const QString &text)
{
    return show(parent, programCaption(), text, Icon::Question, QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
}

QString MessageService::existingDirectory(QWidget *parent, const QString &caption, const QString &start)
{
    if (state().scripted)
        return scriptedFileName();
    return QFileDialog::getExistingDirectory(parent, caption, start);
}

QString MessageService::openFileName(QWidget *parent, const QString &caption, const QString &start,
                                     const QString &filter)
{
    if (state().scripted)
        return scriptedFileName();
    return QFileDialog::getOpenFileName(parent, caption, start, filter);
}

QString MessageService::saveFileName(QWidget *parent, const QString &caption, const QString &start,
                                     const QString &filter)
{
    if (state().scripted)
        return scriptedFileName();
    return QFileDialog::getSaveFileName(parent, caption, start, filter);
}

bool MessageService::choosePrinter(QWidget *parent, QPrinter *printer)
{
    auto &s = state();
    if (s.scripted) {
        if (s.printerAnswers.empty())
            return true;
        const bool accepted = s.printerAnswers.front();
        s.printerAnswers.pop_front();
        return accepted;
    }
    QPrintDialog dialog(printer, parent);
    return dialog.exec() == QDialog::Accepted;
}

void MessageService::setScripted(bool scripted)
{
    auto &s = state();
    s = ScriptState{};
    s.scripted = scripted;
}

bool MessageService::isScripted()
{
    return state().scripted;
}

void MessageService::setNextAnswer(QMessageBox::StandardButton answer)
{
    state().answers.push_back(answer);
}

void MessageService::setNextFileName(const QString &name)
{
    state().fileNames.push_back(name);
}

void MessageService::setNextPrinterAccepted(bool accepted)
{
    state().printerAnswers.push_back(accepted);
}

const std::vector<MessageService::Shown> &MessageService::shownMessages()
{
    return state().shown;
}

void MessageService::clearShown()
{
    state().shown.clear();
}

} // namespace widgets
