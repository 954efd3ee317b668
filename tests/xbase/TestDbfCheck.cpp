/*
 * Exercises the table checker and the command-line tool on a five-record table built by makeTable,
 * damaging its bytes in place at offsets worked out from the fixed header and record layout. Each
 * test makes a fresh temporary directory and builds the table there. It then either calls
 * DbfCheck::checkTable or checkDirectory directly and matches the problem lines, or runs the tool
 * as a child process and checks its exit code, stdout and stderr. Tests that need the tool skip
 * when its binary is absent, and one runs two writing processes while checks repeat.
 */
#include "DbfCheck.h"
#include "DbfRawFile.h"
#include "DbfTable.h"
#include "XbaseTestSupport.h"

#include <QDate>
#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <algorithm>

using namespace Qt::StringLiterals;
using namespace xbase;

namespace {

QString cliPath()
{
    // The build-directory macro is joined to the literal at compile time; callers check that the
    // file exists before running it.
    return QStringLiteral(MEDAROK_BINARY_DIR "/src/cli/medarok-cli");
}

// A small stay table with a unique ID tag, five records, the second deleted.
QString makeTable(const QString &dir)
{
    // Every failure below returns an empty string, which callers test with isEmpty.
    const QString path = dir + u"/Operat.dbf"_s;
    if (!DbfTable::create(path,
                          {DbfField::numeric(u"ID"_s, 10), DbfField::character(u"NAME"_s, 10),
                           DbfField::date(u"D"_s), DbfField::numeric(u"SUM"_s, 7, 2), DbfField::logical(u"OK"_s)},
                          {DbfTagInfo::production(u"ID"_s, u"ID"_s, true)}))
        return {};
    DbfTable table;
    if (!table.open(path))
        return {};
    // The second name holds a comma and the third holds double quotes, so a CSV dump must quote
    // them and double the inner quotes, as commandLine expects.
    const QStringList names{u"Анна"_s, u"Борис, мл."_s, u"Вера \"В\""_s, u"Глеб"_s, u"Дарья"_s};
    for (int i = 0; i < names.size(); ++i) {
        DbfRecord record = table.newRecord();
        // IDs run 10, 20, 30, 40, 50, so the unique ID tag gets distinct keys.
        record.setValue(u"ID", (i + 1) * 10);
        record.setValue(u"NAME", names[i]);
        // Only odd i gets a date: record 2 gets 2 March 2010 and record 4 gets 4 March 2010, and
        // the others stay blank.
        record.setValue(u"D", i % 2 ? QVariant(QDate(2010, 3, i + 1)) : QVariant());
        // SUM holds 0, 1.5, 3, 4.5 and 6, which the N 7,2 field stores with two decimals.
        record.setValue(u"SUM", 1.5 * i);
        // OK is true for records 1, 3 and 5 and false for 2 and 4.
        record.setValue(u"OK", i % 2 == 0);
        if (!table.appendRecord(record))
            return {};
    }
    // Deleting record 2 (ID 20) keeps it in the file and in the count of 5, marked deleted, so
    // dumps leave it out unless asked.
    return table.deleteRecord(2) ? path : QString();
}

int headerLength()
{
    // 32 bytes of file header, one 32-byte descriptor for each of the five fields, and the
    // one-byte header terminator: 32 + 160 + 1 = 193, the "Header length: 193" that dbf-info
    // reports.
    return 32 + 5 * 32 + 1;
}

} // namespace

