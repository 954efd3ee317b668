/*
 * Runs the main window on data copied from the stay-card fixture, with a factory that builds the
 * stay card and census mode windows from one shared TData. Program builds the whole chain in
 * declaration order (copied directory, data, shell, form), then creates and shows the form.
 * openEditedCensus leaves a census with an edit that has not been saved. The tests then push that
 * census out by switching mode or hospital type. They check the save question, which window
 * remains, the N7 check mark and what reached the today table on disk.
 */
#include "../staycard/StayCardFixture.h"
#include "../widgets/ScriptedDialogs.h"

#include "CensusWindow.h"
#include "DataShell.h"
#include "OpenForm.h"
#include "StayCardWindow.h"
#include "TDayDlg.h"

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QTableView>

using namespace Qt::Literals::StringLiterals;
using widgets::MessageService;

// The census as the main window's mode: its menu in the menu bar, and leaving it for another mode or another
// hospital type.
class TestCensusMode : public QObject
{
    Q_OBJECT

    struct Program
    {
        // Members are initialised in declaration order, not list order: data needs dir's path,
        // shell needs data and form needs shell, so reordering the fields below would hand over
        // unbuilt objects.
        explicit Program(const StayCardFixture &fixture)
            : dir(fixture.copy()), data(dir->path()), shell(data), form(&shell)
        {
            data.DataModuleCreate();
            // The lambda captures this, which is safe in use only because form is a member and
            // dies with Program. Modes other than the two real ones get
            // TOpenForm::pendingModeWindow.
            form.setModeWindowFactory([this](TOpenForm::Mode mode, TOpenForm *owner) -> QWidget * {
                if (mode == TOpenForm::Mode::StayCard)
                    return new StayCardWindow(data, owner);
                if (mode == TOpenForm::Mode::Census)
                    return new CensusWindow(data, owner);
                return TOpenForm::pendingModeWindow(mode);
            });
            form.FormCreate();
            form.FormShow();
            form.show();
        }
        QAction *item(const QString &name) const { return form.findChild<QAction *>(name); }
        QWidget *modeWindow() const
        {
            // Exactly one sub-window gives its widget; none or several give nullptr, and census()
            // is then null as well.
            const auto windows = form.findChild<QMdiArea *>(u"mdiArea"_s)->subWindowList();
            return windows.size() == 1 ? windows.first()->widget() : nullptr;
        }
        // qobject_cast is null unless the single mode window is a census::TToDay, so
        // QVERIFY(program.census()) checks that the census is the mode now shown.
        census::TToDay *census() const { return qobject_cast<census::TToDay *>(modeWindow()); }
        QVariant storedAdmissions() const
        {
            // koiki = 2 matches the findData(2) choice in openEditedCensus. A null result means no
            // value for n4 was written to disk.
            return StayCardFixture::scalar(dir->path(), u"select n4 from today where koiki = 2"_s);
        }
        // The census of 10.03.2026 of the cardiology department, with 3 admissions typed and not saved.
        void openEditedCensus()
        {
            item(u"N7"_s)->trigger();
            // Scripts the TDayDlg brought up by N7: it picks the combo entry whose data is 2, sets
            // the date and presses OKBtn.
            answerDialog<census::TDayDlg>(u"TDayDlg"_s, u"OKBtn"_s, [](census::TDayDlg &dialog) {
                auto *list = dialog.findChild<QComboBox *>(u"ComboBox1"_s);
                list->setCurrentIndex(list->findData(2));
                dialog.findChild<QDateEdit *>(u"DateTimePicker1"_s)->setDate(QDate(2026, 3, 10));
            });
            // OpenClick loads the chosen day. Cell (0, 4) of the grid's model then gets 3 without
            // any save, and the "yes" row expects that 3 back as 3.0.
            census()->OpenClick();
            QAbstractItemModel *grid = census()->findChild<QTableView *>(u"DBGridEh1"_s)->model();
            grid->setData(grid->index(0, 4), 3);
        }

        // Declared first, so it is destroyed last, after form, shell and data have let go of its
        // files.
        std::unique_ptr<QTemporaryDir> dir;
        db::TData data;
        DataShell shell;
        TOpenForm form;
    };

private Q_SLOTS:
    // Prepared once for the class. Each Program then works on its own fixture.copy().
    void initTestCase() { QVERIFY(m_fixture.prepare()); }
    void init() { startScriptedTest(); }
    void cleanup() { endScriptedTest(); }

    void menuJoinsTheMenuBar()
    {
        Program program(m_fixture);
        program.item(u"N7"_s)->trigger();
        QVERIFY(program.census());
        QStringList titles;
        for (QAction *a : program.form.menuBar()->actions())
            titles << a->text();
        QVERIFY(titles.contains(u"Ежедневки"_s));
    }

    void anotherModeAsksFirst_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("left");
        QTest::addColumn<QVariant>("stored");
        // Cancel keeps the census open and stores nothing, No leaves it unsaved, and Yes leaves it
        // and writes the 3.
        QTest::newRow("cancel") << int(QMessageBox::Cancel) << false << QVariant();
        QTest::newRow("no") << int(QMessageBox::No) << true << QVariant();
        QTest::newRow("yes") << int(QMessageBox::Yes) << true << QVariant(3.0);
    }

    void anotherModeAsksFirst()
    {
        QFETCH(int, answer);
        QFETCH(bool, left);
        QFETCH(QVariant, stored);
        Program program(m_fixture);
        program.openEditedCensus();
        MessageService::setNextAnswer(QMessageBox::StandardButton(answer));
        program.item(u"N6"_s)->trigger();
        QCOMPARE(MessageService::shownMessages().back().text, u"Сохранить сделанные изменения?"_s);
        QCOMPARE(program.modeWindow()->objectName(), left ? u"Stac"_s : u"ToDay"_s);
        QCOMPARE(program.item(u"N7"_s)->isChecked(), !left);
        const QVariant onDisk = program.storedAdmissions();
        // The stored value is compared as a double so the check does not depend on the column's
        // numeric type.
        QCOMPARE(onDisk.isNull() ? QVariant() : QVariant(onDisk.toDouble()), stored);
        // Nothing of the census is left in edit or open once it has gone.
        QCOMPARE(program.data.dataSet(u"ToDayQuery"_s)->isActive(), !left);
        // After a cancel the edited census is still open, so a second N6 answered No discards it
        // before Program is torn down.
        if (!left) {
            MessageService::setNextAnswer(QMessageBox::No);
            program.item(u"N6"_s)->trigger();
        }
        // Clears the recorded messages so the next data row starts from an empty list.
        MessageService::clearShown();
    }

    void hospitalTypeChangeClosesTheDay()
    {
        Program program(m_fixture);
        program.openEditedCensus();
        // The type change drops the edit without writing it: the grid is hidden, nothing is
        // pending and n4 stays null.
        program.item(u"N4"_s)->trigger();
        QVERIFY(!program.census()->findChild<QTableView *>(u"DBGridEh1"_s)->isVisible());
        QVERIFY(!program.census()->hasUnsavedWork());
        QVERIFY(program.storedAdmissions().isNull());
    }

private:
    StayCardFixture m_fixture;
};

QTEST_MAIN(TestCensusMode)
#include "TestCensusMode.moc"
