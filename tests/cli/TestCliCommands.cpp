/*
 * Drives the command-line program as a child process and checks its exit codes, its output and
 * what it leaves on disk. Each test builds a fresh demo directory in a temporary folder, damages
 * it where needed, and then runs commands against it. Some damage is done by hand: a header count
 * is shifted or an index is truncated. Some comes from killing a run at a point named in the
 * `MEDAROK_CRASH_AT` environment variable. Exit code 0 means success, 2 a usage error and 3 a
 * failure; a failure must put exactly one line on stderr. File digests taken before and after a
 * command show whether it wrote anything.
 */
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

using namespace Qt::StringLiterals;

namespace {

// Result of one program run. `exitCode` stays -1 when the run timed out or crashed, so a
// comparison against 0, 2 or 3 fails instead of passing on a stale value.
struct Run
{
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs the program with `args` and waits up to 300000 ms (five minutes). On timeout the result is
// returned with exit code -1 and empty output. The process is only read after it finishes, so both
// streams are taken whole.
Run cli(const QStringList &args)
{
    QProcess process;
    process.start(QStringLiteral(MEDAROK_BINARY_DIR "/src/cli/medarok-cli"), args);
    Run run;
    if (!process.waitForFinished(300000))
        return run;
    // A crash reports no usable exit code, so it is folded into -1.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

// The file of `dir` whose name is `name` without regard to case (the demo writes some names in capitals).
QString fileIn(const QString &dir, const QString &name)
{
    // Lists `dir` with `name` as the only name filter and takes the first match. If nothing
    // matches, the name as given is joined to `dir`, so a later open on that path fails rather
    // than picking another file.
    const QStringList found = QDir(dir).entryList({name}, QDir::Files);
    return QDir(dir).filePath(found.isEmpty() ? name : found.first());
}

// Every file under `dir` with a digest of its bytes.
QMap<QString, QByteArray> digests(const QString &dir)
{
    // Keys are full paths and values are SHA-1 hashes, so comparing two maps catches a file that
    // was added, removed or rewritten. Files that cannot be opened are left out of the map.
    QMap<QString, QByteArray> result;
    // Hidden files and subdirectories are included, so index or temporary files anywhere in the
    // tree take part in the comparison.
    for (QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly))
            result.insert(file.fileName(), QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1));
    }
    return result;
}

// Moves the record count in a table's header by `change`, as a writer killed mid-append (fewer) or a file cut
// short (more) leaves it.
bool moveHeaderCount(const QString &path, int change)
{
    QFile file(path);
    // The count is the four bytes at offset 4 of the table header, stored little-endian.
    if (!file.open(QIODevice::ReadWrite) || !file.seek(4))
        return false;
    const QByteArray bytes = file.read(4);
    // The sum is taken in `quint32`, so a negative `change` subtracts. For example, a stored 120
    // with change -1 becomes 119: the header now claims one record fewer than the file holds,
    // which is what an interrupted append looks like. With change 3 it becomes 123, more records
    // than the file holds.
    const quint32 count = qFromLittleEndian<quint32>(bytes.constData()) + quint32(change);
    char patched[4];
    qToLittleEndian(count, patched);
    // The patched value is written back at the same offset. The function returns true only if all
    // four bytes were written.
    return file.seek(4) && file.write(patched, 4) == 4;
}

} // namespace

