/*
 * Qt Test suite that drives the institution windows TNast, TAddKoika and TRekviz over a fresh copy
 * of the demo data and checks what they write. Each test builds a Desk, optionally changing files
 * before the data module opens. It shows a window, acts through clicks, keys or model edits, then
 * checks the sprav tables with SQL through StayCardFixture::scalar and Init.dbf through initRows,
 * which reads the file with the DBF engine alone. Message boxes are answered in advance through
 * MessageService and dialogs through answerDialog.
 */
#include "RefsDesk.h"
#include "../widgets/ScriptedDialogs.h"
#include "../widgets/WidgetInput.h"

#include "TAddKoika.h"
#include "TNast.h"
#include "TRekviz.h"

#include "DataSetTableModel.h"
#include "DBGrid.h"
#include "DbfTable.h"
#include "FileNames.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>

using namespace Qt::Literals::StringLiterals;
using refsdesk::Desk;
using refsdesk::child;

namespace {

// One Init.dbf row reduced to what the tests compare; the defaulted == compares all three fields,
// so QCOMPARE on lists checks both order and contents.
struct InitRow
{
    // An int for a stored kind, or an invalid QVariant when the field reads null.
    QVariant select;
    QString id;
    QString path;
    bool operator==(const InitRow &) const = default;
};

// Init.dbf as the file holds it, read by the engine alone.
QList<InitRow> initRows(const QString &dir)
{
    // A file that fails to open gives an empty list, so comparisons then fail on size.
    xbase::DbfTable t;
    if (!t.open(xbase::FileNames::resolve(QDir(dir).filePath(u"Init.dbf"_s)), xbase::DbfOpenMode::ReadOnly))
        return {};
    QList<InitRow> rows;
    // Record numbers are 1-based; deleted records are skipped, so the list holds only live rows in
    // file order.
    for (qint64 r = 1; r <= t.recordCount(); ++r) {
        const auto record = t.readRecord(r).value();
        if (record.isDeleted())
            continue;
        // A blank kind reads as a typed null; rows compare by value.
        const QVariant kind = record.value(u"SELECT");
        // Converting to int makes a stored kind compare equal to a literal such as the 4 in
        // InitRow{4, ...}; ID and PATH lose their padding.
        rows.append({kind.isNull() ? QVariant() : QVariant(kind.toInt()), record.value(u"ID").toString().trimmed(),
                     record.value(u"PATH").toString().trimmed()});
    }
    return rows;
}

// Drops every row with this id; with a valid `select`, only those of that kind. The default
// invalid `select` matches any kind, so withoutRow(rows, "lpu") drops all "lpu" rows.
QList<InitRow> withoutRow(QList<InitRow> rows, const QString &id, const QVariant &select = {})
{
    rows.removeIf([&](const InitRow &r) { return r.id == id && (!select.isValid() || r.select == select); });
    return rows;
}

// The statement's single value as a number; used both for count(*) and for max(TIP).
qint64 count(const QString &dir, const QString &statement)
{
    return StayCardFixture::scalar(dir, statement).toLongLong();
}

// The `where` text is pasted into the statement as given. It is used in Desk callbacks, so the row
// is gone before OpenFileBase reads the files.
void deleteInitRow(const QString &dir, const QString &where)
{
    StayCardFixture::scalar(dir, u"delete from init where "_s + where);
}

} // namespace

class TestInstitutionWindows : public QObject
{
    Q_OBJECT

private:
    // Prepared once for the whole suite; each Desk works on its own copy, so no test sees
    // another's writes.
    StayCardFixture m_fixture;

