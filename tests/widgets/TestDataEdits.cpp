/*
 * Exercises the data-aware line edits against an in-memory table reached through a data source.
 * DBEdit mirrors the current record's field and writes back on post, on losing focus or on commit.
 * DBMaskEdit turns edit masks into Qt input masks and writes the shown text. DBDateEdit reads and
 * writes dates, including blank and half-typed ones. Each test builds its own table, fills it from
 * the fixture, binds a source and an edit, then drives keys and focus events. init and cleanup
 * bracket every test with the scripted-dialog session, so message boxes take answers queued by
 * setNextAnswer and are recorded for lastMessage.
 */
#include "DBDateEdit.h"
#include "DBEdit.h"
#include "DBMaskEdit.h"
#include "MessageService.h"
#include "ScriptedDialogs.h"
#include "WidgetFixture.h"

#include <QApplication>
#include <QTest>

using namespace fixture;
using widgets::DBDateEdit;
using widgets::DBEdit;
using widgets::DBMaskEdit;
using widgets::MessageService;

namespace {

// Focus moves to a second widget, as Tab would: the edit writes what it holds.
void leave(QWidget *edit)
{
    // The FocusOut is delivered straight to the edit, so it runs its write-back without a second
    // widget or a real focus change; TabFocusReason is the reason a real Tab would give.
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(edit, &out);
}

QString lastMessage()
{
    const auto &shown = MessageService::shownMessages();
    // Gives the most recent recorded message, or an empty string when none was shown, so a
    // comparison fails instead of reading past an empty list.
    return shown.empty() ? QString() : shown.back().text;
}

} // namespace

