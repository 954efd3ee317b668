#pragma once

#include <QMessageBox>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QDialog;
class QFileDialog;
class QPrinter;
class QWidget;

namespace widgets {

// Every message box, file or folder dialog and printer dialog of the program goes through here, so that
// tests can script the answers and read back what the user would have seen.
class MessageService
{
public:
    enum class Icon { None, Information, Warning, Critical, Question };

    struct Shown
    {
        QString caption;
        QString text;
        Icon icon = Icon::None;
        QMessageBox::StandardButtons buttons;
    };

    // A modal message box; returns the button pressed.
    static QMessageBox::StandardButton show(QWidget *parent, const QString &caption, const QString &text, Icon icon,
                                            QMessageBox::StandardButtons buttons = QMessageBox::Ok);

    // Shorthands with the program's caption "Медарок".
    static void information(QWidget *parent, const QString &text);
    static void warning(QWidget *parent, const QString &text);
    static void error(QWidget *parent, const QString &text);
    static bool confirm(QWidget *parent, const QString &text); // Yes/No question, true on Yes

    static QString existingDirectory(QWidget *parent, const QString &caption, const QString &start);
    static QString openFileName(QWidget *parent, const QString &caption, const QString &start, const QString &filter);
    static QString saveFileName(QWidget *parent, const QString &caption, const QString &start, const QString &filter);
    static bool choosePrinter(QWidget *parent, QPrinter *printer); // false when the user cancelled

    static QString programCaption();

    // Loads the toolkit's own Russian texts (standard dialogs, context menus, the file chooser's columns);
    // false when the translation is not installed.
    static bool installTranslations();

    // The dialogs as shown, with the program's Russian button texts and labels.
    static std::unique_ptr<QMessageBox> createBox(QWidget *parent, const QString &caption, const QString &text,
                                                  Icon icon, QMessageBox::StandardButtons buttons);
    enum class FileChoice { Directory, Open, Save };
    static std::unique_ptr<QFileDialog> createFileDialog(QWidget *parent, FileChoice choice, const QString &caption,
                                                         const QString &start, const QString &filter = {});

    // The program's own windows are shown through here too: modal ones, which return their result, and those that
    // stay open beside the window that opened them.
    static int execDialog(QDialog *dialog);
    static void showDialog(QDialog *dialog);

    // Test hooks. While scripted no dialog waits for a user: each takes the next scripted answer, in the order the
    // dialogs appear. A dialog with no answer, or with an answer meant for another kind of dialog, ends as if closed
    // without a choice (Cancel, No or OK of a message box, no file name, a cancelled printer dialog, a rejected
    // window) and is a script problem, as is an answer still unused when the script ends.
    static void setScripted(bool scripted);
    static bool isScripted();
    static void setNextAnswer(QMessageBox::StandardButton answer);
    static void setNextFileName(const QString &name);
    static void setNextPrinterAccepted(bool accepted);
    // `answer` fills in the next window whose objectName is `name` as the user would and presses its button; a
    // modal window it leaves open is rejected.
    static void setNextDialog(const QString &name, std::function<void(QDialog &)> answer);
    // The problems so far (unanswered dialogs, answers left unused), which are then forgotten.
    static QStringList takeScriptProblems();
    static const std::vector<Shown> &shownMessages();
    // The start directory of every file or folder chooser asked for, in order.
    static const QStringList &fileDialogStarts();
    static void clearShown();
};

} // namespace widgets
