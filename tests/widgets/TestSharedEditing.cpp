/*
 * Checks that two processes sharing one dBASE directory cannot overwrite each other's card. The
 * test runs its own binary again with the hold argument as the second workplace. That helper puts
 * record 1 into edit and reports "held". It then blocks until a line arrives on its input, and
 * only then posts and flushes. Meanwhile the test drives a DBEdit bound to the same table. It
 * expects the held record to refuse typing with one message, record 2 to stay editable, and record
 * 1 to be editable again after the helper saves, starting from the row as saved.
 */
#include "DBEdit.h"
#include "MessageService.h"
#include "ScriptedDialogs.h"
#include "Table.h"
#include "WidgetFixture.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

using namespace fixture;
using widgets::DBEdit;
using widgets::MessageService;

namespace {

// When this is the first of exactly three arguments, main runs holdRecord instead of the tests;
// the other two arguments are the directory and the record number.
const char *const kHoldArgument = "--hold-record";

// Points the table at the directory and the stay table, then opens it; the result is open()'s, so
// callers can read errorString() on failure.
bool openStays(dataset::Table &table, const QString &dir)
{
    table.setDatabaseName(dir);
    table.setTableName(u"stacion"_s);
    return table.open();
}

// The other workplace: edits a card, says so, and posts it when told to (a line on its input).
int holdRecord(const QString &dir, int recNo)
{
    // Exit codes tell the parent where it failed: 2 if opening, positioning or entering edit
    // fails, 3 if posting or flushing fails, 0 if the record was saved to disk.
    dataset::Table table;
    if (!openStays(table, dir) || !table.setRecNo(recNo) || !table.edit())
        return 2;
    table.fieldByName(u"FAMILY"_s)->setAsString(u"Держатель"_s);
    // The flush matters: the parent waits for this line before it types, so it must leave the
    // buffer while the record is still held in edit.
    std::fputs("held\n", stdout);
    std::fflush(stdout);
    std::string line;
    // End of input also ends getline, so closing the parent's write channel alone releases the
    // record and lets it be posted.
    std::getline(std::cin, line);
    return table.post() && table.flushBuffers() ? 0 : 3;
}

} // namespace

class TestSharedEditing : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each case runs between startScriptedTest and endScriptedTest from the shared fixture.
    void init() { startScriptedTest(); }
    void cleanup() { endScriptedTest(); }

    // Two programs on one directory: a card another workplace edits cannot be typed into here, the attempt is
    // reported, and once the other side has saved, typing here starts from what it saved.
    void aCardEditedElsewhereIsNotOverwritten()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        using xbase::DbfField;
        // Creates the table on disk with a 9-digit numeric ID and a 20-character FAMILY, the two
        // fields the rows below fill.
        QVERIFY(xbase::DbfTable::create(dir.filePath(u"STACION.DBF"_s),
                                        {DbfField::numeric(u"ID"_s, 9), DbfField::character(u"FAMILY"_s, 20)})
                    .ok());
        dataset::Table stays;
        QVERIFY2(openStays(stays, dir.path()), qPrintable(stays.errorString()));
        QVERIFY(stays.appendRecord({1, u"Иванов"_s}));
        QVERIFY(stays.appendRecord({2, u"Петрова"_s}));
        // The rows are flushed so the helper process, which opens the file itself, sees both
        // records.
        QVERIFY(stays.flushBuffers());
        stays.first();

        QProcess other;
        // Record 1 is the one held, the card the table is positioned on after first().
        other.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kHoldArgument), dir.path(), u"1"_s});
        // Up to ten seconds for the helper to print "held", that is, for record 1 to be in edit on
        // the other side.
        QVERIFY(other.waitForReadyRead(10000));
        QCOMPARE(other.readLine().trimmed(), QByteArray("held"));

        DataSource source(&stays);
        DBEdit edit;
        edit.setDataSource(&source);
        edit.setDataField(u"FAMILY"_s);
        edit.show();
        edit.setFocus();
        // Moving the cursor to the end makes each typed letter append to the current name.
        edit.end(false);
        MessageService::clearShown();
        // The expected refusal shows one message box; scripting its answer keeps it from counting
        // as an unscripted dialog.
        MessageService::setNextAnswer(QMessageBox::Ok);
        typeText(&edit, u"x"_s);
        // The refused edit leaves the table browsing, the text untouched and exactly one non-empty
        // message shown.
        QCOMPARE(stays.state(), DataSetState::Browse);
        QCOMPARE(edit.text(), u"Иванов"_s);
        QCOMPARE(MessageService::shownMessages().size(), size_t(1));
        QVERIFY(!MessageService::shownMessages().front().text.isEmpty());

        // The other card stays free to edit meanwhile.
        stays.next();
        edit.end(false);
        // Record 2 is not held, so the letter starts an edit; it is appended to "Петрова" and
        // checked on disk at the end.
        typeText(&edit, u"а"_s);
        QCOMPARE(stays.state(), DataSetState::Edit);
        QVERIFY(stays.post());

        other.write("\n");
        other.closeWriteChannel();
        QVERIFY(other.waitForFinished(10000));
        // Exit code 0 means the helper posted and flushed its change to record 1.
        QCOMPARE(other.exitCode(), 0);

        stays.first();
        edit.end(false);
        typeText(&edit, u"у"_s);
        QCOMPARE(stays.state(), DataSetState::Edit);
        // The edit started from the name the helper wrote with one letter added, not from the
        // "Иванов" this side had shown.
        QCOMPARE(edit.text(), u"Держательу"_s); // the edit began on the row as the other side saved it
        QVERIFY(stays.post());
        QVERIFY(stays.flushBuffers());

        // A fresh table reads what reached the file; trimmed() removes the padding of the fixed
        // 20-character field.
        dataset::Table check;
        QVERIFY(openStays(check, dir.path()));
        QCOMPARE(check.fieldByName(u"FAMILY"_s)->asString().trimmed(), u"Держательу"_s);
        check.next();
        QCOMPARE(check.fieldByName(u"FAMILY"_s)->asString().trimmed(), u"Петроваа"_s);
    }
};

int main(int argc, char **argv)
{
    // Helper mode needs only a QCoreApplication; the tests need a QApplication for the widgets
    // they show.
    if (argc == 4 && std::strcmp(argv[1], kHoldArgument) == 0) {
        QCoreApplication app(argc, argv);
        return holdRecord(QString::fromLocal8Bit(argv[2]), QString::fromLatin1(argv[3]).toInt());
    }
    QApplication app(argc, argv);
    TestSharedEditing test;
    return QTest::qExec(&test, argc, argv);
}

#include "TestSharedEditing.moc"
