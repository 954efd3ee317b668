/*
 * Exercises the stay card window through its widgets: typed text, focus changes, clicks and the
 * window's own handlers. Each test then checks field values, the messages logged by
 * MessageService, the widget layout or the rows stored on disk. One StayCardFixture is prepared
 * once, and each test builds a fresh Desk from it. Message boxes and dialogs get their answers
 * before the action that raises them, so no test waits on a modal window. Data-driven tests pair a
 * `_data` slot that lays out named rows with a slot of the same name that reads each row through
 * QFETCH.
 */
#include "StayDesk.h"
#include "../widgets/WidgetInput.h"

#include "BedProfiles.h"
#include "CardCheck.h"
#include "CardCheckData.h"
#include "CardRoutines.h"
#include "TFind_Dlg.h"
#include "TNewRec.h"
#include "TSelectPolis.h"
#include "TfmParents.h"
#include "Tkontr.h"

#include "DBCheckListBox.h"
#include "DataControl.h"
#include "DBCtrlGrid.h"
#include "DBComboBox.h"
#include "DBDateEdit.h"
#include "DBEdit.h"
#include "DBGrid.h"
#include "DBLookupComboBox.h"
#include "DBRadioGroup.h"
#include "DirectoryCardReferences.h"
#include "FieldAids.h"
#include "MessageService.h"

#include "DataSet.h"
#include "DataSource.h"
#include "Field.h"
#include "MemTable.h"

#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QRadioButton>
#include <QGroupBox>
#include <QLabel>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QScopeGuard>
#include <QStatusBar>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyleOptionComboBox>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>

using widgets::MessageService;

namespace {

// Walks forward one day at a time until the weekday matches, using Qt's numbering where Monday is
// 1 and Sunday is 7. A date already on that weekday comes back unchanged. For example, from 1
// March 2024, a Friday, asking for 7 returns 3 March and asking for 1 returns 4 March.
QDate nextWeekday(QDate from, int dayOfWeek)
{
    // Ends within six steps for any day number from 1 to 7; a number outside that range never
    // matches and the loop does not end.
    while (from.dayOfWeek() != dayOfWeek)
        from = from.addDays(1);
    return from;
}

} // namespace

// Each private slot is one test case. Qt Test calls initTestCase once, then wraps every test, and
// every row of a data-driven test, between init and cleanup.
class TestStayCardFields : public QObject
{
    Q_OBJECT

private:
    // Prepared once in initTestCase and shared by every test; each test builds its own Desk on top
    // of it.
    StayCardFixture m_fixture;

    // The window in front, so that focus moves as it does under the hands of the staff.
    static bool activate(Desk &desk)
    {
        // Focus-driven checks need a window that is actually active, so callers verify the result
        // with QVERIFY before typing.
        desk.window->activateWindow();
        // Returns false if the window manager does not activate the window in time.
        return QTest::qWaitForWindowActive(desk.window.get());
    }

    // Types into `field` and leaves it for `next`; the checks made on leaving have run when this returns.
    static void typeAndLeave(QWidget *field, const QString &text, QWidget *next)
    {
        // TabFocusReason makes the widget react as if the user had tabbed into it.
        field->setFocus(Qt::TabFocusReason);
        // A line edit is emptied first so the typed text replaces the old value instead of joining
        // it; other widgets get the text as it is.
        if (auto *edit = qobject_cast<QLineEdit *>(field)) {
            edit->selectAll();
            edit->del();
        }
        // typeText is a helper from the included headers that sends the text as key events to the
        // field.
        typeText(field, text);
        // Moving the focus away is what starts the field's leave checks.
        next->setFocus(Qt::TabFocusReason);
        QCoreApplication::processEvents();
        // A second pass handles events posted while the first pass ran, such as a check handing
        // the focus back or raising its message.
        QCoreApplication::processEvents();
    }

    // Returns the text of the most recent logged message, or an empty string when none has been
    // shown in this test.
    static QString lastMessage()
    {
        // The log is read, not cleared; the tests that count its size rely on it holding only this
        // test's messages.
        const auto &shown = MessageService::shownMessages();
        return shown.empty() ? QString() : shown.back().text;
    }

private Q_SLOTS:
    // Fails the whole run if the shared fixture cannot be prepared, because every test depends on
    // it.
    void initTestCase() { QVERIFY(m_fixture.prepare()); }

    // startScriptedTest and endScriptedTest come from the included headers and bracket each test
    // run.
    void init() { startScriptedTest(); }
    void cleanup() { endScriptedTest(); }

