/*
 * Runs Qt Test cases against the stay card window (TStac), driven through a Desk that opens the
 * window over the database prepared by a StayCardFixture. initTestCase prepares the shared fixture
 * once, and each test then builds its own Desk for a stay type. The tests press the window's
 * buttons by calling their slots directly, or send mouse and key events to named child widgets.
 * Answers to message boxes, dialogs and the results window are queued before the action that shows
 * them. Each test then checks the stays dataset, which toolbar buttons are enabled, the recorded
 * messages, and the rows actually stored, read back with scalar queries on the desk's database
 * path.
 */
#include "StayDesk.h"
#include "../widgets/WidgetInput.h"

#include "CardRoutines.h"
#include "IdentificationStamp.h"
#include "TStac.h"
#include "Tkontr.h"

#include "DBCheckListBox.h"
#include "DBComboBox.h"
#include "DBCtrlGrid.h"
#include "DBEdit.h"
#include "DBLookupComboBox.h"
#include "DBRadioGroup.h"
#include "FlashHint.h"
#include "MessageService.h"

#include "DataSet.h"
#include "Field.h"
#include "FieldValue.h"
#include "MemTable.h"
#include "Table.h"

#include <QAction>
#include <QMenu>
#include <QRadioButton>
#include <QCheckBox>
#include <QPushButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QTabWidget>
#include <QToolButton>

using namespace Qt::Literals::StringLiterals;
using staycard::TStac;
using widgets::MessageService;


// QTEST_MAIN runs every private slot of this object in declaration order. Each slot ending in
// _data supplies the rows for the slot of the same name, and that slot runs once per row.
class TestStayCard : public QObject
{
    Q_OBJECT

private:
    // Prepared once in initTestCase and handed to most Desks. intermediateCard builds and prepares
    // its own fixture for its upgraded row.
    StayCardFixture m_fixture;

private Q_SLOTS:
    // Runs once before any test. If prepare fails, QtTest skips every test instead of letting each
    // one fail against an unprepared database.
    void initTestCase() { QVERIFY(m_fixture.prepare()); }

    // Runs before every test function, once per data row, so each row starts its own scripted
    // session.
    void init() { startScriptedTest(); }
    // Runs after every test function or data row and closes the session that init opened.
    void cleanup() { endScriptedTest(); }

    // Each row opens the desk on the stay type given in its type column.
    void browsingStaysWithinTheType_data()
    {
        QTest::addColumn<int>("type");
        QTest::newRow("24-hour") << 1;
        QTest::newRow("day hospital") << 2;
    }

    // The arrows walk every stay of the current type and no other; the toolbar follows the ends.
    void browsingStaysWithinTheType()
    {
        QFETCH(int, type);
        Desk desk(m_fixture, type);
        QVERIFY2(desk.opened, qPrintable(desk.data.errorString()));
        // The expected count is read from disk with the same type filter the card is expected to
        // apply.
        const int expected = StayCardFixture::scalar(desk.path(), u"select count(*) from stacion where tip_stac=:t"_s,
                                                     {{u"t"_s, type}})
                                 .toInt();
        // With a single stay both ends are the same record, so the start and end toolbar checks
        // below could not both hold.
        QVERIFY(expected > 1);
        // On opening, the card stands on the first stay, so only the forward buttons are active.
        QVERIFY(!desk.enabled(u"bTop"_s) && !desk.enabled(u"bPrior"_s));
        QVERIFY(desk.enabled(u"bNext"_s) && desk.enabled(u"bBottom"_s));
        QSet<qint64> seen;
        // The guard allows at most expected + 1 passes, so a Next button that never disables
        // cannot loop forever. A stay of another type fails the QCOMPARE before it is counted.
        for (int guard = 0; guard <= expected; ++guard) {
            QCOMPARE(desk.stays()->fieldByName(u"TIP_STAC"_s)->asInteger(), type);
            seen.insert(desk.currentId());
            if (!desk.enabled(u"bNext"_s))
                break;
            desk.window->bNextClick();
        }
        // The ids go into a set, so revisiting a stay leaves seen short of expected even if the
        // step count matches.
        QCOMPARE(seen.size(), expected);
        QVERIFY(!desk.enabled(u"bNext"_s) && !desk.enabled(u"bBottom"_s));
        QVERIFY(desk.enabled(u"bTop"_s) && desk.enabled(u"bPrior"_s));
        const qint64 last = desk.currentId();
        // After jumping to the top, bBottom must bring the card back to the same last stay found
        // by stepping.
        desk.window->bTopClick();
        QVERIFY(desk.currentId() != last);
        desk.window->bBottomClick();
        QCOMPARE(desk.currentId(), last);
    }

