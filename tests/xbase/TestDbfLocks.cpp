// Sharing between processes: the test runs itself again with "--helper ..." as the second process.
#include "DbfTable.h"
#include "XbaseTestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <iostream>
#include <string>

using namespace Qt::StringLiterals;
using namespace xbase;
using xbasetest::say;
using xbasetest::waitForParent;

namespace {

QList<DbfField> logFields()
{
    return {DbfField::character(u"WHO"_s, 1), DbfField::character(u"SEQ"_s, 6), DbfField::numeric(u"N"_s, 6)};
}

// hold PATH shared|exclusive | holdfor PATH shared|exclusive MS | lock PATH RECNO | append PATH COUNT WHO
int runHelper(const QStringList &args)
{
    // The first argument picks one of four commands: hold, holdfor, lock or append. The third
    // argument means something different for each: the open mode for hold and holdfor, a record
    // number for lock, and a count for append.
    const QString command = args.value(0);
    DbfTable table;
    // The mode read here only matters for hold and holdfor. Every other command opens the table
    // shared.
    const DbfOpenMode mode = args.value(2) == u"exclusive"_s ? DbfOpenMode::Exclusive : DbfOpenMode::Shared;
    const bool holds = command == u"hold"_s || command == u"holdfor"_s;
    if (XbaseStatus opened = table.open(args.value(1), holds ? mode : DbfOpenMode::Shared); !opened) {
        // The parent reads "locked" as a refusal caused by someone else's use of the table, and
        // "error" as any other failure. Either way the helper exits with 1.
        say(opened.code() == XbaseErrorCode::Locked ? "locked" : "error");
        return 1;
    }
    if (command == u"hold"_s) {
        say("open");
        // Keeps the table open, and for lock also the record lock, until the parent lets the
        // helper go.
        waitForParent();
    } else if (command == u"holdfor"_s) {
        say("open");
        // Holds the table for the given time, then returns. Ending the process gives up the table
        // without any word from the parent.
        QThread::msleep(args.value(3).toUInt());
    } else if (command == u"lock"_s) {
        say(table.lockRecord(args.value(2).toLongLong()) ? "locked" : "error");
        waitForParent();
    } else if (command == u"append"_s) {
        const int count = args.value(2).toInt();
        for (int i = 1; i <= count; ++i) {
            DbfRecord record = table.newRecord();
            record.setValue(0, args.value(3));
            // SEQ is zero-padded to all six characters, for example 7 becomes "000007". This makes
            // the string order of WHO+SEQ follow the append order, which the unique tag check in
            // twoProcessesAppendingLoseNoRecord relies on.
            record.setValue(1, QString::number(i).rightJustified(6, u'0'));
            record.setValue(2, i);
            XbaseResult<qint64> appended = table.appendRecord(record);
            if (!appended) {
                // On a failed append the helper writes the error to stderr and exits with 2, so
                // finish() in the parent sees a failure.
                std::cerr << appended.errorString().toStdString() << std::endl;
                return 2;
            }
            // Reports each record only after its append has returned. The parent counts these
            // lines as completed records.
            say(QByteArray::number(i).constData());
        }
    }
    return 0;
}

using Helper = xbasetest::HelperProcess;

} // namespace

class TestDbfLocks : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_path;

