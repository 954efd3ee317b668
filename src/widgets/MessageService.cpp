/*
 * Routes every message box, file chooser, printer dialog and program window through one place.
 * Unscripted, it builds Qt's dialogs with the program's Russian texts and runs them modally.
 * Scripted, nothing waits for a user: each request takes the front of a queue of answers that the
 * setNext* calls fill, in the order the dialogs will appear. A request that does not match the
 * front is logged as a problem for takeScriptProblems(). All of this lives in one static state,
 * which setScripted() resets.
 */
#include "MessageService.h"

#include "FileTypeNames.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QHeaderView>
#include <QLibraryInfo>
#include <QPrintDialog>
#include <QPrinter>
#include <QTranslator>
#include <QTreeView>

#include <deque>
#include <optional>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace widgets {

namespace {

// One scripted answer, for the kind of dialog it names.
struct ScriptedAnswer
{
    // Only the member that belongs to the answer's kind is read: button, fileName, accepted, or
    // windowName together with fillIn.
    enum class Kind { Message, FileName, Printer, Window };
    explicit ScriptedAnswer(Kind k) : kind(k) {}
    Kind kind;
    QMessageBox::StandardButton button = QMessageBox::NoButton;
    QString fileName;
    bool accepted = false;
    QString windowName;
    std::function<void(QDialog &)> fillIn;
};

// shown and fileDialogStarts record what was asked for, and problems records what did not match
// the script.
struct ScriptState
{
    bool scripted = false;
    std::deque<ScriptedAnswer> answers;
    std::vector<MessageService::Shown> shown;
    QStringList fileDialogStarts;
    QStringList problems;
};

ScriptState &state()
{
    static ScriptState s;
    return s;
}

QString describe(const ScriptedAnswer &answer)
{
    switch (answer.kind) {
    case ScriptedAnswer::Kind::Message:
        return u"an answer to a message box"_s;
    case ScriptedAnswer::Kind::FileName:
        return u"a file name"_s;
    case ScriptedAnswer::Kind::Printer:
        return u"a printer choice"_s;
    case ScriptedAnswer::Kind::Window:
        return u"the window "_s + answer.windowName;
    }
    return {};
}

// The next answer when it is of `kind` (and for the window `windowName`); otherwise the dialog is a problem, told
// as a warning too, so that a test failing on warnings stops where it appeared.
std::optional<ScriptedAnswer> takeAnswer(ScriptedAnswer::Kind kind, const QString &dialog,
                                         const QString &windowName = {})
{
    // Only the front answer is compared, and a mismatch leaves it queued. For example, with a file
    // name queued, a message box becomes the problem "Unscripted dialog: message box "..."
    // (scripted next: a file name)", and the file name still waits for the chooser.
    auto &s = state();
    if (!s.answers.empty() && s.answers.front().kind == kind &&
        (kind != ScriptedAnswer::Kind::Window || s.answers.front().windowName == windowName)) {
        ScriptedAnswer answer = std::move(s.answers.front());
        s.answers.pop_front();
        return answer;
    }
    const QString problem = u"Unscripted dialog: "_s + dialog +
                            (s.answers.empty() ? QString() : u" (scripted next: "_s + describe(s.answers.front()) + u')');
    s.problems << problem;
    qWarning("%s", qPrintable(problem));
    return std::nullopt;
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

// What closing the box without a choice gives.
QMessageBox::StandardButton escapeAnswer(QMessageBox::StandardButtons buttons)
{
    // Cancel wins over No, Ok and Close: Yes|No gives No, and Yes alone gives NoButton.
    for (auto b : {QMessageBox::Cancel, QMessageBox::No, QMessageBox::Ok, QMessageBox::Close})
        if (buttons.testFlag(b))
            return b;
    return QMessageBox::NoButton;
}

QString scriptedFileName(const QString &caption, const QString &start)
{
    // The start folder is recorded even when no file name was scripted. The answer is then empty,
    // as if the chooser had been cancelled.
    state().fileDialogStarts.append(start);
    const auto answer = takeAnswer(ScriptedAnswer::Kind::FileName, u"file chooser \""_s + caption + u'"');
    return answer ? answer->fileName : QString();
}

// A shown window of the program's own takes the answer scripted for it.
void fillInScripted(QDialog &dialog)
{
    const QString name = dialog.objectName();
    // fillIn works on the shown dialog and may accept or close it; a window with no matching
    // answer is left as it is.
    if (const auto answer = takeAnswer(ScriptedAnswer::Kind::Window,
                                       u"window "_s + name + u" \""_s + dialog.windowTitle() + u'"', name))
        answer->fillIn(dialog);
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
        // The message is recorded before its answer is looked up, so a message without an answer
        // is still listed; it then gets the escape answer.
        s.shown.push_back({caption, text, icon, buttons});
        const auto answer = takeAnswer(ScriptedAnswer::Kind::Message, u"message box \""_s + text + u'"');
        return answer ? answer->button : escapeAnswer(buttons);
    }
    const auto box = createBox(parent, caption, text, icon, buttons);
    // exec() on a box with standard buttons gives the button that was pressed.
    return static_cast<QMessageBox::StandardButton>(box->exec());
}

std::unique_ptr<QMessageBox> MessageService::createBox(QWidget *parent, const QString &caption, const QString &text,
                                                       Icon icon, QMessageBox::StandardButtons buttons)
{
    // A window not shown yet (the main window while the database opens) would place the box off the screen:
    // then it stands on its own, centred and above the splash.
    const bool shownParent = parent && parent->window()->isVisible();
    // The program's texts break lines the Windows way ("\n\r", "\r\n"): one break each on this screen.
    QString shown = text;
    // "\r\n" is replaced first, so "a\r\n\r\nb" keeps its blank line as "a\n\nb". "a\n\rb" gives
    // "a\nb", and a lone "\r" becomes a break.
    shown.replace(u"\r\n"_s, u"\n"_s).replace(u"\n\r"_s, u"\n"_s).replace(u'\r', u'\n');
    auto box = std::make_unique<QMessageBox>(toQt(icon), caption, shown, buttons, shownParent ? parent : nullptr);
    if (!shownParent)
        box->setWindowFlag(Qt::WindowStaysOnTopHint);
    // Ours, not the translation's: "ОК" in Cyrillic and no accelerator marks, whatever Qt version is installed.
    const struct
    {
        QMessageBox::StandardButton button;
        const char16_t *text;
    } texts[] = {{QMessageBox::Yes, u"Да"},
                 {QMessageBox::No, u"Нет"},
                 {QMessageBox::Cancel, u"Отмена"},
                 {QMessageBox::Ok, u"ОК"},
                 {QMessageBox::Close, u"Закрыть"},
                 {QMessageBox::Abort, u"Прервать"},
                 {QMessageBox::Retry, u"Повторить"},
                 {QMessageBox::Ignore, u"Пропустить"}};
    // Only the buttons the box actually has are renamed.
    for (const auto &t : texts)
        if (QAbstractButton *b = box->button(t.button))
            b->setText(QString::fromUtf16(t.text));
    return box;
}

bool MessageService::installTranslations()
{
    // The translator is parented to the application. It is deleted at once when the Russian qtbase
    // catalogue is not found in Qt's translations folder, and then nothing is installed.
    auto *translator = new QTranslator(qApp);
    if (!translator->load(QLocale(QLocale::Russian, QLocale::Russia), u"qtbase"_s, u"_"_s,
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

std::unique_ptr<QFileDialog> MessageService::createFileDialog(QWidget *parent, FileChoice choice,
                                                              const QString &caption, const QString &start,
                                                              const QString &filter)
{
    auto dialog = std::make_unique<QFileDialog>(parent, caption, start, filter);
    // The toolkit's own dialog: its texts are ours and translated, whatever the desktop offers.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    // One provider serves every file dialog and lives as long as the program, so no dialog ever
    // points at a destroyed one.
    static FileTypeNames typeNames;
    dialog->setIconProvider(&typeNames);
    switch (choice) {
    case FileChoice::Directory:
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOption(QFileDialog::ShowDirsOnly);
        dialog->setLabelText(QFileDialog::FileName, u"Папка:"_s);
        dialog->setLabelText(QFileDialog::Accept, u"Выбрать"_s);
        break;
    case FileChoice::Open:
        dialog->setFileMode(QFileDialog::ExistingFile);
        dialog->setLabelText(QFileDialog::FileName, u"Имя файла:"_s);
        dialog->setLabelText(QFileDialog::Accept, u"Открыть"_s);
        break;
    case FileChoice::Save:
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setLabelText(QFileDialog::FileName, u"Имя файла:"_s);
        dialog->setLabelText(QFileDialog::Accept, u"Сохранить"_s);
        break;
    }
    dialog->setLabelText(QFileDialog::LookIn, u"Папка:"_s);
    dialog->setLabelText(QFileDialog::FileType, u"Тип файлов:"_s);
    dialog->setLabelText(QFileDialog::Reject, u"Отмена"_s);
    dialog->resize(760, 460);
    // The detail columns each as wide as their text, so that a date is never cut.
    if (auto *view = dialog->findChild<QTreeView *>())
        view->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    return dialog;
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
    // Anything but Yes is a refusal. A scripted box without an answer gets No from escapeAnswer,
    // so it too is refused.
    return show(parent, programCaption(), text, Icon::Question, QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
}

QString MessageService::existingDirectory(QWidget *parent, const QString &caption, const QString &start)
{
    if (state().scripted)
        return scriptedFileName(caption, start);
    const auto dialog = createFileDialog(parent, FileChoice::Directory, caption, start);
    // A cancelled chooser gives an empty name; an accepted one gives the first selected path.
    return dialog->exec() == QDialog::Accepted ? dialog->selectedFiles().value(0) : QString();
}

QString MessageService::openFileName(QWidget *parent, const QString &caption, const QString &start,
                                     const QString &filter)
{
    if (state().scripted)
        return scriptedFileName(caption, start);
    const auto dialog = createFileDialog(parent, FileChoice::Open, caption, start, filter);
    return dialog->exec() == QDialog::Accepted ? dialog->selectedFiles().value(0) : QString();
}

QString MessageService::saveFileName(QWidget *parent, const QString &caption, const QString &start,
                                     const QString &filter)
{
    if (state().scripted)
        return scriptedFileName(caption, start);
    const auto dialog = createFileDialog(parent, FileChoice::Save, caption, start, filter);
    return dialog->exec() == QDialog::Accepted ? dialog->selectedFiles().value(0) : QString();
}

bool MessageService::choosePrinter(QWidget *parent, QPrinter *printer)
{
    if (state().scripted) {
        const auto answer = takeAnswer(ScriptedAnswer::Kind::Printer, u"printer dialog"_s);
        // A printer request without a scripted answer counts as refused.
        return answer && answer->accepted;
    }
    QPrintDialog dialog(printer, parent);
    return dialog.exec() == QDialog::Accepted;
}

int MessageService::execDialog(QDialog *dialog)
{
    if (!state().scripted)
        return dialog->exec();
    // Scripted, the dialog is shown without a modal loop so that fillIn can work on it. The result
    // starts as Rejected, and a dialog that fillIn leaves open is rejected, so one without an
    // answer reports Rejected.
    dialog->setResult(QDialog::Rejected);
    dialog->show();
    fillInScripted(*dialog);
    if (dialog->isVisible())
        dialog->reject();
    return dialog->result();
}

void MessageService::showDialog(QDialog *dialog)
{
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
    // The dialog is modeless: the scripted answer is applied right after showing, and the caller
    // does not wait for it.
    if (state().scripted)
        fillInScripted(*dialog);
}

void MessageService::setScripted(bool scripted)
{
    auto &s = state();
    // Replacing the whole state drops the previous script's queued answers, records and unreported
    // problems.
    s = ScriptState{};
    s.scripted = scripted;
}

bool MessageService::isScripted()
{
    return state().scripted;
}

void MessageService::setNextAnswer(QMessageBox::StandardButton answer)
{
    ScriptedAnswer a(ScriptedAnswer::Kind::Message);
    a.button = answer;
    state().answers.push_back(std::move(a));
}

void MessageService::setNextFileName(const QString &name)
{
    ScriptedAnswer a(ScriptedAnswer::Kind::FileName);
    a.fileName = name;
    state().answers.push_back(std::move(a));
}

void MessageService::setNextPrinterAccepted(bool accepted)
{
    ScriptedAnswer a(ScriptedAnswer::Kind::Printer);
    a.accepted = accepted;
    state().answers.push_back(std::move(a));
}

void MessageService::setNextDialog(const QString &name, std::function<void(QDialog &)> answer)
{
    ScriptedAnswer a(ScriptedAnswer::Kind::Window);
    a.windowName = name;
    a.fillIn = std::move(answer);
    state().answers.push_back(std::move(a));
}

QStringList MessageService::takeScriptProblems()
{
    auto &s = state();
    // Problems are handed over once: both the mismatches and the answers never asked for are
    // cleared. The records of shown messages and start folders stay until clearShown() or
    // setScripted().
    QStringList problems = std::exchange(s.problems, {});
    for (const ScriptedAnswer &unused : s.answers)
        problems << u"Scripted but never asked for: "_s + describe(unused);
    s.answers.clear();
    return problems;
}

const QStringList &MessageService::fileDialogStarts()
{
    return state().fileDialogStarts;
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
