#include "../staycard/StayCardFixture.h"
#include "../widgets/WidgetInput.h"

#include "DataShell.h"
#include "OpenForm.h"
#include "StayCardWindow.h"

#include "DBEdit.h"
#include "MessageService.h"

#include "DataSet.h"
#include "Field.h"
#include "Table.h"

#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProcess>

using namespace Qt::Literals::StringLiterals;
using widgets::MessageService;

namespace {

// The program as it runs: the main window over the data module of a copy of the demo directory, the stay card
// as its mode window.
struct Program
{
    explicit Program(const StayCardFixture &fixture) : dir(fixture.copy()), data(dir->path()), shell(data), form(&shell)
    {
        data.DataModuleCreate();
        form.setModeWindowFactory([this](TOpenForm::Mode mode, TOpenForm *owner) -> QWidget * {
            if (mode == TOpenForm::Mode::StayCard)
                return new StayCardWindow(data, owner);
            return TOpenForm::pendingModeWindow(mode);
        });
        form.FormCreate();
        form.FormShow();
        form.show();
    }

    QAction *item(const QString &name) const { return form.findChild<QAction *>(name); }
    QWidget *modeWindow() const
    {
        const auto windows = form.findChild<QMdiArea *>(u"mdiArea"_s)->subWindowList();
        return windows.size() == 1 ? windows.first()->widget() : nullptr;
    }
    dataset::Table *stays() const { return data.stacion(); }
    QString familyOnDisk(qint64 id) const
    {
        return StayCardFixture::scalar(dir->path(), u"select family from stacion where id=:id"_s, {{u"id"_s, id}})
            .toString()
            .trimmed();
    }
    // Another program writing the stay through the command-line companion: it fails while a record lock is held.
    bool updatedElsewhere(qint64 id, const QString &family) const
    {
        QProcess cli;
        cli.start(QStringLiteral(MEDAROK_BINARY_DIR "/src/cli/medarok-cli"),
                  {u"sql"_s, dir->path(), u"update stacion set family=:family where id=:id"_s, u"--param"_s,
                   u"family="_s + family, u"--param"_s, u"id="_s + QString::number(id)});
        if (!cli.waitForFinished(120000))
            return false;
        return cli.exitCode() == 0 && familyOnDisk(id) == family;
    }

    std::unique_ptr<QTemporaryDir> dir;
    db::TData data;
    DataShell shell;
    TOpenForm form;
};

} // namespace

// A stay card being edited when the user chooses another mode or "Выход".
class TestCardLeaving : public QObject
{
    Q_OBJECT

    StayCardFixture m_fixture;
    QTemporaryDir m_settingsHome;

private Q_SLOTS:
    void initTestCase()
    {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_settingsHome.path()));
        QVERIFY(m_fixture.prepare());
    }
    void init()
    {
        MessageService::setScripted(true);
        MessageService::clearShown();
    }

    void editedCardAsks_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("answer");
        for (const char *how : {"mode", "exit"}) {
            const QString name = QString::fromLatin1(how);
            QTest::addRow("%s, yes", how) << name << int(QMessageBox::Yes);
            QTest::addRow("%s, no", how) << name << int(QMessageBox::No);
            QTest::addRow("%s, cancel", how) << name << int(QMessageBox::Cancel);
        }
    }

    // The card asks its save question: Yes writes the edit, No drops it, either way the card leaves no record
    // locked, so another program can write the stay at once; Cancel keeps the card, its edit and the mode (or the
    // program) as they were.
    void editedCardAsks()
    {
        QFETCH(QString, how);
        QFETCH(int, answer);
        Program program(m_fixture);
        program.item(u"N6"_s)->trigger();
        QWidget *card = program.modeWindow();
        QVERIFY(card);
        const qint64 id = qint64(program.stays()->field(u"ID"_s).asFloat());
        const QString before = program.familyOnDisk(id);
        auto *family = card->findChild<widgets::DBEdit *>(u"DBEdit1"_s);
        family->setFocus();
        family->selectAll();
        typeText(family, u"Новикова"_s);
        QVERIFY(family->commit());
        QVERIFY(program.stays()->isEditing());

        if (how == u"exit")
            MessageService::setNextAnswer(QMessageBox::Yes); // "Закончить работу"
        MessageService::setNextAnswer(QMessageBox::StandardButton(answer));
        program.item(how == u"exit" ? u"N13"_s : u"N7"_s)->trigger();
        QVERIFY(!MessageService::shownMessages().empty());
        const auto &asked = MessageService::shownMessages().back();
        QCOMPARE(asked.text, u"Сохранить сделанные изменения"_s);
        QCOMPARE(asked.buttons, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);

        if (answer == QMessageBox::Cancel) {
            QCOMPARE(program.modeWindow(), card);
            QVERIFY(program.item(u"N6"_s)->isChecked());
            QVERIFY(!program.item(u"N7"_s)->isChecked());
            QVERIFY(program.form.isVisible());
            QVERIFY(program.stays()->isEditing());
            QCOMPARE(family->text().trimmed(), u"Новикова"_s);
            QVERIFY(program.data.stayWindowOpen());
            QCOMPARE(program.familyOnDisk(id), before);
            // The card still holds its stay: another program cannot write it meanwhile.
            QVERIFY(!program.updatedElsewhere(id, u"Другая"_s));
            return;
        }
        QCOMPARE(program.familyOnDisk(id), answer == QMessageBox::Yes ? u"Новикова"_s : before);
        QVERIFY(!program.stays()->isEditing());
        QVERIFY(!program.data.stayWindowOpen());
        if (how == u"exit") {
            QVERIFY(!program.form.isVisible());
        } else {
            QCOMPARE(program.modeWindow()->objectName(), u"ToDay"_s);
            QVERIFY(!program.item(u"N6"_s)->isChecked());
        }
        QVERIFY(program.updatedElsewhere(id, u"Другая"_s));
        // Coming back to the cards finds nothing left over to be written unchecked.
        if (how == u"mode") {
            program.item(u"N6"_s)->trigger();
            QVERIFY(!program.stays()->isEditing());
            QVERIFY(program.stays()->refresh());
            QVERIFY(program.stays()->locate(u"ID"_s, {id}));
            QCOMPARE(program.stays()->field(u"FAMILY"_s).asString().trimmed(), u"Другая"_s);
        }
    }
};

QTEST_MAIN(TestCardLeaving)
#include "TestCardLeaving.moc"
