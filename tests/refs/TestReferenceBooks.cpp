/*
 * Tests the reference-books window refs::TSprav, opened on a Desk built from one StayCardFixture
 * that is prepared once for the whole case. Each test builds its own Desk and window, so no state
 * carries over between tests apart from the fixture's prepared data. The tests drive the window
 * through named child widgets. Message boxes and the add-day dialog get their answers through
 * widgets::MessageService, and each answer is queued before the click that raises the box or
 * dialog. Each test then checks the widgets, the current record of a data set, or rows counted in
 * the holiday table.
 */
#include "RefsDesk.h"
#include "../widgets/ScriptedDialogs.h"
#include "../widgets/WidgetInput.h"

#include "InsuredGrid.h"
#include "TAdd_Holliday.h"
#include "TSprav.h"

#include "DBGrid.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>

using namespace Qt::Literals::StringLiterals;
using refsdesk::Desk;
using refsdesk::child;

class TestReferenceBooks : public QObject
{
    Q_OBJECT

private:
    // Prepared once in initTestCase; every test opens a fresh Desk over it.
    StayCardFixture m_fixture;

private Q_SLOTS:
    // If initTestCase fails, QtTest runs none of the tests, so a fixture that cannot be prepared
    // stops the whole case.
    void initTestCase() { QVERIFY(m_fixture.prepare()); }
    void init() { startScriptedTest(); }
    void cleanup() { endScriptedTest(); }

    // The window opens on the insured page with the institution's name, the base's count and its first persons.
    void showsInstitutionAndBase()
    {
        Desk desk(m_fixture);
        QVERIFY(desk.opened);
        refs::TSprav window(desk.data);
        window.show();
        QCOMPARE(window.windowTitle(), u"Справочная информация"_s);
        QCOMPARE(child<QLabel>(window, u"Label1"_s)->text(), desk.data.institutionName());
        QVERIFY(!desk.data.institutionName().isEmpty());
        // The count label shows the number of insured persons in the fixture's base as plain text.
        QCOMPARE(child<QLabel>(window, u"CountLabel"_s)->text(), u"2000"_s);
        QVERIFY(!window.insuredGrid()->shownRows().isEmpty());
        // With no insured person chosen yet, the buttons for adding and removing a policy start
        // disabled.
        QVERIFY(!child<QPushButton>(window, u"bAddPolis"_s)->isEnabled());
        QVERIFY(!child<QPushButton>(window, u"bDelPolis"_s)->isEnabled());
        // Waits until the window is exposed so that the layout checks below see the widgets with
        // their on-screen geometry.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Each of the five tab pages is shown in turn and checked for inputs without a name and
        // for text that does not fit; the joined list of offenders becomes the failure message.
        for (int page = 0; page < 5; ++page) {
            child<QTabWidget>(window, u"PageControl1"_s)->setCurrentIndex(page);
            QVERIFY2(namelessInputs(&window).isEmpty(), qPrintable(namelessInputs(&window).join(u", "_s)));
            QVERIFY2(clippedTexts(&window).isEmpty(), qPrintable(clippedTexts(&window).join(u", "_s)));
        }
        // Returns to the insured page, because the visibility checks below only hold there.
        child<QTabWidget>(window, u"PageControl1"_s)->setCurrentIndex(0);
        // The two search modes share one place.
        QVERIFY(child<QLineEdit>(window, u"EditFamily"_s)->isVisible());
        QVERIFY(!child<QLineEdit>(window, u"EditNumber"_s)->isVisible());
        // Choosing the policy mode hides the surname edit and shows the number edit in its place.
        child<QRadioButton>(window, u"RadioPolis"_s)->click();
        QVERIFY(!child<QLineEdit>(window, u"EditFamily"_s)->isVisible());
        QVERIFY(child<QLineEdit>(window, u"EditNumber"_s)->isVisible());
        // A policy of the base, typed as on a card, is found.
        const auto row = window.insuredGrid()->shownRows().at(3);
        child<QLineEdit>(window, u"EditSeria"_s)->setText(row.values.at(0));
        child<QLineEdit>(window, u"EditNumber"_s)->setText(row.values.at(1));
        // Moving to the last record first means a search that left the cursor where it was would
        // fail the comparison.
        window.insuredGrid()->toLast();
        child<QPushButton>(window, u"bFind"_s)->click();
        QCOMPARE(window.insuredGrid()->currentRecord(), row.recno);
    }