    void newCardsTakeConsecutiveIds()
    {
        Desk desk(m_fixture);
        QVERIFY(desk.opened);
        // Each insert must advance the counter by one, so the i-th new card gets before + i. With
        // before = 100, the cards get ids 101 and 102.
        const qint64 before = desk.counter();
        // The new cards are filled as a stored one, so that they pass the check and can be saved.
        QVariantMap stored;
        // The values of the current stored stay are captured once and copied into both new cards.
        for (const dataset::Field *field : desk.stays()->fields())
            stored.insert(field->fieldName(), field->value());
        for (int i = 1; i <= 2; ++i) {
            // A true answer is queued for the document dialog that bInsertClick opens. Its caption
            // is then read from dialogCaptions.
            desk.answerDocumentDialog(true);
            desk.window->bInsertClick();
            QCOMPARE(desk.dialogCaptions.last(), u"Завести нового пациента ..."_s);
            QCOMPARE(desk.currentId(), before + i);
            QCOMPARE(desk.counter(), before + i);
            QVERIFY(desk.child<QToolButton>(u"bSave"_s)->isEnabled());
            QVERIFY(desk.child<QTabWidget>(u"PageControl1"_s)->isEnabled());
            // ID is skipped so the copied values do not overwrite the id the insert just issued.
            for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
                if (it.key() != u"ID")
                    desk.stays()->fieldByName(it.key())->setValue(it.value());
            }
            // Each new card gets its own NOMIB, 900001 and then 900002, instead of the copied one.
            desk.stays()->fieldByName(u"NOMIB"_s)->setValue(900000 + i);
            desk.window->bSaveClick();
            QVERIFY(!desk.child<QToolButton>(u"bSave"_s)->isEnabled());
            // Reading tip_stac back proves the row reached disk, with type 1 from the default
            // desk.
            QCOMPARE(desk.onDisk(u"tip_stac"_s, before + i).toInt(), 1);
        }
    }

    void cancelledDocumentDialogLeavesTheTableAsItWas()
    {
        Desk desk(m_fixture);
        // The row count and the counter are taken before the insert, so the test can show that
        // nothing was added or issued.
        const int rows = desk.stays()->recordCount();
        const qint64 counter = desk.counter();
        // Queues a cancelling answer, so the document dialog is refused at the first step.
        desk.answerDocumentDialog(false);
        desk.window->bInsertClick();
        // Only the document dialog appeared; no other dialog followed the refusal.
        QCOMPARE(desk.dialogCaptions.size(), 1);
        QVERIFY(!desk.stays()->isEditing());
        QCOMPARE(desk.stays()->recordCount(), rows);
        // The card still stands on a stored stay with a positive id.
        QVERIFY(desk.currentId() > 0);
        QCOMPARE(desk.counter(), counter);
        QVERIFY(!desk.child<QToolButton>(u"bSave"_s)->isEnabled());
    }

    // obl goes into the card's OBL. stampedMcod is the MCOD the stamp is built for, while the card
    // itself gets MCOD 110001. withPolis says whether the trimmed policy enters the stamp. kept
    // says whether the stamp survives the save.
    void saveKeepsOrClearsTheIdentificationStamp_data()
    {
        QTest::addColumn<QString>("obl");
        QTest::addColumn<QString>("stampedMcod");
        QTest::addColumn<bool>("withPolis");
        QTest::addColumn<bool>("kept");
        // Rows with obl 2000 keep a stamp built for 110001, with or without the policy, and clear
        // one built for 999999. The row with obl 1137 keeps even the 999999 stamp.
        QTest::newRow("out of region, stamp matches") << u"2000"_s << u"110001"_s << true << true;
        QTest::newRow("out of region, stamp without policy") << u"2000"_s << u"110001"_s << false << true;
        QTest::newRow("out of region, stale stamp") << u"2000"_s << u"999999"_s << true << false;
        QTest::newRow("home region, stale stamp") << u"1137"_s << u"999999"_s << true << true;
    }

    void saveKeepsOrClearsTheIdentificationStamp()
    {
        QFETCH(QString, obl);
        QFETCH(QString, stampedMcod);
        QFETCH(bool, withPolis);
        QFETCH(bool, kept);
        Desk desk(m_fixture);
        dataset::Table *stays = desk.stays();
        const qint64 id = desk.currentId();
        const QString polis = stays->fieldByName(u"POLIS"_s)->asString().trimmed();
        // The stamp comes from the same identification routine over the stay id text, the chosen
        // MCOD and either the trimmed policy or an empty string.
        const QString stamp =
            db::identificationStamp(db::stayIdText(double(id)), stampedMcod, withPolis ? polis : QString());
        QVERIFY(stays->edit());
        stays->fieldByName(u"OBL"_s)->setAsString(obl);
        // The card's MCOD is fixed to 110001, so stampedMcod 110001 matches the card and 999999
        // does not.
        stays->fieldByName(u"MCOD"_s)->setAsString(u"110001"_s);
        stays->fieldByName(u"HASH"_s)->setAsString(stamp);
        // An unposted change of the operations goes to disk with the same save.
        dataset::DataSet *operations = desk.data.dataSet(u"Operat"_s);
        // An operation row is appended and left unposted, so the single save must post and write
        // it along with the stay.
        QVERIFY(operations->append());
        operations->fieldByName(u"ID"_s)->setValue(id);
        operations->fieldByName(u"FIO"_s)->setAsString(u"Хирургов"_s);
        // Save is enabled explicitly before clicking, since the edits here were made on the
        // datasets and not through the window's controls.
        desk.window->enableSave();
        desk.window->bSaveClick();
        QVERIFY(!stays->isEditing() && !operations->isEditing());
        // An empty expected string stands for a cleared stamp; the stored hash is trimmed before
        // comparing.
        QCOMPARE(desk.onDisk(u"hash"_s, id).toString().trimmed(), kept ? stamp : QString());
        // Exactly one operation row with this surgeon is stored under the stay, so the operation
        // was written once.
        QCOMPARE(StayCardFixture::scalar(desk.path(), u"select count(*) from operat where id=:id and fio='Хирургов'"_s,
                                         {{u"id"_s, id}})
                     .toInt(),
                 1);
    }

    void aCardThatFailsTheCheckIsKept_data()
    {
        // Four actions all run the card check before leaving or committing the card: next, last,
        // save and new card.
        QTest::addColumn<QString>("action");
        QTest::newRow("next") << u"next"_s;
        QTest::newRow("last") << u"last"_s;
        QTest::newRow("save") << u"save"_s;
        QTest::newRow("new card") << u"new"_s;
    }

    // Moving, saving or starting a new card stops at the results window; returning to editing keeps the
    // card current with what was typed, and nothing of it reaches the disk.
    void aCardThatFailsTheCheckIsKept()
    {
        QFETCH(QString, action);
        Desk desk(m_fixture);
        dataset::Table *stays = desk.stays();
        const qint64 id = desk.currentId();
        const QString family = desk.onDisk(u"family"_s, id).toString().trimmed();
        const int rows = stays->recordCount();
        QVERIFY(stays->edit());
        // An empty FAMILY is the one finding the check reports on this card.
        stays->fieldByName(u"FAMILY"_s)->setAsString({});
        desk.window->enableSave();
        QStringList shownLines;
        // The results window will answer ReturnToEditing and record the lines it shows into
        // shownLines.
        answerResults(staycard::Tkontr::Outcome::ReturnToEditing, &shownLines);

        if (action == u"next")
            desk.window->bNextClick();
        else if (action == u"last")
            desk.window->bBottomClick();
        else if (action == u"save")
            desk.window->bSaveClick();
        else
            desk.window->bInsertClick();

        // Exactly one finding is shown, whatever action triggered the check.
        QCOMPARE(shownLines, QStringList{u"Не указана фамилия"_s});
        // No document dialog was opened, even for the new-card action, so the failed check stopped
        // bInsertClick before that step.
        QVERIFY(desk.dialogCaptions.isEmpty());
        QVERIFY(stays->isEditing());
        QCOMPARE(desk.currentId(), id);
        QCOMPARE(stays->recordCount(), rows);
        // The emptied family is still in the edit buffer, and the stored family read from disk
        // below is unchanged.
        QCOMPARE(stays->fieldByName(u"FAMILY"_s)->asString().trimmed(), QString());
        QVERIFY(desk.enabled(u"bSave"_s));
        QCOMPARE(desk.onDisk(u"family"_s, id).toString().trimmed(), family);
    }

    // "Контроль" says so when the card is clean, and lists what it finds otherwise.
    void controlReportsEitherWay()
    {
        Desk desk(m_fixture);
        dataset::Table *stays = desk.stays();
        QVERIFY(stays->edit());
        // Queues Ok for the message box that reports a card without critical errors.
        MessageService::setNextAnswer(QMessageBox::Ok);
        desk.window->bControlClick();
        QCOMPARE(MessageService::shownMessages().size(), size_t(1));
        QCOMPARE(MessageService::shownMessages().front().text, u"В текущей записи критических ошибок не найдено"_s);

        // Clearing SOCIUM gives the check exactly one finding on its second run.
        stays->fieldByName(u"SOCIUM"_s)->clear();
        QStringList shownLines;
        answerResults(staycard::Tkontr::Outcome::ReturnToEditing, &shownLines);
        desk.window->bControlClick();
        QCOMPARE(shownLines, QStringList{u"Не указано социальное положение"_s});
        // The second run shows its finding in the results window, not in a message box. The
        // recorded messages still hold only the first run's one.
        QCOMPARE(MessageService::shownMessages().size(), size_t(1));
        QVERIFY(stays->isEditing());
    }

    // "Проверка иногороднего" runs the out-of-region check alone, on the card as it is stored.
    void outOfRegionButtonListsItsFindings()
    {
        Desk desk(m_fixture);
        dataset::Table *stays = desk.stays();
        QVERIFY(stays->edit());
        // OPLAT, POL_OBL and F_STREET are set and posted first, because the button checks the card
        // as stored.
        stays->fieldByName(u"OPLAT"_s)->setValue(1);
        stays->fieldByName(u"POL_OBL"_s)->setAsString(u"4500"_s);
        stays->fieldByName(u"F_STREET"_s)->setValue(0);
        QVERIFY(stays->post());
        // The button is reached by name and clicked with the mouse, so it must also be enabled for
        // the click to count.
        auto *button = desk.child<QToolButton>(u"btIngor"_s);
        QVERIFY(button->isEnabled());
        QStringList lines;
        answerResults(staycard::Tkontr::Outcome::ReturnToEditing, &lines);
        QTest::mouseClick(button, Qt::LeftButton);
        // The first line is a heading, and the street-type finding follows somewhere in the list.
        QCOMPARE(lines.value(0), u"Обнаружены ошибки заполнения иногородних больных:"_s);
        QVERIFY(lines.contains(u"У иногороднего больного не указан тип улицы"_s));
    }

    // "Не сохранять внесенные изменения" on a new card: the card and the operations stored under its number
    // go, the cards before it stay as they were.
    void discardingANewCardRemovesItAndWhatItStored()
    {
        Desk desk(m_fixture);
        const int rows = desk.stays()->recordCount();
        const qint64 first = desk.currentId();
        // The first stay's operation count is saved, to show later that discarding the new card
        // leaves it alone.
        const QVariant firstOperations = StayCardFixture::scalar(
            desk.path(), u"select count(*) from operat where id=:id"_s, {{u"id"_s, first}});
        desk.answerDocumentDialog(true);
        desk.window->bInsertClick();
        const qint64 id = desk.currentId();
        QVERIFY(id != first);
        // The new card's operation is posted and flushed, so it is already on disk before the card
        // is discarded.
        desk.window->OperAddClick();
        dataset::DataSet *operations = desk.data.dataSet(u"Operat"_s);
        operations->fieldByName(u"FIO"_s)->setAsString(u"Хирургов"_s);
        QVERIFY(operations->post() && operations->flushBuffers());
        const QString countOfNew = u"select count(*) from operat where id=:id"_s;
        QCOMPARE(StayCardFixture::scalar(desk.path(), countOfNew, {{u"id"_s, id}}).toInt(), 1);
        // A sheet the new card already stored goes with it too.
        desk.window->setSheetWindow([](QWidget *, int) { return true; });
        desk.window->btMtlUslClick();
        const QString sheetsOfNew = u"select count(*) from mtl where id=:id"_s;
        QCOMPARE(StayCardFixture::scalar(desk.path(), sheetsOfNew, {{u"id"_s, id}}).toInt(), 1);

        // bSaveClick brings up the results window, and it is answered with DiscardChanges.
        answerResults(staycard::Tkontr::Outcome::DiscardChanges);
        desk.window->bSaveClick();

        QVERIFY(!desk.stays()->isEditing());
        QCOMPARE(desk.stays()->recordCount(), rows);
        // The discarded card can no longer be found by id, and the row count is back to its value
        // before the insert.
        QVERIFY(!desk.stays()->locate(u"ID"_s, {id}));
        QCOMPARE(StayCardFixture::scalar(desk.path(), countOfNew, {{u"id"_s, id}}).toInt(), 0);
        QCOMPARE(StayCardFixture::scalar(desk.path(), sheetsOfNew, {{u"id"_s, id}}).toInt(), 0);
        QCOMPARE(StayCardFixture::scalar(desk.path(), u"select count(*) from stacion where id=:id"_s,
                                         {{u"id"_s, id}})
                     .toInt(),
                 0);
        // The first stay's operations count equals the one read before, so only rows under the new
        // id were removed.
        QCOMPARE(StayCardFixture::scalar(desk.path(), countOfNew, {{u"id"_s, first}}), firstOperations);
    }

    void deleteAsksFirst_data()
    {
        // The button is carried as int in the data column and cast back to StandardButton when
        // queued.
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("deleted");
        QTest::newRow("yes") << int(QMessageBox::Yes) << true;
        QTest::newRow("no") << int(QMessageBox::No) << false;
    }

    void deleteAsksFirst()
    {
        QFETCH(int, answer);
        QFETCH(bool, deleted);
        Desk desk(m_fixture);
        const qint64 id = desk.currentId();
        // The queued answer goes to the confirmation box that bDeleteClick shows first.
        MessageService::setNextAnswer(QMessageBox::StandardButton(answer));
        desk.window->bDeleteClick();
        QCOMPARE(MessageService::shownMessages().size(), size_t(1));
        const auto &asked = MessageService::shownMessages().front();
        // The question is compared exactly, including its leading and trailing spaces.
        QCOMPARE(asked.text, u" Вы действительно хотите удалить текущую запись? "_s);
        QCOMPARE(asked.icon, MessageService::Icon::Warning);
        QCOMPARE(asked.buttons, QMessageBox::Yes | QMessageBox::No);
        // With count(*) as the field, onDisk counts the rows with this id: 0 after Yes and 1 after
        // No.
        QCOMPARE(desk.onDisk(u"count(*)"_s, id).toInt(), deleted ? 0 : 1);
        // Only after a deletion does the card move on to another stay.
        QCOMPARE(desk.currentId() != id, deleted);
    }

    void closeAnswers_data()
    {
        // Yes writes the edits and closes the window. No closes without writing. Cancel keeps the
        // window open with both edits still pending.
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("closes");
        QTest::addColumn<bool>("written");
        QTest::newRow("yes") << int(QMessageBox::Yes) << true << true;
        QTest::newRow("no") << int(QMessageBox::No) << true << false;
        QTest::newRow("cancel") << int(QMessageBox::Cancel) << false << false;
    }

    void closeAnswers()
    {
        QFETCH(int, answer);
        QFETCH(bool, closes);
        QFETCH(bool, written);
        Desk desk(m_fixture);
        // A card with an operation, and the operation edited too: dropping the stay's edit must not write the
        // operation's on the way.
        dataset::DataSet *operations = desk.data.dataSet(u"Operat"_s);
        // Steps forward until a stay with operations is current, stopping at the last stay if none
        // has any.
        while (operations->isEmpty() && desk.stays()->next()) {
        }
        QVERIFY(!operations->isEmpty());
        const auto surgeons = [&desk](const QString &fio) {
            return StayCardFixture::scalar(desk.path(), u"select count(*) from operat where fio=:fio"_s,
                                           {{u"fio"_s, fio}})
                .toInt();
        };
        // No operation is stored under this surgeon name yet, so a later count of 1 can only come
        // from this close.
        QCOMPARE(surgeons(u"Хирургова"_s), 0);
        const qint64 id = desk.currentId();
        const QString before = desk.onDisk(u"family"_s, id).toString().trimmed();
        // The family is typed into DBEdit1 as a user would, and commit moves the text into the
        // field, which puts the stays in edit.
        auto *family = desk.child<widgets::DBEdit>(u"DBEdit1"_s);
        family->setFocus();
        family->selectAll();
        typeText(family, u"Новикова"_s);
        QVERIFY(family->commit());
        QVERIFY(desk.stays()->isEditing());
        QVERIFY(desk.window->hasUnsavedWork());
        // The operation is also put in edit, so each answer must treat both datasets alike.
        QVERIFY(operations->edit());
        QVERIFY(operations->field(u"FIO"_s).setAsString(u"Хирургова"_s));

        MessageService::setNextAnswer(QMessageBox::StandardButton(answer));
        // close() returns whether the window actually closed; the single question it asks is
        // checked afterwards.
        QCOMPARE(desk.window->close(), closes);
        QCOMPARE(MessageService::shownMessages().front().text, u"Сохранить сделанные изменения"_s);
        QCOMPARE(MessageService::shownMessages().front().buttons,
                 QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        QCOMPARE(desk.onDisk(u"family"_s, id).toString().trimmed(), written ? u"Новикова"_s : before);
        QCOMPARE(surgeons(u"Хирургова"_s), written ? 1 : 0);
        // After a close, the data no longer reports an open stay window or a card view, and
        // neither dataset is left in edit.
        QCOMPARE(desk.data.stayWindowOpen(), !closes);
        QCOMPARE(desk.stays()->isEditing(), !closes);
        QCOMPARE(operations->isEditing(), !closes);
        QCOMPARE(desk.data.stayCardView() != nullptr, !closes);
    }

    void intermediateCard_data()
    {
        // The upgraded row prepares a second fixture with prepare(true) and opens the desk on it.
        // The demo row uses the shared fixture.
        QTest::addColumn<bool>("upgraded");
        QTest::newRow("demo") << false;
        QTest::newRow("upgraded from the old layout") << true;
    }

    // The new card copies every field of the one it continues, whatever order the table keeps its fields in.
    void intermediateCard()
    {
        QFETCH(bool, upgraded);
        // Prepared only for the upgraded row; for the demo row it stays unused.
        StayCardFixture old;
        if (upgraded)
            QVERIFY(old.prepare(true));
        Desk desk(upgraded ? old : m_fixture);
        QVERIFY(desk.opened);
        dataset::Table *stays = desk.stays();
        // A final card is not continued.
        const int rows = stays->recordCount();
        QVERIFY(stays->edit());
        // NUM_KARTA 0 marks a final card, so bIntervalClick must add no row and leave the stays
        // out of edit.
        stays->fieldByName(u"NUM_KARTA"_s)->setAsInteger(0);
        QVERIFY(stays->post());
        desk.window->bIntervalClick();
        QCOMPARE(stays->recordCount(), rows);
        QVERIFY(!stays->isEditing());

        QVERIFY(stays->edit());
        stays->fieldByName(u"NUM_KARTA"_s)->setAsInteger(1);
        // The card is given a nonzero card number, a fill date, a NOMIB and the local region
        // before posting.
        stays->fieldByName(u"DATA_ZAPOL"_s)->setAsDate(QDate(2020, 5, 4));
        stays->fieldByName(u"NOMIB"_s)->setAsString(u"202400012345"_s);
        stays->fieldByName(u"POL_OBL"_s)->setAsString(u"1137"_s); // a local patient: no out-of-region findings
        QVERIFY(stays->post());
        // Values are captured by field index, so the copy can be compared field by field even when
        // the table's field order differs.
        const QVector<QVariant> original = stays->activeValues();
        const qint64 counter = desk.counter();
        QStringList status;
        // Status texts are collected while the window is listened to. The connection is dropped
        // before the list goes out of scope.
        const auto listening = connect(desk.window.get(), &TStac::statusMessage, this,
                                       [&status](const QString &text) { status << text; });
        // The clock spans bIntervalClick alone; a hint that waited for the user would push it over
        // one second.
        QElapsedTimer clock;
        clock.start();
        desk.window->bIntervalClick();
        // The hint does not hold the user up.
        QVERIFY(clock.elapsed() < 1000);
        // The status line shows the copy's admission date.
        QVERIFY(!status.isEmpty());
        QVERIFY(status.last().contains(stays->fieldByName(u"IN_STAC"_s)->asDate().toString(u"dd.MM.yyyy"_s)));
        disconnect(listening); // the window says its last word as it goes, after the list is gone
        QVERIFY(FlashHint::isShown());
        // The copy is left as an unsaved insert rather than being stored at once.
        QCOMPARE(stays->state(), dataset::DataSetState::Insert);
        QVERIFY(desk.window->hasUnsavedWork());
        const int idIndex = stays->fieldByName(u"ID"_s)->index();
        const int outIndex = stays->fieldByName(u"OUT_STAC"_s)->index();
        const int dzIndex = stays->fieldByName(u"DZ"_s)->index();
        // Across MemStacion's fields, ID must be the next counter value, OUT_STAC must be empty
        // and DZ must be today. Every other field must read as the original value formatted by
        // FieldValue::toText for that field's type.
        for (int i = 0; i < desk.data.memTable(u"MemStacion"_s)->fieldCount(); ++i) {
            const QVariant value = stays->field(i)->value();
            if (i == idIndex)
                QCOMPARE(qint64(value.toDouble()), counter + 1);
            else if (i == outIndex)
                QVERIFY(stays->field(i)->isNull());
            else if (i == dzIndex)
                QCOMPARE(value.toDate(), QDate::currentDate());
            else
                QVERIFY2(stays->field(i)->asString() == dataset::FieldValue::toText(original.at(i), stays->field(i)->type()),
                         qPrintable(stays->field(i)->fieldName()));
        }
        // The hint disappears by itself; the test waits up to ten seconds for that.
        QTRY_VERIFY_WITH_TIMEOUT(!FlashHint::isShown(), 10000);
        const QList<dataset::Field *> fields = stays->fields();
        // MemStacion has as many fields as the stays have data fields, so the loop above, bounded
        // by MemStacion's count, covered every data field.
        QCOMPARE(desk.data.memTable(u"MemStacion"_s)->fieldCount(),
                 std::count_if(fields.cbegin(), fields.cend(),
                               [](const dataset::Field *f) { return f->kind() == dataset::FieldKind::Data; }));
    }

    // With no identifier to issue, a new or an intermediate card is given up with the reason; nothing is stored.
    void cardWithoutAnIssuableIdIsGivenUp_data()
    {
        // The new-card row goes through the document dialog, and the intermediate row through
        // bIntervalClick.
        QTest::addColumn<bool>("intermediate");
        QTest::newRow("new card") << false;
        QTest::newRow("intermediate card") << true;
    }

    void cardWithoutAnIssuableIdIsGivenUp()
    {
        QFETCH(bool, intermediate);
        Desk desk(m_fixture);
        dataset::Table *stays = desk.stays();
        // The intermediate row needs a nonzero NUM_KARTA, otherwise bIntervalClick would not
        // continue the card at all.
        if (intermediate) {
            QVERIFY(stays->edit());
            stays->fieldByName(u"NUM_KARTA"_s)->setAsInteger(1);
            QVERIFY(stays->post());
        }
        const qint64 source = desk.currentId();
        const int rows = stays->recordCount();
        // All stored stays are counted regardless of type, so a row stored under any type would
        // show up.
        const QVariant stored = StayCardFixture::scalar(desk.path(), u"select count(*) from stacion"_s);
        dataset::Table *init = desk.data.table(u"Init"_s);
        // The Init row located by ID "recno" is deleted and flushed; this is the state the test's
        // heading describes as having no identifier to issue.
        QVERIFY(init->locate(u"ID"_s, {u"recno"_s}) && init->deleteRecord() && init->flushBuffers());
        if (intermediate) {
            MessageService::setNextAnswer(QMessageBox::Ok);
            desk.window->bIntervalClick();
        } else {
            desk.answerDocumentDialog(true);
            MessageService::setNextAnswer(QMessageBox::Ok);
            desk.window->bInsertClick();
        }
        // A single message is shown, and its text contains "Карта не создана.".
        QCOMPARE(MessageService::shownMessages().size(), size_t(1));
        QVERIFY(MessageService::shownMessages().back().text.contains(u"Карта не создана."_s));
        QVERIFY(!stays->isEditing());
        QCOMPARE(stays->recordCount(), rows);
        QCOMPARE(desk.currentId(), source);
        // Only the new-card path is checked for leftover unsaved work.
        if (!intermediate)
            QVERIFY(!desk.window->hasUnsavedWork());
        QCOMPARE(StayCardFixture::scalar(desk.path(), u"select count(*) from stacion"_s), stored);
        // No hint is left on screen after the card is given up.
        QVERIFY(!FlashHint::isShown());
    }

    // A stored infant's card without a policy of its own keeps the user until the representative is given; the
    // representative is added through "Изменить" and the card is then saved and left.
    void infantWithoutPolicyGetsARepresentative()
    {
        Desk desk(m_fixture);
        dataset::Table *stays = desk.stays();
        const qint64 id = desk.currentId();
        const QDate admitted = stays->fieldByName(u"IN_STAC"_s)->asDate();
        // Series and number are cleared, and the birth date is set 40 days before admission,
        // inside the three-month rule. The card's parent rows are deleted next.
        StayCardFixture::scalar(desk.path(),
                                u"update stacion set seria='', number='', oplat=1, obl='1137', pol_obl='1137', "
                                u"f_delegat=1, dr=:dr where id=:id"_s,
                                {{u"dr"_s, admitted.addDays(-40)}, {u"id"_s, id}});
        StayCardFixture::scalar(desk.path(), u"delete from parents where id=:id"_s, {{u"id"_s, id}});
        // The card is refreshed and located again, so it shows the values just written by SQL; the
        // empty NUMBER then reads back as null.
        QVERIFY(stays->refresh());
        QVERIFY(stays->locate(u"ID"_s, {id}));
        QVERIFY(stays->fieldByName(u"NUMBER"_s)->isNull());

        const QString rule = u"У ребенка в возрасте до 3 месяцев не заполнены данные о родителе"_s;
        QStringList lines;
        answerResults(staycard::Tkontr::Outcome::ReturnToEditing, &lines);
        // Trying to move on runs the check. Returning to editing keeps the same card current, with
        // the infant rule as the only finding.
        desk.window->bNextClick();
        QCOMPARE(lines, QStringList{rule});
        QCOMPARE(desk.currentId(), id);

        // When TfmParents opens, the lambda fills the Parents fields listed below and OKBtn is
        // then pressed.
        answerDialog(u"TfmParents"_s, u"OKBtn"_s, [&desk](QDialog &) {
            dataset::DataSet &parents = *desk.data.dataSet(u"Parents"_s);
            const std::pair<const char16_t *, QVariant> values[] = {
                {u"SERIA", u"РП"_s},          {u"NUMBER", u"654321"_s},    {u"FAMILY", u"Орлова"_s},
                {u"NAME", u"Мария"_s},        {u"FATHER", u"Павловна"_s},  {u"DR", QDate(1990, 3, 4)},
                {u"DOC_S", u"4510"_s},        {u"DOC_N", u"123456"_s},     {u"ADR", u"Калуга, ул. Ленина, 1"_s}};
            for (const auto &[field, value] : values)
                QVERIFY(parents.field(QString::fromUtf16(field)).setValue(value));
        });
        // Opens the parents dialog whose answer was queued just above.
        desk.window->abcButton1Click();
        QVERIFY(desk.window->hasUnsavedWork());
        desk.window->bSaveClick();
        QVERIFY(!desk.window->hasUnsavedWork());
        // The stored parent row carries obl 1137, the value written into the card's obl above.
        QCOMPARE(StayCardFixture::scalar(desk.path(), u"select obl from parents where id=:id"_s, {{u"id"_s, id}})
                     .toString(),
                 u"1137"_s);
        // With the representative saved, moving on is no longer held back.
        desk.window->bNextClick();
        QVERIFY(desk.currentId() != id);
    }

    void numberBoxTakesOnlyDigits()
    {
        Desk desk(m_fixture);
        QVERIFY(desk.stays()->edit());
        // NUM_KARTA 0 puts the kind group on item 0, and clicking item 1 must show the number box.
        desk.stays()->fieldByName(u"NUM_KARTA"_s)->setAsInteger(0);
        auto *kind = desk.child<widgets::DBRadioGroup>(u"RadioGroup1"_s);
        QCOMPARE(kind->itemIndex(), 0);
        QTest::mouseClick(kind->button(1), Qt::LeftButton);
        auto *number = desk.child<widgets::DBEdit>(u"num_karta"_s);
        QVERIFY(number->isVisibleTo(desk.window.get()));
        number->setFocus();
        number->selectAll();
        // Typing "1a;2" keeps only the digits, so the text becomes "12".
        QTest::keyClicks(number, u"1a;2"_s);
        QCOMPARE(number->text(), u"12"_s);
        // Backspace after typing leaves the text unchanged, while Delete at the start removes the
        // first digit: "12" becomes "2".
        QTest::keyClick(number, Qt::Key_Backspace);
        QCOMPARE(number->text(), u"12"_s);
        number->setCursorPosition(0);
        QTest::keyClick(number, Qt::Key_Delete);
        QCOMPARE(number->text(), u"2"_s);
        QCOMPARE(kind->itemIndex(), 1);
        // Tab, Backtab and Enter leave the box.
        number->selectAll();
        // The selected "2" is replaced by "1", which must survive the focus moves below.
        QTest::keyClicks(number, u"1"_s);
        // The window is made active and waited for, so key presses can move focus.
        desk.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(desk.window.get()));
        // Each key starts from focus in the box and must take it elsewhere; the key's name is
        // printed on failure.
        for (const Qt::Key key : {Qt::Key_Tab, Qt::Key_Backtab, Qt::Key_Return}) {
            number->setFocus();
            QVERIFY(number->hasFocus());
            QTest::keyClick(number, key);
            QVERIFY2(!number->hasFocus(), qPrintable(QKeySequence(key).toString()));
        }
        QCOMPARE(number->text(), u"1"_s);
        // None of the focus moves showed a message.
        QVERIFY(MessageService::shownMessages().empty());
        // Back to a final card: the number goes to 0 and the box away.
        QTest::mouseClick(kind->button(0), Qt::LeftButton);
        // Clicking item 0 sets NUM_KARTA to 0 and hides the box.
        QCOMPARE(desk.stays()->fieldByName(u"NUM_KARTA"_s)->asInteger(), 0);
        QVERIFY(!number->isVisibleTo(desk.window.get()));
    }

    void previousIntermediateCard_data()
    {
        QTest::addColumn<int>("number");
        QTest::addColumn<int>("otherCard"); // the number of another stored card of the same history; 0: none
        QTest::addColumn<bool>("warned");
        // Card 1 needs no predecessor. Card 3 is quiet only when card 2 of the same history is
        // stored. A later card 4 does not count.
        QTest::newRow("first card") << 1 << 0 << false;
        QTest::newRow("the one before is stored") << 3 << 2 << false;
        QTest::newRow("none before") << 3 << 0 << true;
        QTest::newRow("only a later one") << 3 << 4 << true;
    }

    // An intermediate card whose predecessor (its number less one, same history) is not stored is only warned
    // about; the card itself, stored under its own number, does not count.
    void previousIntermediateCard()
    {
        QFETCH(int, number);
        QFETCH(int, otherCard);
        QFETCH(bool, warned);
        Desk desk(m_fixture);
        dataset::Table *stays = desk.stays();
        // Every card stored by the lambda gets NOMIB 777001, which puts it in the same history,
        // and is flushed to disk.
        const auto store = [stays](int cardNumber) {
            QVERIFY(stays->edit());
            stays->fieldByName(u"NOMIB"_s)->setAsString(u"777001"_s);
            stays->fieldByName(u"NUM_KARTA"_s)->setAsInteger(cardNumber);
            QVERIFY(stays->post() && stays->flushBuffers());
        };
        // The other card is written on the last stay, and the card under test on the first.
        if (otherCard > 0) {
            QVERIFY(stays->last());
            store(otherCard);
        }
        QVERIFY(stays->first());
        store(number);
        if (warned)
            MessageService::setNextAnswer(QMessageBox::Ok);
        // Runs the check that leaving the number box triggers, without moving focus.
        desk.window->num_kartaExit();
        // A message appears only for the warned rows.
        QCOMPARE(MessageService::shownMessages().size(), size_t(warned ? 1 : 0));
        if (warned)
            QVERIFY(MessageService::shownMessages().front().text.startsWith(
                u"Отсутствует Предыдущая Промежуточная Карта."_s));
    }

    void identificationFilter()
    {
        Desk desk(m_fixture);
        dataset::Table *stays = desk.stays();
        // Make sure both kinds exist among the stays of the type.
        QVERIFY(stays->first());
        QVERIFY(stays->edit());
        stays->fieldByName(u"POL_OBL"_s)->setAsString(u"1137"_s);
        stays->fieldByName(u"HASH"_s)->setAsString({});
        QVERIFY(stays->post());
        QVERIFY(stays->next());
        QVERIFY(stays->edit());
        stays->fieldByName(u"POL_OBL"_s)->setAsString(u"1137"_s);
        stays->fieldByName(u"HASH"_s)->setAsString(u"0123456789ABCDEF0123456789ABCDEF"_s);
        QVERIFY(stays->post());
        const int all = stays->recordCount();
        // The filter condition is counted on disk for type 1, so the filtered count can be
        // compared with it.
        const int expected =
            StayCardFixture::scalar(desk.path(),
                                    u"select count(*) from stacion where tip_stac=1 and (((pol_obl='1137') and "
                                    u"((hash='' or hash is null) or (tip_stac>1 and (mcod='' or mcod is null)))) "
                                    u"or (hash='X'))"_s)
                .toInt();
        // The count must lie strictly between zero and the full count, so that checking the box
        // visibly narrows the list.
        QVERIFY(expected > 0 && expected < all);

        auto *filter = desk.child<QCheckBox>(u"identFilter"_s);
        QTest::mouseClick(filter, Qt::LeftButton);
        QVERIFY(filter->isChecked());
        QCOMPARE(stays->recordCount(), expected);
        // Every stay left by the filter is a home-region card.
        for (bool more = stays->first(); more; more = stays->next())
            QCOMPARE(stays->fieldByName(u"POL_OBL"_s)->asString().trimmed(), u"1137"_s);
        // A second click clears the filter and restores every stay of the type.
        QTest::mouseClick(filter, Qt::LeftButton);
        QCOMPARE(stays->recordCount(), all);
    }

    void emptyTypeOffersOnlyANewCard()
    {
        // Every type 3 stay is deleted on disk. After the refresh, FormShow is run again so the
        // controls reflect the empty table.
        Desk desk(m_fixture, 3);
        StayCardFixture::scalar(desk.path(), u"delete from stacion where tip_stac=3"_s);
        desk.stays()->refresh();
        desk.window->FormShow();
        QVERIFY(desk.stays()->isEmpty());
        // Navigation, print, search, check and delete all need a current stay, so they must be
        // disabled when the table is empty.
        for (const QString &name : {u"bTop"_s, u"bPrior"_s, u"bNext"_s, u"bBottom"_s, u"bPrint"_s, u"FounRec"_s,
                                    u"bControl"_s, u"bDelete"_s})
            QVERIFY2(!desk.enabled(name), qPrintable(name));
        QVERIFY(desk.enabled(u"bInsert"_s));
        // The pages stay disabled until a card exists, and become enabled once the insert passes
        // the document dialog.
        QVERIFY(!desk.child<QTabWidget>(u"PageControl1"_s)->isEnabled());
        desk.answerDocumentDialog(true);
        desk.window->bInsertClick();
        QCOMPARE(desk.dialogCaptions.size(), 1);
        QVERIFY(desk.child<QTabWidget>(u"PageControl1"_s)->isEnabled());
    }

    // The rules' refusal of a birth date reaches the user through the open window.
    void refusedBirthDateIsShown()
    {
        Desk desk(m_fixture);
        const QDate before = desk.stays()->fieldByName(u"DR"_s)->asDate();
        QVERIFY(desk.stays()->edit());
        MessageService::setNextAnswer(QMessageBox::Ok);
        // The setter returns false and the field keeps its previous date.
        QVERIFY(!desk.stays()->fieldByName(u"DR"_s)->setAsDate(QDate(1899, 12, 31)));
        QCOMPARE(desk.stays()->fieldByName(u"DR"_s)->asDate(), before);
        // The refusal is shown as a single message box, answered Ok.
        QCOMPARE(MessageService::shownMessages().size(), size_t(1));
        QVERIFY(MessageService::shownMessages().front().text.startsWith(u"!! НЕВЕРНО ВВЕДЕНА ДАТА !!"_s));
    }

    void menuItemsAndShortcuts()
    {
        Desk desk(m_fixture);
        QMenu *menu = desk.window->menu();
        QCOMPARE(menu->title(), u"Выписка"_s);
        QStringList items;
        // Separators are skipped, and each action is recorded as its text and its portable
        // shortcut joined by "|", in menu order.
        for (QAction *a : menu->actions())
            if (!a->isSeparator())
                items << a->text() + u'|' + a->shortcut().toString(QKeySequence::PortableText);
        QCOMPARE(items, (QStringList{u"Первая запись|Ctrl+PgUp"_s, u"Предыдущая запись|PgUp"_s,
                                     u"Следующая запись|PgDown"_s, u"Последняя запись|Ctrl+PgDown"_s,
                                     u"Новая выписка|Ctrl+N"_s, u"Удалить текущую выписку|Ctrl+D"_s,
                                     u"Контроль текущей выписки|Ctrl+Q"_s, u"Сохранить изменения|Ctrl+S"_s,
                                     u"Найти карту |Ctrl+F"_s, u"Печать выписки|Ctrl+P"_s,
                                     u"Изменить данные документа|Ctrl+A"_s, u"Закрыть выписку|Ctrl+Z"_s}));
        // A shortcut moves like its button.
        const qint64 first = desk.currentId();
        // The window is activated and waited for, so shortcut keys reach the menu.
        desk.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(desk.window.get()));
        auto *family = desk.child<widgets::DBEdit>(u"DBEdit1"_s);
        family->setFocus();
        // PageDown, pressed inside a text field, moves the card just as the Next button does.
        QTest::keyClick(family, Qt::Key_PageDown);
        QVERIFY(desk.currentId() != first);
        // The menu's keys win over a text field's own (select all, undo).
        family->setFocus();
        desk.answerDocumentDialog(true);
        // Ctrl+A opens the document dialog instead of selecting the field's text.
        QTest::keyClick(family, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(desk.dialogCaptions, QStringList{u"Изменить данные документа ..."_s});
    }

    // Every page filled through its controls as a user would, saved, left and come back to.
    void everyPageFilledSavedAndShownAgain()
    {
        Desk desk(m_fixture);
        // The window is given a fixed size before the screenshots taken below.
        desk.window->resize(793, 566);
        desk.answerDocumentDialog(true);
        desk.window->bInsertClick();
        const qint64 id = desk.currentId();
        QVERIFY(id > 0);
        // The widest values the window has to show whole: the document dialog's fields and the longest names of
        // the reference books.
        for (const auto &[field, value] : {std::pair{u"NUMBER"_s, u"4000000000000001"_s}, {u"SERIA"_s, u"ЕП"_s},
                                           {u"D_SERIA"_s, u"ГО"_s}, {u"D_NOMBER"_s, u"1234567890"_s},
                                           {u"DOKUMENT"_s, u"6"_s}, {u"F_OKSM"_s, u"704"_s}})
            desk.stays()->fieldByName(field)->setAsString(value);
        auto *pages = desk.child<QTabWidget>(u"PageControl1"_s);
        // Each text goes through focus, select all, typing and commit, the same path the user's
        // keys take.
        const auto type = [&desk](const QString &name, const QString &text) {
            auto *edit = desk.child<widgets::DBEdit>(name);
            QVERIFY2(edit, qPrintable(name));
            edit->setFocus();
            edit->selectAll();
            typeText(edit, text);
            QVERIFY2(edit->commit(), qPrintable(name));
        };
        // Picks a radio item with the mouse and checks that the group's itemIndex follows the
        // click.
        const auto choose = [&desk](const QString &name, int index) {
            auto *group = desk.child<widgets::DBRadioGroup>(name);
            QVERIFY2(group, qPrintable(name));
            // A page or group just shown is laid out first, so that the click lands on the item.
            QCoreApplication::processEvents();
            QRadioButton *item = group->button(index);
            // On the mark, not the middle: a wide item only takes clicks on its mark and text.
            QTest::mouseClick(item, Qt::LeftButton, {}, QPoint(8, item->height() / 2));
            QVERIFY2(group->itemIndex() == index, qPrintable(name + u" at "_s + QString::number(group->itemIndex())));
        };
        // Down in a lookup box picks its first entry, which must give a valid key value.
        const auto pick = [&desk](const QString &name) {
            auto *list = desk.child<widgets::DBLookupComboBox>(name);
            QVERIFY2(list, qPrintable(name));
            list->setFocus();
            QTest::keyClick(list, Qt::Key_Down);
            QVERIFY2(list->keyValue().isValid(), qPrintable(name));
        };

        type(u"DBEdit1"_s, u"Петрова"_s);
        type(u"DBEdit2"_s, u"Анна"_s);
        type(u"DBEdit3"_s, u"Ивановна"_s);
        // The date is typed as digits only; the check below expects dr to be stored as 12.03.1980.
        type(u"DBDateEdit1"_s, u"12031980"_s);
        choose(u"DBRadioGroup1"_s, 1);
        choose(u"DBRadioGroup2"_s, 0);
        pick(u"DBLookupSocium"_s);
        // The home region, whose insurers the insurer list then offers.
        auto *region = desk.child<widgets::DBLookupComboBox>(u"DBLookupComboBox2"_s);
        region->setFocus();
        QVERIFY(region->setKeyValue(u"1137"_s));
        auto *insurer = desk.child<widgets::DBLookupComboBox>(u"DBLookupComboBox1"_s);
        insurer->setFocus();
        QVERIFY(insurer->setKeyValue(u"2989"_s));
        auto *category = desk.child<widgets::DBLookupComboBox>(u"DBLookupKategor"_s);
        category->setFocus();
        QVERIFY(category->setKeyValue(8));
        // Down in the district box picks its first entry.
        auto *district = desk.child<widgets::DBComboBox>(u"ComboRaion"_s);
        district->setFocus();
        QTest::keyClick(district, Qt::Key_Down);
        pick(u"DBLookupStreet"_s);
        pick(u"DBLookupNpunkt"_s);
        type(u"DBEditPunct"_s, u"Заречный"_s);
        type(u"DBEditStrit"_s, u"Садовая"_s);
        type(u"DBEditHouse"_s, u"12"_s);
        type(u"DBEditFlat"_s, u"5"_s);
        type(u"DBEditNomib"_s, u"4521"_s);
        choose(u"DBRadioGroupOplat"_s, 0);
        pages->setCurrentIndex(0);
        // The passport page is shown again before its screenshot.
        saveShot(desk.window.get(), u"1-passport"_s);

        pages->setCurrentIndex(1);
        // The expectations below read in_stac as 01.02.2024 and out_stac_t as 12:00.
        type(u"DP"_s, u"01022024"_s);
        type(u"DBEdit16"_s, u"0930"_s);
        type(u"DW"_s, u"10022024"_s);
        type(u"DBEdit17"_s, u"1200"_s);
        type(u"DBEditNaprDiag"_s, u"J18.0"_s);
        pick(u"Otdelen"_s);
        pick(u"DBLookupProfile"_s);
        choose(u"DBRadioGroup15"_s, 0);
        choose(u"DBRadioGroupDise"_s, 1);
        choose(u"DBRadioGroupFirst"_s, 0);
        choose(u"DBRadioGroupRw"_s, 0);
        choose(u"DBRadioGroupAids"_s, 0);
        saveShot(desk.window.get(), u"2-admission"_s);

        pages->setCurrentIndex(2);
        type(u"DBEditStacDiag"_s, u"J18.0"_s);
        type(u"DBEditComp1"_s, u"J85.1"_s);
        type(u"Acc1"_s, u"I10"_s);
        desk.child<widgets::DBCheckListBox>(u"Acc_L1"_s)->item(0)->setCheckState(Qt::Checked);
        saveShot(desk.window.get(), u"3-diagnoses"_s);

        pages->setCurrentIndex(3);
        // The operation row added by OperAdd appears in the grid's first panel, where the surgeon
        // is typed.
        QTest::mouseClick(desk.child<QPushButton>(u"OperAdd"_s), Qt::LeftButton);
        QWidget *panel = desk.child<widgets::DBCtrlGrid>(u"DBCtrlGrid1"_s)->panel(0);
        QVERIFY(panel);
        auto *surgeon = panel->findChild<widgets::DBEdit *>(u"DBEditSurgeon"_s);
        surgeon->setFocus();
        typeText(surgeon, u"Сидоров"_s);
        QVERIFY(surgeon->commit());
        saveShot(desk.window.get(), u"4-operations"_s);

        pages->setCurrentIndex(4);
        choose(u"DBRadioGroupIshod"_s, 0);
        // Item 5 of DBRadioGroup11 shows the death tab, and item 1 hides it again.
        choose(u"DBRadioGroup11"_s, 5);
        QVERIFY(pages->isTabVisible(pages->indexOf(desk.child<QWidget>(u"TabSheetDeath"_s))));
        pages->setCurrentWidget(desk.child<QWidget>(u"TabSheetDeath"_s));
        saveShot(desk.window.get(), u"6-death"_s);
        pages->setCurrentIndex(4);
        choose(u"DBRadioGroup11"_s, 1);
        QVERIFY(!pages->isTabVisible(pages->indexOf(desk.child<QWidget>(u"TabSheetDeath"_s))));
        type(u"DBEdit20"_s, u"10022024"_s);
        type(u"DBEditFio"_s, u"Преображенская Жанна"_s);
        // The checkbox is clicked on its mark, and PanelBL must then be visible.
        QTest::mouseClick(desk.child<QCheckBox>(u"CheckBox3"_s), Qt::LeftButton, {}, QPoint(8, 8));
        QVERIFY(desk.child<QWidget>(u"PanelBL"_s)->isVisibleTo(desk.window.get()));
        saveShot(desk.window.get(), u"5-results"_s);
        pages->setCurrentIndex(6);
        saveShot(desk.window.get(), u"7-sheets"_s);

        desk.window->bSaveClick();
        QVERIFY(!desk.stays()->isEditing());
        // Dates read from disk are formatted dd.MM.yyyy, other values are trimmed, and each is
        // compared as field=value.
        const QStringList expected{u"family=Петрова"_s, u"name=Анна"_s,     u"father=Ивановна"_s, u"dr=12.03.1980"_s,
                                   u"pol=2"_s,          u"nomib=4521"_s,    u"in_stac=01.02.2024"_s,
                                   u"out_stac_t=12:00"_s, u"napr_diag=J18.0"_s, u"stac_diag=J18.0"_s,
                                   u"res_lecen=2"_s,    u"data_zapol=10.02.2024"_s, u"dz=10.02.2024"_s};
        for (const QString &pair : expected) {
            const QString field = pair.section(u'=', 0, 0);
            QVariant value = desk.onDisk(field, id);
            const QString text = value.typeId() == QMetaType::QDate ? value.toDate().toString(u"dd.MM.yyyy"_s)
                                                                    : value.toString().trimmed();
            QCOMPARE(field + u'=' + text, pair);
        }
        QCOMPARE(StayCardFixture::scalar(desk.path(), u"select fio from operat where id=:id"_s, {{u"id"_s, id}})
                     .toString()
                     .trimmed(),
                 u"Сидоров"_s);

        // Away and back: the card shows what was saved.
        desk.window->bTopClick();
        QVERIFY(desk.currentId() != id);
        desk.window->bBottomClick();
        // The bottom move must have brought back a card that can be located by the saved id.
        QVERIFY(desk.stays()->locate(u"ID"_s, {id}));
        // The family box shows the saved surname once the card is current again.
        QCOMPARE(desk.child<widgets::DBEdit>(u"DBEdit1"_s)->text().trimmed(), u"Петрова"_s);
        pages->setCurrentIndex(0);
        saveShot(desk.window.get(), u"8-after-move"_s);
    }

    void dateControl_data()
    {
        // A complete date passes through unchanged. A date without its day, month or year, or an
        // empty text, gives 01.01.0001.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("result");
        QTest::newRow("complete") << u"12.03.2010"_s << u"12.03.2010"_s;
        QTest::newRow("no day") << u"  .03.2010"_s << u"01.01.0001"_s;
        QTest::newRow("no month") << u"12.  .2010"_s << u"01.01.0001"_s;
        QTest::newRow("no year") << u"12.03.    "_s << u"01.01.0001"_s;
        QTest::newRow("empty") << QString() << u"01.01.0001"_s;
    }

    void dateControl()
    {
        QFETCH(QString, text);
        QFETCH(QString, result);
        // Date_kontrol is checked on its own, without a desk, against the expected text.
        QCOMPARE(staycard::Date_kontrol(text), result);
    }
};

// Creates the application and runs the test object; the .moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestStayCard)
#include "TestStayCard.moc"
