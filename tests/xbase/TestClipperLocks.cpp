// Sharing with Clipper-compatible programs: the test runs itself again with "--helper ..." as such a program,
// which locks with plain fcntl() and flock() calls the way those programs do.
#include "DbfRawFile.h"
#include "DbfTable.h"
#include "NtxFile.h"
#include "XbaseTestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QtEndian>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

using namespace Qt::StringLiterals;
using namespace xbase;
using xbasetest::say;
using xbasetest::waitForParent;

namespace {

// Base offset of the lock regions this helper uses: record N is locked as one byte at kBase + N,
// the header and .NTX pages as the single byte at kBase, and the whole file as kBase bytes from
// kBase + 1.
constexpr qint64 kBase = 1000000000;

// Widths 2, 6 and 1 give a 10-byte record with its deletion flag; the 8-character SERIA+NUMBER key
// is built from the first two fields.
QList<DbfField> personFields()
{
    return {DbfField::character(u"SERIA"_s, 2), DbfField::character(u"NUMBER"_s, 6), DbfField::character(u"WHO"_s, 1)};
}

#ifdef Q_OS_UNIX
// An exclusive write lock on the byte range; wait chooses the blocking F_SETLKW over F_SETLK,
// which fails at once if another process holds part of the range.
bool rangeLock(int fd, qint64 offset, qint64 length, bool wait)
{
    struct flock fl{};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = off_t(offset);
    fl.l_len = off_t(length);
    return fcntl(fd, wait ? F_SETLKW : F_SETLK, &fl) == 0;
}

// The result is ignored; a lock this process no longer holds is simply not there to release.
void rangeUnlock(int fd, qint64 offset, qint64 length)
{
    struct flock fl{};
    fl.l_type = F_UNLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = off_t(offset);
    fl.l_len = off_t(length);
    fcntl(fd, F_SETLK, &fl);
}

// Clipper's APPEND: under the header lock, the record after the last one, then the count.
bool clipperAppend(int fd, const QByteArray &record)
{
    if (!rangeLock(fd, kBase, 1, true))
        return false;
    // The first 12 header bytes hold the record count at offset 4 as 32 bits, then the header and
    // record lengths at 8 and 10 as 16 bits each, all little-endian.
    uchar header[12];
    bool ok = pread(fd, header, sizeof header, 0) == ssize_t(sizeof header);
    const quint32 count = qFromLittleEndian<quint32>(header + 4);
    const quint16 headerLength = qFromLittleEndian<quint16>(header + 8);
    const quint16 recordLength = qFromLittleEndian<quint16>(header + 10);
    // A real program takes its time between reading the count and writing: the window another writer must
    // be kept out of.
    QThread::usleep(300);
    // The record goes after the last counted one, followed by the 0x1A end-of-file byte; with 3
    // records of 10 bytes that is 11 bytes at headerLength + 30, and the count becomes 4.
    const QByteArray bytes = record + char(0x1A);
    // A record of the wrong length writes nothing; the lock is still released below and false is
    // returned.
    ok = ok && record.size() == recordLength &&
         pwrite(fd, bytes.constData(), size_t(bytes.size()), off_t(headerLength) + off_t(count) * recordLength) ==
             ssize_t(bytes.size());
    uchar counted[4];
    qToLittleEndian<quint32>(count + 1, counted);
    ok = ok && pwrite(fd, counted, 4, 4) == 4;
    rangeUnlock(fd, kBase, 1);
    return ok;
}

// rlock PATH N | flock PATH | open PATH shared|exclusive | append PATH COUNT | ntxlock PATH MS
int runHelper(const QStringList &args)
{
    // The first argument names the command and the second the file, opened read-write for every
    // command.
    const QString command = args.value(0);
    const int fd = ::open(QFile::encodeName(args.value(1)).constData(), O_RDWR);
    if (fd < 0) {
        say("error");
        return 1;
    }
    if (command == u"rlock"_s || command == u"flock"_s) {
        const bool file = command == u"flock"_s;
        // Locks never wait here: "locked" or "refused" tells the parent at once whether the other
        // side's lock is in the way.
        say(rangeLock(fd, file ? kBase + 1 : kBase + args.value(2).toLongLong(), file ? kBase : 1, false) ? "locked"
                                                                                                        : "refused");
        // The lock is held until the parent signals; only the close below, after that, releases
        // it.
        waitForParent();
    } else if (command == u"open"_s) {
        // flock() locks are separate from the fcntl ranges; they signal shared or exclusive use of
        // the whole file.
        say(flock(fd, (args.value(2) == u"exclusive"_s ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0 ? "open" : "refused");
        waitForParent();
    } else if (command == u"append"_s) {
        const int count = args.value(2).toInt();
        say("ready");
        for (int i = 1; i <= count; ++i) {
            // Each record is the blank deletion flag, "CL", a six-digit number and "C", 10 bytes
            // to match the table's record length; the first is " CL000001C".
            const QByteArray record = " CL" + QByteArray::number(i).rightJustified(6, '0') + "C";
            if (!clipperAppend(fd, record)) {
                say("error");
                return 2;
            }
        }
        say("done");
    } else if (command == u"ntxlock"_s) {
        // The byte at kBase of the .NTX is held for the given milliseconds; the close after the
        // sleep releases it.
        say(rangeLock(fd, kBase, 1, false) ? "locked" : "refused");
        QThread::msleep(args.value(2).toUInt());
    }
    ::close(fd);
    return 0;
}
#else
// Off Unix there is no helper; initTestCase skips every case there.
int runHelper(const QStringList &)
{
    return 1;
}
#endif

using Helper = xbasetest::HelperProcess;

} // namespace

class TestClipperLocks : public QObject
{
    Q_OBJECT

private:
    // One temporary directory serves all cases; each case gets its own table and index named after
    // the test function.
    QTemporaryDir m_dir;
    QString m_path;
    QString m_ntx;

    DbfRecord person(const DbfTable &table, const QString &seria, const QString &number, const QString &who = u"W"_s)
    {
        // Values go in field order: SERIA, NUMBER, WHO; WHO tells which side wrote a record.
        DbfRecord record = table.newRecord();
        record.setValue(0, seria);
        record.setValue(1, number);
        record.setValue(2, who);
        return record;
    }

private Q_SLOTS:
    void initTestCase()
    {
#ifndef Q_OS_UNIX
        QSKIP("the helper speaks fcntl() and flock()");
#endif
    }

    void init()
    {
        const QString name = QString::fromLatin1(QTest::currentTestFunction());
        m_path = m_dir.path() + u"/%1.dbf"_s.arg(name);
        m_ntx = m_dir.path() + u"/%1.ntx"_s.arg(name);
        // Removing first makes create start from no file; every case then begins with records AA1
        // to AA3 and an index built over them.
        QFile::remove(m_path);
        QVERIFY(DbfTable::create(m_path, personFields()).ok());
        DbfTable table;
        QVERIFY(table.open(m_path).ok());
        for (int i = 1; i <= 3; ++i)
            QVERIFY(table.appendRecord(person(table, u"AA"_s, QString::number(i))).ok());
        table.close();
        QVERIFY(Sost_clipper_index(m_ntx, m_path, u"SERIA+NUMBER"_s).ok());
    }

    // A record the other program holds with RLOCK, or the whole file under its FLOCK, is not written here.
    void theirRecordAndFileLocksKeepUsOut()
    {
        DbfTable table;
        QVERIFY(table.open(m_path).ok());
        QVERIFY(table.attachNtx(m_ntx).ok());
        // With the .NTX attached, the table is expected to have chosen the Clipper lock scheme by
        // itself.
        QCOMPARE(table.lockScheme(), DbfLockScheme::Clipper);
        {
            Helper rlock({u"rlock"_s, m_path, u"2"_s});
            QCOMPARE(rlock.nextLine(), QByteArray("locked"));
            // Record 2 is locked by the helper, so both writing and deleting it are refused as
            // Locked while record 1 stays writable.
            QCOMPARE(table.writeRecord(2, person(table, u"BB"_s, u"2"_s)).code(), XbaseErrorCode::Locked);
            QCOMPARE(table.deleteRecord(2).code(), XbaseErrorCode::Locked);
            QVERIFY(table.writeRecord(1, person(table, u"BB"_s, u"1"_s)).ok());
            QVERIFY(table.lockRecord(3).ok());
            // Our lock is theirs to see as well.
            Helper theirs({u"rlock"_s, m_path, u"3"_s});
            // The helper's non-blocking lock on record 3 fails, so our record lock occupies the
            // same byte range it uses.
            QCOMPARE(theirs.nextLine(), QByteArray("refused"));
            table.unlockRecord(3);
        }
        {
            Helper flock({u"flock"_s, m_path});
            QCOMPARE(flock.nextLine(), QByteArray("locked"));
            QCOMPARE(table.writeRecord(3, person(table, u"BB"_s, u"3"_s)).code(), XbaseErrorCode::Locked);
            // Appending needs the header lock, which lies outside the range the helper's file lock
            // covers; the append is still refused while that lock is held.
            const XbaseResult<qint64> appended = table.appendRecord(person(table, u"CC"_s, u"4"_s));
            QCOMPARE(appended.code(), XbaseErrorCode::Locked);
            QVERIFY(appended.errorString().contains(u"занята другой программой"_s));
        }
        // Once the helpers are gone, record 2 is written and the append gets record number 4.
        QVERIFY(table.writeRecord(2, person(table, u"BB"_s, u"2"_s)).ok());
        QCOMPARE(table.appendRecord(person(table, u"CC"_s, u"4"_s)).value(), 4);
        // The index follows the rewrite: "BB2" is found at record 2 and "AA2" no longer at all,
        // which seek reports as 0.
        QCOMPARE(table.seek(table.tagNames().first(), u"BB2"_s).value(), 2);
        QCOMPARE(table.seek(table.tagNames().first(), u"AA2"_s).value(), 0);
    }

    // Both programs append at once, each under the header lock: every record arrives once.
    void appendsFromBothSidesLoseNothing()
    {
        // Enough appends from each side that the read-count-then-write windows of the two writers
        // overlap many times.
        const int each = 400;
        DbfTable table;
        QVERIFY(table.open(m_path).ok());
        // No .NTX is attached here, so the Clipper scheme is set explicitly to get the header lock
        // the helper honours.
        QVERIFY(table.setLockScheme(DbfLockScheme::Clipper).ok());
        Helper clipper({u"append"_s, m_path, QString::number(each)});
        // "ready" comes just before the helper's loop, so both sides append at the same time.
        QCOMPARE(clipper.nextLine(), QByteArray("ready"));
        for (int i = 1; i <= each; ++i)
            QVERIFY(table.appendRecord(person(table, u"US"_s, QString::number(i).rightJustified(6, u'0'), u"U"_s)).ok());
        QCOMPARE(clipper.nextLine(60000), QByteArray("done"));
        QVERIFY(clipper.finish());

        QVERIFY(table.refresh().ok());
        // 3 starting records plus 400 from each side gives 803, both in the table's count and in
        // the header on disk.
        QCOMPARE(table.recordCount(), 3 + 2 * each);
        QCOMPARE(table.header().recordCount, quint32(3 + 2 * each));
        QSet<QString> seen;
        for (qint64 recno = 4; recno <= table.recordCount(); ++recno) {
            const DbfRecord record = table.readRecord(recno).value();
            // SERIA ("US" or "CL") plus NUMBER is distinct for every appended record, so two
            // appends written to one slot would leave fewer than 800 entries.
            seen.insert(record.value(0).toString() + record.value(1).toString());
        }
        QCOMPARE(seen.size(), 2 * each);
    }

    // While the other program changes the pages of the .NTX (locked at 1,000,000,000) we wait for it.
    void ntxPagesAreWaitedFor()
    {
        DbfTable table;
        QVERIFY(table.open(m_path).ok());
        QVERIFY(table.attachNtx(m_ntx).ok());
        // The helper holds the page lock of the .NTX itself, not of the table, for 600 ms.
        Helper pages({u"ntxlock"_s, m_ntx, u"600"_s});
        QCOMPARE(pages.nextLine(), QByteArray("locked"));
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(table.appendRecord(person(table, u"DD"_s, u"1"_s)).value(), 4);
        // 400 ms rather than 600 leaves room for the time the helper took to start before it
        // reported the lock.
        QVERIFY(timer.elapsed() >= 400);
        QCOMPARE(table.seek(table.tagNames().first(), u"DD1"_s).value(), 4);
        QVERIFY(pages.finish());
    }

    // A Clipper-compatible program appends a blank record with its blank keys, then fills it under its record
    // lock. While it holds the record an opening here leaves the record alone; once it is gone (killed before
    // the keys followed the fields) the next opening gives the record its own key and no other.
    void clipperAppendPastTheCountIsMendedOnlyWhenLeft()
    {
        // Eight spaces: the blank key, one character for each of SERIA and NUMBER combined.
        const QByteArray blankKey(8, ' ');
        {
            DbfTable table;
            QVERIFY(table.open(m_path, DbfOpenMode::ReadOnly).ok());
            QFile file(m_path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            // Writes a fourth record and the end-of-file byte past the three the header counts, as
            // an append in progress would.
            QVERIFY(file.seek(table.header().headerLength + 3 * table.header().recordLength));
            QVERIFY(file.write(QByteArray(" CL123456C\x1A")) == 11);
            NtxFile ntx;
            QVERIFY(ntx.open(m_ntx).ok());
            // The blank key for record 4 goes into the index, as the other program would have
            // inserted it before filling the fields.
            QVERIFY(ntx.insert(blankKey, 4).ok());
        }
        const auto keysOfFourth = [&] {
            DbfTable table;
            QList<QByteArray> keys;
            if (table.open(m_path, DbfOpenMode::ReadOnly).ok() && table.attachNtx(m_ntx).ok()) {
                (void)table.walkTag(table.tagNames().first(), [&](QByteArrayView key, qint64 recno) {
                    if (recno == 4)
                        keys.append(key.toByteArray());
                    return true;
                });
            }
            return keys;
        };
        {
            Helper theirs({u"rlock"_s, m_path, u"4"_s});
            QCOMPARE(theirs.nextLine(), QByteArray("locked"));
            DbfTable table;
            QVERIFY(table.open(m_path).ok());
            // While the helper holds record 4 the opening neither counts it nor changes its key.
            QCOMPARE(table.header().recordCount, quint32(3));
            QCOMPARE(keysOfFourth(), QList<QByteArray>{blankKey});
        }
        DbfTable table;
        QVERIFY(table.open(m_path).ok());
        QCOMPARE(table.header().recordCount, quint32(4));
        // With no one holding it, the opening counts the record and replaces the blank key with
        // its own "CL123456", leaving exactly one key.
        QCOMPARE(keysOfFourth(), QList<QByteArray>{"CL123456"});
    }

    // Opens are seen both ways through flock(): exclusive use is refused to whichever side comes second.
    void exclusiveUseRefusedBothWays()
    {
        {
            Helper theirs({u"open"_s, m_path, u"shared"_s});
            QCOMPARE(theirs.nextLine(), QByteArray("open"));
            DbfTable table;
            // Their shared use refuses our exclusive open, yet a shared open still succeeds.
            const XbaseStatus refused = table.open(m_path, DbfOpenMode::Exclusive);
            QCOMPARE(refused.code(), XbaseErrorCode::Locked);
            QVERIFY(refused.errorString().contains(u"занята другой программой"_s));
            QVERIFY(table.open(m_path, DbfOpenMode::Shared).ok());
        }
        {
            Helper theirs({u"open"_s, m_path, u"exclusive"_s});
            QCOMPARE(theirs.nextLine(), QByteArray("open"));
            DbfTable table;
            // Their exclusive use refuses even a read-only open here.
            QCOMPARE(table.open(m_path, DbfOpenMode::ReadOnly).code(), XbaseErrorCode::Locked);
            // The opening's index rebuild needs the table to itself too.
            QCOMPARE(Sost_clipper_index(m_ntx, m_path, u"SERIA+NUMBER"_s).code(), XbaseErrorCode::Locked);
        }
        {
            DbfTable table;
            QVERIFY(table.open(m_path, DbfOpenMode::Shared).ok());
            Helper exclusive({u"open"_s, m_path, u"exclusive"_s});
            // Our shared open keeps them out of exclusive use but not out of shared use.
            QCOMPARE(exclusive.nextLine(), QByteArray("refused"));
            Helper shared({u"open"_s, m_path, u"shared"_s});
            QCOMPARE(shared.nextLine(), QByteArray("open"));
        }
        {
            DbfTable table;
            // Our exclusive open refuses them any use.
            QVERIFY(table.open(m_path, DbfOpenMode::Exclusive).ok());
            Helper shared({u"open"_s, m_path, u"shared"_s});
            QCOMPARE(shared.nextLine(), QByteArray("refused"));
        }
    }
};

int main(int argc, char **argv)
{
    // The application object comes first so its arguments list is ready for helper mode, which
    // takes everything after "--helper".
    QCoreApplication app(argc, argv);
    if (argc > 1 && qstrcmp(argv[1], "--helper") == 0)
        return runHelper(app.arguments().mid(2));
    TestClipperLocks test;
    // Sets the source directory that test data lookups are resolved against.
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "TestClipperLocks.moc"
