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

using namespace Qt::Literals::StringLiterals;

namespace widgets {

namespace {

struct ScriptState
{
    bool scripted = false;
    std::deque<QMessageBox::StandardButton> answers;
    std::deque<QString> fileNames;
    std::deque<bool> printerAnswers;
    std::vector<MessageService::Shown> shown;
    QStringList fileDialogStarts;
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

QString scriptedFileName(const QString &start)
{
    auto &s = state();
    s.fileDialogStarts.append(start);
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
    const auto box = createBox(parent, caption, text, icon, buttons);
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
    for (const auto &t : texts)
        if (QAbstractButton *b = box->button(t.button))
            b->setText(QString::fromUtf16(t.text));
    return box;
}

bool MessageService::installTranslations()
{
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
    return show(parent, programCaption(), text, Icon::Question, QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
}

QString MessageService::existingDirectory(QWidget *parent, const QString &caption, const QString &start)
{
    if (state().scripted)
        return scriptedFileName(start);
    const auto dialog = createFileDialog(parent, FileChoice::Directory, caption, start);
    return dialog->exec() == QDialog::Accepted ? dialog->selectedFiles().value(0) : QString();
}

QString MessageService::openFileName(QWidget *parent, const QString &caption, const QString &start,
                                     const QString &filter)
{
    if (state().scripted)
        return scriptedFileName(start);
    const auto dialog = createFileDialog(parent, FileChoice::Open, caption, start, filter);
    return dialog->exec() == QDialog::Accepted ? dialog->selectedFiles().value(0) : QString();
}

QString MessageService::saveFileName(QWidget *parent, const QString &caption, const QString &start,
                                     const QString &filter)
{
    if (state().scripted)
        return scriptedFileName(start);
    const auto dialog = createFileDialog(parent, FileChoice::Save, caption, start, filter);
    return dialog->exec() == QDialog::Accepted ? dialog->selectedFiles().value(0) : QString();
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
