#include <QApplication>
#include <QMainWindow>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("МЕДАРОК"));
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("МЕДАРОК (круглосуточного пребывания)"));
    window.resize(793, 566);
    window.show();
    return QApplication::exec();
}