    // The search button wants three characters of the code; the point the editor shows does not count.
    void standardSearchNeedsThreeCharacters_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("enabled");
        // Two typed characters leave the button disabled; three or more enable it.
        QTest::newRow("two characters") << u"i2"_s << false;
        QTest::newRow("three") << u"i21"_s << true;
        QTest::newRow("whole code") << u"i210"_s << true;
    }
    void standardSearchNeedsThreeCharacters()
    {
        QFETCH(QString, typed);
        QFETCH(bool, enabled);
        Desk desk(m_fixture);
        refs::TSprav window(desk.data);
        window.show();
        auto *code = child<QLineEdit>(window, u"MesCode"_s);
        code->setFocus();
        // Typing starts at position 0 so the keystrokes fill the masked editor from its beginning.
        code->setCursorPosition(0);
        QTest::keyClicks(code, typed);
        QCOMPARE(child<QPushButton>(window, u"bFindMes"_s)->isEnabled(), enabled);
    }

    // Pressing again finds the next standard that lists the diagnosis; after the last one the user is told, the grid
    // goes back to the first row and the label is empty.
    void standardSearchFindsTheNextEachTime()
    {
        Desk desk(m_fixture);
        refs::TSprav window(desk.data);
        window.show();
        auto *code = child<QLineEdit>(window, u"MesCode"_s);
        code->setFocus();
        code->setCursorPosition(0);
        QTest::keyClicks(code, u"i210"_s);
        auto *result = child<QLabel>(window, u"MesResult"_s);
        dataset::DataSet *mes = desk.data.dataSet(u"Mes"_s);
        // The three standards that list the diagnosis, in the order the search meets them; each
        // click moves on to the next one.
        for (const int expected : {3030001, 4030001, 5030001}) {
            QTest::mouseClick(child<QPushButton>(window, u"bFindMes"_s), Qt::LeftButton);
            QCOMPARE(result->text(), u"Запись найдена"_s);
            QCOMPARE(mes->field(u"KOD"_s).asInteger(), expected);
        }
        // Clearing first means the size check below counts only the message raised by the fourth
        // click.
        widgets::MessageService::clearShown();
        widgets::MessageService::setNextAnswer(QMessageBox::Ok);
        QTest::mouseClick(child<QPushButton>(window, u"bFindMes"_s), Qt::LeftButton);
        QCOMPARE(widgets::MessageService::shownMessages().size(), size_t(1));
        QCOMPARE(widgets::MessageService::shownMessages().back().text, u"Заболевание в базе МЭС не найдено!"_s);
        // After the last match the Mes data set is back on record 1.
        QCOMPARE(mes->recNo(), 1);
        QCOMPARE(result->text(), QString());
        // Enter starts the search from the first row again; a changed code clears the label.
        QTest::keyClick(code, Qt::Key_Return);
        QCOMPARE(mes->field(u"KOD"_s).asInteger(), 3030001);
        QTest::keyClick(code, Qt::Key_Backspace);
        QCOMPARE(result->text(), QString());
        // Escape clears the code and leaves the window open.
        QTest::keyClick(code, Qt::Key_Escape);
        // typedText drops the mask's points and trims spaces, so an emptied masked editor compares
        // equal to an empty string.
        QCOMPARE(typedText(code), QString());
        QVERIFY(window.isVisible());
    }

    // The same day twice: the second time is refused and nothing more is written; an incomplete day likewise.
    void holidayAddedOnce()
    {
        Desk desk(m_fixture);
        refs::TSprav window(desk.data);
        window.show();
        const QString countJune = u"select count(*) from holiday where DATA=\"15.06\""_s;
        // Builds a dialog-filling callback from the digits to type and the exception flag; the
        // same steps serve answerDialog and the hand-written script in the loop.
        const auto fill = [](const QString &day, bool exception) {
            return [=](refs::TAdd_Holliday &dialog) {
                QCOMPARE(dialog.windowTitle(), u"Добавление приздничных дней и исключений"_s);
                auto *date = dialog.findChild<QLineEdit *>(u"MaskEdit1"_s);
                date->setFocus();
                date->setCursorPosition(0);
                QTest::keyClicks(date, day);
                typeText(dialog.findChild<QLineEdit *>(u"Edit1"_s), u"Перенос"_s);
                dialog.findChild<QCheckBox *>(u"CheckBox1"_s)->setChecked(exception);
            };
        };
        // First addition: 15.06 as an exception, with bAdd pressed on the dialog.
        answerDialog<refs::TAdd_Holliday>(u"TAdd_Holliday"_s, u"bAdd"_s, fill(u"1506"_s, true));
        child<QPushButton>(window, u"bAddDate"_s)->click();
        QCOMPARE(StayCardFixture::scalar(desk.sprav(), countJune).toInt(), 1);
        // With the exception box checked, the stored row's IDENT is 2.
        QCOMPARE(StayCardFixture::scalar(desk.sprav(), u"select IDENT from holiday where DATA=\"15.06\""_s).toInt(), 2);
        // The duplicate "1506" and the incomplete "150" must both be refused.
        for (const QString &day : {u"1506"_s, u"150"_s}) {
            widgets::MessageService::clearShown();
            widgets::MessageService::setNextDialog(u"TAdd_Holliday"_s, [&](QDialog &dialog) {
                fill(day, false)(static_cast<refs::TAdd_Holliday &>(dialog));
                // Ok answers the refusal raised by bAdd. The dialog must still be open afterwards,
                // and bCancel closes it so the click on bAddDate returns.
                widgets::MessageService::setNextAnswer(QMessageBox::Ok);
                dialog.findChild<QPushButton *>(u"bAdd"_s)->click();
                QVERIFY(dialog.isVisible());
                dialog.findChild<QPushButton *>(u"bCancel"_s)->click();
            });
            child<QPushButton>(window, u"bAddDate"_s)->click();
            // A four-character day selects the duplicate message; the three-character one selects
            // the bad-date message.
            QCOMPARE(widgets::MessageService::shownMessages().back().text,
                     day.size() == 4 ? u"Такая дата в справочнике уже есть!"_s : u"Неверно указана дата"_s);
        }
        QCOMPARE(StayCardFixture::scalar(desk.sprav(), countJune).toInt(), 1);
        // The incomplete day was not written as a truncated date either.
        QCOMPARE(StayCardFixture::scalar(desk.sprav(), u"select count(*) from holiday where DATA=\"15.0\""_s).toInt(), 0);
    }

    // An exception is drawn on aqua; once selected it has the grid's selection colours.
    void exceptionHighlighted()
    {
        Desk desk(m_fixture);
        refs::TSprav window(desk.data);
        window.resize(900, 700);
        window.show();
        // Page 3 holds the holiday grid.
        child<QTabWidget>(window, u"PageControl1"_s)->setCurrentIndex(3);
        auto *grid = child<widgets::DBGrid>(window, u"HolidayGrid"_s);
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The exception is found as the row whose first column reads 27.04. Requiring a row above
        // 0 keeps it unselected while row 0 is current.
        int exception = -1;
        for (int row = 0; row < grid->model()->rowCount(); ++row)
            if (grid->model()->index(row, 0).data().toString() == u"27.04")
                exception = row;
        QVERIFY(exception > 0);
        const auto colourAt = [&](int row) {
            const QRect cell = grid->visualRect(grid->model()->index(row, 1));
            // Samples one pixel three pixels inside the right edge of the second column's cell, at
            // its vertical centre, from a fresh grab of the viewport.
            return grid->viewport()->grab().toImage().pixelColor(cell.left() + cell.width() - 3, cell.center().y());
        };
        grid->setCurrentIndex(grid->model()->index(0, 0));
        QCOMPARE(colourAt(exception), QColor(Qt::cyan));
        QVERIFY(colourAt(1) != QColor(Qt::cyan));
        // Selecting the exception row makes the grid's selection colours replace the aqua.
        grid->setCurrentIndex(grid->model()->index(exception, 0));
        QVERIFY(colourAt(exception) != QColor(Qt::cyan));
    }

    // Deleting the current day asks first.
    void holidayDeletedOnYes()
    {
        Desk desk(m_fixture);
        refs::TSprav window(desk.data);
        window.show();
        const QString all = u"select count(*) from holiday"_s;
        const int before = StayCardFixture::scalar(desk.sprav(), all).toInt();
        // No is answered first and Yes second; the confirmation is shown both times, but only Yes
        // deletes.
        for (const auto answer : {QMessageBox::No, QMessageBox::Yes}) {
            widgets::MessageService::setNextAnswer(answer);
            child<QPushButton>(window, u"bDelDate"_s)->click();
            QCOMPARE(widgets::MessageService::shownMessages().back().text, u"Удалить текущую дату?"_s);
        }
        // Exactly one row is gone after the two attempts.
        QCOMPARE(StayCardFixture::scalar(desk.sprav(), all).toInt(), before - 1);
    }

private:
    // Removes the points the mask displays and trims spaces, leaving only the characters actually
    // typed.
    static QString typedText(QLineEdit *edit) { return edit->text().remove(u'.').trimmed(); }
};

QTEST_MAIN(TestReferenceBooks)
#include "TestReferenceBooks.moc"
