/*
 * Runs the built medarok-cli binary's export command as a child process and checks its exit code,
 * stdout, stderr and the files it leaves. outcomes drives one table of argument sets against a
 * shared directory of export cases, extracting the archive on success and comparing the stay IDs
 * found in stacion.dbf. killedWhilePacking and largeArchiveInParts each build their own large data
 * directory: one kills the tool during packing and runs it again, the other checks how the default
 * part size splits the archive. cleanup must run between rows because every row writes into the
 * same cases directory.
 */
#include "ExportFixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

// medarok-cli export, run as a user runs it.
class TestCommandExport : public QObject
{
    Q_OBJECT

private:
    // Holds the export cases written once in initTestCase; the tool writes its archives straight
    // into this directory, which is why cleanup deletes them.
    QTemporaryDir m_cases;

    // Puts the export subcommand first, so callers pass the data directory and then the options.
    static ExportFixture::ToolRun cli(const QStringList &args)
    {
        return ExportFixture::run(QStringLiteral(MEDAROK_CLI), QStringList{u"export"_s} + args);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QString error;
        QVERIFY2(ExportFixture::writeCases(m_cases.path(), &error), qPrintable(error));
    }

    void cleanup()
    {
        // Each refused row asserts that no st_ entry exists, so an archive left by an earlier
        // successful row would make the next one fail.
        for (const QString &name : ExportFixture::entriesStartingWith(m_cases.path(), u"st_"_s))
            QFile::remove(QDir(m_cases.path()).filePath(name));
    }

