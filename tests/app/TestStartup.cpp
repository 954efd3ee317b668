#include "DataShell.h"
#include "OpenForm.h"
#include "ProgramRegistry.h"
#include "Setup.h"
#include "SplashWindow.h"
#include "Startup.h"

#include "DemoData.h"
#include "MessageService.h"
#include "../widgets/ScriptedDialogs.h"
#include "TData.h"
#include "DataSet.h"
#include "Table.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QTableWidget>
#include <QTextBrowser>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using widgets::MessageService;

// With MEDAROK_SHOTS naming a directory, the windows the tests reach are saved there as PNG files to be
// looked at; nothing is checked by them.
static void saveShot(QWidget *widget, const QString &name)
{
    const QString dir = qEnvironmentVariable("MEDAROK_SHOTS");
    if (!dir.isEmpty())
        widget->grab().save(dir + u'/' + name + u".png"_qs);
}

class TestStartup : public QObject
{
    Q_OBJECT

    QTemporaryDir m_settingsHome;

private Q_SLOTS:
    // Settings written by the program (the registry stand-ins) go to a place of this run, never the user's.
    void initTestCase() { qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_settingsHome.path())); }
    void init() { startScriptedTest(); }
    void cleanup() { endScriptedTest(); }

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
        // Without a picture file the splash still shows the program's name on a light face, not a black box.
        const QImage face = startup.splash()->grab().toImage();
        saveShot(startup.splash(), u"splash"_qs);
        saveShot(form, u"main"_qs);
        const QList<QAction *> menus = form->menuBar()->actions();
        for (qsizetype i = 0; i < menus.size(); ++i)
            if (menus[i]->menu())
                saveShot(menus[i]->menu(), u"menu-%1"_qs.arg(i + 1));
        QVERIFY(face.pixelColor(10, 10).lightness() > 200);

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
        QVERIFY(!QDir(m_settingsHome.path()).isEmpty()); // written here, not into the user's settings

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

    // The folder chosen for all required files goes into the statement as a value: quotes in it neither
    // break the statement nor change what it does.
    void allFilesInOnePlaceTakesAnyFolder()
    {
        QTemporaryDir dir;
        QString error;
        QVERIFY2(db::DemoData::write(dir.path(), {}, {}, &error), qPrintable(error));
        db::TData data(dir.path());
        QVERIFY(data.DetectSprav());
        DataShell shell(data);
        const QString folder = QStringLiteral("/b/it's \"x\" or 1=1/");
        QString failure;
        QVERIFY2(shell.setAllRequiredFilePaths(folder, &failure), qPrintable(failure));
        const auto files = shell.requiredFiles();
        QCOMPARE(files.size(), size_t(7));
        for (const auto &f : files)
            QCOMPARE(f.path.trimmed(), folder);
        QCOMPARE(data.initValue(QStringLiteral("recno")), QStringLiteral("100")); // other rows untouched
    }

    // A damaged Init.dbf is reported at start, and the settings window that follows says what to do.
    void damagedInitSpeaks()
    {
        QTemporaryDir dir;
        QString error;
        QVERIFY2(db::DemoData::write(dir.path(), {}, {}, &error), qPrintable(error));
        QVERIFY(QFile::resize(dir.filePath(QStringLiteral("Init.dbf")), 40));
        QDir::setCurrent(dir.path());
        Startup startup(dir.path());
        MessageService::setNextAnswer(QMessageBox::Ok);
        startup.start();
        QVERIFY(!startup.mainWindow()->databaseOpen());
        QCOMPARE(MessageService::shownMessages().size(), size_t(1));
        QVERIFY2(MessageService::shownMessages()[0].text.contains(QStringLiteral("Init.dbf повреждён")),
                 qPrintable(MessageService::shownMessages()[0].text));
        QSignalSpy released(startup.splash(), &SplashWindow::released);
        QVERIFY(released.wait(3000));
        const auto setups = startup.mainWindow()->findChildren<TSetup *>();
        QCOMPARE(setups.size(), 1);
        saveShot(setups.first(), u"setup-no-init"_qs);
        const QString text = setups.first()->findChild<QLabel *>(QStringLiteral("Label1"))->text();
        QVERIFY2(text.contains(QStringLiteral("Init.dbf повреждён")) && text.contains(QStringLiteral("Восстановите")),
                 qPrintable(text));
    }

    // A damaged index stops the start; after the splash has gone, the reindex item repairs and opens the
    // database, reporting in the status bar.
    void reindexRepairsAfterTheSplash()
    {
        QTemporaryDir dir;
        QString error;
        QVERIFY2(db::DemoData::write(dir.path(), {}, {}, &error), qPrintable(error));
        QVERIFY(QFile::resize(dir.filePath(QStringLiteral("DEATH.MDX")), 700));
        QDir::setCurrent(dir.path());
        Startup startup(dir.path());
        MessageService::setNextAnswer(QMessageBox::Ok);
        startup.start();
        TOpenForm *form = startup.mainWindow();
        QVERIFY(!form->databaseOpen());
        QSignalSpy released(startup.splash(), &SplashWindow::released);
        QVERIFY(released.wait(3000));
        for (TSetup *setup : form->findChildren<TSetup *>())
            setup->close();

        MessageService::clearShown();
        form->findChild<QAction *>(QStringLiteral("N14"))->trigger();
        QVERIFY2(form->databaseOpen(), MessageService::shownMessages().empty()
                                           ? ""
                                           : qPrintable(MessageService::shownMessages().back().text));
        QVERIFY(MessageService::shownMessages().empty());
        QCOMPARE(form->windowTitle(), QStringLiteral("МЕДАРОК (круглосуточного пребывания)"));
        QVERIFY(startup.data()->dataSet(QStringLiteral("Death"))->isActive());
    }

    void missingRequiredFileOpensSettings()
    {
        QTemporaryDir dir;
        QString error;
        QVERIFY2(db::DemoData::write(dir.path(), {}, {}, &error), qPrintable(error));
        QVERIFY(QFile::remove(dir.filePath(QStringLiteral("bases/lpu.dbf"))));
        QDir::setCurrent(dir.path()); // the program runs in its data directory
        Startup startup(dir.path());
        startup.start();
        QVERIFY(!startup.mainWindow()->databaseOpen());
        QSignalSpy released(startup.splash(), &SplashWindow::released);
        QVERIFY(released.wait(3000));
        const auto setups = startup.mainWindow()->findChildren<TSetup *>();
        QCOMPARE(setups.size(), 1);
        QVERIFY(setups.first()->isVisible());
        QCOMPARE(setups.first()->windowTitle(), QStringLiteral("Настройка"));
        saveShot(setups.first(), u"setup"_qs);

        // Only the missing file's row is red.
        auto *grid = setups.first()->findChild<QTableWidget *>(QStringLiteral("DBGrid1"));
        QVERIFY(grid);
        grid->setCurrentCell(-1, -1);
        QStringList red;
        for (int row = 0; row < grid->rowCount(); ++row)
            if (grid->item(row, 0)->background().color() == Qt::red)
                red.append(grid->item(row, 0)->text().trimmed());
        QCOMPARE(red, QStringList{QStringLiteral("lpu.dbf")});
    }
};

QTEST_MAIN(TestStartup)
#include "TestStartup.moc"
