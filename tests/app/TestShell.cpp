/*
 * Checks TOpenForm and TSetup against FakeShellData, whose flags set a start condition (opening
 * fails, files missing, Init unreadable, write refused). Its counters and lists record what the
 * form asked of it (ranges applied, open, rebuild and reindex calls, types stored, census closes).
 * Each test builds the form, sometimes runs FormCreate and FormShow, and triggers menu actions
 * found by object name. MessageService answers are queued before any action that asks a question
 * and are consumed in queue order. DirtyWindow always reports unsaved work, so every close path
 * goes through its save or discard hook and the counts in Answers show which one ran.
 */
#include "DataWindow.h"
#include "FakeShellData.h"
#include "OpenForm.h"
#include "Setup.h"
#include "ShellRules.h"

#include "LayoutKeyFilter.h"
#include "MessageService.h"
#include "../widgets/ScriptedDialogs.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTextBrowser>
#include <QFile>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using widgets::MessageService;

namespace {

// A data window with work to save, to drive its close question from the main window.
class DirtyWindow : public forms::DataWindow
{
public:
    // What the answers did, kept by the test: the window may be gone when it looks.
    struct Answers
    {
        // Incremented on each saveOnClose call, whether or not the save succeeds.
        int saves = 0;
        int discards = 0;
        bool saveFails = false; // the card cannot be written (the disk full, the table locked)
    };

    // Keeps a reference, so the Answers object must outlive every close of the window; the tests
    // declare it in the test function for that reason.
    DirtyWindow(const QString &name, Answers &answers) : m_answers(answers) { setObjectName(name); }
    // Always true, so closing, exiting and switching mode all put the save question.
    bool hasUnsavedWork() const override { return true; }

protected:
    // The comma operator counts the attempt first, then reports failure when saveFails is set;
    // closeKeepsACardThatCannotBeSaved relies on that false keeping the window open.
    bool saveOnClose() override { return ++m_answers.saves, !m_answers.saveFails; }
    // Counts and always reports success, so a No answer always lets the window go.
    bool discardOnClose() override { return ++m_answers.discards, true; }

private:
    Answers &m_answers;
};

// Gives nullptr for an unknown name. Only menuNamesAndShortcuts checks that before use; the other
// tests dereference the result directly.
QAction *action(TOpenForm &form, const char *name)
{
    return form.findChild<QAction *>(QString::fromLatin1(name));
}

} // namespace

class TestShell : public QObject
{
    Q_OBJECT