class TestCliCommands : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // First the demo is opened and checked as it is written. Then a demo in the old layout is
    // opened; that opening must report rebuilding the Stacion.dbf indexes, and the result must
    // then pass the check.
    void demoThenOpenThenCheck()
    {
        QTemporaryDir dir;
        const QString data = dir.filePath(QStringLiteral("data"));
        Run demo = cli({QStringLiteral("demo"), data});
        QVERIFY2(demo.exitCode == 0, qPrintable(demo.err));
        Run open = cli({QStringLiteral("open"), data});
        QVERIFY2(open.exitCode == 0, qPrintable(open.err));
        QVERIFY(open.out.contains(QStringLiteral("Открытие файла Stacion.dbf")));
        QVERIFY(open.out.contains(QStringLiteral("ЦРБ")));
        Run check = cli({QStringLiteral("check"), data});
        // The check's stdout is included in the failure message because its findings are printed
        // there, not only on stderr.
        QVERIFY2(check.exitCode == 0, qPrintable(check.out + check.err));

        // An old layout is brought up to date by the opening and then passes the check.
        const QString old = dir.filePath(QStringLiteral("old"));
        QCOMPARE(cli({QStringLiteral("demo"), old, QStringLiteral("--old-layout")}).exitCode, 0);
        Run upgraded = cli({QStringLiteral("open"), old});
        QVERIFY2(upgraded.exitCode == 0, qPrintable(upgraded.err));
        QVERIFY(upgraded.out.contains(QStringLiteral("Восстановление индексов Stacion.dbf")));
        Run recheck = cli({QStringLiteral("check"), old});
        QVERIFY2(recheck.exitCode == 0, qPrintable(recheck.out + recheck.err));
    }

    // Opening must fail with exit 3 and name the cause in four cases: a removed reference table, a
    // directory that does not exist, a removed required base, and a truncated Init.dbf.
    void openReportsFailure()
    {
        QTemporaryDir dir;
        const QString data = dir.filePath(QStringLiteral("data"));
        QCOMPARE(cli({QStringLiteral("demo"), data}).exitCode, 0);
        QVERIFY(QFile::remove(QDir(data).filePath(QStringLiteral("sprav/Naprav.dbf"))));
        Run open = cli({QStringLiteral("open"), data});
        QCOMPARE(open.exitCode, 3);
        QVERIFY2(open.err.contains(QStringLiteral("Naprav"), Qt::CaseInsensitive), qPrintable(open.err));
        // A path that does not exist at all fails with the same code 3 as a damaged directory.
        QCOMPARE(cli({QStringLiteral("open"), dir.filePath(QStringLiteral("nowhere"))}).exitCode, 3);

        // A missing required base and a damaged Init.dbf are named, each on one line.
        QVERIFY(QFile::remove(QDir(data).filePath(QStringLiteral("bases/lpu.dbf"))));
        Run noBase = cli({QStringLiteral("open"), data});
        QCOMPARE(noBase.exitCode, 3);
        // The removed base must be named on exactly one stderr line. Counting newlines rules out a
        // stack of follow-up errors.
        QVERIFY2(noBase.err.contains(QStringLiteral("lpu.dbf")) && noBase.err.count(u'\n') == 1, qPrintable(noBase.err));
        // Cutting Init.dbf to 40 bytes leaves a file too short for its own contents, and the
        // opening must call it damaged.
        QVERIFY(QFile::resize(QDir(data).filePath(QStringLiteral("Init.dbf")), 40));
        Run damaged = cli({QStringLiteral("open"), data});
        QCOMPARE(damaged.exitCode, 3);
        QVERIFY2(damaged.err.contains(QStringLiteral("Init.dbf повреждён")) && damaged.err.count(u'\n') == 1,
                 qPrintable(damaged.err));
    }

    // A stay saved by a program killed before the save finished: the next opening mends the index and the
    // count, says so on its status line, and the stay is found through the index like any other.
    void openingMendsAnInterruptedAppend()
    {
        QTemporaryDir dir;
        const QString data = dir.filePath(QStringLiteral("data"));
        QCOMPARE(cli({QStringLiteral("demo"), data}).exitCode, 0);
        QProcess killed;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The test expects the program to crash once the record bytes are written, before the
        // append completes; the CrashExit comparison below checks that it did.
        env.insert(QStringLiteral("MEDAROK_CRASH_AT"), QStringLiteral("append-record-written"));
        killed.setProcessEnvironment(env);
        killed.start(QStringLiteral(MEDAROK_BINARY_DIR "/src/cli/medarok-cli"),
                     {QStringLiteral("sql"), data,
                      QStringLiteral("insert into stacion (id, tip_stac, family) values (999999, 7, 'Новиков')")});
        QVERIFY(killed.waitForFinished(60000));
        QCOMPARE(killed.exitStatus(), QProcess::CrashExit);

        Run open = cli({QStringLiteral("open"), data});
        QVERIFY2(open.exitCode == 0, qPrintable(open.err));
        // The status line must report one mended record. The match ignores case because the table
        // name's case can differ on disk.
        QVERIFY2(open.out.contains(QStringLiteral("Восстановлена прерванная запись в stacion.dbf: записей 1"),
                                   Qt::CaseInsensitive),
                 qPrintable(open.out));
        Run found = cli({QStringLiteral("sql"), data, QStringLiteral("select family from stacion where tip_stac = 7"),
                         QStringLiteral("--csv")});
        // The CSV output is the header line followed by one value line. Finding the row by
        // tip_stac proves that the index now holds the mended record.
        QCOMPARE(found.out, QStringLiteral("FAMILY\nНовиков\n"));
        Run check = cli({QStringLiteral("check"), data});
        QVERIFY2(check.exitCode == 0, qPrintable(check.out + check.err));
    }

    // An append cut short in one table, a count larger than the file in another: commands that read leave every
    // byte of the directory as it was.
    void readingCommandsWriteNothing()
    {
        // Damages two tables in opposite ways: stacion's header count is one too low, and mtl's is
        // three too high. The digests are taken afterwards, so only changes made by the commands
        // themselves are caught.
        QTemporaryDir dir;
        const QString data = dir.filePath(QStringLiteral("data"));
        QCOMPARE(cli({QStringLiteral("demo"), data}).exitCode, 0);
        const QString stacion = fileIn(data, QStringLiteral("stacion.dbf"));
        QVERIFY(moveHeaderCount(stacion, -1));
        QVERIFY(moveHeaderCount(fileIn(data, QStringLiteral("mtl.dbf")), 3));
        const QMap<QString, QByteArray> before = digests(data);
        // Covers a plain query, a join over both damaged tables, a dump of each, the table
        // information command and the card check.
        const QList<QStringList> commands{
            {QStringLiteral("sql"), data, QStringLiteral("select count(*) from stacion where id > 0")},
            {QStringLiteral("sql"), data, QStringLiteral("select * from mtl, stacion where mtl.id = stacion.id")},
            {QStringLiteral("dump"), stacion},
            {QStringLiteral("dump"), fileIn(data, QStringLiteral("mtl.dbf"))},
            {QStringLiteral("dbf-info"), stacion},
            {QStringLiteral("check-cards"), data},
        };
        for (const QStringList &args : commands) {
            const Run run = cli(args);
            // The card check may exit 1 as well as 0. Every other command must exit 0 despite the
            // damage.
            QVERIFY2(run.exitCode == 0 || (args.first() == u"check-cards" && run.exitCode == 1),
                     qPrintable(args.join(u' ') + u": "_s + run.err));
            // Digests are compared after every command, so a failure names the command that wrote.
            QVERIFY2(digests(data) == before, qPrintable(args.join(u' ')));
        }
    }

    // What a writing command mends before it writes, it says.
    void writingCommandsReportWhatTheyMend_data()
    {
        // `said` is the status line the command must print. When it holds %1 and %2, those are
        // filled in with the header count as damaged and the real count.
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("countChange");
        QTest::addColumn<QString>("said");
        const QString cutShort = QStringLiteral("Восстановлена прерванная запись в stacion.dbf: записей 1");
        // %1 is the header count after damage and %2 is the count actually in the file.
        const QString overstated = QStringLiteral("Исправлено число записей в заголовке stacion.dbf: было %1, в файле %2");
        QTest::newRow("insert after an append cut short") << u"insert"_s << -1 << cutShort;
        QTest::newRow("insert over an overstated count") << u"insert"_s << 3 << overstated;
        QTest::newRow("reindex after an append cut short") << u"reindex"_s << -1 << cutShort;
        QTest::newRow("reindex over an overstated count") << u"reindex"_s << 3 << overstated;
    }
    void writingCommandsReportWhatTheyMend()
    {
        QFETCH(QString, command);
        QFETCH(int, countChange);
        QFETCH(QString, said);
        QTemporaryDir dir;
        const QString data = dir.filePath(QStringLiteral("data"));
        QCOMPARE(cli({QStringLiteral("demo"), data}).exitCode, 0);
        const QString stacion = fileIn(data, QStringLiteral("stacion.dbf"));
        // The real record count is taken before the header is touched, while the count still
        // matches the file.
        const Run counted = cli({QStringLiteral("sql"), data, QStringLiteral("select count(*) as n from stacion"),
                                 QStringLiteral("--csv")});
        const int records = counted.out.section(u'\n', 1, 1).toInt();
        QVERIFY(records > 0);
        QVERIFY(moveHeaderCount(stacion, countChange));
        if (said.contains(u"%1"))
            said = said.arg(records + countChange).arg(records);
        // The insert goes through `sql` and the rebuild through `reindex`; both write to stacion
        // and must mend it first.
        const Run run = command == u"insert"
                            ? cli({QStringLiteral("sql"), data,
                                   QStringLiteral("insert into stacion (id, tip_stac) values (999999, 1)")})
                            : cli({QStringLiteral("reindex"), stacion});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        // Output and errors are joined because the mend report may go to either stream.
        QVERIFY2((run.out + run.err).contains(said, Qt::CaseInsensitive), qPrintable(run.out + run.err));
        const Run check = cli({QStringLiteral("check"), data});
        // The final check shows that the mended table and its indexes agree after the write.
        QVERIFY2(check.exitCode == 0, qPrintable(check.out + check.err));
    }

    // A reindex killed before its new index took the name leaves a temporary file; the next opening of the
    // directory, or a reindex there, removes what processes now gone left, and keeps a living one's.
    void leftoversOfKilledRebuildsAreRemoved()
    {
        QTemporaryDir dir;
        const QString data = dir.filePath(QStringLiteral("data"));
        QCOMPARE(cli({QStringLiteral("demo"), data}).exitCode, 0);
        QProcess killed;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The test expects the rebuild to crash before its temporary index is renamed over the
        // real one, leaving exactly one `.tmp` file in the data directory.
        env.insert(QStringLiteral("MEDAROK_CRASH_AT"), QStringLiteral("replace-before-rename"));
        killed.setProcessEnvironment(env);
        killed.start(QStringLiteral(MEDAROK_BINARY_DIR "/src/cli/medarok-cli"),
                     {QStringLiteral("reindex"), fileIn(data, QStringLiteral("stacion.dbf"))});
        QVERIFY(killed.waitForFinished(60000));
        QCOMPARE(killed.exitStatus(), QProcess::CrashExit);
        const QStringList left = QDir(data).entryList({QStringLiteral("*.tmp")}, QDir::Files);
        QCOMPARE(left.size(), 1);
        // Temporary files are named `name.ext.<pid>.tmp`. The second-to-last dot-separated part is
        // the pid: for `stacion.mdx.4242.tmp` that is `4242`. That pid belongs to the killed
        // process, which is now gone.
        const QString deadPid = left.first().section(u'.', -2, -2);

        const QString bases = QDir(data).filePath(QStringLiteral("bases"));
        // Carries this test's own pid, so the process that owns it is alive and the file must
        // survive.
        const QString living = u"Otpusk.mdx.%1.tmp"_s.arg(QCoreApplication::applicationPid());
        // Has a dead pid but is not named like an index, so it must survive.
        const QString notOurs = u"notes.%1.tmp"_s.arg(deadPid);
        // Adds three files: a leftover of a dead process in the `bases` subdirectory, the living
        // process's file, and the file that is not an index.
        for (const QString &path : {QDir(bases).filePath(u"Polis.ntx.%1.tmp"_s.arg(deadPid)), QDir(data).filePath(living),
                                    QDir(data).filePath(notOurs)}) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        const Run open = cli({QStringLiteral("open"), data});
        QVERIFY2(open.exitCode == 0, qPrintable(open.err));
        // After opening, only the living process's file and the non-index file remain in the data
        // directory. Both the killed reindex's leftover and the one in `bases` are gone.
        QCOMPARE(QDir(data).entryList({QStringLiteral("*.tmp")}, QDir::Files, QDir::Name), (QStringList{living, notOurs}));
        QCOMPARE(QDir(bases).entryList({QStringLiteral("*.tmp")}, QDir::Files), QStringList());

        // Recreates the killed process's leftover to show that a reindex of an unrelated table,
        // operat.dbf, also removes it.
        QFile again(QDir(data).filePath(left.first()));
        QVERIFY(again.open(QIODevice::WriteOnly));
        again.close();
        const Run reindex = cli({QStringLiteral("reindex"), fileIn(data, QStringLiteral("operat.dbf"))});
        QVERIFY2(reindex.exitCode == 0, qPrintable(reindex.err));
        QCOMPARE(QDir(data).entryList({QStringLiteral("*.tmp")}, QDir::Files, QDir::Name), (QStringList{living, notOurs}));
    }

    // What a kill in the middle of an old in-place rebuild left: an empty Clipper index and a production index
    // whose header is gone. reindex writes both anew from the tables; the opening and the check agree.
    void reindexFromTheTablesAlone()
    {
        // Truncates the Clipper index of polis.dbf to zero bytes. It then overwrites the first
        // 1024 bytes of the stacion production index with 0xFF. With this damage the opening must
        // fail with exit 3.
        QTemporaryDir dir;
        const QString data = dir.filePath(QStringLiteral("data"));
        QCOMPARE(cli({QStringLiteral("demo"), data}).exitCode, 0);
        const QString bases = QDir(data).filePath(QStringLiteral("bases"));
        QFile polisNtx(QDir(bases).filePath(QStringLiteral("Polis.ntx")));
        QVERIFY(polisNtx.exists());
        QVERIFY(polisNtx.resize(0));
        // The index file name may be in capitals or lower case, so both are tried.
        QFile stayIndex(QDir(data).filePath(QStringLiteral("STACION.MDX")));
        if (!stayIndex.exists())
            stayIndex.setFileName(QDir(data).filePath(QStringLiteral("stacion.mdx")));
        QVERIFY(stayIndex.open(QIODevice::ReadWrite));
        QVERIFY(stayIndex.write(QByteArray(1024, '\xFF')) == 1024);
        stayIndex.close();
        QCOMPARE(cli({QStringLiteral("open"), data}).exitCode, 3);

        // `reindex` must rebuild each index from its table alone, without reading the damaged
        // index.
        for (const QString &table : {QDir(bases).filePath(QStringLiteral("polis.dbf")),
                                     QDir(data).filePath(QStringLiteral("stacion.dbf"))}) {
            const Run reindex = cli({QStringLiteral("reindex"), table});
            QVERIFY2(reindex.exitCode == 0, qPrintable(reindex.err));
        }
        const Run open = cli({QStringLiteral("open"), data});
        QVERIFY2(open.exitCode == 0, qPrintable(open.err));
        const Run check = cli({QStringLiteral("check"), data});
        QVERIFY2(check.exitCode == 0, qPrintable(check.out + check.err));
        const Run viaIndex = cli({QStringLiteral("sql"), data,
                                  QStringLiteral("select count(*) as n from stacion where tip_stac = 1"),
                                  QStringLiteral("--csv")});
        // The same condition is written with the column inside an expression. Both forms must give
        // the same count.
        const Run viaScan = cli({QStringLiteral("sql"), data,
                                 QStringLiteral("select count(*) as n from stacion where tip_stac + 0 = 1"),
                                 QStringLiteral("--csv")});
        // The count must not be zero, so that two equally empty results cannot pass the
        // comparison.
        QVERIFY2(viaIndex.exitCode == 0 && !viaIndex.out.endsWith(QStringLiteral("\n0\n")), qPrintable(viaIndex.out));
        QCOMPARE(viaIndex.out, viaScan.out);
    }

    // Failures exit 3 with one line on stderr, and change nothing.
    void failures_data()
    {
        // Each "@" in an argument is replaced with the temporary directory's path before the run.
        QTest::addColumn<QStringList>("args"); // "@" stands for the working directory
        QTest::addColumn<QString>("said");
        QTest::newRow("sql in a missing directory")
            << QStringList{QStringLiteral("sql"), QStringLiteral("@/none"), QStringLiteral("select 1")}
            << QStringLiteral("sql: no directory");
        // Writing an archive over one of its own inputs must be refused and must name that input.
        QTest::newRow("zip over its own input")
            << QStringList{QStringLiteral("zip"), QStringLiteral("@/x.zip"), QStringLiteral("@/x.zip")}
            << QStringLiteral("x.zip");
        QTest::newRow("zip over a part of its own")
            << QStringList{QStringLiteral("zip"), QStringLiteral("@/x.zip"), QStringLiteral("@/x.z01")}
            << QStringLiteral("x.z01");
        QTest::newRow("check of a directory without tables")
            << QStringList{QStringLiteral("check"), QStringLiteral("@")} << QStringLiteral("check: no .dbf table");
        QTest::newRow("reindex of a missing table")
            << QStringList{QStringLiteral("reindex"), QStringLiteral("@/none.dbf")} << QStringLiteral("none.dbf");
    }
    // Each row starts from a directory holding `x.zip` and `x.z01`, each 11 bytes of known
    // content. After the failed command both must still hold exactly those bytes.
    void failures()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, said);
        QTemporaryDir dir;
        for (const QString &name : {QStringLiteral("x.zip"), QStringLiteral("x.z01")}) {
            QFile file(dir.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write("old archive") == 11);
        }
        // Replaces every "@" in each argument, so "@/none" becomes the path of `none` inside the
        // temporary directory.
        args.replaceInStrings(QStringLiteral("@"), dir.path());
        const Run run = cli(args);
        QCOMPARE(run.exitCode, 3);
        // The error must name the culprit on exactly one line.
        QVERIFY2(run.err.contains(said) && run.err.count(u'\n') == 1, qPrintable(run.err));
        for (const QString &name : {QStringLiteral("x.zip"), QStringLiteral("x.z01")}) {
            QFile file(dir.filePath(name));
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), QByteArray("old archive"));
        }
    }

    // Usage errors exit 2. `--help` exits 0.
    void usageErrors_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("no command") << QStringList{} << 2;
        QTest::newRow("unknown command") << QStringList{QStringLiteral("frobnicate")} << 2;
        QTest::newRow("demo without a directory") << QStringList{QStringLiteral("demo")} << 2;
        // A scale that is not a number is a usage error, so `/tmp/x` is never written.
        QTest::newRow("demo with a bad scale") << QStringList{QStringLiteral("demo"), QStringLiteral("/tmp/x"),
                                                              QStringLiteral("--scale"), QStringLiteral("zero")}
                                               << 2;
        QTest::newRow("help") << QStringList{QStringLiteral("--help")} << 0;
    }
    void usageErrors()
    {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QCOMPARE(cli(args).exitCode, exitCode);
    }

    // `shown` is the printed value of the formula. Cell values are passed as `A1=45`. A division
    // by zero still counts as a successful evaluation, but a formula that cannot be parsed exits
    // 1.
    void sheetEval_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("condition") << QStringList{QStringLiteral("AND(A1>=18,A1<60)"), QStringLiteral("A1=45")}
                                   << QStringLiteral("TRUE") << 0;
        QTest::newRow("division by zero") << QStringList{QStringLiteral("1/0")} << QStringLiteral("#DIV/0!") << 0;
        QTest::newRow("broken formula") << QStringList{QStringLiteral("1+")} << QStringLiteral("#NAME?") << 1;
    }
    void sheetEval()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, shown);
        QFETCH(int, exitCode);
        Run run = cli(QStringList{QStringLiteral("sheet-eval")} + args);
        QCOMPARE(run.exitCode, exitCode);
        // The output is trimmed so the trailing newline is not part of the comparison.
        QCOMPARE(run.out.trimmed(), shown);
    }
};

QTEST_GUILESS_MAIN(TestCliCommands)
#include "TestCliCommands.moc"
