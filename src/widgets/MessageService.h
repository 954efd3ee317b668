#pragma once

#include <QMessageBox>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <memory>
#include <vector>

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

    // Test hooks. While scripted, no dialog is shown: answers are taken from the queues (a message box
    // with no scripted answer returns its default: the first of Yes, Ok; a file dialog returns an empty
    // name; the printer dialog accepts).
    static void setScripted(bool scripted);
    static bool isScripted();
    static void setNextAnswer(QMessageBox::StandardButton answer);
    static void setNextFileName(const QString &name);
    static void setNextPrinterAccepted(bool accepted);
    static const std::vector<Shown> &shownMessages();
    // The start directory of every file or folder chooser asked for, in order.
    static const QStringList &fileDialogStarts();
    static void clearShown();
};

} // namespace widgets
