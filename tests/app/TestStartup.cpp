#include "OpenForm.h"
#include "ProgramRegistry.h"
#include "Setup.h"
#include "SplashWindow.h"
#include "Startup.h"

#include "DemoData.h"
#include "MessageService.h"
#include "TData.h"
#include "Table.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTextBrowser>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using widgets::MessageService;

class TestStartup : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { MessageService::setScripted(true); }

    void startsOnTheDemoDirectory()
    {
        QTemporaryDir dir;
        QString error;
        QVERIFY2(db::DemoData::write(dir.path(), {}, {}, &error), qPrintable(error));
        Startup::writeShortDateFormat();
        QCOMPARE(platform::ProgramRegistry::shortDateFormat(), QStringLiteral("dd.MM.yyyy"));

        Startup startup(dir.path());
        startup.start();
        TOpenForm *form = startup.mainWindow();
        QVERIFY(form->databaseOpen());
        QVERIFY(MessageService::shownMessages().empty());
        QCOMPARE(form->hospitalType(), QStringLiteral("1"));
        QCOMPARE(form->windowTitle(), QStringLiteral("МЕДАРОК (круглосуточного пребывания)"));
        QCOMPARE(form->institutionLevel(), QStringLiteral("3")); // the demo institution is a central district one
        QCOMPARE(startup.splash()->gaugePosition(), 15);

        // Only stays of the current type are visible; switching the type switches the range.
        dataset::Table *stays = startup.data()->stacion();
        const int dayStays = [&] {
            int n = 0;
            for (bool more = stays->first(); more; more = stays->next())
                n += stays->fieldByName(QStringLiteral("TIP_STAC"))->asInteger() == 1;
            return n;
        }();
        QCOMPARE(stays->recordCount(), dayStays);
        form->findChild<QAction *>(QStringLiteral("N4"))->trigger();
        for (bool more = stays->first(); more; more = stays->next())
            QCOMPARE(stays->fieldByName(QStringLiteral("TIP_STAC"))->asInteger(), 2);

        QCOMPARE(QDir::fromNativeSeparators(platform::ProgramRegistry::programPath()), dir.path());

        // The splash goes at the first tick and no settings window follows.
        QSignalSpy released(startup.splash(), &SplashWindow::released);
        QVERIFY(released.wait(3000));
        QVERIFY(form->findChildren<TSetup *>().isEmpty());

        // The help text is read from the data directory, the program's current directory.
        QDir::setCurrent(dir.path());
        form->findChild<QAction *>(QStringLiteral("NHelp"))->trigger();
        QTextBrowser *help = nullptr;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->objectName() == u"HelpBrowser")
                help = qobject_cast<QTextBrowser *>(w);
        QVERIFY(help);
        QVERIFY(help->toPlainText().contains(QStringLiteral("Тип стационара")));
        help->close();

        // Closing stores the type for the next start.
        QVERIFY(form->close());
        db::TData again(dir.path());
        QCOMPARE(again.initValueAnyCase(QStringLiteral("tipstac")), QStringLiteral("2"));
    }

    void missingRequiredFileOpensSettings()
    {
        QTemporaryDir dir;
        QString error;
        QVERIFY2(db::DemoData::write(dir.path(), {}, {}, &error), qPrintable(error));
        QVERIFY(QFile::remove(dir.filePath(QStringLiteral("bases/lpu.dbf"))));
        Startup startup(dir.path());
        startup.start();
        QVERIFY(!startup.mainWindow()->databaseOpen());
        QSignalSpy released(startup.splash(), &SplashWindow::released);
        QVERIFY(released.wait(3000));
        const auto setups = startup.mainWindow()->findChildren<TSetup *>();
        QCOMPARE(setups.size(), 1);
        QVERIFY(setups.first()->isVisible());
        QCOMPARE(setups.first()->windowTitle(), QStringLiteral("Настройка"));
    }
};

QTEST_MAIN(TestStartup)
#include "TestStartup.moc"