    // Each row gives the character typed, the text already in the field, the cursor position and
    // the character expected to be inserted.
    void capitalFirstLetter_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("cursor");
        QTest::addColumn<QString>("result");
        // The cursor sits at 0 in an empty field, so this is a first letter and gets the capital
        // form.
        QTest::newRow("cyrillic into empty") << u"п"_s << QString() << 0 << u"П"_s;
        // Only blanks come before cursor 3, so the letter still counts as first.
        QTest::newRow("latin into blanks") << u"m"_s << u"   "_s << 3 << u"M"_s;
        QTest::newRow("at the start of a name") << u"я"_s << u"ков"_s << 0 << u"Я"_s;
        // With "П" already before the cursor, the letter is not first and keeps its case.
        QTest::newRow("in the middle") << u"е"_s << u"П"_s << 1 << u"е"_s;
        // This letter is expected back unchanged even though it is lowercase and first in the
        // field.
        QTest::newRow("yo is left alone") << u"ё"_s << QString() << 0 << u"ё"_s;
        // Characters with no case, such as digits, pass through unchanged.
        QTest::newRow("digit") << u"1"_s << QString() << 0 << u"1"_s;
        QTest::newRow("capital already") << u"Б"_s << QString() << 0 << u"Б"_s;
    }

    void capitalFirstLetter()
    {
        QFETCH(QString, typed);
        QFETCH(QString, text);
        QFETCH(int, cursor);
        QFETCH(QString, result);
        // capitalFirst is called as a pure function on these three inputs, with no widget
        // involved.
        QCOMPARE(widgets::capitalFirst(typed, text, cursor), result);
    }

    // Covers the same rule in a live edit: a field bound to a name capitalizes only its first
    // letter, even after its whole text has been selected and typed over.
    void nameFieldsStartWithACapital()
    {
        Desk desk(m_fixture);
        // The stays table must be in edit mode, or typing would not reach the bound fields.
        QVERIFY(desk.stays()->edit());
        for (const QString &name : {u"DBEdit1"_s, u"DBEditStrit"_s}) {
            auto *edit = desk.child<widgets::DBEdit>(name);
            // Emptying the field puts the cursor at 0, so the first typed letter counts as the
            // start of a name.
            edit->clear();
            typeText(edit, u"петрова"_s);
            QCOMPARE(edit->text(), u"Петрова"_s);
            // Retyped over the whole name, as Tab selects it.
            edit->selectAll();
            // With the whole text selected, the first typed letter replaces everything, and it is
            // expected to be capitalized again.
            typeText(edit, u"сидорова"_s);
            QCOMPARE(edit->text(), u"Сидорова"_s);
        }
        // Not every field: the house number takes what is typed.
        auto *house = desk.child<widgets::DBEdit>(u"DBEditHouse"_s);
        // The house-number field gets the same treatment and is expected to keep a lowercase
        // letter as typed.
        house->clear();
        typeText(house, u"а"_s);
        QCOMPARE(house->text(), u"а"_s);
    }

    // Each row pairs text in the shape of the HH:MM mask with whether timeReadable accepts it.
    void timeReading_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("readable");
        // An empty field and one holding only the mask's blanks and colon both count as readable;
        // nothing has been entered yet.
        QTest::newRow("empty") << QString() << true;
        QTest::newRow("mask only") << u"  :  "_s << true;
        // A single digit with no colon is accepted.
        QTest::newRow("one digit") << u"9"_s << true;
        QTest::newRow("hours and minutes") << u"09:30"_s << true;
        // A blank in place of the hour's first digit is allowed.
        QTest::newRow("one-digit hour") << u" 9:30"_s << true;
        // Hour 24 and minute 60 are one past the valid ranges 0 to 23 and 0 to 59.
        QTest::newRow("hour 24") << u"24:00"_s << false;
        QTest::newRow("minute 60") << u"12:60"_s << false;
        // An hour with blank minutes is rejected, unlike a field that is entirely blank.
        QTest::newRow("minutes missing") << u"12:  "_s << false;
        QTest::newRow("letters") << u"ab:cd"_s << false;
    }

    void timeReading()
    {
        QFETCH(QString, text);
        QFETCH(bool, readable);
        QCOMPARE(staycard::timeReadable(text), readable);
    }

    // Each row gives a string of '0' and '1' characters, and the filter expected for it.
    void bedProfileFilterText_data()
    {
        QTest::addColumn<QString>("ko");
        QTest::addColumn<QString>("filter");
        // An empty string and a string with no '1' both give tip=0.
        QTest::newRow("empty") << QString() << u"tip=0"_s;
        QTest::newRow("no one") << u"0000"_s << u"tip=0"_s;
        // A '1' at position n, counting from 1, adds tip='n'. In "001" only the third position is
        // set, so the filter is (tip='3').
        QTest::newRow("one") << u"001"_s << u"(tip='3')"_s;
        // In "1001011" positions 1, 4, 6 and 7 are set, so the four terms are joined with "or"
        // inside parentheses.
        QTest::newRow("several") << u"1001011"_s << u"(tip='1' or tip='4' or tip='6' or tip='7')"_s;
    }

    void bedProfileFilterText()
    {
        QFETCH(QString, ko);
        QFETCH(QString, filter);
        QCOMPARE(db::bedProfileFilter(ko), filter);
    }

    // Leaving a field with a value it cannot keep says why and keeps the focus there; the value stays.
    void leavingAFieldChecksIt_data()
    {
        // type is the hospital type the Desk is opened with; field is the object name of the
        // control; message is the exact text expected.
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        // The date limits depend on today, so they are worked out when the test runs rather than
        // written as fixed strings.
        const QDate today = QDate::currentDate();
        const QString max = today.toString(u"dd.MM.yyyy"_s);
        // Tomorrow is typed as eight digits with no dots, the way the user types into the date
        // field.
        const QString tomorrow = today.addDays(1).toString(u"ddMMyyyy"_s);
        // Gives 3 March 2024, the first Sunday on or after 1 March 2024.
        const QString sunday = nextWeekday(QDate(2024, 3, 1), 7).toString(u"ddMMyyyy"_s);
        // 2561 reads as 25:61, so both the hour and the minute are out of range.
        QTest::newRow("bad admission time") << 1 << u"DBEdit16"_s << u"2561"_s << u"Неверно введено время!"_s;
        QTest::newRow("bad operation time")
            << 1 << u"DBEdit39"_s << u"9999"_s << u"Неверно введено время!"_s;
        // "0103" is only day and month. %MIN% is a placeholder that the test slot fills with the
        // real minimum date once the card is open.
        QTest::newRow("partial admission date")
            << 1 << u"DP"_s << u"0103"_s
            << u"!! НЕВЕРНО ВВЕДЕНА ДАТА !!\n\rМинимальная дата:   %1\n\rМаксимальная дата: %2"_s.arg(u"%MIN%"_s, max);
        // %IN% is filled later with the card's admission date, which is the lower limit for a
        // discharge date.
        QTest::newRow("discharge after today")
            << 1 << u"DW"_s << tomorrow << u"!! НЕВЕРНО ВВЕДЕНА ДАТА !!\n\rМинимальная дата:   %IN%\n\rМаксимальная дата: "_s + max;
        // Types 2 and 4 are the two hospital types these rows name; for them a Sunday or a holiday
        // is refused as the admission date.
        QTest::newRow("admission on a Sunday, day hospital")
            << 2 << u"DP"_s << sunday
            << u"Воскресные и праздничные дни, для стационара дневного пребывания и стационара на дому - не могут "
               u"быть датой поступления!"_s;
        // A fixed date is used here, so this row also depends on 1 January being treated as a
        // holiday.
        QTest::newRow("admission on New Year's day, home hospital")
            << 4 << u"DP"_s << u"01012025"_s
            << u"Воскресные и праздничные дни, для стационара дневного пребывания и стационара на дому - не могут "
               u"быть датой поступления!"_s;
        // 31 February passes the digit mask but is not a real date, so it gets its own message
        // that repeats the date with dots.
        QTest::newRow("no such day") << 1 << u"DW"_s << u"31022024"_s
                                     << u"!! НЕВЕРНО ВВЕДЕНА ДАТА !!\n\rТакой даты нет: 31.02.2024.\n\rВведите дату в виде "
                                        u"ДД.ММ.ГГГГ."_s;
        // A required date left empty is refused when the user leaves it.
        QTest::newRow("empty filling date")
            << 1 << u"DBEdit20"_s << QString()
            << u"!! НЕВЕРНО ВВЕДЕНА ДАТА !!\n\rДата не введена.\n\rВведите дату в виде ДД.ММ.ГГГГ."_s;
        // The code has the form of a diagnosis code but is expected to be missing from the
        // diagnosis reference table.
        QTest::newRow("unknown diagnosis") << 1 << u"DBEditStacDiag"_s << u"Q999"_s
                                           << u"Диагноз в справочнике МКБ10 не найден!\n\rПроверьте правильность "
                                              u"диагноза!"_s;
    }

    void leavingAFieldChecksIt()
    {
        QFETCH(int, type);
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(QString, message);
        // The card opens with the hospital type taken from the row.
        Desk desk(m_fixture, type);
        QVERIFY(activate(desk));
        QVERIFY(desk.stays()->edit());
        auto *pages = desk.child<QTabWidget>(u"PageControl1"_s);
        auto *edit = desk.child<QLineEdit>(field);
        // The operation time field exists only in the panels built for an operation, so one is
        // added on page 3 and the control is looked up in the panel currently selected.
        if (field == u"DBEdit39"_s) { // a control of the operation panels: that of a new operation
            pages->setCurrentIndex(3);
            desk.window->OperAddClick();
            QCoreApplication::processEvents();
            auto *grid = desk.child<widgets::DBCtrlGrid>(u"DBCtrlGrid1"_s);
            edit = grid->panel(grid->currentPanel())->findChild<QLineEdit *>(field);
        }
        // Fails with the field name if the control was not found, rather than crashing further on.
        QVERIFY2(edit, qPrintable(field));
        // Walks up from the control and makes its tab page current, so the control is visible and
        // can take the focus.
        for (QWidget *page = edit->parentWidget(); page; page = page->parentWidget())
            if (pages->indexOf(page) >= 0)
                pages->setCurrentWidget(page);
        const QDate birth = desk.stays()->fieldByName(u"DR"_s)->asDate();
        // The lower date limit is the later of the birth date and 1 January 1990. For example, a
        // birth date of 5 May 1985 gives 01.01.1990.
        message.replace(u"%MIN%"_s, std::max(birth, QDate(1990, 1, 1)).toString(u"dd.MM.yyyy"_s));
        message.replace(u"%IN%"_s, desk.stays()->fieldByName(u"IN_STAC"_s)->asDate().toString(u"dd.MM.yyyy"_s));

        // The parent of bControl serves as the place the focus moves to. Giving it StrongFocus
        // makes sure it can actually take the focus.
        auto *elsewhere = desk.child<QWidget>(u"bControl"_s)->parentWidget();
        elsewhere->setFocusPolicy(Qt::StrongFocus);
        // Answers the message box in advance so the check does not block.
        MessageService::setNextAnswer(QMessageBox::Ok);
        typeAndLeave(edit, text, elsewhere);
        QCOMPARE(lastMessage(), message);
        // A refused value keeps the focus in its own field.
        QCOMPARE(QApplication::focusWidget(), edit);
        // Exactly one message is expected: a second one would mean the check ran twice.
        QCOMPARE(MessageService::shownMessages().size(), size_t(1));
    }

    // Checks the accepted case: a Monday admission date for hospital type 2 and a valid time raise
    // no message. The date reaches IN_STAC, and the day-count label is refreshed.
    void acceptedValuesPassQuietly()
    {
        Desk desk(m_fixture, 2);
        QVERIFY(activate(desk));
        QVERIFY(desk.stays()->edit());
        desk.child<QTabWidget>(u"PageControl1"_s)->setCurrentIndex(1);
        auto *in = desk.child<widgets::DBDateEdit>(u"DP"_s);
        auto *time = desk.child<QLineEdit>(u"DBEdit16"_s);
        // Gives 4 March 2024, a weekday, so the type-2 rule about Sundays and holidays does not
        // apply.
        const QDate monday = nextWeekday(QDate(2024, 3, 1), 1);
        typeAndLeave(in, monday.toString(u"ddMMyyyy"_s), time);
        // Leaving the time field for the date field also confirms that the accepted date lets the
        // focus go.
        typeAndLeave(time, u"0930"_s, in);
        QVERIFY(MessageService::shownMessages().empty());
        QCOMPARE(desk.stays()->fieldByName(u"IN_STAC"_s)->asDate(), monday);
        // The expected text comes from desk.data, so the label is compared with the same
        // calculation instead of a fixed number.
        QCOMPARE(desk.child<QLabel>(u"DayCount"_s)->text(), desk.data.stayDayCountText());
    }

    // Looking through a card's pages leaves it as it was: nothing to save, nothing asked on closing.
    void viewingThePagesChangesNothing_data()
    {
        QTest::addColumn<int>("type");
        // Rows cover hospital types 1 through 4.
        for (int type = 1; type <= 4; ++type)
            QTest::addRow("hospital type %d", type) << type;
    }
    void viewingThePagesChangesNothing()
    {
        QFETCH(int, type);
        Desk desk(m_fixture, type);
        QVERIFY(activate(desk));
        auto *pages = desk.child<QTabWidget>(u"PageControl1"_s);
        // Each page is made current in turn. If showing a page put the table into edit mode or
        // enabled saving, the card would ask to save on closing.
        for (int i = 0; i < pages->count(); ++i) {
            pages->setCurrentIndex(i);
            QCoreApplication::processEvents();
            QVERIFY2(!desk.stays()->isEditing(), qPrintable(pages->tabText(i)));
            QVERIFY2(!desk.enabled(u"bSave"_s), qPrintable(pages->tabText(i)));
        }
    }

    // The two check boxes write INTOXICAT directly while the card is only being browsed, enable
    // the save button, and the value reaches disk.
    void intoxicationMarksAreStoredFromBrowsing()
    {
        Desk desk(m_fixture);
        const qint64 id = desk.currentId();
        QVERIFY(!desk.stays()->isEditing());
        // No edit() call comes first; the click itself is expected to start the change.
        desk.child<QCheckBox>(u"Alkogol"_s)->click();
        desk.child<QCheckBox>(u"Narkot"_s)->click();
        // With both boxes ticked the value is 3. After Alkogol is cleared it is 2, so in these
        // expectations Alkogol adds 1 and Narkot adds 2.
        QCOMPARE(desk.stays()->fieldByName(u"INTOXICAT"_s)->asInteger(), 3);
        QVERIFY(desk.enabled(u"bSave"_s));
        desk.child<QCheckBox>(u"Alkogol"_s)->click();
        desk.window->bSaveClick();
        // onDisk reads the stored row by id, so this checks the save and not just the in-memory
        // field.
        QCOMPARE(desk.onDisk(u"INTOXICAT"_s, id).toInt(), 2);
    }

    // Each action list is enabled only while its co-morbidity code, with spaces removed, is at
    // least 3 characters long. Shortening the code clears the stored actions.
    void comorbidityActionsFollowTheCode()
    {
        Desk desk(m_fixture);
        // A card shown with no co-morbidity offers no actions for it.
        for (const QString &list : {u"Acc_L1"_s, u"Acc_L2"_s, u"Acc_L3"_s})
            QCOMPARE(desk.child<widgets::DBCheckListBox>(list)->isEnabled(),
                     desk.stays()->fieldByName(u"ACCOMP"_s + list.back())->asString().remove(u' ').size() >= 3);
        QVERIFY(desk.stays()->edit());
        auto *code = desk.child<QLineEdit>(u"Acc1"_s);
        auto *actions = desk.child<widgets::DBCheckListBox>(u"Acc_L1"_s);
        // Setting "I10" gives three characters, so the list becomes enabled.
        code->setText(u"I10"_s);
        QVERIFY(actions->isEnabled());
        // setBitValue(5) ticks a set of items whose value, 5, is stored whole in ACCOMP_L1.
        QVERIFY(actions->setBitValue(5));
        QCOMPARE(desk.stays()->fieldByName(u"ACCOMP_L1"_s)->asInteger(), 5);
        // "I 1" is only two characters once the space is removed, so the list is disabled and
        // ACCOMP_L1 is reset to 0.
        code->setText(u"I 1"_s);
        QVERIFY(!actions->isEnabled());
        QCOMPARE(desk.stays()->fieldByName(u"ACCOMP_L1"_s)->asInteger(), 0);
    }

    // A home-region card takes its district from the region's list, or typed when the installation has no list;
    // either way the card check finds the district given.
    void homeDistrictListedOrTyped_data()
    {
        QTest::addColumn<bool>("listed");
        QTest::newRow("from the list") << true;
        QTest::newRow("no list: typed") << false;
    }

    void homeDistrictListedOrTyped()
    {
        // Each row runs on its own Desk, so deleting the district file in one row does not affect
        // the other.
        QFETCH(bool, listed);
        Desk desk(m_fixture);
        if (!listed) {
            // Removes raion.dbf from the Desk's sprav folder and reloads the list; with no file,
            // the list of home districts is expected to be empty.
            QVERIFY(QFile::remove(QDir(desk.path() + u"/sprav"_s).filePath(u"raion.dbf"_s)));
            desk.data.loadHomeDistricts();
            QVERIFY(desk.data.homeDistricts().isEmpty());
        }
        QVERIFY(activate(desk));
        desk.child<QTabWidget>(u"PageControl1"_s)->setCurrentIndex(0);
        QVERIFY(desk.stays()->edit());
        // 1137 is the region the tests use as the home region; RAION is cleared so the district
        // must be chosen again.
        desk.stays()->fieldByName(u"OBL"_s)->setAsString(u"1137"_s);
        desk.stays()->fieldByName(u"RAION"_s)->clear();
        // Calls the region list's enter and close-up handlers in that order, as a user choosing a
        // region would, so the district page is switched.
        desk.window->DBLookupComboBox2Enter();
        desk.window->DBLookupComboBox2CloseUp();
        // The stack shows the list page when districts were loaded, and the free-text page
        // otherwise.
        QCOMPARE(desk.child<QStackedWidget>(u"RaionStack"_s)->currentWidget()->objectName(),
                 listed ? u"RaionHome"_s : u"RaionFree"_s);
        QString district;
        if (listed) {
            auto *list = desk.child<widgets::DBComboBox>(u"ComboRaion"_s);
            district = list->itemText(2);
            list->setCurrentIndex(2);
            // Setting the index from code does not emit activated, so the signal is emitted by
            // hand to run the handler that writes RAION.
            Q_EMIT list->activated(2);
        } else {
            district = u"Дзержинский"_s;
            typeAndLeave(desk.child<widgets::DBEdit>(u"DBEditRaion"_s), district,
                         desk.child<widgets::DBEdit>(u"DBEditPunct"_s));
        }
        // The field may be padded, so it is trimmed before comparing.
        QCOMPARE(desk.stays()->fieldByName(u"RAION"_s)->asString().trimmed(), district);
        // DOKUMENT is set to 1 before the card check is run on the current stay.
        desk.stays()->fieldByName(u"DOKUMENT"_s)->setAsInteger(1);
        // The check reads its reference data from the Desk's data and sprav folders.
        staycard::DirectoryCardReferences references(desk.data.dataDir(), desk.data.spravDir());
        const auto input = staycard::CardCheckData::fromCurrentStay(desk.data, staycard::CardCheckInput::State::Edit,
                                                                    false);
        // Only the missing-district line is checked; other lines the check may report are ignored.
        QVERIFY(!staycard::CardCheck(references).run(input).lines().contains(u"Не указан район"_s));
    }

    void regionNarrowsTheInsurers()
    {
        // Choosing a region filters the insurer list to that territory. A different region clears
        // the insurer, and choosing the same region again keeps it. The filter applies only while
        // the insurer list has the focus.
        Desk desk(m_fixture);
        dataset::Field *region = desk.stays()->fieldByName(u"OBL"_s);
        dataset::Field *insurer = desk.stays()->fieldByName(u"POLIS"_s);
        dataset::DataSet *companies = desk.data.dataSet(u"Company"_s);
        QVERIFY(desk.stays()->edit());
        // Passing through the list of a card leaves its region and insurer as they are.
        region->setAsString(u"1137"_s);
        const QString stored = insurer->asString();
        desk.window->DBLookupComboBox2Enter();
        // Enter and close-up with no change to the region must leave the insurer alone and still
        // set the filter and the district page.
        desk.window->DBLookupComboBox2CloseUp();
        QCOMPARE(insurer->asString(), stored);
        QCOMPARE(companies->filter(), u"TERR='1137'"_s);
        QCOMPARE(desk.child<QStackedWidget>(u"RaionStack"_s)->currentWidget()->objectName(), u"RaionHome"_s);
        // The home region's districts are offered, the card's own shown.
        const QStringList districts = desk.data.homeDistricts();
        // 26 is the number of districts in the fixture's home-region list; the combo box is
        // expected to hold the same count.
        QCOMPARE(districts.size(), 26);
        desk.stays()->fieldByName(u"RAION"_s)->setAsString(districts.at(5));
        auto *district = desk.child<widgets::DBComboBox>(u"ComboRaion"_s);
        QCOMPARE(district->count(), 26);
        QCOMPARE(district->currentText(), districts.at(5));

        // Another territory, one with insurers, so that the narrowed list below has rows to show.
        QString other;
        // Scans the companies for the first territory other than 1137. The loop stops at end of
        // data, at eof, or once one is found.
        for (bool more = companies->first(); more && !companies->eof() && other.isEmpty(); more = companies->next())
            if (const QString terr = companies->fieldByName(u"TERR"_s)->asString().trimmed(); terr != u"1137")
                other = terr;
        // The fixture must have insurers outside the home region, or the rest of the test has
        // nothing to check.
        QVERIFY(!other.isEmpty());
        desk.window->DBLookupComboBox2Enter();
        // Here the region is changed between enter and close-up, which is the case that clears the
        // insurer.
        region->setAsString(other);
        desk.window->DBLookupComboBox2CloseUp();
        // A cleared insurer may come back as null or as blanks, so both count.
        QVERIFY(insurer->isNull() || insurer->asString().trimmed().isEmpty());
        QCOMPARE(companies->filter(), u"TERR='%1'"_s.arg(other));
        // A region other than the home region has no district list, so the free-text page is
        // shown.
        QCOMPARE(desk.child<QStackedWidget>(u"RaionStack"_s)->currentWidget()->objectName(), u"RaionFree"_s);

        // The same region chosen again keeps the insurer chosen for it.
        insurer->setAsString(u"77"_s);
        desk.window->DBLookupComboBox2Enter();
        desk.window->DBLookupComboBox2CloseUp();
        QCOMPARE(insurer->asString(), u"77"_s);

        // Entering the insurer list filters the companies. Every remaining row must be in the
        // chosen territory, and there must be at least one.
        desk.window->DBLookupComboBox1Enter();
        QVERIFY(companies->isFiltered());
        int listed = 0;
        for (bool more = companies->first(); more && !companies->eof(); more = companies->next(), ++listed)
            QCOMPARE(companies->fieldByName(u"TERR"_s)->asString().trimmed(), other);
        QVERIFY(listed > 0);
        // Leaving the insurer list removes the filter, so other users of the Company data set see
        // all rows.
        desk.window->DBLookupComboBox1Exit();
        QVERIFY(!companies->isFiltered());
    }

    // The button beside the insurer offers the insurers of every territory: "Выбрать" writes the one chosen,
    // "Отмена" nothing.
    void anotherTerritorysInsurerIsChosen()
    {
        Desk desk(m_fixture);
        dataset::Field *insurer = desk.stays()->fieldByName(u"POLIS"_s);
        const QString before = insurer->asString();
        auto *button = desk.child<QToolButton>(u"btSelPolis"_s);
        // In the dialog, types part of a territory name into the territory grid and presses Return
        // to pick it.
        const auto chooseKaluga = [](QDialog &dialog) {
            auto *territories = dialog.findChild<QWidget *>(u"TerrGrid"_s);
            typeText(territories, u"калуж"_s);
            QTest::keyClick(territories, Qt::Key_Return);
        };
        // answerDialog sets up the response before the click opens the modal dialog, so the test
        // does not block.
        answerDialog(u"TSelectPolis"_s, u"CancelBtn"_s, chooseKaluga);
        button->click();
        QCOMPARE(insurer->asString(), before);
        // Cancelling must not leave the card with changes to save.
        QVERIFY(!desk.window->hasUnsavedWork());

        answerDialog(u"TSelectPolis"_s, u"SelectBtn"_s, chooseKaluga);
        button->click();
        // 2778 is the insurer code the fixture data expects for the territory picked; the value is
        // trimmed because the field may be padded.
        QCOMPARE(insurer->asString().trimmed(), u"2778"_s);
        // Choosing an insurer puts the stays table into edit mode.
        QVERIFY(desk.stays()->isEditing());
    }

    void departmentNarrowsTheBedProfiles()
    {
        Desk desk(m_fixture);
        QVERIFY(desk.stays()->edit());
        dataset::Field *department = desk.stays()->fieldByName(u"OTDELENIE"_s);
        dataset::Field *profile = desk.stays()->fieldByName(u"PROFILE"_s);
        // Department 1 allows types 1, 4, 6 and 7 (KO "1001111"); department 2 only 2 and 3 ("011").
        department->setAsInteger(1);
        profile->setAsInteger(6);
        desk.window->OtdelenCloseUp();
        QCOMPARE(profile->asInteger(), 6);
        // Profile 6 is not allowed for department 2, and the profile is expected to become 2, the
        // lowest type that department allows.
        department->setAsInteger(2);
        desk.window->OtdelenCloseUp();
        QCOMPARE(profile->asInteger(), 2);
        // Makes the department with TIP 1 allow nothing by setting KO to "000".
        QVERIFY(desk.data.dataSet(u"Otdel"_s)->locate(u"TIP"_s, {1}));
        QVERIFY(desk.data.dataSet(u"Otdel"_s)->edit());
        desk.data.dataSet(u"Otdel"_s)->fieldByName(u"KO"_s)->setAsString(u"000"_s);
        QVERIFY(desk.data.dataSet(u"Otdel"_s)->post());
        department->setAsInteger(1);
        desk.window->OtdelenCloseUp();
        // With no type allowed, the profile becomes 0, and the bed record in MemKoika is left with
        // no id.
        QCOMPARE(profile->asInteger(), 0);
        QVERIFY(desk.data.memTable(u"MemKoika"_s)->fieldByName(u"id_koika"_s)->asString().isEmpty());
    }

    // Result option 5 shows the death page and clears the sick leave. Option 0 hides that page
    // again and deletes the stay's death record, both in memory and on disk.
    void resultAndSickLeaveReshapeTheCard()
    {
        Desk desk(m_fixture);
        const qint64 id = desk.currentId();
        auto *pages = desk.child<QTabWidget>(u"PageControl1"_s);
        auto *result = desk.child<widgets::DBRadioGroup>(u"DBRadioGroup11"_s);
        auto *sickLeave = desk.child<QCheckBox>(u"CheckBox3"_s);
        QVERIFY(desk.stays()->edit());
        desk.stays()->fieldByName(u"BL1_START"_s)->setAsDate(QDate(2024, 2, 1));
        desk.stays()->fieldByName(u"BL1_POVOD"_s)->setAsInteger(4);
        // Ticking the sick-leave box with reason 4 is what shows the care group before the result
        // changes.
        desk.window->setSickLeaveIssued(true);
        QVERIFY(!desk.child<QGroupBox>(u"GroupBoxCare"_s)->isHidden());

        // Option 5 is expected to untick the sick-leave box, set both BL1 fields to null and hide
        // the care group.
        QVERIFY(result->setItemIndex(5));
        QVERIFY(pages->isTabVisible(pages->indexOf(desk.child<QWidget>(u"TabSheetDeath"_s))));
        QVERIFY(!sickLeave->isChecked());
        QVERIFY(desk.stays()->fieldByName(u"BL1_START"_s)->isNull());
        QVERIFY(desk.stays()->fieldByName(u"BL1_POVOD"_s)->isNull());
        QVERIFY(desk.child<QGroupBox>(u"GroupBoxCare"_s)->isHidden());

        // A death row is added and written to disk, so the test can check that option 0 removes it
        // on disk and not only in memory.
        dataset::DataSet *death = desk.data.dataSet(u"Death"_s);
        QVERIFY(death->append());
        death->fieldByName(u"ID"_s)->setValue(id);
        death->fieldByName(u"OSN_DISEAS"_s)->setAsString(u"I21.0"_s);
        QVERIFY(death->post() && death->flushBuffers());
        QVERIFY(result->setItemIndex(0));
        QVERIFY(!pages->isTabVisible(pages->indexOf(desk.child<QWidget>(u"TabSheetDeath"_s))));
        QVERIFY(death->isEmpty());
        // scalar runs the SQL against the Desk's path with id bound to this stay.
        QCOMPARE(StayCardFixture::scalar(desk.path(), u"select count(*) from death where id=:id"_s, {{u"id"_s, id}})
                     .toInt(),
                 0);
    }

    // Checks the MTL sheets: a new sheet starts where the previous one ended, takes the highest
    // number plus one, and only the last sheet can be removed by the button.
    void sheetsAreNumberedAndRemovedFromTheEnd()
    {
        Desk desk(m_fixture);
        dataset::DataSet *sheets = desk.data.dataSet(u"MTL"_s);
        // Starts from an empty list so the counts and numbers below are predictable.
        while (!sheets->isEmpty())
            QVERIFY(sheets->deleteRecord());
        QVERIFY(desk.stays()->edit());
        const QDate in = desk.stays()->fieldByName(u"IN_STAC"_s)->asDate();
        int windows = 0;
        // Stands in for the sheet window. Each call counts itself and sets END to the admission
        // date plus twice the count, then reports the window as saved.
        desk.window->setSheetWindow([&](QWidget *, int) {
            ++windows;
            sheets->fieldByName(u"END"_s)->setAsDate(in.addDays(2 * windows));
            return true;
        });
        for (int i = 0; i < 3; ++i)
            desk.window->MTLAddClick();
        QCOMPARE(sheets->recordCount(), 3);
        QVERIFY(sheets->last());
        // Sheet 1 ends at in+2 and sheet 2 at in+4, so sheet 3 is expected to start at in+4, the
        // previous END.
        QCOMPARE(sheets->fieldByName(u"START"_s)->asDate(), in.addDays(4));
        QVERIFY(!desk.child<widgets::DBGrid>(u"DBGridMtl"_s)->isHidden());

        // The button refuses a sheet in the middle; the pop-up item removes it without asking.
        QVERIFY(sheets->setRecNo(2));
        MessageService::setNextAnswer(QMessageBox::Ok);
        desk.window->MTLDelClick();
        QCOMPARE(lastMessage(), u"Удаление непоследнего МТЛ невозможно!"_s);
        QCOMPARE(sheets->recordCount(), 3);
        // The pop-up menu item N10 on the MTLDel button removes the current sheet. The message
        // count stays at 1, so it asks nothing.
        desk.child<QPushButton>(u"MTLDel"_s)->findChild<QMenu *>()->findChild<QAction *>(u"N10"_s)->trigger();
        QCOMPARE(sheets->recordCount(), 2);
        QCOMPARE(MessageService::shownMessages().size(), size_t(1));

        // A new sheet takes the largest number + 1, so numbers never repeat.
        desk.window->MTLAddClick();
        // After sheet 2 is removed, numbers 1 and 3 remain, so the new sheet gets 3 + 1 = 4.
        QCOMPARE(sheets->fieldByName(u"NOM_MTL"_s)->asInteger(), 4);
        MessageService::setNextAnswer(QMessageBox::Yes);
        // With the answer Yes, the button removes the new last sheet, bringing the count back to
        // 2.
        desk.window->MTLDelClick();
        QCOMPARE(sheets->recordCount(), 2);

        // A sheet window closed without saving leaves no sheet behind.
        desk.window->setSheetWindow([](QWidget *, int) { return false; });
        desk.window->btMtlUslClick();
        QCOMPARE(sheets->recordCount(), 2);
        // Four windows were counted: three from the first adds and one from the add after the
        // removal.
        QCOMPARE(windows, 4);
    }

    // A service sheet runs over the stay: from its admission to its discharge, the last when there is none yet.
    void serviceSheetCoversTheStay_data()
    {
        QTest::addColumn<bool>("discharged");
        QTest::newRow("discharged") << true;
        QTest::newRow("still in") << false;
    }

    void serviceSheetCoversTheStay()
    {
        QFETCH(bool, discharged);
        Desk desk(m_fixture);
        dataset::DataSet *sheets = desk.data.dataSet(u"MTL"_s);
        // The stay's dates are set before the service sheet is opened, so the sheet's dates can be
        // compared with them.
        QVERIFY(desk.stays()->edit());
        const QDate in(2024, 3, 10);
        const QDate out(2024, 3, 15);
        desk.stays()->fieldByName(u"IN_STAC"_s)->setAsDate(in);
        if (discharged)
            desk.stays()->fieldByName(u"OUT_STAC"_s)->setAsDate(out);
        else
            desk.stays()->fieldByName(u"OUT_STAC"_s)->clear();
        const int before = sheets->recordCount();
        QDate start, end;
        int kind = -1;
        // Records the kind the window was opened with, and the START and END values the sheet
        // holds when the window is shown.
        desk.window->setSheetWindow([&](QWidget *, int shownKind) {
            kind = shownKind;
            start = sheets->fieldByName(u"START"_s)->asDate();
            end = sheets->fieldByName(u"END"_s)->asDate();
            return true;
        });
        desk.window->btMtlUslClick();
        // The service-sheet button opens kind 1 and stores that same value in VIDMTL.
        QCOMPARE(kind, 1);
        QCOMPARE(start, in);
        // With no discharge date, END is expected to stay null, which QDate() stands for here.
        QCOMPARE(end, discharged ? out : QDate());
        QCOMPARE(sheets->recordCount(), before + 1);
        QCOMPARE(sheets->fieldByName(u"VIDMTL"_s)->asInteger(), 1);
    }

    void operationRemovedOnlyOnYes_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("removed");
        QTest::newRow("yes") << int(QMessageBox::Yes) << true;
        QTest::newRow("no") << int(QMessageBox::No) << false;
    }

    // Checks that removing an operation asks a Yes/No question, and that only Yes deletes the row,
    // both in memory and on disk.
    void operationRemovedOnlyOnYes()
    {
        QFETCH(int, answer);
        QFETCH(bool, removed);
        Desk desk(m_fixture);
        const qint64 id = desk.currentId();
        dataset::DataSet *operations = desk.data.dataSet(u"Operat"_s);
        // Adds an operation with a name that can be recognized, then writes it to disk so the
        // count on disk below is meaningful.
        desk.window->OperAddClick();
        operations->fieldByName(u"FIO"_s)->setAsString(u"Хирургов"_s);
        QVERIFY(operations->post() && operations->flushBuffers());
        const int before = operations->recordCount();
        MessageService::setNextAnswer(QMessageBox::StandardButton(answer));
        desk.window->OperDellClick();
        QCOMPARE(lastMessage(), u" Вы действительно хотите удалить текущую операцию? "_s);
        // The message service also records which buttons the question offered.
        QCOMPARE(MessageService::shownMessages().back().buttons, QMessageBox::Yes | QMessageBox::No);
        QCOMPARE(operations->recordCount(), removed ? before - 1 : before);
        // Buffers are flushed before the database is queried, or an in-memory removal would not
        // yet show on disk.
        QVERIFY(operations->flushBuffers());
        QCOMPARE(StayCardFixture::scalar(desk.path(), u"select count(*) from operat where id=:id and fio='Хирургов'"_s,
                                         {{u"id"_s, id}})
                     .toInt(),
                 removed ? 0 : 1);
    }

    // The care group of a sick leave shows only for a leave issued (a start date from 01.01.1900) for care.
    void careGroupFollowsTheSickLeave_data()
    {
        QTest::addColumn<QDate>("leaveStart");
        QTest::addColumn<bool>("shown");
        // A normal date shows the group. An empty date, and 30 December 1899, count as no leave at
        // all.
        QTest::newRow("issued") << QDate(2024, 2, 1) << true;
        QTest::newRow("no leave") << QDate() << false;
        // 30.12.1899 falls before the cut-off date the test relies on.
        QTest::newRow("day zero") << QDate(1899, 12, 30) << false;
    }

    void careGroupFollowsTheSickLeave()
    {
        QFETCH(QDate, leaveStart);
        QFETCH(bool, shown);
        Desk desk(m_fixture);
        dataset::Table *stays = desk.stays();
        QVERIFY(stays->edit());
        // An invalid QDate is stored as a null QVariant, not as an invalid date value.
        stays->fieldByName(u"BL1_START"_s)->setValue(leaveStart.isValid() ? QVariant(leaveStart) : QVariant());
        stays->fieldByName(u"BL1_POVOD"_s)->setAsInteger(4); // "по уходу"
        QVERIFY(stays->post());
        // The card shown anew, as the staff come back to it.
        QVERIFY(stays->next() && stays->prior());
        QCOMPARE(desk.child<QCheckBox>(u"CheckBox3"_s)->isChecked(), shown);
        QCOMPARE(!desk.child<QGroupBox>(u"GroupBoxCare"_s)->isHidden(), shown);
    }

    // Checks that the representative's delete button removes the row only on Yes, and that it
    // disables itself once no representative is left.
    void representativeIsRemovedOnYes()
    {
        Desk desk(m_fixture);
        const qint64 id = desk.currentId();
        dataset::DataSet *parents = desk.data.dataSet(u"Parents"_s);
        QVERIFY(parents->isActive());
        // Adds a representative for this stay when the fixture has none, so there is always
        // something to remove.
        if (parents->isEmpty()) {
            QVERIFY(parents->append());
            parents->fieldByName(u"ID"_s)->setValue(id);
            parents->fieldByName(u"FAMILY"_s)->setAsString(u"Петров"_s);
            QVERIFY(parents->post() && parents->flushBuffers());
        }
        auto *remove = desk.child<QPushButton>(u"btDelDel"_s);
        // The button is enabled by hand so the test does not depend on the state it was loaded
        // with.
        remove->setEnabled(true);
        MessageService::setNextAnswer(QMessageBox::No);
        remove->click();
        QVERIFY(!parents->isEmpty());
        // After No, the row remains and the button stays enabled.
        QVERIFY(remove->isEnabled());
        MessageService::setNextAnswer(QMessageBox::Yes);
        remove->click();
        // The question is read from the log only after the second click, so the check covers the
        // prompt for the Yes case.
        QCOMPARE(lastMessage(), u"Удалить представителя пациента?"_s);
        QVERIFY(parents->isEmpty());
        QVERIFY(!remove->isEnabled());
        QCOMPARE(
            StayCardFixture::scalar(desk.path(), u"select count(*) from parents where id=:id"_s, {{u"id"_s, id}}).toInt(),
            0);
    }

    // Enter on an operation's code goes on to the next code, over the name, which shows at once.
    void operationCodesNameThemselves()
    {
        Desk desk(m_fixture);
        QVERIFY(activate(desk));
        // Page 3 holds the operation panels; adding an operation builds the panel that holds the
        // code fields.
        desk.child<QTabWidget>(u"PageControl1"_s)->setCurrentIndex(3);
        desk.window->OperAddClick();
        QCoreApplication::processEvents();
        auto *grid = desk.child<widgets::DBCtrlGrid>(u"DBCtrlGrid1"_s);
        QWidget *panel = grid->panel(grid->currentPanel());
        auto *code = panel->findChild<QLineEdit *>(u"DBEditOper"_s);
        code->setFocus(Qt::TabFocusReason);
        // Typing code "2" and pressing Return fills in the name and moves the focus past it to
        // DBEditComplic.
        typeText(code, u"2"_s);
        QTest::keyClick(code, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), panel->findChild<QWidget *>(u"DBEditComplic"_s));
        QCOMPARE(panel->findChild<QLineEdit *>(u"DBEditTextOper"_s)->text(), u"Декомпрессивная трепанация черепа"_s);
    }

    // At the window's size the widest values of the card are shown whole, every page's tab stays in sight, a page
    // turned to does not park the focus in the name strip, and a list is heard by its label, not by what it shows.
    void widestValuesShownWholeAtWindowSize()
    {
        // Builds a main window around the card as it is used in practice, fills in the longest
        // values, and then checks text widths, page sizes, captions, tabs, focus and accessible
        // names.
        Desk desk(m_fixture);
        // The card as the main window holds it: a tiled child of the workspace between the menu bar and the
        // status bar of a client area of 793 x 566.
        QMainWindow mainWindow;
        mainWindow.menuBar()->addMenu(u"Режим"_s);
        auto *workspace = new QMdiArea;
        mainWindow.setCentralWidget(workspace);
        mainWindow.statusBar()->showMessage(u"Готово"_s);
        // Fixes the client area at 793 x 566 below the menu bar, so the checks below use that
        // exact size.
        mainWindow.setFixedSize(793, 566 + mainWindow.menuBar()->sizeHint().height());
        workspace->addSubWindow(desk.window.get())->showMaximized();
        // Takes the card back out of the MDI area before the main window is destroyed, so the Desk
        // still owns its window afterwards.
        const auto release = qScopeGuard([&] { workspace->removeSubWindow(desk.window.get()); });
        mainWindow.show();
        // Answers the document dialog raised when a new record is inserted.
        desk.answerDocumentDialog(true);
        desk.window->bInsertClick();
        dataset::DataSet *stays = desk.stays();
        // The longest region's insurer list holds the longest insurer name of the demo books.
        for (const auto &[field, value] :
             {std::pair{u"NUMBER"_s, u"4000000000000001"_s}, {u"D_NOMBER"_s, u"1234567890"_s},
              {u"OBL"_s, u"1120"_s}, {u"POLIS"_s, u"2001"_s}, {u"F_OKSM"_s, u"704"_s},
              {u"FIO"_s, u"Преображенская Жанна"_s}, {u"RES_LECEN"_s, u"6"_s}, {u"NUM_KARTA"_s, u"1"_s}})
            stays->fieldByName(field)->setAsString(value);
        auto *pages = desk.child<QTabWidget>(u"PageControl1"_s);
        // A page is laid out when it is shown.
        const auto showPageOf = [pages](QWidget *control) {
            for (int i = 0; i < pages->count(); ++i)
                if (pages->widget(i)->isAncestorOf(control))
                    pages->setCurrentIndex(i);
            QCoreApplication::processEvents();
        };

        for (const char16_t *name : {u"DBEditNumber", u"DBEditDNomber", u"DBEditFio"}) {
            auto *edit = desk.child<QLineEdit>(QString::fromUtf16(name));
            showPageOf(edit);
            // The room for text is the contents width minus the frame on both sides and a further
            // 2 pixels on each side.
            const int frame = edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, edit);
            const int room = edit->contentsRect().width() - 2 * frame - 4; // the editor's own margin of 2 a side
            QVERIFY2(!edit->text().isEmpty() && edit->fontMetrics().horizontalAdvance(edit->text()) <= room,
                     qPrintable(edit->objectName() + u": "_s + edit->text()));
        }
        for (const char16_t *name : {u"DBLookupComboBox2", u"DBLookupOksm", u"DBLookupComboBox1", u"DBLookupNpunkt",
                                     u"DBLookupStreet", u"DBLookupSocium", u"DBLookupKategor"}) {
            auto *box = desk.child<QComboBox>(QString::fromUtf16(name));
            showPageOf(box);
            // Asks the style for the rectangle of the edit field inside the combo box, excluding
            // the arrow button.
            QStyleOptionComboBox option;
            option.initFrom(box);
            option.subControls = QStyle::SC_All;
            const int room =
                box->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, box).width();
            // An empty list would pass the width check with nothing to measure, so it must hold at
            // least one entry.
            QVERIFY2(box->count() > 0, qPrintable(box->objectName()));
            // Any entry of the list may be the one chosen.
            for (int i = 0; i < box->count(); ++i)
                QVERIFY2(box->fontMetrics().horizontalAdvance(box->itemText(i)) <= room,
                         qPrintable(box->objectName() + u": "_s + box->itemText(i)));
        }

        // NUM_KARTA was set above, so the row that shows it must be visible.
        QVERIFY(!desk.child<QWidget>(u"numKartaRow"_s)->isHidden());
        // No page needs more room than the window gives it, or its controls would be squeezed (or, in a window
        // of its own, the window would grow).
        for (int i = 0; i < pages->count(); ++i)
            QVERIFY2(pages->widget(i)->minimumSizeHint().height() <= pages->currentWidget()->height() &&
                         pages->widget(i)->minimumSizeHint().width() <= pages->currentWidget()->width(),
                     qPrintable(pages->tabText(i)));
        // No caption is cut either.
        for (int i = 0; i < pages->count(); ++i) {
            // Hidden tabs are skipped because their pages are not laid out.
            if (!pages->isTabVisible(i))
                continue;
            pages->setCurrentIndex(i);
            QCoreApplication::processEvents();
            for (QLabel *label : pages->widget(i)->findChildren<QLabel *>()) {
                if (!label->isVisible() || label->text().isEmpty())
                    continue;
                // A wrapping caption may take more lines where it is narrower.
                const QSize needed = label->wordWrap() ? QSize(0, label->heightForWidth(label->width()))
                                                       : label->sizeHint();
                QVERIFY2(label->width() >= needed.width() && label->height() >= needed.height(),
                         qPrintable(label->text()));
            }
        }
        // RES_LECEN 6 was set above; this check expects it to show the death page, and the tab-bar
        // check below then covers that tab as well.
        QVERIFY(pages->isTabVisible(pages->indexOf(desk.child<QWidget>(u"TabSheetDeath"_s))));
        const QTabBar *tabs = pages->tabBar();
        for (int i = 0; i < pages->count(); ++i)
            QVERIFY2(tabs->rect().contains(tabs->tabRect(i)), qPrintable(pages->tabText(i)));

        // Starts with the focus in a page-0 field, so switching to TabSheet7 must move the focus
        // off the page that is now hidden.
        pages->setCurrentIndex(0);
        desk.child<QWidget>(u"DBEdit1"_s)->setFocus();
        pages->setCurrentWidget(desk.child<QWidget>(u"TabSheet7"_s));
        QWidget *focus = desk.window->focusWidget();
        QVERIFY(focus && desk.child<QWidget>(u"TabSheet7"_s)->isAncestorOf(focus));
        // The focus must land inside the page, but not in its MtlHeader strip.
        QVERIFY2(!desk.child<QWidget>(u"MtlHeader"_s)->isAncestorOf(focus), qPrintable(focus->objectName()));

        for (QComboBox *box : desk.window->findChildren<QComboBox *>()) {
            // Only combo boxes that are bound controls are checked; plain combo boxes are skipped.
            if (!dynamic_cast<widgets::DataControl *>(box))
                continue;
            // The name an assistive tool reads must be the accessible name that was set, not the
            // text of the current item.
            const QString heard = QAccessible::queryAccessibleInterface(box)->text(QAccessible::Name);
            QVERIFY2(!box->accessibleName().isEmpty() && heard == box->accessibleName(),
                     qPrintable(box->objectName() + u": "_s + heard));
        }
        QCOMPARE(QAccessible::queryAccessibleInterface(desk.child<QWidget>(u"DBLookupProfile"_s))
                     ->text(QAccessible::Name),
                 u"Профиль коек"_s);
        QCOMPARE(desk.child<QWidget>(u"DBEditMesAcc2"_s)->accessibleName(), u"Сопутствующее заболевание №2: Код МЭС"_s);
    }

    // What a screen reader says for each control is what the staff read beside it.
    void everyInputHasAName()
    {
        Desk desk(m_fixture);
        // Adding an operation first makes its panels' controls part of the check as well.
        desk.window->OperAddClick(); // the operation panels are made with the first operation
        const QStringList nameless = namelessInputs(desk.window.get());
        QVERIFY2(nameless.isEmpty(), qPrintable(nameless.join(u", "_s)));
    }

    // Every control of the card and of its dialogs that names a field finds it, and a list finds its key and shown
    // fields: a misspelt name would show an empty control and store nothing.
    void everyBoundControlFindsItsField()
    {
        Desk desk(m_fixture);
        desk.window->OperAddClick(); // the operation panels are made with the first operation
        // Creating the card's dialogs without showing them is enough to check their controls'
        // bindings.
        staycard::TNewRec document(desk.data);
        staycard::TfmParents representative(desk.data);
        staycard::TSelectPolis insurer(desk.data);
        staycard::TFind_Dlg search(desk.data);
        staycard::Tkontr results;
        QStringList missing;
        int boundInCard = 0;
        // Walks the card window and each dialog, collecting any control whose named field, list
        // field or key field cannot be found.
        for (QWidget *window : std::initializer_list<QWidget *>{desk.window.get(), &document, &representative,
                                                                  &insurer, &search, &results}) {
            for (widgets::DataControl *control : widgets::dataControls(window)) {
                // A control that names no field is unbound, so there is nothing to check for it.
                if (control->dataField().isEmpty())
                    continue;
                const QString where = window->objectName() + u'/' + dynamic_cast<QWidget *>(control)->objectName();
                // Counts the bound controls found in the card, so a walk that finds nothing cannot
                // pass unnoticed.
                if (window == desk.window.get())
                    ++boundInCard;
                if (!control->field())
                    missing << where + u" ("_s + control->dataField() + u')';
                auto *list = dynamic_cast<widgets::DBLookupComboBox *>(control);
                if (!list)
                    continue;
                // A list with no source has no data set, so every field it names is reported
                // missing.
                const dataset::DataSet *rows = list->listSource() ? list->listSource()->dataSet() : nullptr;
                // listField may name several fields separated by ';'; empty parts are skipped, and
                // the key field is added to the set to check.
                QStringList listed = list->listField().split(u';', Qt::SkipEmptyParts);
                listed << list->keyField();
                for (const QString &name : std::as_const(listed))
                    if (!rows || !rows->findField(name))
                        missing << where + u" list ("_s + name + u')';
            }
        }
        // At least one bound control must be found in the card window, or the empty list of
        // missing fields proves nothing.
        QVERIFY(boundInCard > 0);
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(u", "_s)));
    }

    void enterMovesOnAndPagesStep()
    {
        Desk desk(m_fixture);
        QVERIFY(activate(desk));
        auto *pages = desk.child<QTabWidget>(u"PageControl1"_s);
        auto *family = desk.child<QLineEdit>(u"DBEdit1"_s);
        family->setFocus(Qt::TabFocusReason);
        // Return in the family name field moves the focus on to DBEdit2, as Tab would.
        QTest::keyClick(family, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), desk.child<QWidget>(u"DBEdit2"_s));

        // Tab from the last control of a page leads to the first of the next one.
        pages->setCurrentIndex(4);
        desk.child<QWidget>(u"DBEditFio"_s)->setFocus(Qt::TabFocusReason);
        // Presses Tab at most 60 times, so a focus loop that never leaves page 4 fails instead of
        // hanging the test.
        for (int i = 0; i < 60 && pages->currentIndex() == 4; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCoreApplication::processEvents();
        }
        // The next page after page 4 is expected to be page 0, with the focus inside it.
        QCOMPARE(pages->currentIndex(), 0);
        QVERIFY(pages->currentWidget()->isAncestorOf(QApplication::focusWidget()));
    }
};

// Creates the application object that the widget tests need and runs every private slot of the
// class.
QTEST_MAIN(TestStayCardFields)
#include "TestStayCardFields.moc"
