#include "Startup.h"

#include "MessageService.h"

#include <QApplication>
#include <QDir>
#include <QLocale>

int main(int argc, char *argv[])
{
    Startup::writeShortDateFormat();
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    widgets::MessageService::installTranslations();
    // The data directory is the directory the program was started in.
    Startup startup(QDir::currentPath());
    startup.start();
    return QApplication::exec();
}