    // The window shown and active, so that focus moves as a user's would.
    static void showActive(QWidget &window)
    {
        window.show();
        window.activateWindow();
        // Several tests depend on focus moving between controls, which needs the window to be
        // active.
        QVERIFY(QTest::qWaitForWindowActive(&window));
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_fixture.prepare()); }
    // These run around every test function and every data row, so each starts and ends its
    // scripted dialogs and messages anew.
    void init() { startScriptedTest(); }
    void cleanup() { endScriptedTest(); }

    // A new department, still without a name, gets no profile: nothing is offered; leaving the grid drops it.
    void namelessDepartmentGetsNoProfile()
    {
        Desk desk(m_fixture);
        QVERIFY(desk.opened);
        refs::TNast window(desk.data);
        showActive(window);
        const qint64 departments = count(desk.sprav(), u"select count(*) from otdel"_s);
        const qint64 profiles = count(desk.sprav(), u"select count(*) from nastr"_s);
        QTest::mouseClick(child<QPushButton>(window, u"bAddOtdel"_s), Qt::LeftButton);
        QCOMPARE(count(desk.sprav(), u"select count(*) from otdel"_s), departments + 1);
        // With the new department still nameless, the profile button adds no nastr row.
        QTest::mouseClick(child<QPushButton>(window, u"bAddKoika"_s), Qt::LeftButton);
        QCOMPARE(count(desk.sprav(), u"select count(*) from nastr"_s), profiles);
        // Moving the focus out of the grid is what drops the nameless department, restoring the
        // count taken before.
        child<QComboBox>(window, u"LpuName"_s)->setFocus();
        QCOMPARE(count(desk.sprav(), u"select count(*) from otdel"_s), departments);
        window.accept();
    }

    // A department whose name was cleared vanishes when the focus leaves the department grid, not before.
    void clearedDepartmentVanishesOnLeavingGrid()
    {
        Desk desk(m_fixture);
        refs::TNast window(desk.data);
        showActive(window);
        auto *grid = child<widgets::DBGrid>(window, u"OtdelGrid"_s);
        grid->setFocus();
        // The current department's TIP is kept to find its row after the name is blanked.
        const int tip = desk.data.dataSet(u"Otdel"_s)->field(u"TIP"_s).asInteger();
        // Three spaces written into the first cell of the current row; the row stays in otdel
        // until the focus leaves.
        QVERIFY(grid->model()->setData(grid->model()->index(0, 0), u"   "_s));
        const QString stillThere = u"select count(*) from otdel where TIP=%1"_s.arg(tip);
        QCOMPARE(count(desk.sprav(), stillThere), 1);
        child<QComboBox>(window, u"LpuName"_s)->setFocus();
        QCOMPARE(count(desk.sprav(), stillThere), 0);
        // After the removal, the profile group's title names the department the data set now
        // stands on.
        QVERIFY(child<QGroupBox>(window, u"GroupKoika"_s)->title().contains(desk.data.dataSet(u"Otdel"_s)->field(u"NAME"_s).asString().trimmed()));
        window.accept();
    }

    // A profile chosen in the dialog goes to the current department, which is marked as having one.
    void profileAddedToDepartment()
    {
        Desk desk(m_fixture);
        // A department of the demo without profiles yet.
        StayCardFixture::scalar(desk.sprav(), u"insert into otdel (TIP, NAME, DETECT) values (77, \"Новое\", false)"_s);
        refs::TNast window(desk.data);
        showActive(window);
        // Locating TIP 77 makes it current, and the group title then follows it.
        QVERIFY(desk.data.dataSet(u"Otdel"_s)->locate(u"TIP"_s, {77}));
        QVERIFY(child<QGroupBox>(window, u"GroupKoika"_s)->title() == u"  Койки в Новое отделении  "_s);
        int chosen = 0;
        // Registered before the click below that opens the dialog. The handler picks the third row
        // (index 2) and records the profile the dialog reports, which must be positive.
        answerDialog<refs::TAddKoika>(u"TAddKoika"_s, u"bOk"_s, [&](refs::TAddKoika &dialog) {
            QCOMPARE(dialog.windowTitle(), u"Добавить койку"_s);
            auto *list = dialog.findChild<widgets::DBGrid *>(u"DBGrid1"_s);
            list->setCurrentIndex(list->model()->index(2, 0));
            chosen = *dialog.chosenProfile();
        });
        QTest::mouseClick(child<QPushButton>(window, u"bAddKoika"_s), Qt::LeftButton);
        QVERIFY(chosen > 0);
        QCOMPARE(count(desk.sprav(), u"select count(*) from nastr where ID_OTDEL=77 and ID_KOIKI=%1"_s.arg(chosen)), 1);
        QCOMPARE(StayCardFixture::scalar(desk.sprav(), u"select DETECT from otdel where TIP=77"_s).toBool(), true);
        window.accept();
    }

    // Enter or a double click in the profile list chooses, Escape gives up.
    void profileDialogKeys_data()
    {
        // A key of 0 stands for the double click instead of a key press.
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("result");
        QTest::newRow("Enter") << int(Qt::Key_Return) << int(QDialog::Accepted);
        QTest::newRow("Escape") << int(Qt::Key_Escape) << int(QDialog::Rejected);
        QTest::newRow("double click") << 0 << int(QDialog::Accepted);
    }
    void profileDialogKeys()
    {
        QFETCH(int, key);
        QFETCH(int, result);
        Desk desk(m_fixture);
        refs::TAddKoika choice(desk.data);
        showActive(choice);
        auto *list = child<widgets::DBGrid>(choice, u"DBGrid1"_s);
        QVERIFY(list->model()->rowCount() > 3);
        list->setFocus();
        if (key) {
            QTest::keyClick(list, Qt::Key(key));
        } else {
            // The double click lands on the centre of row 1's cell.
            const QRect cell = list->visualRect(list->model()->index(1, 0));
            // The events of a double click: the second press is followed by the double click itself.
            const QPointF at = cell.center();
            const QPointF global = list->viewport()->mapToGlobal(at);
            for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonPress,
                                            QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease}) {
                QMouseEvent event(type, at, global, Qt::LeftButton,
                                  type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
                QApplication::sendEvent(list->viewport(), &event);
            }
        }
        // The dialog is shown, not executed, so its result and hiding come from accept or reject
        // alone.
        QCOMPARE(choice.result(), result);
        QVERIFY(!choice.isVisible());
    }

    // Deleting a department takes its profiles; answering No keeps both.
    void deletingDepartmentTakesItsProfiles_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::newRow("yes") << true;
        QTest::newRow("no") << false;
    }
    void deletingDepartmentTakesItsProfiles()
    {
        QFETCH(bool, yes);
        Desk desk(m_fixture);
        refs::TNast window(desk.data);
        showActive(window);
        dataset::DataSet *departments = desk.data.dataSet(u"Otdel"_s);
        // The window opens on the first department, so this is its TIP.
        const int tip = departments->field(u"TIP"_s).asInteger();
        const qint64 profiles = count(desk.sprav(), u"select count(*) from nastr where ID_OTDEL=%1"_s.arg(tip));
        // The first department must already have profiles for the deletion to be tested.
        QVERIFY(profiles > 0);
        // Queued before the click, so the confirmation is answered without a real box.
        widgets::MessageService::setNextAnswer(yes ? QMessageBox::Yes : QMessageBox::No);
        QTest::mouseClick(child<QPushButton>(window, u"bDelOtdel"_s), Qt::LeftButton);
        QCOMPARE(widgets::MessageService::shownMessages().back().text, u" Вы действительно хотите удалить текущее отделение? "_s);
        QCOMPARE(count(desk.sprav(), u"select count(*) from otdel where TIP=%1"_s.arg(tip)), yes ? 0 : 1);
        // With No, both the department and its profiles keep their counts.
        QCOMPARE(count(desk.sprav(), u"select count(*) from nastr where ID_OTDEL=%1"_s.arg(tip)), yes ? 0 : profiles);
        window.accept();
    }

    // The institution chosen is written into the "lpu" row only, which is made (with an empty SELECT) when missing.
    void institutionChoiceWritten_data()
    {
        QTest::addColumn<bool>("rowMissing");
        QTest::newRow("row present") << false;
        QTest::newRow("row missing") << true;
    }
    void institutionChoiceWritten()
    {
        QFETCH(bool, rowMissing);
        // Runs on the copied files before the data module opens them.
        Desk desk(m_fixture, [&](const QString &dir) {
            if (rowMissing)
                deleteInitRow(dir, u"ID=\"lpu\""_s);
        });
        QVERIFY(desk.opened);
        const QList<InitRow> before = initRows(desk.path());
        {
            refs::TNast window(desk.data);
            showActive(window);
            auto *list = child<QComboBox>(window, u"LpuName"_s);
            // Without the row no institution is selected, so the index is -1.
            QCOMPARE(list->currentIndex() < 0, rowMissing);
            // Index 3 is the fourth institution, which the checks below take as record 4 of
            // lpu.dbf.
            list->setCurrentIndex(3);
            // The block destroys the window before Init.dbf is read again.
            QTest::mouseClick(child<QPushButton>(window, u"bClose"_s), Qt::LeftButton);
        }
        const QList<InitRow> after = initRows(desk.path());
        // Every row but "lpu" stays equal in order and values.
        QCOMPARE(withoutRow(after, u"lpu"_s), withoutRow(before, u"lpu"_s));
        const auto lpu = std::find_if(after.begin(), after.end(), [](const InitRow &r) { return r.id == u"lpu"; });
        QVERIFY(lpu != after.end());
        // A row made anew has no kind; one that was there keeps its own.
        if (rowMissing)
            QVERIFY(lpu->select.isNull());
        else
            QCOMPARE(lpu->select, std::find_if(before.begin(), before.end(), [](const InitRow &r) { return r.id == u"lpu"; })->select);
        xbase::DbfTable institutions;
        QVERIFY(institutions.open(xbase::FileNames::resolve(desk.dir->filePath(u"bases/lpu.dbf"_s)),
                                  xbase::DbfOpenMode::ReadOnly));
        // PATH of the "lpu" row holds the chosen institution's KOD_LPU.
        QCOMPARE(lpu->path, institutions.readRecord(4).value().value(u"KOD_LPU").toString().trimmed());
        QCOMPARE(desk.data.institutionName(),
                 institutions.readRecord(4).value().value(u"NAIM").toString().trimmed());
        // The departments are filtered again as before the window, the profiles no longer follow them.
        QVERIFY(desk.data.dataSet(u"Otdel"_s)->isFiltered());
        // The Nastr data set holds every profile row, not only those of one department.
        QCOMPARE(desk.data.dataSet(u"Nastr"_s)->recordCount(), count(desk.sprav(), u"select count(*) from nastr"_s));
    }

    // Without its counter row a new department takes the number after the largest in use, the row is made again
    // under its own ID (no other row written) and the next department gets the next number.
    void missingCounterStartsAboveLargestDepartment()
    {
        // The "otdel" counter row is deleted before the files are opened.
        Desk desk(m_fixture, [](const QString &dir) { deleteInitRow(dir, u"ID=\"otdel\""_s); });
        QVERIFY(desk.opened);
        const qint64 largest = count(desk.sprav(), u"select max(TIP) from otdel"_s);
        const QList<InitRow> before = initRows(desk.path());
        refs::TNast window(desk.data);
        showActive(window);
        auto *add = child<QPushButton>(window, u"bAddOtdel"_s);
        auto *grid = child<widgets::DBGrid>(window, u"OtdelGrid"_s);
        for (int i = 1; i <= 2; ++i) {
            QTest::mouseClick(add, Qt::LeftButton);
            // If the largest TIP in use is 13, the first new department gets 14 and the second 15.
            QCOMPARE(desk.data.dataSet(u"Otdel"_s)->field(u"TIP"_s).asInteger(), largest + i);
            // Each new department is named so that leaving it does not drop it as nameless.
            grid->model()->setData(grid->currentIndex(), u"Отделение %1"_s.arg(i));
        }
        const QList<InitRow> after = initRows(desk.path());
        QCOMPARE(after.size(), before.size() + 1);
        // The counter row is appended last with a null kind and PATH holding the next number; with
        // 13 as the largest that is 16.
        QCOMPARE(after.last(), (InitRow{QVariant(), u"otdel"_s, QString::number(largest + 3)}));
        // The earlier rows are unchanged and in their old order.
        QCOMPARE(after.mid(0, before.size()), before);
        window.accept();
    }

    // The telephone and tax-number editors take digits only; tax numbers at most 15.
    void detailEditorsTakeDigitsOnly()
    {
        Desk desk(m_fixture);
        refs::TRekviz details(desk.data, u"ЦРБ"_s);
        details.show();
        // All four editors get the same mixed text.
        for (const QString &name : {u"TelProd"_s, u"TelPok"_s, u"InnProd"_s, u"InnPok"_s}) {
            auto *edit = child<QLineEdit>(details, name);
            edit->clear();
            typeText(edit, u"8a(9)б1-23456789012345"_s);
            // "8a(9)б1-23456789012345" holds 17 digits, giving "89123456789012345"; the tax
            // editors stop at 15, giving "891234567890123".
            QCOMPARE(edit->text(), name.startsWith(u"Inn") ? u"891234567890123"_s : u"89123456789012345"_s);
        }
        auto *address = child<QLineEdit>(details, u"AddrProd"_s);
        QCOMPARE(address->accessibleName(), u"Адрес продавца"_s);
        QCOMPARE(child<QLineEdit>(details, u"AddrPok"_s)->accessibleName(), u"Адрес покупателя"_s);
        // What was typed is asked about on closing.
        widgets::MessageService::setNextAnswer(QMessageBox::No);
        // The queued No answers the save question, so the close completes without a real box.
        QTest::mouseClick(child<QPushButton>(details, u"bClose"_s), Qt::LeftButton);
    }

    // Every input has a name a screen reader says, and no text is cut short.
    void windowsReadWell()
    {
        Desk desk(m_fixture);
        refs::TNast window(desk.data);
        showActive(window);
        refs::TRekviz details(desk.data, u"ГБУЗ \"Центральная районная больница\""_s);
        details.show();
        refs::TAddKoika choice(desk.data);
        choice.show();
        // The helpers return the offending controls, joined into the failure message.
        for (QWidget *w : std::initializer_list<QWidget *>{&window, &details, &choice}) {
            QVERIFY(QTest::qWaitForWindowExposed(w));
            QVERIFY2(namelessInputs(w).isEmpty(), qPrintable(namelessInputs(w).join(u", "_s)));
            QVERIFY2(clippedTexts(w).isEmpty(), qPrintable(clippedTexts(w).join(u", "_s)));
        }
        QCOMPARE(window.windowTitle(), u"Данные о лечебно профилактическом учреждении"_s);
        // It opens on the first department, every department listed, with its profiles.
        QCOMPARE(child<QGroupBox>(window, u"GroupKoika"_s)->title(), u"  Койки в Терапевтическое отделение отделении  "_s);
        QCOMPARE(child<widgets::DBGrid>(window, u"OtdelGrid"_s)->currentIndex().row(), 0);
        // The demo copy holds 13 departments.
        QCOMPARE(child<widgets::DBGrid>(window, u"OtdelGrid"_s)->model()->rowCount(), 13);
        // The first department is taken to have TIP 1, so its profile grid matches the nastr rows
        // for that ID.
        QCOMPARE(child<widgets::DBGrid>(window, u"KoikaGrid"_s)->model()->rowCount(),
                 count(desk.sprav(), u"select count(*) from nastr where ID_OTDEL=1"_s));
        QCOMPARE(details.windowTitle(), u"Реквизиты сторон"_s);
        // All three windows are closed before they are destroyed.
        choice.reject();
        details.hide();
        window.accept();
    }

    // Closing without a change asks nothing and writes nothing.
    void closingUnchangedWritesNothing()
    {
        Desk desk(m_fixture);
        // The raw bytes are kept, so any write, even of the same values, shows as a difference.
        QFile file(xbase::FileNames::resolve(QDir(desk.path()).filePath(u"Init.dbf"_s)));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray before = file.readAll();
        file.close();
        refs::TRekviz details(desk.data, u"ЦРБ"_s);
        details.show();
        // Shows that the demo value was loaded into the editor.
        QCOMPARE(child<QLineEdit>(details, u"InnPok"_s)->text(), u"5098765432"_s);
        QTest::mouseClick(child<QPushButton>(details, u"bClose"_s), Qt::LeftButton);
        QVERIFY(!details.isVisible());
        // Either no message was shown at all, or the last one was not the save question.
        QVERIFY(widgets::MessageService::shownMessages().empty() ||
                widgets::MessageService::shownMessages().back().text != u" Сохранить изменения? "_s);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), before);
    }

    // Saved details go to their seven rows; a missing row is made with its SELECT and ID, no other row touched.
    void changedDetailsWritten()
    {
        // Only the "tel" row of kind 4 is deleted, leaving any other "tel" row.
        Desk desk(m_fixture, [](const QString &dir) { deleteInitRow(dir, u"[SELECT]=4 and ID=\"tel\""_s); });
        const QList<InitRow> before = initRows(desk.path());
        // Cleared so that the last message shown below belongs to this test.
        widgets::MessageService::clearShown();
        refs::TRekviz details(desk.data, u"ЦРБ"_s);
        details.show();
        // Empty because its row is missing.
        QCOMPARE(child<QLineEdit>(details, u"TelPok"_s)->text(), QString());
        typeText(child<QLineEdit>(details, u"TelPok"_s), u"555"_s);
        // Everything is selected so the typing replaces the old address.
        child<QLineEdit>(details, u"AddrProd"_s)->selectAll();
        typeText(child<QLineEdit>(details, u"AddrProd"_s), u"Новый адрес"_s);
        widgets::MessageService::setNextAnswer(QMessageBox::Yes);
        QTest::mouseClick(child<QPushButton>(details, u"bClose"_s), Qt::LeftButton);
        QCOMPARE(widgets::MessageService::shownMessages().back().text, u" Сохранить изменения? "_s);
        const QList<InitRow> after = initRows(desk.path());
        QCOMPARE(after.size(), before.size() + 1);
        // The missing row is appended last with its own kind 4, ID "tel" and the typed "555".
        QCOMPARE(after.last(), (InitRow{4, u"tel"_s, u"555"_s}));
        // Only the kind-3 "addr" row is expected to change, to the typed address.
        auto expected = before;
        for (InitRow &r : expected)
            if (r.select == 3 && r.id == u"addr")
                r.path = u"Новый адрес"_s;
        QCOMPARE(after.mid(0, before.size()), expected);
    }
};

// Builds the application and runs every test function in declaration order.
QTEST_MAIN(TestInstitutionWindows)
#include "TestInstitutionWindows.moc"