    void outcomes_data()
    {
        QTest::addColumn<QStringList>("args"); // after DIR
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("errors");    // stderr, when the export refuses
        QTest::addColumn<QList<qint64>>("ids"); // the stays in the archive, when it is made
        // The fixture's stays fall in March 2026, and most rows add their options to this period.
        const QStringList march{u"--from"_s, u"01.03.2026"_s, u"--to"_s, u"31.03.2026"_s};
        QTest::newRow("all") << march << 0 << QString() << QList<qint64>{1, 2, 3, 5, 9, 10, 11, 12, 13};
        QTest::newRow("identified") << march + QStringList{u"--ident"_s, u"yes"_s} << 0 << QString()
                                    << QList<qint64>{1, 9, 11};
        // In TestFundExport, not identified gives {2, 3, 5, 10, 12, 13} and this insurer gives {1,
        // 2, 5, 10, 12, 13}; their intersection is the expected {2, 5, 10, 12, 13}.
        QTest::newRow("not identified, one insurer")
            << march + QStringList{u"--ident"_s, u"no"_s, u"--insurer"_s, u"ООО \"СМК РЕСО-МЕД\" (Калужский филиал)"_s}
            << 0 << QString() << QList<qint64>{2, 5, 10, 12, 13};
        QTest::newRow("out of region") << march + QStringList{u"--out-of-region"_s} << 0 << QString()
                                       << QList<qint64>{9, 11};
        // Naming the out-of-region item of the insurer list selects the same stays, 9 and 11, as
        // the --out-of-region flag does.
        QTest::newRow("the list's out-of-region item")
            << march + QStringList{u"--insurer"_s, u"ИНОГОРОДНЕЕ НАСЕЛЕНИЕ"_s} << 0 << QString()
            << QList<qint64>{9, 11};
        // 65536 is the smallest part size accepted; the 65535 and 0 rows below exit with 2.
        QTest::newRow("smallest parts") << march + QStringList{u"--part-size"_s, u"65536"_s} << 0 << QString()
                                        << QList<qint64>{1, 2, 3, 5, 9, 10, 11, 12, 13};
        // Exit code 3 marks an export that finds nothing to write; the text is the library's
        // message after an "export: " prefix.
        QTest::newRow("empty period") << QStringList{u"--from"_s, u"01.01.2025"_s, u"--to"_s, u"31.12.2025"_s} << 3
                                      << u"export: Отсутствуют данные для выгрузки\n"_s << QList<qint64>{};
        QTest::newRow("nothing passes the filters")
            << march + QStringList{u"--out-of-region"_s, u"--ident"_s, u"no"_s} << 3
            << u"export: Отсутствуют данные для выгрузки\n"_s << QList<qint64>{};
        // The library's two-line message comes out on one line, with its "\n\r" turned into " / ".
        QTest::newRow("reversed period")
            << QStringList{u"--from"_s, u"01.04.2026"_s, u"--to"_s, u"31.03.2026"_s} << 2
            << u"export: Даты для выгрузки указаны неправильно / Начальная дата не может быть более конечной даты!\n"_s
            << QList<qint64>{};
        QTest::newRow("parts too small") << march + QStringList{u"--part-size"_s, u"65535"_s} << 2 << QString()
                                         << QList<qint64>{};
        QTest::newRow("no parts") << march + QStringList{u"--part-size"_s, u"0"_s} << 2 << QString() << QList<qint64>{};
        // The library falls back to the home territory for a name not in company.dbf, but the tool
        // refuses an unknown name with exit code 2.
        QTest::newRow("unknown insurer") << march + QStringList{u"--insurer"_s, u"СК ЗАКРЫТА"_s} << 2 << QString()
                                         << QList<qint64>{};
        // --out-of-region and --insurer both choose insurers, so giving both is a usage error even
        // when they name the same set.
        QTest::newRow("two insurer choices")
            << march + QStringList{u"--out-of-region"_s, u"--insurer"_s, u"ИНОГОРОДНЕЕ НАСЕЛЕНИЕ"_s} << 2 << QString()
            << QList<qint64>{};
        QTest::newRow("no period end") << QStringList{u"--from"_s, u"01.03.2026"_s} << 2 << QString()
                                       << QList<qint64>{};
        QTest::newRow("bad ident") << march + QStringList{u"--ident"_s, u"maybe"_s} << 2 << QString()
                                   << QList<qint64>{};
        QTest::newRow("bad date") << QStringList{u"--from"_s, u"2026-03-01"_s, u"--to"_s, u"31.03.2026"_s} << 2
                                  << QString() << QList<qint64>{};
    }
    void outcomes()
    {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QString, errors);
        QFETCH(QList<qint64>, ids);
        const ExportFixture::ToolRun run = cli(QStringList{m_cases.path()} + args);
        // Stderr is the failure message, so a wrong exit code shows why the run failed.
        QVERIFY2(run.exitCode == exitCode, qPrintable(run.errors));
        // A refused export prints nothing on stdout; when the row gives no text, any non-empty
        // stderr is accepted.
        if (exitCode != 0) {
            QCOMPARE(run.output, QString());
            if (!errors.isEmpty())
                QCOMPARE(run.errors, errors);
            else
                QVERIFY(!run.errors.isEmpty());
            QCOMPARE(ExportFixture::entriesStartingWith(m_cases.path(), u"st_"_s), QStringList());
            return;
        }
        const QString archive = QDir(m_cases.path()).filePath(ExportFixture::archiveName());
        // On success, stdout holds only the archive's full path in the data directory, followed by
        // a newline.
        QCOMPARE(run.output, archive + u'\n');
        QTemporaryDir out;
        QString error;
        const auto entries = ExportFixture::extract(archive, out.path(), &error);
        QVERIFY2(!entries.isEmpty(), qPrintable(error));
        QList<qint64> exported = ExportFixture::records(entries.value(u"stacion.dbf"_s), u"ID"_s, &error).keys();
        // The keys come from a hash, so sorting makes the comparison independent of record order.
        std::sort(exported.begin(), exported.end());
        QCOMPARE(exported, ids);
    }

    // An export killed while packing leaves no archive under its name; its copies of patient data, which it
    // could not remove, go with the next export, which makes the archive whole.
    void killedWhilePacking()
    {
        QTemporaryDir dir;
        QTemporaryDir temp;
        QString error;
        QVERIFY2(ExportFixture::writeLarge(dir.path(), 100, &error), qPrintable(error));
        const QStringList args{u"export"_s, dir.path(),      u"--from"_s,      u"01.03.2026"_s,
                               u"--to"_s,   u"31.03.2026"_s, u"--part-size"_s, u"200000"_s};
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // TMPDIR points the tool's working folder into temp, where the folder left after the kill
        // is counted.
        env.insert(u"TMPDIR"_s, temp.path());
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(MEDAROK_CLI), args);
        QVERIFY(process.waitForStarted());
        // The packing has begun once the first part is being written under its temporary name.
        QElapsedTimer waited;
        waited.start();
        const QString archive = ExportFixture::archiveName();
        // Polls every 5 ms, for at most a minute, for a file named after the archive with ".~"
        // added, and fails if the process stops running first.
        while (ExportFixture::entriesStartingWith(dir.path(), archive + u".~"_s).isEmpty()) {
            QVERIFY2(process.state() == QProcess::Running && waited.elapsed() < 60000,
                     "the export ended before packing");
            QThread::msleep(5);
        }
        // The kill gives no chance to clean up: every st_ entry must still carry its temporary
        // ".~" name, and exactly one medarok-export- working folder is left behind.
        process.kill();
        QVERIFY(process.waitForFinished());
        for (const QString &name : ExportFixture::entriesStartingWith(dir.path(), u"st_"_s))
            QVERIFY2(name.contains(u".~"_s), qPrintable(name));
        QCOMPARE(ExportFixture::entriesStartingWith(temp.path(), u"medarok-export-"_s).size(), 1);

        // The rerun uses the same environment so that it looks in the same temporary directory,
        // where it must remove the killed run's folder.
        QProcess again;
        again.setProcessEnvironment(env);
        again.start(QStringLiteral(MEDAROK_CLI), args);
        QVERIFY(again.waitForFinished(120000));
        QVERIFY2(again.exitCode() == 0, again.readAllStandardError().constData());
        QCOMPARE(ExportFixture::entriesStartingWith(temp.path(), u"medarok-export-"_s), QStringList());
        QTemporaryDir out;
        const auto entries = ExportFixture::extract(QDir(dir.path()).filePath(archive), out.path(), &error);
        // The rerun's archive holds all 10,000 stays of the large data.
        QCOMPARE(ExportFixture::records(entries.value(u"stacion.dbf"_s), u"ID"_s, &error).size(), 10000);
    }

    // An archive over the fund's limit of 1,400,000 bytes is cut into parts that 7-Zip puts together again, every file
    // as it was.
    void largeArchiveInParts()
    {
        QTemporaryDir dir;
        QString error;
        QVERIFY2(ExportFixture::writeLarge(dir.path(), 100, &error), qPrintable(error));
        // No --part-size is given, so the tool's default splitting applies.
        const ExportFixture::ToolRun run = cli({dir.path(), u"--from"_s, u"01.03.2026"_s, u"--to"_s, u"31.03.2026"_s});
        QVERIFY2(run.exitCode == 0, qPrintable(run.errors));
        const QString archive = run.output.trimmed();
        const QStringList parts = ExportFixture::entriesStartingWith(dir.path(), u"st_"_s);
        QVERIFY2(parts.size() >= 2, qPrintable(parts.join(u' ')));
        // The printed path is the last st_ entry listed; the other entries are the earlier parts.
        QCOMPARE(parts.last(), QFileInfo(archive).fileName());
        for (const QString &part : parts)
            QVERIFY2(QFileInfo(QDir(dir.path()).filePath(part)).size() <= 1400000, qPrintable(part));

        QTemporaryDir out;
        const auto entries = ExportFixture::extract(archive, out.path(), &error);
        QVERIFY2(!entries.isEmpty(), qPrintable(error));
        // Records of the source table and of the extracted copy are compared as whole ID-to-bytes
        // maps, so each stay must arrive byte for byte.
        const auto stored = ExportFixture::records(QDir(dir.path()).filePath(u"STACION.DBF"_s), u"ID"_s, &error);
        const auto exported = ExportFixture::records(entries.value(u"stacion.dbf"_s), u"ID"_s, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(exported.size(), 10000);
        QVERIFY(exported == stored);
        // Books are packed unchanged; the archive stores them by bare file name, so the sprav/
        // folder is dropped for the lookup.
        for (const QString &book : {u"Init.dbf"_s, u"sprav/nastr.dbf"_s, u"sprav/OTDEL.mdx"_s}) {
            QFile a(QDir(dir.path()).filePath(book));
            QFile b(entries.value(QFileInfo(book).fileName()));
            QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
            QVERIFY2(a.readAll() == b.readAll(), qPrintable(book));
        }
    }
};

QTEST_GUILESS_MAIN(TestCommandExport)
#include "TestCommandExport.moc"
