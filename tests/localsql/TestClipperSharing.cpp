// The insured-persons base written at once by a Clipper-compatible program (ClipperWriterHelper) and by
// `medarok-cli sql` processes: after every round each record has exactly its own keys in both .ntx files, as an
// independent reader walks them. MEDAROK_CLIPPER_ROUNDS sets the number of rounds for a longer soak (raise
// QTEST_FUNCTION_TIMEOUT, in milliseconds, with it).
#include "SqlFixture.h"

#include <Codepage.h>
#include <DbfRawFile.h>
#include <NtxFile.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>
#include <vector>

using namespace sqlfixture;
using namespace Qt::StringLiterals;

namespace {

using Entry = std::pair<QByteArray, quint32>;
using Entries = QList<Entry>;

struct IndexFile
{
    QString file;
    QString expression;
};

// Each key is the raw bytes of its fields joined in this order; keyMismatches and the helper build
// keys the same way.
const QList<IndexFile> kIndexes{{u"Polis.ntx"_s, u"SERIA+NUMBER"_s}, {u"polis_fio.ntx"_s, u"FAMILY+NAME+FATHER"_s}};

// Perl's XBase::Index kept running, so that a walk after every round costs no interpreter start; our own
// reader stands in where Perl is missing.
class IndexWalker
{
public:
    IndexWalker()
    {
        // For each path read from stdin, the script prints the hex key and record number of every
        // entry, or ERROR when the index cannot be opened, then END. $| = 1 flushes each line, so
        // readWalk does not wait on a buffer.
        m_perl.start(u"perl"_s, {u"-e"_s, QString::fromLatin1(R"PERL(
use strict;
use XBase::Index;
$| = 1;
while (my $file = <STDIN>) {
    chomp $file;
    my $index = XBase::Index->new($file, type => 'C');
    if ($index && $index->prepare_select) {
        while (my ($key, $recno) = $index->fetch) { print unpack('H*', $key), " $recno\n"; }
    } else {
        print "ERROR\n";
    }
    print "END\n";
}
)PERL")});
        // If Perl cannot start, usePerl stays false and walk uses the engine's reader.
        if (!m_perl.waitForStarted(10000)) {
            m_perl.kill();
            return;
        }
        // A walk of nothing is answered only when the module is there.
        m_perl.write("/nonexistent\n");
        Entries none;
        usePerl = readWalk(none) == Answer::Unreadable;
    }
    ~IndexWalker()
    {
        // Closing stdin ends the script's read loop, so Perl normally exits by itself.
        m_perl.closeWriteChannel();
        if (!m_perl.waitForFinished(5000))
            m_perl.kill();
    }

    bool usePerl = false;

    // Every entry in index order, or nothing when the file cannot be read.
    std::optional<Entries> walk(const QString &path)
    {
        Entries entries;
        if (usePerl) {
            m_perl.write(QFile::encodeName(path) + '\n');
            if (readWalk(entries) != Answer::Walked)
                return std::nullopt;
            return entries;
        }
        xbase::NtxFile ntx;
        // The engine's own walk is used; the callback returns true to go on to the next entry.
        if (!ntx.open(path, true) || !ntx.walk([&](QByteArrayView key, quint32 recno) {
                entries.append({key.toByteArray(), recno});
                return true;
            }))
            return std::nullopt;
        return entries;
    }

private:
    enum class Answer { Walked, Unreadable, None };

    Answer readWalk(Entries &entries)
    {
        Answer answer = Answer::Walked;
        for (;;) {
            // Each line is waited for up to 30 s. On None the reader stops partway through the
            // answer.
            while (!m_perl.canReadLine()) {
                if (!m_perl.waitForReadyRead(30000))
                    return Answer::None;
            }
            const QByteArray line = m_perl.readLine().trimmed();
            if (line == "END")
                return answer;
            // After ERROR the lines are still read up to END, so the next walk starts at its own
            // answer.
            if (line == "ERROR") {
                answer = Answer::Unreadable;
                continue;
            }
            const qsizetype space = line.indexOf(' ');
            // A line such as "4142 17" gives the key bytes "AB" and record 17.
            entries.append({QByteArray::fromHex(line.left(space)), line.mid(space + 1).toUInt()});
        }
    }

    QProcess m_perl;
};

QString shownKey(const QByteArray &key)
{
    // Keys are trimmed and decoded from the table's codepage; an all-space key shows as "(blank)".
    return key.trimmed().isEmpty() ? u"(blank)"_s : xbase::Codepage::decode(key.trimmed());
}

// Records whose keys in an index are not exactly the ones their fields make, and index pages out of order;
// empty when the index tells the truth.
QStringList keyMismatches(const QString &dir, IndexWalker &walker)
{
    xbase::DbfTable table;
    if (auto opened = table.open(dir + u"/polis.dbf"_s, xbase::DbfOpenMode::ReadOnly); !opened)
        return {opened.errorString()};
    QStringList problems;
    for (const IndexFile &index : kIndexes) {
        QList<const xbase::DbfField *> parts;
        for (const QString &name : index.expression.split(u'+'))
            parts.append(table.field(name));
        Entries made;
        (void)table.scan([&](qint64 recno, QByteArrayView record) {
            QByteArray key;
            for (const xbase::DbfField *field : parts)
                key += record.sliced(field->offset, field->width).toByteArray();
            made.append({key, quint32(recno)});
            return true;
        });
        const std::optional<Entries> walked = walker.walk(dir + u'/' + index.file);
        if (!walked) {
            problems.append(index.file + u": unreadable"_s);
            continue;
        }
        // Raw bytes are compared and equal neighbours are allowed, since duplicate keys are legal;
        // only the first inversion is reported.
        for (qsizetype i = 1; i < walked->size(); ++i) {
            if (walked->at(i - 1).first > walked->at(i).first) {
                problems.append(index.file + u": keys out of order at entry %1"_s.arg(i));
                break;
            }
        }
        Entries stored = *walked;
        // Sorting by record and then key lets set_difference pair each record's keys. For example,
        // if record 5 makes "CL142" but the index holds "CL140", one extra and one missing entry
        // are reported. An entry listed twice shows once as extra.
        const auto byRecord = [](const Entry &a, const Entry &b) {
            return a.second != b.second ? a.second < b.second : a.first < b.first;
        };
        std::sort(stored.begin(), stored.end(), byRecord);
        std::sort(made.begin(), made.end(), byRecord);
        Entries missing;
        Entries extra;
        std::set_difference(made.cbegin(), made.cend(), stored.cbegin(), stored.cend(), std::back_inserter(missing),
                            byRecord);
        std::set_difference(stored.cbegin(), stored.cend(), made.cbegin(), made.cend(), std::back_inserter(extra),
                            byRecord);
        for (const Entry &entry : std::as_const(extra))
            problems.append(u"%1: record %2 of %3 has the key \"%4\" its fields do not make"_s.arg(index.file)
                                .arg(entry.second)
                                .arg(table.recordCount())
                                .arg(shownKey(entry.first)));
        for (const Entry &entry : std::as_const(missing))
            problems.append(u"%1: record %2 of %3 lacks its key \"%4\""_s.arg(index.file)
                                .arg(entry.second)
                                .arg(table.recordCount())
                                .arg(shownKey(entry.first)));
    }
    return problems;
}

// Runs its statements one after another in fresh `medarok-cli sql` processes.
class CliLoop
{
public:
    CliLoop(const QString &cli, const QString &dir, QStringList statements)
        : m_cli(cli), m_dir(dir), m_statements(std::move(statements))
    {
    }

    // Starts the next statement when the last one has ended; false once all have run.
    bool poll()
    {
        // Waiting only 2 ms keeps one slow process from holding up the polling of the other loops.
        if (m_process && m_process->state() != QProcess::NotRunning && !m_process->waitForFinished(2))
            return true;
        if (m_process) {
            // A crash counts as -1 and so is recorded as an error.
            const int code = m_process->exitStatus() == QProcess::NormalExit ? m_process->exitCode() : -1;
            if (code == 0)
                ++(m_statements.at(m_next - 1).startsWith(u"insert"_s) ? insertsAcknowledged : updatesAcknowledged);
            // Another user holding a record or the table too long (exit code 3) is a refusal, not a fault.
            if (code != 0 && code != 3)
                errors.append(QString::fromUtf8(m_process->readAllStandardError()).trimmed());
            m_process.reset();
        }
        if (m_next == m_statements.size())
            return false;
        m_process = std::make_unique<QProcess>();
        // The statement goes in as one argument, so its quotes reach the CLI unchanged.
        m_process->start(m_cli, {u"sql"_s, m_dir, m_statements.at(m_next++)});
        return true;
    }

    int insertsAcknowledged = 0;
    int updatesAcknowledged = 0;
    QStringList errors;

private:
    QString m_cli;
    QString m_dir;
    QStringList m_statements;
    qsizetype m_next = 0;
    std::unique_ptr<QProcess> m_process;
};

} // namespace

class TestClipperSharing : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void indexesStayTrue_data();
    void indexesStayTrue();

private:
    QString m_cli;
    QString m_helper;
};

void TestClipperSharing::initTestCase()
{
#ifdef CLIPPER_WRITER_HELPER
    // The helper's path comes from the build definitions; without it the whole test is skipped.
    m_helper = QStringLiteral(CLIPPER_WRITER_HELPER);
#else
    QSKIP("the other program's helper speaks fcntl() and flock()");
#endif
    m_cli = QStringLiteral(MEDAROK_BINARY_DIR "/src/cli/medarok-cli");
    if (!QFileInfo::exists(m_cli))
        QSKIP("medarok-cli is not built in this configuration");
}

void TestClipperSharing::indexesStayTrue_data()
{
    QTest::addColumn<QString>("theirWrites");
    QTest::addColumn<QStringList>("ourStatements"); // one for each of our writers: %1 round, %2 writer, %3 0..3
    QTest::addColumn<int>("persons");
    // For round 3 and writer 1 this gives SERIA 'US1', NUMBER '3-1', FAMILY 'ИВАНОВ0' and NUMCONTR
    // '0', since (3 + 1) % 4 = 0.
    const QString insert = u"insert into polis (SERIA, NUMBER, FAMILY, NAME, FATHER, NUMCONTR) "
                           u"values ('US%2', '%1-%2', 'ИВАНОВ%3', 'N%3', 'F', '%3')"_s;
    // Rows of the other program, some of them still being filled.
    const QString updateTheirs = u"update polis set NUMBER = 'U%1-%2', FAMILY = 'ПЕТРОВ%2' "
                                 u"where SERIA = 'CL%3' and FAMILY like 'КЛИППЕР1%'"_s;
    // With 20 persons each NUMCONTR from 0 to 19 belongs to one row. Here both our inserts and the
    // helper's appends add records, which the count check at the end of each round relies on.
    QTest::newRow("their appends beside our inserts and updates")
        << u"append"_s << QStringList{insert, insert, updateTheirs, updateTheirs} << 20;
    // This statement rewrites key fields of the rows whose NUMCONTR matches. With 200 persons,
    // each value from 0 to 3 matches 10 rows, so many entries of Polis.ntx move in each round.
    const QString updateKeys = u"update polis set SERIA = 'US%2', NUMBER = '%1-%3', FAMILY = 'СИДОРОВ%3' "
                               u"where NUMCONTR = '%3'"_s;
    const QString updateFio = u"update polis set NAME = 'M%1', FATHER = 'F%2' where NUMCONTR = '%3'"_s;
    QTest::newRow("their record-locked updates beside our updates")
        << u"update"_s << QStringList{updateKeys, updateFio, updateKeys, updateFio} << 200;
}

void TestClipperSharing::indexesStayTrue()
{
    QFETCH(QString, theirWrites);
    QFETCH(QStringList, ourStatements);
    QFETCH(int, persons);
    // Defaults to 100 rounds.
    const int rounds = qEnvironmentVariableIsSet("MEDAROK_CLIPPER_ROUNDS")
                           ? qEnvironmentVariableIntValue("MEDAROK_CLIPPER_ROUNDS")
                           : 100;

    QTemporaryDir dir;
    const QString table = dir.filePath(u"polis.dbf"_s);
    QList<QVariantList> rows;
    for (int i = 0; i < persons; ++i)
        rows.append({u"S%1"_s.arg(i % 7), QString::number(i), u"ФАМИЛИЯ%1"_s.arg(i % 13), u"N"_s, u"F"_s,
                     QString::number(i % 20)});
    QVERIFY(makeTable(
        table, {C("SERIA", 9), C("NUMBER", 16), C("FAMILY", 30), C("NAME", 15), C("FATHER", 20), C("NUMCONTR", 7)},
        rows));
    QStringList indexPaths;
    for (const IndexFile &index : kIndexes) {
        indexPaths.append(dir.filePath(index.file));
        QVERIFY(xbase::Sost_clipper_index(indexPaths.last(), table, index.expression).ok());
    }
    IndexWalker walker;
    if (!walker.usePerl)
        qWarning("Perl XBase::Index is missing: the indexes are walked by our own reader");
    // The indexes are checked before the helper starts, so a later mismatch comes from the
    // concurrent writes.
    QVERIFY(keyMismatches(dir.path(), walker).isEmpty());

    QElapsedTimer timer;
    timer.start();
    int theirs = 0;
    int inserted = 0;
    int updated = 0;
    QProcess helper;
    // Seed 7 makes the helper's choices of values and pauses the same in every run.
    helper.start(m_helper, QStringList{table, theirWrites, u"7"_s} + indexPaths);
    QVERIFY(helper.waitForStarted(10000));
    // This waits until a full line arrives or 30 s pass with nothing. On a timeout readLine gives
    // an empty line and the check below fails.
    const auto theirAnswer = [&] {
        while (!helper.canReadLine() && helper.waitForReadyRead(30000)) {
        }
        return helper.readLine().trimmed();
    };
    for (int round = 1; round <= rounds; ++round) {
        // After "run" the helper keeps writing until "hold" arrives, so its writes overlap all of
        // our CLI processes in this round.
        helper.write("run\n");
        QVERIFY(helper.waitForBytesWritten(10000));
        std::vector<std::unique_ptr<CliLoop>> loops;
        // Each loop holds one statement, so each round runs one process per writer, side by side.
        for (int w = 0; w < ourStatements.size(); ++w)
            loops.push_back(std::make_unique<CliLoop>(
                m_cli, dir.path(), QStringList{ourStatements.at(w).arg(round).arg(w).arg((round + w) % 4)}));
        for (bool busy = true; busy;) {
            busy = false;
            // poll() is called before the ||, so every loop is polled in each pass even when an
            // earlier one is still busy.
            for (auto &loop : loops)
                busy = loop->poll() || busy;
        }
        for (const auto &loop : loops) {
            QVERIFY2(loop->errors.isEmpty(), qPrintable(loop->errors.join(u" / "_s)));
            inserted += loop->insertsAcknowledged;
            updated += loop->updatesAcknowledged;
        }
        helper.write("hold\n");
        QVERIFY(helper.waitForBytesWritten(10000));
        // The reply is "held N P", where N is this round's writes and P is the helper's problems
        // so far, which must still be 0.
        const QList<QByteArray> held = theirAnswer().split(' ');
        QVERIFY2(held.size() == 3 && held.at(0) == "held" && held.at(2) == "0",
                 qPrintable(u"round %1, the other program: %2"_s.arg(round).arg(
                     QString::fromUtf8(helper.readAllStandardError()))));
        theirs += held.at(1).toInt();
        // Nothing acknowledged on either side is lost.
        if (theirWrites == u"append"_s) {
            xbase::DbfTable written;
            QVERIFY(written.open(table, xbase::DbfOpenMode::ReadOnly).ok());
            // Each acknowledged insert and each helper append adds exactly one record, and updates
            // add none. With 20 persons, 50 of theirs and 30 inserted, for example, the count must
            // be 100.
            QCOMPARE(written.recordCount(), qint64(persons + theirs + inserted));
        }

        const QStringList problems = keyMismatches(dir.path(), walker);
        QVERIFY2(problems.isEmpty(), qPrintable(u"round %1: %2"_s.arg(round).arg(problems.join(u"; "_s))));
    }
    // End of input makes the helper leave its loop, and it exits 0 only when it met no problems.
    helper.closeWriteChannel();
    QVERIFY(helper.waitForFinished(30000));
    QVERIFY2(helper.exitCode() == 0, helper.readAllStandardError().constData());
    qInfo("%d rounds in %lld ms: %d writes of the other program; of ours %d inserts and %d updates acknowledged",
          rounds, static_cast<long long>(timer.elapsed()), theirs, inserted, updated);
    QVERIFY(theirs > 0);
    QVERIFY(updated > 0);
    // The update case runs no inserts, so only the append case must have acknowledged some.
    QVERIFY(inserted > 0 || theirWrites != u"append"_s);
}

QTEST_GUILESS_MAIN(TestClipperSharing)
#include "TestClipperSharing.moc"
