#include "DataShell.h"
#include "OpenForm.h"
#include "Setup.h"
#include "SplashWindow.h"
#include "TData.h"

#include <QApplication>
#include <QDir>
#include <QLocale>
#include <QScreen>
#include <QSettings>

namespace {

// The day.month.four-digit-year short date every date of the program is shown and parsed in.
void writeShortDateFormat()
{
    QSettings international(QStringLiteral("Medarok"), QStringLiteral("International"));
    international.setValue(QStringLiteral("sShortDate"), QStringLiteral("dd.MM.yyyy"));
}

void storeProgramPath(const QString &path)
{
    QSettings program(QStringLiteral("KORVEL_PROGRAM"), QStringLiteral("medarok"));
    program.setValue(QStringLiteral("Path"), path);
}

} // namespace

int main(int argc, char *argv[])
{
    writeShortDateFormat();
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));

    const QString dataDir = QDir::currentPath();
    auto *splash = new SplashWindow(QDir::current().filePath(QStringLiteral("Medarok.jpg")));
    splash->show();
    splash->repaint();
    QApplication::setApplicationName(QStringLiteral("МЕДАРОК"));
    QApplication::setApplicationDisplayName(QStringLiteral("МЕДАРОК"));

    db::TData data(dataDir);
    data.DataModuleCreate();
    DataShell shell(data);
    splash->advance();

    TOpenForm form(&shell);
    form.setOpeningStatusSink([splash](const QString &text) { splash->setStatus(text); });
    form.FormCreate(); // opens the database; the splash line follows its status texts
    splash->advance();
    if (QScreen *screen = QGuiApplication::primaryScreen())
        form.move(screen->availableGeometry().center() - form.rect().center());
    form.show();
    form.FormShow();
    splash->raise();
    for (int i = 0; i < 13; ++i)
        splash->advance();

    QObject::connect(&form, &TOpenForm::settingsRequested, &form, [&shell, &form] {
        auto *setup = new TSetup(&shell, &form);
        setup->show();
    });
    QObject::connect(splash, &SplashWindow::released, &form, [&form, &shell] {
        if (!form.databaseOpen()) {
            auto *setup = new TSetup(&shell, &form);
            setup->show();
        }
        form.activateWindow();
    });
    splash->releaseSoon();

    storeProgramPath(dataDir);
    return QApplication::exec();
}