private Q_SLOTS:
    void init()
    {
        // Each test function gets its own file, named after the function, so no test sees
        // another's table.
        m_path = m_dir.path() + u"/%1.dbf"_s.arg(QString::fromLatin1(QTest::currentTestFunction()));
        // Data-driven tests call init once per row under the same function name, so the previous
        // row's file must be removed before create.
        QFile::remove(m_path);
        QVERIFY(DbfTable::create(m_path, logFields()).ok());
    }

    // Checks both directions: a helper's shared open blocks our exclusive open, and our exclusive
    // open blocks a helper's shared open.
    void exclusiveOpenRefusedWhileAnotherProcessHasTheTable()
    {
        {
            Helper holder({u"hold"_s, m_path, u"shared"_s});
            QCOMPARE(holder.nextLine(), QByteArray("open"));
            DbfTable table;
            const XbaseStatus refused = table.open(m_path, DbfOpenMode::Exclusive);
            QCOMPARE(refused.code(), XbaseErrorCode::Locked);
            QVERIFY(refused.errorString().contains(u"занята другой программой"_s));
            QVERIFY(refused.errorString().contains(QFileInfo(m_path).fileName()));
            QVERIFY(table.open(m_path, DbfOpenMode::Shared).ok()); // sharing with it is fine
            // The exclusive open further down can only succeed after the helper has finished and
            // this process has closed its own shared handle.
            QVERIFY(holder.finish());
            table.close();
            QVERIFY(table.open(m_path, DbfOpenMode::Exclusive).ok());
        }
        {
            DbfTable exclusive;
            QVERIFY(exclusive.open(m_path, DbfOpenMode::Exclusive).ok());
            Helper other({u"hold"_s, m_path, u"shared"_s});
            // The helper fails to open, prints "locked" and exits with 1 on its own, so there is
            // nothing to finish.
            QCOMPARE(other.nextLine(), QByteArray("locked"));
        }
    }

    // A short exclusive use (a restructure, a pack) is waited out; a long one is refused naming the table.
    void openerWaitsOutShortExclusiveUse()
    {
        // The helper keeps the table exclusive for 600 of the time units msleep takes, then exits.
        Helper holder({u"holdfor"_s, m_path, u"exclusive"_s, u"600"_s});
        QCOMPARE(holder.nextLine(), QByteArray("open"));
        QElapsedTimer timer;
        timer.start();
        DbfTable table;
        QVERIFY(table.open(m_path).ok());
        // The bound is 400 rather than 600 because part of the helper's hold passes before "open"
        // is read and the timer starts. Elapsed time shows that open waited instead of failing at
        // once.
        QVERIFY(timer.elapsed() >= 400);
        QVERIFY(holder.finish());
    }

    // A program that ignores our marks and puts another file in place of the table: a writer still holding
    // the old file writes nothing into it and says so.
    void replacedFileIsNeverWritten()
    {
        DbfTable table;
        QVERIFY(table.open(m_path).ok());
        QVERIFY(table.appendRecord(table.newRecord()).ok());
        const QString other = m_dir.path() + u"/other.dbf"_s;
        QFile::remove(other);
        QVERIFY(DbfTable::create(other, logFields()).ok());
        QVERIFY(QFile::remove(m_path));
        // The table handle still refers to the file that was removed, while m_path now names a
        // different, empty file.
        QVERIFY(QFile::rename(other, m_path));
        const XbaseResult<qint64> appended = table.appendRecord(table.newRecord());
        QCOMPARE(appended.code(), XbaseErrorCode::Locked);
        QCOMPARE(table.writeRecord(1, table.newRecord()).code(), XbaseErrorCode::Locked);
        table.close();
        QVERIFY(table.open(m_path).ok());
        // A count of 0 shows that the refused append and write put nothing into the file now at
        // m_path.
        QCOMPARE(table.recordCount(), 0);
        QVERIFY(table.appendRecord(table.newRecord()).ok());
    }

    // Two opens inside one process exclude each other just as two processes do.
    void exclusiveWithinOneProcess()
    {
        DbfTable shared;
        QVERIFY(shared.open(m_path).ok());
        DbfTable exclusive;
        QCOMPARE(exclusive.open(m_path, DbfOpenMode::Exclusive).code(), XbaseErrorCode::Locked);
        shared.close();
        QVERIFY(exclusive.open(m_path, DbfOpenMode::Exclusive).ok());
        // The exclusion works both ways: a shared open is refused while this process holds the
        // table exclusive.
        QCOMPARE(shared.open(m_path).code(), XbaseErrorCode::Locked);
    }

    void recordLockedByAnotherProcess()
    {
        DbfTable table;
        QVERIFY(table.open(m_path).ok());
        for (int i = 0; i < 2; ++i)
            QVERIFY(table.appendRecord(table.newRecord()).ok());
        // The helper locks record 2 and keeps the lock until finish().
        Helper locker({u"lock"_s, m_path, u"2"_s});
        QCOMPARE(locker.nextLine(), QByteArray("locked"));
        DbfRecord record = table.readRecord(2).value();
        QVERIFY(record.setValue(u"N", 5).ok());
        const XbaseStatus refused = table.writeRecord(2, record);
        QCOMPARE(refused.code(), XbaseErrorCode::Locked);
        QVERIFY(refused.errorString().contains(u"record 2"_s));
        // Deleting is refused like writing, because it also changes the locked record.
        QCOMPARE(table.deleteRecord(2).code(), XbaseErrorCode::Locked);
        // Record 1 is not locked, so writing record 2's values into it succeeds. The refusal
        // concerns only the locked record.
        QVERIFY(table.writeRecord(1, record).ok());
        QVERIFY(locker.finish());
        // Once the helper has ended, its lock on record 2 is gone and the same write goes through.
        QVERIFY(table.writeRecord(2, record).ok());
    }

    // The file lock keeps every other user's record locks out, in either scheme, and gives back the record locks
    // held before it; a record another user holds keeps it from being taken.
    void fileLockHoldsOffRecordLocks_data()
    {
        QTest::addColumn<DbfLockScheme>("scheme");
        QTest::newRow("own scheme") << DbfLockScheme::Own;
        QTest::newRow("Clipper's scheme") << DbfLockScheme::Clipper;
    }
    void fileLockHoldsOffRecordLocks()
    {
        // Both handles use the same scheme, since the test checks how that scheme's locks meet
        // each other.
        QFETCH(DbfLockScheme, scheme);
        DbfTable table;
        DbfTable other;
        for (DbfTable *t : {&table, &other}) {
            QVERIFY(t->open(m_path).ok());
            QVERIFY(t->setLockScheme(scheme).ok());
        }
        for (int i = 0; i < 3; ++i)
            QVERIFY(table.appendRecord(table.newRecord()).ok());
        QVERIFY(table.lockRecord(1).ok());
        // Record 1 was locked before the file lock was taken. This lets the test check further
        // down that the earlier record lock comes back after unlockFile.
        QVERIFY(table.lockFile(50).ok());
        DbfRecord record = table.readRecord(2).value();
        QVERIFY(record.setValue(u"N", 7).ok());
        QVERIFY(table.writeRecord(2, record).ok());
        for (qint64 recno : {1, 2, 3, 1000})
            QCOMPARE(other.lockRecord(recno, 50).code(), XbaseErrorCode::Locked);
        table.unlockFile();
        // Record 1 stays locked after unlockFile, because the record lock taken before the file
        // lock is given back to table.
        QCOMPARE(other.lockRecord(1, 50).code(), XbaseErrorCode::Locked);
        QVERIFY(other.lockRecord(3, 50).ok());
        // other now holds record 3, so table cannot take the file lock.
        QCOMPARE(table.lockFile(50).code(), XbaseErrorCode::Locked);
        other.unlockRecord(3);
        QVERIFY(table.lockFile(50).ok());
        // other reads the value that table wrote while holding the file lock.
        QCOMPARE(other.readRecord(2).value().value(u"N").toInt(), 7);
    }

    // Two processes appending at once: every record arrives, once, and the unique tag agrees.
    void twoProcessesAppendingLoseNoRecord()
    {
        {
            DbfTable table;
            QVERIFY(table.open(m_path, DbfOpenMode::Exclusive).ok());
            // The unique tag is added in its own scope so the exclusive handle closes before the
            // helpers try to open the table shared.
            QVERIFY(table.addTag(u"WHOSEQ"_s, u"WHO+SEQ"_s, true).ok());
        }
        const int each = 300;
        Helper a({u"append"_s, m_path, QString::number(each), u"A"_s});
        Helper b({u"append"_s, m_path, QString::number(each), u"B"_s});
        QVERIFY(a.finish());
        QVERIFY(b.finish());

        DbfTable table;
        QVERIFY(table.open(m_path, DbfOpenMode::ReadOnly).ok());
        // No warnings means the record count in the header agrees with the file's size after both
        // writers are done.
        QVERIFY(table.warnings().isEmpty());
        QCOMPARE(table.recordCount(), 2 * each);
        QSet<QString> seen;
        for (qint64 recno = 1; recno <= table.recordCount(); ++recno) {
            const DbfRecord record = table.readRecord(recno).value();
            // Each record is keyed as WHO plus SEQ. If a record were doubled or overwritten, the
            // set would hold fewer than 600 keys.
            seen.insert(record.value(0).toString() + record.value(1).toString());
        }
        QCOMPARE(seen.size(), 2 * each);
        const QList<qint64> ordered = table.tagRecords(u"WHOSEQ").value();
        QCOMPARE(ordered.size(), 2 * each);
        QString previous;
        for (qint64 recno : ordered) {
            const DbfRecord record = table.readRecord(recno).value();
            const QString key = record.value(0).toString() + record.value(1).toString();
            // A strictly rising key order along the tag proves the tag is sorted and holds no
            // duplicates.
            QVERIFY(key > previous);
            previous = key;
        }
    }

    // A writer killed in the middle of its appends leaves a table that opens with every completed record.
    void killedWriterLosesNoCompletedRecord()
    {
        // The count of a million is large enough that the kill always lands while appends are
        // still going on.
        Helper writer({u"append"_s, m_path, u"1000000"_s, u"K"_s});
        qint64 completed = 0;
        while (completed < 300) {
            const QByteArray line = writer.nextLine();
            // An empty line means the helper's output ended before 300 records, so the writer
            // stopped early.
            QVERIFY(!line.isEmpty());
            completed = line.toLongLong();
        }
        writer.process().kill();
        writer.process().waitForFinished(5000);

        DbfTable table;
        QVERIFY(table.open(m_path).ok());
        // The count can be larger than completed, because appends made after the last line read
        // can still be in the file.
        QVERIFY(table.recordCount() >= completed);
        for (qint64 recno = 1; recno <= table.recordCount(); ++recno) {
            const XbaseResult<DbfRecord> record = table.readRecord(recno);
            QVERIFY(record.ok());
            // One writer appended records in order with N set to 1, 2, 3 and so on, so N must
            // equal the record number.
            QCOMPARE(record.value().value(u"N").toLongLong(), recno);
        }
        QVERIFY(table.appendRecord(table.newRecord()).ok());
    }
};

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The test runs its own executable a second time as the helper process. mid(2) drops the
    // program name and "--helper", leaving the command and its arguments.
    if (argc > 1 && qstrcmp(argv[1], "--helper") == 0)
        return runHelper(app.arguments().mid(2));
    TestDbfLocks test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "TestDbfLocks.moc"
