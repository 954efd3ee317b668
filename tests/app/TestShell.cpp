#include "FakeShellData.h"
#include "ModeWindow.h"
#include "OpenForm.h"
#include "Setup.h"
#include "ShellRules.h"

#include "LayoutKeyFilter.h"
#include "MessageService.h"

#include <QAction>
#include <QCheckBox>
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

// A mode window with work to save, to drive the close questions.
class DirtyWindow : public QWidget, public ModeWindow
{
public:
    explicit DirtyWindow(const QString &name) { setObjectName(name); }
    bool hasUnsavedWork() const override { return dirty; }
    void saveWork() override { ++saves; }
    bool dirty = true;
    int saves = 0;
};

QAction *action(TOpenForm &form, const char *name)
{
    return form.findChild<QAction *>(QString::fromLatin1(name));
}

} // namespace

class TestShell : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { MessageService::setScripted(true); }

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
        QTest::newRow("day hospital") << QStringLiteral("2") << QStringLiteral("2")
                                      << QStringLiteral("МЕДАРОК (дневной стационар при поликлинике)") << QStringLiteral("N4");
        QTest::newRow("24-hour is also the initial text")
            << QStringLiteral("1") << QStringLiteral("1") << QStringLiteral("МЕДАРОК (круглосуточного пребывания)")
            << QStringLiteral("N3");
        QTest::newRow("not a number") << QStringLiteral("x") << QStringLiteral("1")
                                      << QStringLiteral("МЕДАРОК (круглосуточного пребывания)") << QStringLiteral("N3");
        // Out of range: the range hides every stay, caption and marks stay as designed.
        QTest::newRow("out of range") << QStringLiteral("7") << QStringLiteral("7")
                                      << QStringLiteral("МЕДАРОК (круглосуточного пребывания)") << QStringLiteral("N4");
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
        QVERIFY(form.databaseOpen());
        QCOMPARE(form.institutionLevel(), QStringLiteral("3"));
        QCOMPARE(form.hospitalType(), type);
        QCOMPARE(data.ranges.last(), type);
        QCOMPARE(form.windowTitle(), caption);
        for (const char *item : {"N3", "N4", "N8", "N16"})
            QCOMPARE(action(form, item)->isChecked(), QString::fromLatin1(item) == checked);
    }

    void typeSwitch()
    {
        FakeShellData data;
        TOpenForm form(&data);
        form.FormCreate();
        form.FormShow();
        const int rangesAfterShow = data.ranges.size();

        action(form, "N8")->trigger();
        QCOMPARE(form.hospitalType(), QStringLiteral("3"));
        QCOMPARE(form.windowTitle(), QStringLiteral("МЕДАРОК (стационар на дому)"));
        QCOMPARE(data.ranges.size(), rangesAfterShow + 1);
        QVERIFY(action(form, "N8")->isChecked());
        QVERIFY(!action(form, "N3")->isChecked());

        // The type already current does nothing.
        action(form, "N8")->trigger();
        QCOMPARE(data.ranges.size(), rangesAfterShow + 1);
        QVERIFY(action(form, "N8")->isChecked());

        action(form, "N16")->trigger();
        QCOMPARE(form.windowTitle(), QStringLiteral("МЕДАРОК (дневной стационар при круглосуточном стационаре)"));
        QCOMPARE(data.ranges.last(), QStringLiteral("4"));
    }

    void failedOpening()
    {
        FakeShellData data;
        data.opens = false;
        TOpenForm form(&data);
        form.FormCreate();
        QVERIFY(!form.databaseOpen());
        QCOMPARE(MessageService::shownMessages().size(), size_t(1));
        QCOMPARE(MessageService::shownMessages()[0].text, data.error);
        // The switch does nothing while the stay table is closed.
        form.FormShow();
        QVERIFY(data.ranges.isEmpty());

        FakeShellData missing;
        missing.sprav = false;
        TOpenForm form2(&missing);
        form2.FormCreate();
        QVERIFY(!form2.databaseOpen());
        QCOMPARE(missing.openCalls, 0);
    }

    void modeWindowsOneAtATime()
    {
        FakeShellData data;
        TOpenForm form(&data);
        auto *mdi = form.findChild<QMdiArea *>(QStringLiteral("mdiArea"));
        action(form, "N6")->trigger();
        QCOMPARE(mdi->subWindowList().size(), 1);
        QCOMPARE(mdi->subWindowList().first()->widget()->objectName(), QStringLiteral("Stac"));
        QVERIFY(action(form, "N6")->isChecked());

        action(form, "N6")->trigger(); // already checked: nothing happens
        QCOMPARE(mdi->subWindowList().size(), 1);
        QVERIFY(action(form, "N6")->isChecked());

        action(form, "N7")->trigger();
        QCOMPARE(mdi->subWindowList().size(), 1);
        QCOMPARE(mdi->subWindowList().first()->widget()->objectName(), QStringLiteral("ToDay"));
        QVERIFY(action(form, "N7")->isChecked());
        QVERIFY(!action(form, "N6")->isChecked());
    }

    void closeFlow_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("closed");
        QTest::addColumn<int>("saves");
        QTest::newRow("yes saves") << int(QMessageBox::Yes) << true << 1;
        QTest::newRow("no discards") << int(QMessageBox::No) << true << 0;
        QTest::newRow("cancel keeps running") << int(QMessageBox::Cancel) << false << 0;
    }

    // A card that cannot be written (the disk full, the table locked) keeps the program open with the error.
    void closeKeepsACardThatCannotBeSaved()
    {
        FakeShellData data;
        data.postError = QStringLiteral("Нет места на диске");
        TOpenForm form(&data);
        form.setModeWindowFactory([](TOpenForm::Mode, TOpenForm *) { return new DirtyWindow(QStringLiteral("Stac")); });
        form.FormCreate();
        form.FormShow();
        action(form, "N6")->trigger();
        form.show();
        MessageService::setNextAnswer(QMessageBox::Yes);
        QVERIFY(!form.close());
        QCOMPARE(MessageService::shownMessages().back().text, data.postError);
        QVERIFY(data.storedTypes.isEmpty());
    }
    void closeFlow()
    {
        QFETCH(int, answer);
        QFETCH(bool, closed);
        QFETCH(int, saves);
        FakeShellData data;
        TOpenForm form(&data);
        DirtyWindow *card = nullptr;
        form.setModeWindowFactory([&card](TOpenForm::Mode, TOpenForm *) {
            card = new DirtyWindow(QStringLiteral("Stac"));
            return card;
        });
        form.FormCreate();
        form.FormShow();
        action(form, "N8")->trigger();
        action(form, "N6")->trigger();
        form.show();
        MessageService::setNextAnswer(QMessageBox::StandardButton(answer));
        QCOMPARE(form.close(), closed);
        QCOMPARE(MessageService::shownMessages().back().text, QStringLiteral("Сохранить сделанные изменения"));
        QCOMPARE(data.stayPosts, saves);
        QCOMPARE(data.storedTypes, closed ? QStringList{QStringLiteral("3")} : QStringList{});
    }

    void censusCloseFlow()
    {
        FakeShellData data;
        TOpenForm form(&data);
        DirtyWindow *census = nullptr;
        form.setModeWindowFactory([&census](TOpenForm::Mode, TOpenForm *) {
            census = new DirtyWindow(QStringLiteral("ToDay"));
            return census;
        });
        form.FormCreate();
        form.FormShow();
        action(form, "N7")->trigger();
        form.show();
        MessageService::setNextAnswer(QMessageBox::Cancel);
        QVERIFY(!form.close());
        QCOMPARE(MessageService::shownMessages().back().text, QStringLiteral("Сохранить сделанные изменения?"));
        MessageService::setNextAnswer(QMessageBox::Yes);
        QVERIFY(form.close());
        QCOMPARE(census->saves, 1);
        QCOMPARE(data.stayPosts, 0);
        // Switching the type closes the census query so that it is opened again for the new type.
        const int closes = data.censusCloses;
        action(form, "N8")->trigger();
        QCOMPARE(data.censusCloses, closes + 1);
    }

    void exitAsksFirst()
    {
        FakeShellData data;
        TOpenForm form(&data);
        form.show();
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
        form.ch_lang(QStringLiteral("ru")); // compared after upper-casing
        QCOMPARE(LayoutKeyFilter::currentLayout(), platform::KeyboardLayout::Russian);
        form.ch_lang(QStringLiteral("DE")); // any other code changes nothing
        QCOMPARE(LayoutKeyFilter::currentLayout(), platform::KeyboardLayout::Russian);
        form.ch_lang(QStringLiteral("EN"));
        QCOMPARE(LayoutKeyFilter::currentLayout(), platform::KeyboardLayout::English);
        LayoutKeyFilter::setCurrentLayout(platform::KeyboardLayout::None);
    }

    void settingsWindow()
    {
        QTemporaryDir dir;
        QFile present(dir.filePath(QStringLiteral("terr.dbf")));
        QVERIFY(present.open(QIODevice::WriteOnly));
        present.close();
        const QString folder = dir.path() + QStringLiteral("/");
        FakeShellData data;
        data.files = {{QStringLiteral("terr.dbf"), folder}, {QStringLiteral("polis.dbf"), folder},
                      {QStringLiteral("lpu.dbf"), QStringLiteral("C:\\nowhere\\")}};
        auto *setup = new TSetup(&data);
        auto *grid = setup->findChild<QTableWidget *>(QStringLiteral("DBGrid1"));
        grid->setCurrentCell(-1, -1);
        QCOMPARE(grid->rowCount(), 3);
        QCOMPARE(grid->item(0, 0)->background().color(), QColor(Qt::black)); // default brush: found
        QCOMPARE(grid->item(1, 0)->background().color(), QColor(Qt::red));  // missing

        MessageService::setNextFileName(QStringLiteral("/srv/bases"));
        setup->browseRow(2);
        QCOMPARE(data.files[2].path, QStringLiteral("/srv/bases\\"));
        QCOMPARE(data.files[0].path, folder);

        setup->findChild<QCheckBox *>(QStringLiteral("CheckBox1"))->setChecked(true);
        MessageService::setNextFileName(QStringLiteral("/srv/all/"));
        setup->browseRow(0);
        for (const auto &f : data.files)
            QCOMPARE(f.path, QStringLiteral("/srv/all/"));

        bool quit = false;
        setup->setQuitAction([&quit] { quit = true; });
        setup->bApplyClick();
        QVERIFY(quit);
        QCOMPARE(MessageService::shownMessages().back().text,
                 QStringLiteral("Для изменения параметров необходимо перезапустить приложение!"));
        delete setup;
    }
};

QTEST_MAIN(TestShell)
#include "TestShell.moc"