    QTemporaryDir m_settingsHome;

private Q_SLOTS:
    // Settings written by the program (the registry stand-ins) go to a place of this run, never the user's.
    void initTestCase() { qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_settingsHome.path())); }
    void init() { startScriptedTest(); }
    void cleanup() { endScriptedTest(); }

    // The rows fix the precedence: ЦРБ gives 3 even when ОБЛ is present, обл in any case, ЭКОТ or
    // РНЦ gives 5, and any other name or an empty one gives 4.
    void institutionLevel_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("level");
        QTest::newRow("crb") << QStringLiteral("МУЗ Заречная ЦРБ") << QStringLiteral("3");
        QTest::newRow("crb wins over obl") << QStringLiteral("ЦРБ областного подчинения ОБЛ") << QStringLiteral("3");
        QTest::newRow("obl any case") << QStringLiteral("Детская обл. больница") << QStringLiteral("5");
        QTest::newRow("ekot") << QStringLiteral("гуз экот") << QStringLiteral("5");
        QTest::newRow("rnc") << QStringLiteral("РНЦ хирургии") << QStringLiteral("5");
        QTest::newRow("city hospital") << QStringLiteral("Городская больница №2") << QStringLiteral("4");
        QTest::newRow("no institution") << QString() << QStringLiteral("4");
    }
    void institutionLevel()
    {
        QFETCH(QString, name);
        QFETCH(QString, level);
        QCOMPARE(shell::institutionLevel(name), level);
    }

    void startRestoresTypeAndLevel_data()
    {
        QTest::addColumn<QString>("saved");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("checked");
        // The saved value is what FakeShellData returns as the stored type. "x" falls back to type
        // 1. 7 is kept as the type, but the caption and check mark stay those of type 1.
        QTest::newRow("day hospital") << QStringLiteral("2") << QStringLiteral("2")
                                      << QStringLiteral("МЕДАРОК (дневной стационар при поликлинике)") << QStringLiteral("N4");
        QTest::newRow("24-hour is also the initial text")
            << QStringLiteral("1") << QStringLiteral("1") << QStringLiteral("МЕДАРОК (круглосуточного пребывания)")
            << QStringLiteral("N3");
        QTest::newRow("not a number") << QStringLiteral("x") << QStringLiteral("1")
                                      << QStringLiteral("МЕДАРОК (круглосуточного пребывания)") << QStringLiteral("N3");
        // Out of range: the range hides every stay, caption and mark stay as designed, on the same type.
        QTest::newRow("out of range") << QStringLiteral("7") << QStringLiteral("7")
                                      << QStringLiteral("МЕДАРОК (круглосуточного пребывания)") << QStringLiteral("N3");
    }
    void startRestoresTypeAndLevel()
    {
        QFETCH(QString, saved);
        QFETCH(QString, type);
        QFETCH(QString, caption);
        QFETCH(QString, checked);
        FakeShellData data;
        data.savedType = saved;
        data.name = QStringLiteral("Заречная црб");
        TOpenForm form(&data);
        form.FormCreate();
        form.FormShow();
        // The lower-case "црб" in the name still yields level 3.
        QVERIFY(form.databaseOpen());
        QCOMPARE(form.institutionLevel(), QStringLiteral("3"));
        QCOMPARE(form.hospitalType(), type);
        // ranges logs every type the stay range was set to, so its last entry is the type restored
        // at start.
        QCOMPARE(data.ranges.last(), type);
        QCOMPARE(form.windowTitle(), caption);
        // Exactly one of the four type items carries the check, the one named in the row.
        for (const char *item : {"N3", "N4", "N8", "N16"})
            QCOMPARE(action(form, item)->isChecked(), QString::fromLatin1(item) == checked);
    }

    void typeSwitch()
    {
        FakeShellData data;
        TOpenForm form(&data);
        form.FormCreate();
        form.FormShow();
        // FormShow may already have applied a range, so the count is taken afterwards to isolate
        // what the switch adds.
        const int rangesAfterShow = data.ranges.size();

        action(form, "N8")->trigger();
        QCOMPARE(form.hospitalType(), QStringLiteral("3"));
        QCOMPARE(form.windowTitle(), QStringLiteral("МЕДАРОК (стационар на дому)"));
        // One switch adds exactly one range entry.
        QCOMPARE(data.ranges.size(), rangesAfterShow + 1);
        QVERIFY(action(form, "N8")->isChecked());
        QVERIFY(!action(form, "N3")->isChecked());

        // The type already current does nothing.
        action(form, "N8")->trigger();
        QCOMPARE(data.ranges.size(), rangesAfterShow + 1);
        QVERIFY(action(form, "N8")->isChecked());

        action(form, "N16")->trigger();
        QCOMPARE(form.windowTitle(), QStringLiteral("МЕДАРОК (дневной стационар при круглосуточном стационаре)"));
        // N16 applies range "4", so the caption and type move together.
        QCOMPARE(data.ranges.last(), QStringLiteral("4"));
    }

    void failedOpening()
    {
        FakeShellData data;
        // With opens false the opening fails with data.error. One Ok is queued for the single
        // message expected.
        data.opens = false;
        TOpenForm form(&data);
        MessageService::setNextAnswer(QMessageBox::Ok);
        form.FormCreate();
        QVERIFY(!form.databaseOpen());
        QCOMPARE(MessageService::shownMessages().size(), size_t(1));
        QCOMPARE(MessageService::shownMessages()[0].text, data.error);
        // The switch does nothing while the stay table is closed.
        form.FormShow();
        // No range is applied while the database is not open.
        QVERIFY(data.ranges.isEmpty());

        FakeShellData missing;
        // With sprav false, opening is never attempted (openCalls stays 0) and no message is shown
        // at start.
        missing.sprav = false;
        TOpenForm form2(&missing);
        MessageService::clearShown();
        form2.FormCreate();
        QVERIFY(!form2.databaseOpen());
        QCOMPARE(missing.openCalls, 0);
        QVERIFY(MessageService::shownMessages().empty()); // the settings window shows which file is missing
    }

    // An Init.dbf that cannot be read says so at start, and the settings window says what to do instead of
    // showing an empty list.
    void unreadableInitSpeaks()
    {
        FakeShellData data;
        // An unreadable Init stops before any open call and reports data.error once.
        data.initOpen = false;
        data.error = QStringLiteral("Файл /data/Init.dbf повреждён.\n/data/Init.dbf: the header is truncated");
        TOpenForm form(&data);
        MessageService::setNextAnswer(QMessageBox::Ok);
        form.FormCreate();
        QVERIFY(!form.databaseOpen());
        QCOMPARE(data.openCalls, 0);
        QCOMPARE(MessageService::shownMessages().size(), size_t(1));
        QCOMPARE(MessageService::shownMessages()[0].text, data.error);

        // A TSetup on the same data shows the error plus the restore hint in Label1. bApply is
        // disabled and only bClose works.
        TSetup setup(&data);
        const QString text = setup.findChild<QLabel *>(QStringLiteral("Label1"))->text();
        QVERIFY2(text.contains(data.error) && text.contains(QStringLiteral("Восстановите Init.dbf")), qPrintable(text));
        QVERIFY(!setup.findChild<QPushButton *>(QStringLiteral("bApply"))->isEnabled());
        QVERIFY(setup.findChild<QPushButton *>(QStringLiteral("bClose"))->isEnabled());
    }

    // Without an opened database the type menu's mark stays with the caption, and the reindex item repairs:
    // it rebuilds, then opens the database as the start does or says why not, leaving nothing half-open.
    void notOpenedDatabase()
    {
        FakeShellData data;
        data.opens = false;
        // savedType 3 is not applied because the database is closed: the caption stays that of
        // type 1, and N4 cannot move the mark.
        data.savedType = QStringLiteral("3");
        TOpenForm form(&data);
        MessageService::setNextAnswer(QMessageBox::Ok);
        form.FormCreate();
        form.FormShow();
        QCOMPARE(form.windowTitle(), QStringLiteral("МЕДАРОК (круглосуточного пребывания)"));
        QVERIFY(action(form, "N3")->isChecked());
        action(form, "N4")->trigger();
        QVERIFY(action(form, "N3")->isChecked());
        QVERIFY(!action(form, "N4")->isChecked());
        QCOMPARE(form.windowTitle(), QStringLiteral("МЕДАРОК (круглосуточного пребывания)"));

        // The repair cannot open the database yet: the reason is shown, caption and marks stay.
        MessageService::clearShown();
        MessageService::setNextAnswer(QMessageBox::Ok);
        // With the database closed, N14 rebuilds instead of reindexing. Opening still fails, so
        // one message is shown and no range is applied.
        action(form, "N14")->trigger();
        QCOMPARE(data.rebuildCalls, 1);
        QCOMPARE(data.reindexCalls, 0);
        QVERIFY(!form.databaseOpen());
        QCOMPARE(MessageService::shownMessages().size(), size_t(1));
        QCOMPARE(MessageService::shownMessages()[0].text, data.error);
        QVERIFY(action(form, "N3")->isChecked());
        QVERIFY(data.ranges.isEmpty());

        // Now it opens: the saved type is restored as at start.
        data.opens = true;
        // Set again so the restore after a successful open has a known type to apply: 3, giving
        // the N8 caption and mark and range "3".
        data.savedType = QStringLiteral("3");
        action(form, "N14")->trigger();
        QVERIFY(form.databaseOpen());
        QCOMPARE(form.windowTitle(), QStringLiteral("МЕДАРОК (стационар на дому)"));
        QVERIFY(action(form, "N8")->isChecked());
        QVERIFY(!action(form, "N3")->isChecked());
        QCOMPARE(data.ranges.last(), QStringLiteral("3"));

        // With the database open the item is the ordinary reindex.
        action(form, "N14")->trigger();
        QCOMPARE(data.reindexCalls, 1);
        QCOMPARE(data.rebuildCalls, 2);
    }

    void frameAndKeyboard()
    {
        FakeShellData data;
        TOpenForm form(&data);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QVERIFY(!form.statusBar()->isSizeGripEnabled());
        // The client area below the menu bar is 566 high, and the central widget plus the status
        // bar fill it exactly.
        QCOMPARE(form.width(), 793);
        QCOMPARE(form.height() - form.menuBar()->height(), 566);
        QCOMPARE(form.centralWidget()->height() + form.statusBar()->height(), 566);
        QVERIFY(!form.menuBar()->activeAction());
        // F10 activates the first menu. An Escape is then sent to any open popup so that no menu
        // stays open into the next test.
        QTest::keyClick(&form, Qt::Key_F10);
        QCOMPARE(form.menuBar()->activeAction(), form.menuBar()->actions().first());
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        if (QWidget *popup = QApplication::activePopupWidget())
            QApplication::sendEvent(popup, &escape);
    }

    // No FormCreate or FormShow is run here; the mode items still open their windows.
    void modeWindowsOneAtATime()
    {
        FakeShellData data;
        TOpenForm form(&data);
        auto *mdi = form.findChild<QMdiArea *>(QStringLiteral("mdiArea"));
        action(form, "N6")->trigger();
        QCOMPARE(mdi->subWindowList().size(), 1);
        QCOMPARE(mdi->subWindowList().first()->widget()->objectName(), QStringLiteral("Stac"));
        QVERIFY(action(form, "N6")->isChecked());

        // Triggering the checked item keeps one window and the check.
        action(form, "N6")->trigger(); // already checked: nothing happens
        QCOMPARE(mdi->subWindowList().size(), 1);
        QVERIFY(action(form, "N6")->isChecked());

        action(form, "N7")->trigger();
        QCOMPARE(mdi->subWindowList().size(), 1);
        QCOMPARE(mdi->subWindowList().first()->widget()->objectName(), QStringLiteral("ToDay"));
        QVERIFY(action(form, "N7")->isChecked());
        QVERIFY(!action(form, "N6")->isChecked());

        // Closed with its own X, the window takes its check with it, and the item opens it again.
        mdi->subWindowList().first()->close();
        // The check is cleared after the event loop runs, so the test waits for it with
        // QTRY_VERIFY.
        QTRY_VERIFY(!action(form, "N7")->isChecked());
        QVERIFY(mdi->subWindowList().isEmpty());
        action(form, "N7")->trigger();
        QCOMPARE(mdi->subWindowList().size(), 1);
        QVERIFY(action(form, "N7")->isChecked());
    }

    // One help window, brought back by F1, owned by the main window and closed with the program.
    void oneHelpWindow()
    {
        FakeShellData data;
        TOpenForm form(&data);
        form.show();
        action(form, "NHelp")->trigger();
        // A second trigger brings back the same browser; findChildren finds one HelpBrowser owned
        // by the form.
        action(form, "NHelp")->trigger();
        const auto helps = form.findChildren<QTextBrowser *>(QStringLiteral("HelpBrowser"));
        QCOMPARE(helps.size(), 1);
        // QPointer lets the check after exit pass whether the browser was deleted or only hidden.
        QPointer<QTextBrowser> help = helps.first();
        QVERIFY(help->isWindow());
        QVERIFY(help->isVisible());
        // Yes answers the exit question of N13.
        MessageService::setNextAnswer(QMessageBox::Yes);
        action(form, "N13")->trigger();
        QVERIFY(!form.isVisible());
        QVERIFY(!help || !help->isVisible());
    }

    void pendingItemsSaySo()
    {
        FakeShellData data;
        TOpenForm form(&data);
        // These four items are disabled, and each status tip mentions the next version.
        for (const char *name : {"N9", "N24", "N26", "N23"}) {
            QVERIFY2(!action(form, name)->isEnabled(), name);
            QVERIFY2(action(form, name)->statusTip().contains(QStringLiteral("следующей версии")), name);
        }
        // The export has its window.
        QSignalSpy exportAsked(&form, &TOpenForm::exportRequested);
        QVERIFY(action(form, "Extract")->isEnabled());
        action(form, "Extract")->trigger();
        QCOMPARE(exportAsked.size(), 1);
    }

    // A job a subsystem brings makes its item available, and the item runs it; the other items stay as they were.
    void serviceJobs()
    {
        FakeShellData data;
        TOpenForm form(&data);
        int runs = 0;
        // The job returns false, which still counts one run. Installing it enables N24 and clears
        // its status tip, while N23 stays disabled.
        form.setServiceJob(TOpenForm::ServiceJob::BaseLoad, [&] { return ++runs, false; });
        QVERIFY(action(form, "N24")->isEnabled());
        QVERIFY(action(form, "N24")->statusTip().isEmpty());
        QVERIFY(!action(form, "N23")->isEnabled());
        action(form, "N24")->trigger();
        QCOMPARE(runs, 1);
    }

    // However the card's window is asked to go (the main window closed, "Выход", another mode), it asks its own
    // question, and its answer decides: a cancel keeps the window, the program and the mode.
    void closeFlow_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("goes");
        QTest::addColumn<int>("saves");
        QTest::addColumn<int>("discards");
        // Nine rows in all: three ways of asking the card to go, times three answers.
        for (const char *how : {"close", "exit", "mode"}) {
            const QString name = QString::fromLatin1(how);
            QTest::addRow("%s, yes saves", how) << name << int(QMessageBox::Yes) << true << 1 << 0;
            QTest::addRow("%s, no discards", how) << name << int(QMessageBox::No) << true << 0 << 1;
            QTest::addRow("%s, cancel keeps it", how) << name << int(QMessageBox::Cancel) << false << 0 << 0;
        }
    }
    void closeFlow()
    {
        QFETCH(QString, how);
        QFETCH(int, answer);
        QFETCH(bool, goes);
        QFETCH(int, saves);
        QFETCH(int, discards);
        FakeShellData data;
        TOpenForm form(&data);
        QPointer<DirtyWindow> card;
        DirtyWindow::Answers answers;
        // Only the StayCard mode gets a DirtyWindow named Stac, held in a QPointer so the test can
        // see whether it was deleted.
        form.setModeWindowFactory([&](TOpenForm::Mode mode, TOpenForm *) -> QWidget * {
            if (mode != TOpenForm::Mode::StayCard)
                return TOpenForm::pendingModeWindow(mode);
            card = new DirtyWindow(QStringLiteral("Stac"), answers);
            return card;
        });
        form.FormCreate();
        form.FormShow();
        // N8 makes the type 3 before the card opens, so a completed close or exit stores "3".
        action(form, "N8")->trigger();
        action(form, "N6")->trigger();
        form.show();

        // Exit first asks its own question, so its Yes is queued ahead of the card's answer.
        if (how == u"exit")
            MessageService::setNextAnswer(QMessageBox::Yes); // "Закончить работу"
        MessageService::setNextAnswer(QMessageBox::StandardButton(answer));
        // close() returns whether the close was accepted, which must match goes.
        if (how == u"close")
            QCOMPARE(form.close(), goes);
        else if (how == u"exit")
            action(form, "N13")->trigger();
        else
            action(form, "N7")->trigger();
        QVERIFY(!MessageService::shownMessages().empty());
        // The card's question is the one shown last, with Yes, No and Cancel.
        QCOMPARE(MessageService::shownMessages().back().text, QStringLiteral("Сохранить сделанные изменения"));
        QCOMPARE(MessageService::shownMessages().back().buttons,
                 QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);

        auto *mdi = form.findChild<QMdiArea *>(QStringLiteral("mdiArea"));
        QCOMPARE(card.isNull(), goes);
        QCOMPARE(answers.saves, saves);
        QCOMPARE(answers.discards, discards);
        // Switching mode keeps the main window: the census replaces the card only when the card
        // goes, the checks follow, and no type is stored.
        if (how == u"mode") {
            QVERIFY(form.isVisible());
            QCOMPARE(mdi->subWindowList().size(), 1);
            QCOMPARE(mdi->subWindowList().first()->widget()->objectName(),
                     goes ? QStringLiteral("ToDay") : QStringLiteral("Stac"));
            QCOMPARE(action(form, "N6")->isChecked(), !goes);
            QCOMPARE(action(form, "N7")->isChecked(), goes);
            QVERIFY(data.storedTypes.isEmpty());
        } else {
            // Closing or exiting hides the form and stores type 3 only when the card has gone.
            QCOMPARE(form.isVisible(), !goes);
            QCOMPARE(data.storedTypes, goes ? QStringList{QStringLiteral("3")} : QStringList{});
        }
    }

    // A card that cannot be written keeps its window and the program open.
    void closeKeepsACardThatCannotBeSaved()
    {
        FakeShellData data;
        TOpenForm form(&data);
        DirtyWindow *card = nullptr;
        DirtyWindow::Answers answers;
        answers.saveFails = true;
        // This factory serves every mode, so whatever N6 opens is the failing card.
        form.setModeWindowFactory([&](TOpenForm::Mode, TOpenForm *) {
            card = new DirtyWindow(QStringLiteral("Stac"), answers);
            return card;
        });
        form.FormCreate();
        form.FormShow();
        action(form, "N6")->trigger();
        form.show();
        MessageService::setNextAnswer(QMessageBox::Yes);
        // Yes with a failing save refuses the close. One save was attempted, the card stays
        // visible and no type is stored.
        QVERIFY(!form.close());
        QCOMPARE(answers.saves, 1);
        QVERIFY(card->isVisible());
        QVERIFY(data.storedTypes.isEmpty());
    }

    // Switching the type closes the census query so that it is opened again for the new type.
    void typeSwitchClosesCensus()
    {
        FakeShellData data;
        TOpenForm form(&data);
        form.FormCreate();
        form.FormShow();
        // Baseline taken after FormShow, so only the switch's own closing is counted.
        const int closes = data.censusCloses;
        action(form, "N8")->trigger();
        QCOMPARE(data.censusCloses, closes + 1);
    }

    // "Реестр" runs the hospital-type switch to another type and back before the registry is compiled.
    void registryItem()
    {
        FakeShellData data;
        TOpenForm form(&data);
        form.FormCreate();
        form.FormShow();
        action(form, "N8")->trigger();
        QStringList rangesAtRun;
        QString typeAtRun;
        // The runner records the ranges and the type at the moment the registry would be built.
        form.setRegistryRunner([&] {
            rangesAtRun = data.ranges;
            typeAtRun = form.hospitalType();
        });
        QVERIFY(action(form, "N9")->isEnabled());
        const QStringList before = data.ranges;
        action(form, "N9")->trigger();
        // N9 appends "1" and then "3" to the ranges, so the runner sees type 3. Afterwards the
        // caption and the N8 check are still those of type 3.
        QCOMPARE(rangesAtRun, before + QStringList({QStringLiteral("1"), QStringLiteral("3")}));
        QCOMPARE(typeAtRun, QStringLiteral("3"));
        QCOMPARE(form.windowTitle(), QStringLiteral("МЕДАРОК (стационар на дому)"));
        QVERIFY(action(form, "N8")->isChecked());
    }

    void exitAsksFirst()
    {
        FakeShellData data;
        TOpenForm form(&data);
        form.show();
        // No keeps the window shown; the later Yes hides it.
        MessageService::setNextAnswer(QMessageBox::No);
        action(form, "N13")->trigger();
        QVERIFY(form.isVisible());
        QCOMPARE(MessageService::shownMessages().back().text, QStringLiteral("Закончить работу"));
        MessageService::setNextAnswer(QMessageBox::Yes);
        action(form, "N13")->trigger();
        QVERIFY(!form.isVisible());
    }

    void menuNamesAndShortcuts()
    {
        FakeShellData data;
        TOpenForm form(&data);
        // An empty shortcut string means the item has none. Captions are compared exactly,
        // including the trailing space of N6.
        const struct
        {
            const char *name;
            const char16_t *caption;
            const char *shortcut;
        } items[] = {{"N6", u"Ввод данных ", ""},
                     {"N9", u"Реестр", ""},
                     {"N3", u"Круглосуточного пребывания", "Alt+1"},
                     {"N4", u"Дневной стационар при поликлинике", "Alt+2"},
                     {"N8", u"Стационар на дому", "Alt+3"},
                     {"N16", u"Дневной стационар при стационаре", "Alt+4"},
                     {"N14", u"Переиндексирование базы данных", ""},
                     {"N26", u"Загрузить ответ на запрос идентификации...", ""},
                     {"N13", u"Выход", ""}};
        for (const auto &item : items) {
            QAction *a = action(form, item.name);
            QVERIFY2(a, item.name);
            QCOMPARE(a->text(), QString::fromUtf16(item.caption));
            QCOMPARE(a->shortcut().toString(), QString::fromLatin1(item.shortcut));
        }
    }

    void keyboardLayoutByCode()
    {
        FakeShellData data;
        TOpenForm form(&data);
        // The field belongs to the form and must hold focus before ch_lang, which is checked
        // through that focused field.
        auto *field = new QLineEdit(&form);
        form.show();
        form.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        field->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), field);
        form.ch_lang(QStringLiteral("ru")); // compared after upper-casing
        QCOMPARE(LayoutKeyFilter::fieldLayout(field), platform::KeyboardLayout::Russian);
        form.ch_lang(QStringLiteral("DE")); // any other code changes nothing
        QCOMPARE(LayoutKeyFilter::fieldLayout(field), platform::KeyboardLayout::Russian);
        form.ch_lang(QStringLiteral("EN"));
        QCOMPARE(LayoutKeyFilter::fieldLayout(field), platform::KeyboardLayout::English);
    }

    void settingsWindow()
    {
        // Builds a directory with terr.dbf present and an empty bases subdirectory. terr is listed
        // in that directory, polis under a list whose first entry is relative, and lpu under a
        // directory that does not exist.
        QTemporaryDir dir;
        QFile present(dir.filePath(QStringLiteral("terr.dbf")));
        QVERIFY(present.open(QIODevice::WriteOnly));
        present.close();
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("bases")));
        const QString folder = dir.path() + QStringLiteral("/");
        FakeShellData data;
        data.directory = folder;
        data.files = {{QStringLiteral("terr.dbf"), folder},
                      {QStringLiteral("polis.dbf"), QStringLiteral("bases\\;C:\\other\\")},
                      {QStringLiteral("lpu.dbf"), QStringLiteral("C:\\nowhere\\")}};
        auto *setup = new TSetup(&data);
        auto *grid = setup->findChild<QTableWidget *>(QStringLiteral("DBGrid1"));
        // Clears the current cell before the row colours are read.
        grid->setCurrentCell(-1, -1);
        QCOMPARE(grid->rowCount(), 3);
        QCOMPARE(grid->item(0, 0)->background().color(), QColor(Qt::black)); // default brush: found
        // polis.dbf is missing from bases although the folder exists, so its row is red.
        QCOMPARE(grid->item(1, 0)->background().color(), QColor(Qt::red));  // missing

        // The chooser opens at the row's directory: the first of its list, relative to the program
        // directory; one that does not exist here starts at the program directory.
        MessageService::setNextFileName(QStringLiteral("/srv/bases"));
        // Row 2 is given "/srv/bases", and row 1 gets an empty name, which stores nothing. Their
        // dialogs start at the program directory (C:\nowhere does not exist) and at dir/bases.
        setup->browseRow(2);
        MessageService::setNextFileName({});
        setup->browseRow(1);
        QCOMPARE(MessageService::fileDialogStarts(),
                 (QStringList{QDir(dir.path()).absolutePath(), QDir(dir.filePath(QStringLiteral("bases"))).absolutePath()}));

        // Every stored folder has one form, ending with one backslash, whichever branch stores it.
        const QString bases = QDir::toNativeSeparators(QStringLiteral("/srv/bases")) + u'\\';
        // The chosen folder is stored with native separators and one trailing backslash. Row 0
        // keeps its folder.
        QCOMPARE(data.files[2].path, bases);
        QCOMPARE(data.files[0].path, folder);
        // With CheckBox1 checked, one choice is stored for every row. The trailing slash of
        // "/srv/all/" still ends as a single backslash.
        setup->findChild<QCheckBox *>(QStringLiteral("CheckBox1"))->setChecked(true);
        MessageService::setNextFileName(QStringLiteral("/srv/all/"));
        setup->browseRow(0);
        const QString all = QDir::toNativeSeparators(QStringLiteral("/srv/all")) + u'\\';
        for (const auto &f : data.files)
            QCOMPARE(f.path, all);
        QCOMPARE(grid->cellWidget(2, 1)->findChild<QLabel *>()->text(), all); // shown as stored

        // A refused write is shown and the row keeps what the file holds.
        data.writeError = QStringLiteral("Таблица /data/Init.dbf занята другой программой.");
        setup->findChild<QCheckBox *>(QStringLiteral("CheckBox1"))->setChecked(false);
        MessageService::setNextFileName(QStringLiteral("/srv/new"));
        MessageService::setNextAnswer(QMessageBox::Ok);
        setup->browseRow(1);
        QVERIFY(MessageService::shownMessages().back().text.contains(data.writeError));
        QVERIFY(MessageService::shownMessages().back().text.contains(QStringLiteral("polis.dbf")));
        QCOMPARE(grid->cellWidget(1, 1)->findChild<QLabel *>()->text(), all);

        // Enter in the grid closes the window; only the button ends the program.
        bool quit = false;
        // bClose is the default button, so Return in the grid closes and deletes the window (the
        // QPointer empties) without calling the quit action.
        setup->setQuitAction([&quit] { quit = true; });
        QPointer<TSetup> guard(setup);
        setup->show();
        QVERIFY(setup->findChild<QPushButton *>(QStringLiteral("bClose"))->isDefault());
        QTest::keyClick(grid, Qt::Key_Return);
        QVERIFY(!quit);
        QTRY_VERIFY(!guard);

        // bApplyClick shows the restart message and then calls the quit action. This second window
        // is deleted by the test itself.
        setup = new TSetup(&data);
        setup->setQuitAction([&quit] { quit = true; });
        MessageService::setNextAnswer(QMessageBox::Ok);
        setup->bApplyClick();
        QVERIFY(quit);
        QCOMPARE(MessageService::shownMessages().back().text,
                 QStringLiteral("Для изменения параметров необходимо перезапустить приложение!"));
        delete setup;
    }
};

QTEST_MAIN(TestShell)
#include "TestShell.moc"