class TestDataEdits : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Brackets each test with the scripted-dialog session, so queued answers and recorded messages
    // belong to that test alone.
    void init() { startScriptedTest(); }
    void cleanup() { endScriptedTest(); }

    void showsTheActiveRecordAndFollowsTheCursor()
    {
        // fillStays adds the rows in a fixed order, so the edit first shows the first row's
        // FAMILY, and each cursor move, pending edit, cancel and close is checked as it reaches
        // the edit.
        MemTable stays(stayFields());
        stays.open();
        fillStays(stays);
        DataSource source(&stays);
        DBEdit edit;
        edit.setDataSource(&source);
        edit.setDataField(u"FAMILY"_s);
        QCOMPARE(edit.text(), u"Иванов"_s);
        stays.next();
        QCOMPARE(edit.text(), u"Петрова"_s);
        stays.edit();
        stays.fieldByName(u"FAMILY"_s)->setAsString(u"Петренко"_s);
        // A value set while the table is in edit state shows in the edit before any post; the
        // cancel below restores the stored value.
        QCOMPARE(edit.text(), u"Петренко"_s);
        stays.cancel();
        QCOMPARE(edit.text(), u"Петрова"_s);
        stays.close();
        QCOMPARE(edit.text(), QString());
        // The qualified call reads the flag QLineEdit itself holds, which the edit derives from
        // the table and field state and not only from setReadOnly; a closed table leaves the edit
        // empty and locked.
        QVERIFY(edit.QLineEdit::isReadOnly());
    }

    void typingEditsTheRecordAndThePostTakesTheText()
    {
        MemTable stays(stayFields());
        stays.open();
        fillStays(stays);
        DataSource source(&stays);
        DBEdit edit;
        edit.setDataSource(&source);
        edit.setDataField(u"FAMILY"_s);
        edit.show();
        edit.setFocus();
        // end(false) moves the caret past the last character without selecting, so the typed
        // letter is appended rather than replacing the name.
        edit.end(false);
        typeText(&edit, u"а"_s);
        // The first keystroke puts the table into edit state and marks the edit modified, while
        // the field itself is not yet written.
        QCOMPARE(stays.state(), DataSetState::Edit);
        QVERIFY(edit.isModified());
        QCOMPARE(edit.text(), u"Иванова"_s);
        // The post gathers what the controls hold before it writes.
        QVERIFY(stays.post());
        QCOMPARE(stays.fieldByName(u"FAMILY"_s)->asString(), u"Иванова"_s);
        QVERIFY(!edit.isModified());

        // Escape takes back the typing since the last write; the text written on leaving stays.
        typeText(&edit, u"x"_s);
        // Escape returns to the text as of the last write, here the posted value, dropping the x.
        QTest::keyClick(&edit, Qt::Key_Escape);
        QCOMPARE(edit.text(), u"Иванова"_s);
        QTest::keyClick(&edit, Qt::Key_Backspace);
        leave(&edit);
        // Backspace removed the appended letter, and leaving wrote the shortened text although the
        // record had already been posted once.
        QCOMPARE(stays.fieldByName(u"FAMILY"_s)->asString(), u"Иванов"_s);
    }

    void lengthAndCase_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("maxLength");
        QTest::addColumn<bool>("upper");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        // A maxLength of 0 is not applied, so the limit comes from the bound field: 16 typed
        // digits are cut to the 12 the field takes.
        QTest::newRow("field width") << u"NOMIB"_s << 0 << false << u"1234567890123456"_s << u"123456789012"_s;
        // An own length of 4 wins over the field's width, so only the first four of six digits
        // reach the field.
        QTest::newRow("own length") << u"NOMIB"_s << 4 << false << u"123456"_s << u"1234"_s;
        QTest::newRow("upper latin") << u"STAC_DIAG"_s << 0 << true << u"s72.0"_s << u"S72.0"_s;
        // Upper case has to cover Cyrillic letters, ё included, and not only Latin ones.
        QTest::newRow("upper cyrillic") << u"FAMILY"_s << 0 << true << u"ёлкин"_s << u"ЁЛКИН"_s;
        QTest::newRow("as typed") << u"FAMILY"_s << 0 << false << u"ёлкин"_s << u"ёлкин"_s;
    }
    void lengthAndCase()
    {
        QFETCH(QString, field);
        QFETCH(int, maxLength);
        QFETCH(bool, upper);
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        MemTable stays(stayFields());
        stays.open();
        fillStays(stays);
        DataSource source(&stays);
        DBEdit edit;
        if (maxLength > 0)
            edit.setMaxLength(maxLength);
        edit.setCharCase(upper ? DBEdit::CharCase::Upper : DBEdit::CharCase::Normal);
        edit.setDataSource(&source);
        edit.setDataField(field);
        edit.show();
        edit.setFocus();
        // Selecting all makes the typed text replace the current value instead of being inserted
        // into it.
        edit.selectAll();
        typeText(&edit, typed);
        leave(&edit);
        // trimmed() drops any padding the stored string carries, so only the typed content is
        // compared.
        QCOMPARE(stays.fieldByName(field)->asString().trimmed(), stored);
    }

    void readOnlyWhenTheFieldCannotBeWritten_data()
    {
        QTest::addColumn<QString>("why");
        QTest::newRow("read-only field") << u"field"_s;
        QTest::newRow("read-only table") << u"table"_s;
        QTest::newRow("no automatic edit") << u"autoEdit"_s;
        QTest::newRow("user's wish") << u"user"_s;
        QTest::newRow("empty table") << u"empty"_s;
    }
    void readOnlyWhenTheFieldCannotBeWritten()
    {
        QFETCH(QString, why);
        // SharedStays offers setWritable and setLockedElsewhere, which the table case here and the
        // lock test below need.
        SharedStays stays;
        stays.open();
        if (why != u"empty"_s)
            fillStays(stays);
        DataSource source(&stays);
        DBEdit edit;
        edit.setDataSource(&source);
        edit.setDataField(u"FAMILY"_s);
        // Every cause but the empty table is applied after binding, so the edit has to react to
        // changes made once it is attached.
        if (why == u"field"_s)
            stays.fieldByName(u"FAMILY"_s)->setReadOnly(true);
        if (why == u"table"_s)
            stays.setWritable(false);
        if (why == u"autoEdit"_s)
            source.setAutoEdit(false);
        if (why == u"user"_s)
            edit.setReadOnly(true);
        edit.show();
        edit.setFocus();
        typeText(&edit, u"zz"_s);
        // In every row the keystrokes change nothing: the edit is locked, the table stays in
        // browse, no row is added and the text lacks the typed letters.
        QVERIFY(edit.QLineEdit::isReadOnly());
        QCOMPARE(stays.state(), DataSetState::Browse);
        // An empty table must not gain an appended row from typing; a filled one keeps its three.
        QCOMPARE(stays.recordCount(), why == u"empty"_s ? 0 : 3);
        QVERIFY(!edit.text().contains(u"zz"_s));

        // Without automatic edit the control writes once the program has put the record into edit.
        if (why == u"autoEdit"_s) {
            // edit() succeeds because only automatic edit was off, and the edit unlocks as soon as
            // the table enters edit state.
            QVERIFY(stays.edit());
            QVERIFY(!edit.QLineEdit::isReadOnly());
        }
    }

    void aRecordHeldElsewhereLosesNoKeystrokeSilently()
    {
        SharedStays stays;
        stays.open();
        fillStays(stays);
        // With the record held elsewhere the first keystroke must fail to start an edit; the
        // queued Ok answers the message that reports it.
        stays.setLockedElsewhere(true);
        DataSource source(&stays);
        DBEdit edit;
        edit.setDataSource(&source);
        edit.setDataField(u"FAMILY"_s);
        edit.show();
        edit.setFocus();
        MessageService::setNextAnswer(QMessageBox::Ok);
        typeText(&edit, u"x"_s);
        // The typed x is dropped and reported, so the text keeps the stored value and the table
        // stays in browse.
        QCOMPARE(edit.text(), u"Иванов"_s);
        QCOMPARE(stays.state(), DataSetState::Browse);
        QCOMPARE(lastMessage(), u"Карта редактируется на другом рабочем месте"_s);

        // Once the lock is cleared the same keystroke starts an edit, so the refusal left nothing
        // stuck.
        stays.setLockedElsewhere(false);
        typeText(&edit, u"x"_s);
        QCOMPARE(stays.state(), DataSetState::Edit);
    }

    void aTextTheFieldRefusesStaysAndIsReported_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        QTest::newRow("number") << u"NUM_KARTA"_s << u"1x"_s << u"\"1x\" — неверное число"_s;
        // A value too large for the field's number type gets the same wording as a malformed
        // number.
        QTest::newRow("too big for a small number") << u"NUM_KARTA"_s << u"99999"_s << u"\"99999\" — неверное число"_s;
        // A date in the right shape with an impossible day is refused as well.
        QTest::newRow("date") << u"DR"_s << u"31.02.2000"_s << u"\"31.02.2000\" — неверная дата"_s;
    }
    void aTextTheFieldRefusesStaysAndIsReported()
    {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QString, message);
        MemTable stays(stayFields());
        stays.open();
        fillStays(stays);
        DataSource source(&stays);
        DBEdit edit;
        edit.setDataSource(&source);
        edit.setDataField(field);
        edit.show();
        edit.setFocus();
        const QVariant before = stays.fieldByName(field)->value();
        edit.selectAll();
        typeText(&edit, typed);
        // The answer is queued before commit, which shows the refusal as a message box.
        MessageService::setNextAnswer(QMessageBox::Ok);
        // commit fails, the typed text stays in the edit for correction and the field keeps the
        // value it had before.
        QVERIFY(!edit.commit());
        QCOMPARE(lastMessage(), message);
        QCOMPARE(edit.text(), typed);
        QCOMPARE(stays.fieldByName(field)->value(), before);
    }

    void masksBecomeInputMasks_data()
    {
        QTest::addColumn<QString>("mask");
        QTest::addColumn<QString>("inputMask");
        // Each row pairs one of the edit's own masks, or a literal one, with the Qt input mask
        // toInputMask must return.
        QTest::newRow("ICD-10 code") << DBMaskEdit::icdMask() << u">a00xxxx; "_s;
        QTest::newRow("date") << DBMaskEdit::dateMask() << u"00.00.9999;_"_s;
        QTest::newRow("time") << DBMaskEdit::timeMask() << u"09:99;_"_s;
        // Two required letters come out as AA and the case-off pair as !; of the three sections
        // only the blank character * is kept after the semicolon.
        QTest::newRow("required letters, case off") << u"LL<>a;0;*"_s << u"AA!n;*"_s;
        // H, which Qt reads as a mask code, must come out escaped so it stays a literal, while the
        // already escaped \N is kept as is.
        QTest::newRow("literals that mean something to Qt") << u"\\N-99H;1;_"_s << u"\\N-00\\H;_"_s;
        QTest::newRow("no mask") << QString() << QString();
    }
    void masksBecomeInputMasks()
    {
        QFETCH(QString, mask);
        QFETCH(QString, inputMask);
        QCOMPARE(DBMaskEdit::toInputMask(mask), inputMask);
    }

    // What the edit shows is written, masks applied; a click anywhere past what was typed (an empty code, a
    // half-typed time) puts the caret where the next character goes.
    void maskedTextIsWrittenAsShown_data()
    {
        QTest::addColumn<QString>("mask");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("before");
        QTest::addColumn<bool>("clickPastText");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        const QString icd = DBMaskEdit::icdMask();
        const QString time = DBMaskEdit::timeMask();
        // Lower-case letters typed into the code are raised by the mask before the write.
        QTest::newRow("code raised") << icd << u"STAC_DIAG"_s << QString() << false << u"s72.0"_s << u"S72.0"_s;
        QTest::newRow("short code") << icd << u"STAC_DIAG"_s << QString() << false << u"j18"_s << u"J18"_s;
        // Erasing everything stores an empty string, not the mask's blanks or literals.
        QTest::newRow("code erased") << icd << u"STAC_DIAG"_s << QString() << false << QString() << QString();
        // Four digits typed into the time mask are stored with the colon literal: 0745 becomes
        // 07:45.
        QTest::newRow("time") << time << u"IN_STAC_T"_s << QString() << false << u"0745"_s << u"07:45"_s;
        QTest::newRow("time erased") << time << u"IN_STAC_T"_s << QString() << false << QString() << QString();
        // With 0 in the middle section the literals stay out of the stored value: 1234 is stored,
        // not 12-34.
        QTest::newRow("literals dropped") << u"00-00;0;_"_s << u"NOMIB"_s << QString() << false << u"1234"_s
                                          << u"1234"_s;
        // The click lands at the right end, past the blanks; the edit must put the caret at the
        // first empty position so the rest of the code follows what was typed.
        QTest::newRow("click into an empty code") << icd << u"STAC_DIAG"_s << QString() << true << u"j18.0"_s
                                                  << u"J18.0"_s;
        QTest::newRow("click after a begun code") << icd << u"STAC_DIAG"_s << u"J1"_s << true << u"8.0"_s
                                                  << u"J18.0"_s;
        QTest::newRow("click after a begun time") << time << u"IN_STAC_T"_s << u"07"_s << true << u"45"_s
                                                  << u"07:45"_s;
    }
    void maskedTextIsWrittenAsShown()
    {
        QFETCH(QString, mask);
        QFETCH(QString, field);
        QFETCH(QString, before);
        QFETCH(bool, clickPastText);
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        MemTable stays(stayFields());
        stays.open();
        fillStays(stays);
        DataSource source(&stays);
        DBMaskEdit edit;
        edit.setEditMask(mask);
        edit.setDataSource(&source);
        edit.setDataField(field);
        // A fixed width of 200 puts the click, 5 pixels from the right edge, well past any typed
        // text.
        edit.resize(200, edit.sizeHint().height());
        edit.show();
        edit.setFocus();
        edit.selectAll();
        QTest::keyClick(&edit, Qt::Key_Delete);
        // Clearing and going home first makes before and typed start at the first mask position
        // whatever the stored value was.
        edit.home(false);
        typeText(&edit, before);
        if (clickPastText)
            QTest::mouseClick(&edit, Qt::LeftButton, {}, QPoint(edit.width() - 5, edit.height() / 2));
        typeText(&edit, typed);
        leave(&edit);
        QCOMPARE(stays.fieldByName(field)->asString().trimmed(), stored);
    }

    void theFieldsMaskAppliesWithoutAnOwnOne()
    {
        MemTable stays(stayFields());
        stays.open();
        fillStays(stays);
        // The mask is set on the field only; the edit has no setEditMask of its own and takes the
        // field's on binding.
        stays.fieldByName(u"IN_STAC_T"_s)->setEditMask(DBMaskEdit::timeMask());
        DataSource source(&stays);
        DBMaskEdit edit;
        edit.setDataSource(&source);
        edit.setDataField(u"IN_STAC_T"_s);
        QCOMPARE(edit.inputMask(), u"09:99;_"_s);
        // maskedText includes the mask's literals, so the first row's time shows as 09:30.
        QCOMPARE(edit.maskedText(), u"09:30"_s);
    }

    void dateEditReadsWritesAndClears()
    {
        MemTable stays(stayFields());
        stays.open();
        fillStays(stays);
        DataSource source(&stays);
        DBDateEdit edit;
        edit.setDataSource(&source);
        edit.setDataField(u"DR"_s);
        edit.show();
        edit.setFocus();
        QCOMPARE(edit.date(), QDate(1950, 5, 1));
        QVERIFY(!edit.isBlank());

        edit.selectAll();
        QTest::keyClick(&edit, Qt::Key_Delete);
        edit.home(false);
        // Only digits are typed and the mask supplies the dots, so 02031951 reads as day 2, month
        // 3, year 1951.
        typeText(&edit, u"02031951"_s);
        leave(&edit);
        QCOMPARE(stays.fieldByName(u"DR"_s)->asDate(), QDate(1951, 3, 2));

        // Emptied, the date is null: no row of dots is stored.
        edit.selectAll();
        QTest::keyClick(&edit, Qt::Key_Delete);
        // With every digit position empty isBlank is true, and leaving stores null without any
        // refusal message.
        QVERIFY(edit.isBlank());
        leave(&edit);
        QVERIFY(stays.fieldByName(u"DR"_s)->isNull());
        QVERIFY(MessageService::shownMessages().empty());

        // A card without a birth date shows the empty mask; the program's date guard reads it with its blanks.
        stays.post();
        // The post saves the cleared date before moving; the third record has no birth date.
        stays.setRecNo(3);
        QVERIFY(edit.isBlank());
        // The dots are kept and each empty digit shows as a space.
        QCOMPARE(edit.maskedText(), u"  .  .    "_s);

        // A day or month with its leading digit blanked out still reads.
        edit.home(false);
        typeText(&edit, u"01032020"_s);
        edit.home(false);
        QTest::keyClick(&edit, Qt::Key_Delete);
        // Delete at home blanks the day's leading 0, giving " 1.03.2020", which must still read as
        // 1 March 2020.
        QCOMPARE(edit.maskedText(), u" 1.03.2020"_s);
        leave(&edit);
        QCOMPARE(stays.fieldByName(u"DR"_s)->asDate(), QDate(2020, 3, 1));

        // setDate writes straight to the field, returns true and reformats the text as
        // day.month.year.
        QVERIFY(edit.setDate(QDate(2000, 12, 31)));
        QCOMPARE(stays.fieldByName(u"DR"_s)->asDate(), QDate(2000, 12, 31));
        QCOMPARE(edit.text(), u"31.12.2000"_s);
    }

    void anIncompleteDateIsKeptAndReported()
    {
        MemTable stays(stayFields());
        stays.open();
        fillStays(stays);
        DataSource source(&stays);
        DBDateEdit edit;
        edit.setDataSource(&source);
        edit.setDataField(u"DR"_s);
        edit.show();
        edit.setFocus();
        edit.selectAll();
        QTest::keyClick(&edit, Qt::Key_Delete);
        edit.home(false);
        typeText(&edit, u"1203"_s);
        // Only day and month were typed, so the year is blank and date() is invalid.
        QVERIFY(!edit.date().isValid());
        QCOMPARE(edit.maskedText(), u"12.03.    "_s);
        MessageService::setNextAnswer(QMessageBox::Ok);
        leave(&edit);
        // The message quotes the text without its trailing blanks; the old stored date stays and
        // the half-typed text is kept for correction.
        QCOMPARE(lastMessage(), u"\"12.03.\" — неверная дата"_s);
        QCOMPARE(stays.fieldByName(u"DR"_s)->asDate(), QDate(1950, 5, 1));
        QCOMPARE(edit.maskedText(), u"12.03.    "_s);
    }
};

QTEST_MAIN(TestDataEdits)
#include "TestDataEdits.moc"