class TestDbfCheck : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanTableHasNoProblems()
    {
        QTemporaryDir dir;
        QVERIFY(!makeTable(dir.path()).isEmpty());
        // A second clean table in the sprav subdirectory must not add problems either.
        QVERIFY(QDir(dir.path()).mkpath(u"sprav"_s));
        QVERIFY(!makeTable(dir.path() + u"/sprav"_s).isEmpty());
        QCOMPARE(DbfCheck::checkDirectory(dir.path()), QStringList());
    }

    void problemsAreFound()
    {
        QTemporaryDir dir;
        const QString path = makeTable(dir.path());
        QByteArray bytes = xbasetest::readFile(path);
        // Deletion flag 1, ID 10, NAME 10, D 8, SUM 7 and OK 1 give 37 bytes, so record 1's ID
        // starts at 193 + 1 and record 3's date at 193 + 2 × 37 + 21 = 288.
        const int recordLength = 1 + 10 + 10 + 8 + 7 + 1;
        // Record 1's ID changed behind the index's back, record 3's date does not exist, the count is wrong.
        bytes.replace(headerLength() + 1, 10, "       999");
        // Record 3 is ID 30; February has no 31st day, so the date cannot be read.
        bytes.replace(headerLength() + 2 * recordLength + 1 + 10 + 10, 8, "20100231");
        // The record count is a little-endian 32-bit value at header offset 4; 7 is more than the
        // five records the file holds.
        qToLittleEndian<quint32>(7u, bytes.data() + 4);
        QVERIFY(xbasetest::writeFile(path, bytes));

        const QStringList problems = DbfCheck::checkDirectory(dir.path());
        // Exactly three problems, in this order: the header count, then the bad date in record 3,
        // then the stale ID key.
        QCOMPARE(problems.size(), 3);
        QVERIFY2(problems[0].contains(u"header says 7 records, the file holds 5"_s), qPrintable(problems[0]));
        QVERIFY2(problems[1].contains(u"record 3"_s) && problems[1].contains(u"20100231"_s), qPrintable(problems[1]));
        QVERIFY2(problems[2].contains(u"index ID holds a stale key for 1 records (first: record 1)"_s),
                 qPrintable(problems[2]));
        // Every problem line names the table it was found in.
        for (const QString &line : problems)
            QVERIFY(line.contains(u"Operat.dbf"_s));
    }

    // Damage other programs or a bad disk leave, one byte or field at a time; each must be named.
    void damagedBytesAreReported_data()
    {
        QTest::addColumn<int>("offset");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("reported");
        QTest::addColumn<bool>("grown"); // the file long enough to be read at the header length it states
        const int recordLength = 1 + 10 + 10 + 8 + 7 + 1;
        // 193 + 2 × 37 = 267, the deletion flag byte of record 3.
        const int record3 = headerLength() + 2 * recordLength;
        // A flag byte other than a blank or an asterisk is reported with a count and the first
        // record that has it.
        QTest::newRow("deletion flag") << record3 << QByteArray("X")
                                       << u"1 records have a deletion flag other than \" \" or \"*\" (first: record 3)"_s
                                       << false;
        QTest::newRow("version byte") << 0 << QByteArray("\xFF") << u"version byte 0xff"_s << false;
        // The literal is split after the NUL so that "\0" is not read together with the following
        // digits as one octal escape; the eight bytes stay a date with a NUL in its fifth place.
        QTest::newRow("NUL inside a date") << record3 + 1 + 10 + 10 << QByteArray("2010\0" "301", 8)
                                           << u"record 3: Field D"_s << false;
        // The header length is a little-endian 16-bit value at offset 8, so FF FF reads as 65535.
        QTest::newRow("header length 65535") << 8 << QByteArray("\xFF\xFF") << u"header length 65535"_s << true;
        // Bytes 01 04 read little-endian as 0x0401 = 1025, far more than the 193 bytes that the
        // five descriptors and the terminator take.
        QTest::newRow("header length past the descriptors")
            << 8 << QByteArray("\x01\x04") << u"header length 1025 does not fit its field descriptors"_s << true;
    }
    void damagedBytesAreReported()
    {
        QFETCH(int, offset);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, reported);
        QFETCH(bool, grown);
        QTemporaryDir dir;
        const QString path = makeTable(dir.path());
        QByteArray content = xbasetest::readFile(path);
        if (grown)
            content.append(QByteArray(70000, ' '));
        // An equal-length replace overwrites in place, so the file size and every other offset
        // stay as they were.
        content.replace(offset, bytes.size(), bytes);
        QVERIFY(xbasetest::writeFile(path, content));
        // The problems are joined so that one contains call can search all of the lines.
        const QString problems = DbfCheck::checkTable(path).join(u'\n');
        QVERIFY2(problems.contains(reported), qPrintable(problems));
    }

    // Writers in other processes never make the check see an index one entry behind its table.
    void checkBesideWriters()
    {
        if (!QFileInfo::exists(cliPath()))
            QSKIP("medarok-cli is not part of this build");
        QTemporaryDir dir;
        QVERIFY(!makeTable(dir.path()).isEmpty());
        QList<QProcess *> writers;
        for (int w = 0; w < 2; ++w) {
            auto *writer = new QProcess(this);
            QStringList script;
            // IDs are 1000 + w × 100 + i: writer 0 uses 1000–1039 and writer 1 uses 1100–1139, so
            // no insert clashes under the unique tag with the other writer or with 10–50.
            for (int i = 0; i < 40; ++i)
                script << u"\"%1\" sql \"%2\" \"insert into operat (id, name) values (%3, 'w')\""_s.arg(
                              cliPath(), dir.path())
                              .arg(1000 + w * 100 + i);
            // Joining with && stops a shell at its first failing insert, and the failure shows in
            // its exit code.
            writer->start(u"/bin/sh"_s, {u"-c"_s, script.join(u" && "_s)});
            writers.append(writer);
        }
        int checks = 0;
        // Checks repeat for as long as either writer still runs.
        while (std::any_of(writers.cbegin(), writers.cend(),
                           [](QProcess *p) { return p->state() != QProcess::NotRunning; })) {
            const QStringList problems = DbfCheck::checkDirectory(dir.path());
            QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
            ++checks;
            // processEvents lets each QProcess notice that its child has ended, so state() changes
            // and the loop can stop.
            QCoreApplication::processEvents();
        }
        for (QProcess *writer : std::as_const(writers)) {
            writer->waitForFinished();
            QCOMPARE(writer->exitCode(), 0);
        }
        // At least two checks must have run while the writers were active.
        QVERIFY(checks > 1);
        DbfTable table;
        QVERIFY(table.open(dir.path() + u"/Operat.dbf"_s, DbfOpenMode::ReadOnly));
        // Five records from makeTable, the deleted one included, plus 2 × 40 inserts.
        QCOMPARE(table.recordCount(), qint64(5 + 80));
    }

    void missingIndexFileIsReported()
    {
        QTemporaryDir dir;
        const QString path = makeTable(dir.path());
        QVERIFY(QFile::remove(dir.path() + u"/Operat.mdx"_s));
        const QStringList problems = DbfCheck::checkTable(path);
        // Only one problem line, and it says the index is missing.
        QCOMPARE(problems.size(), 1);
        QVERIFY(problems[0].contains(u"missing"_s));
    }

    void companionNtxIsChecked()
    {
        QTemporaryDir dir;
        const QString path = makeTable(dir.path());
        // Sost_clipper_index writes an .ntx over NAME beside the table, named in a different case
        // than Operat.dbf.
        QVERIFY(Sost_clipper_index(dir.path() + u"/operat_name.NTX"_s, path, u"NAME"_s).ok());
        // other.ntx holds a few plain bytes and is not named after the table; companionNtxFiles
        // must not list it.
        QVERIFY(xbasetest::writeFile(dir.path() + u"/other.ntx"_s, "not ours"));
        QCOMPARE(DbfCheck::companionNtxFiles(path), QStringList{dir.path() + u"/operat_name.NTX"_s});
        // A freshly built .ntx agrees with its table, so there are no problems yet.
        QCOMPARE(DbfCheck::checkTable(path), QStringList());
        // Change a record's name in the table only: the Clipper index no longer agrees.
        QByteArray bytes = xbasetest::readFile(path);
        // 193 + 1 + 10 is NAME in record 1; its first four bytes become ZZZZ while the .ntx still
        // holds the old name.
        bytes.replace(headerLength() + 1 + 10, 4, "ZZZZ");
        QVERIFY(xbasetest::writeFile(path, bytes));
        const QStringList problems = DbfCheck::checkTable(path);
        QCOMPARE(problems.size(), 1);
        // The problem names the tag after the .ntx file's base name, in upper case.
        QVERIFY2(problems[0].contains(u"OPERAT_NAME"_s), qPrintable(problems[0]));
    }

    void commandLine()
    {
        if (!QFileInfo::exists(cliPath()))
            QSKIP("medarok-cli is not part of this build");
        QTemporaryDir dir;
        const QString path = makeTable(dir.path());

        // The path says OPERAT.DBF while the file is Operat.dbf, so dbf-info must find the table
        // whatever the case of its name.
        auto info = xbasetest::runProcess(cliPath(), {u"dbf-info"_s, dir.path() + u"/OPERAT.DBF"_s});
        QCOMPARE(info.exitCode, 0);
        const QString infoText = QString::fromUtf8(info.out);
        // 193 and 37 match headerLength and the record layout; the SUM line must end right after
        // its decimals, so an untagged field shows no tag mark.
        for (const QString &expected : {u"Version: 0x03"_s, u"Language driver: 0x65 (cp866)"_s, u"Records: 5"_s,
                                        u"Header length: 193"_s, u"Record length: 37"_s, u"Production index: yes"_s,
                                        u"  ID         N  10  0  tag"_s, u"  SUM        N   7  2\n"_s})
            QVERIFY2(infoText.contains(expected), qPrintable(infoText));

        auto dump = xbasetest::runProcess(cliPath(), {u"dump"_s, path, u"--csv"_s});
        QCOMPARE(dump.exitCode, 0);
        // Record 2 is deleted and left out; blank dates print empty, dates print as dd.MM.yyyy,
        // numbers keep their decimals, logicals print T or F, and the quoted name has its quotes
        // doubled.
        QCOMPARE(QString::fromUtf8(dump.out), u"ID,NAME,D,SUM,OK\n"
                                               "10,Анна,,0.00,T\n"
                                               "30,\"Вера \"\"В\"\"\",,3.00,T\n"
                                               "40,Глеб,04.03.2010,4.50,F\n"
                                               "50,Дарья,,6.00,T\n"_s);
        // The option comes before the path here and after it above, so both positions are
        // accepted.
        dump = xbasetest::runProcess(cliPath(), {u"dump"_s, u"--deleted"_s, path});
        QCOMPARE(dump.exitCode, 0);
        // With --deleted the output is tab-separated and starts with a _DELETED column.
        const QStringList lines = QString::fromUtf8(dump.out).split(u'\n');
        QCOMPARE(lines[0], u"_DELETED\tID\tNAME\tD\tSUM\tOK"_s);
        // lines[2] is record 2, marked with an asterisk and shown with its date and its
        // comma-holding name.
        QCOMPARE(lines[2], u"*\t20\tБорис, мл.\t02.03.2010\t1.50\tF"_s);

        // A number or a date that cannot be read is printed as stored and named with its record and field, and
        // the dump does not end as a clean one.
        const QByteArray intact = xbasetest::readFile(path);
        QByteArray damaged = intact;
        // 193 + 3 × 37 = 304, the start of record 4 (ID 40).
        const int fourth = headerLength() + 3 * 37;
        // Offset 21 is D (flag 1 + ID 10 + NAME 10) and offset 29 is SUM (21 + 8); the date does
        // not exist and the number holds a letter.
        damaged.replace(fourth + 21, 8, "20100231");
        damaged.replace(fourth + 29, 7, "  4.5x ");
        QVERIFY(xbasetest::writeFile(path, damaged));
        dump = xbasetest::runProcess(cliPath(), {u"dump"_s, path, u"--csv"_s});
        // Exit code 1 marks a dump that ran to the end but met unreadable values; record 5 after
        // the damaged one is still printed.
        QCOMPARE(dump.exitCode, 1);
        QVERIFY2(QString::fromUtf8(dump.out).contains(u"\n40,Глеб,20100231,4.5x,F\n50,Дарья,,6.00,T\n"_s), dump.out.constData());
        const QString said = QString::fromUtf8(dump.err);
        QVERIFY2(said.contains(u"запись 4: поле D «20100231» — такой даты нет"_s), qPrintable(said));
        QVERIFY2(said.contains(u"запись 4: поле SUM «4.5x» — не число"_s), qPrintable(said));
        // The intact bytes go back before the check, which must then exit 0 and print nothing.
        QVERIFY(xbasetest::writeFile(path, intact));

        auto check = xbasetest::runProcess(cliPath(), {u"check"_s, dir.path()});
        QCOMPARE(check.exitCode, 0);
        QVERIFY(check.out.isEmpty());

        // A stale index: check fails with one line, reindex mends it.
        QByteArray bytes = xbasetest::readFile(path);
        // The same stale-key damage as in problemsAreFound.
        bytes.replace(headerLength() + 1, 10, "       999");
        QVERIFY(xbasetest::writeFile(path, bytes));
        check = xbasetest::runProcess(cliPath(), {u"check"_s, dir.path()});
        QCOMPARE(check.exitCode, 1);
        // One stale tag gives exactly one output line.
        QCOMPARE(check.out.count('\n'), 1);
        auto reindex = xbasetest::runProcess(cliPath(), {u"reindex"_s, path});
        QVERIFY2(reindex.exitCode == 0, reindex.err.constData());
        // reindex names the tags it rebuilt.
        QVERIFY(reindex.out.contains("indexes rebuilt: ID"));
        check = xbasetest::runProcess(cliPath(), {u"check"_s, dir.path()});
        QCOMPARE(check.exitCode, 0);

        // A table that does not exist makes dump exit 1 and name the file on stderr.
        auto missing = xbasetest::runProcess(cliPath(), {u"dump"_s, dir.path() + u"/none.dbf"_s});
        QCOMPARE(missing.exitCode, 1);
        QVERIFY(missing.err.contains("none.dbf"));

        // Nothing to check is a failure, not a clean result.
        QTemporaryDir empty;
        // An empty directory and a path that does not exist both end with exit code 3.
        for (const QString &where : {empty.path(), empty.path() + u"/none"_s}) {
            check = xbasetest::runProcess(cliPath(), {u"check"_s, where});
            QCOMPARE(check.exitCode, 3);
            QVERIFY(check.err.startsWith("check: no "));
        }
    }
};

QTEST_GUILESS_MAIN(TestDbfCheck)
#include "TestDbfCheck.moc"
