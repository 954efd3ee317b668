/*
 * Tests replacing the insured-persons base polis.dbf, with its indexes Polis.ntx and
 * polis_fio.ntx, from per-insurer source tables through PolisBaseLoad, the command-line tool and
 * the menu dialog. init copies the demo base to a full source file and counts its rows per
 * SHCOMPANY with Python's dbfread as an independent reader. Results are compared with those
 * counts, and the indexes are walked with Perl's XBase::Index. The tests cover which insurers end
 * up in the base, that a failed or killed load leaves the old files unchanged byte for byte, that
 * the next open removes leftover .tmp files, and that a reader running alongside only ever sees a
 * whole base.
 */
#include "../widgets/ScriptedDialogs.h"
#include "../xbase/TestMdxNtxOracle.h"
#include "DataSet.h"
#include "LoadFixture.h"
#include "PolisBaseLoad.h"
#include "PolisLoadDialog.h"
#include "TData.h"
#include "TfmTmp.h"

#include <DbfTable.h>

#include <QDir>
#include <QProcess>
#include <QSet>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace loadfixture;
using exchange::PolisBaseLoad;
using widgets::MessageService;

namespace {

// What Debian's dbfread reads from a table: its live rows and their insurers, counted.
QMap<QString, int> companiesByOracle(const QString &dbf, QString *error)
{
    // The script counts rows by SHCOMPANY, decoding the table as cp866, and prints one "code
    // count" line per insurer in sorted order.
    QProcess python;
    python.start(u"/usr/bin/python3"_s,
                 {u"-c"_s,
                  u"import sys, collections, dbfread\n"
                  u"t = dbfread.DBF(sys.argv[1], encoding='cp866')\n"
                  u"for k, v in sorted(collections.Counter(r['SHCOMPANY'] for r in t).items()): print(k, v)\n"_s,
                  dbf});
    // Allows up to two minutes. On timeout or a non-zero exit, Python's stderr goes into error and
    // an empty map is returned; callers check error.
    if (!python.waitForFinished(120000) || python.exitCode() != 0) {
        *error = QString::fromUtf8(python.readAllStandardError());
        return {};
    }
    QMap<QString, int> counts;
    // Each line is split at its first space into the insurer code and its row count.
    for (const QString &line : QString::fromUtf8(python.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts))
        counts.insert(line.section(u' ', 0, 0), line.section(u' ', 1, 1).toInt());
    return counts;
}

} // namespace

class TestPolisBaseLoad : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_tmp;
    QString m_dir;
    QString m_bases;
    QString m_fullFile; // every insurer's persons, as the demo base holds them
    // Rows per insurer code in the demo base, filled by init. Every expected count in the tests is
    // derived from it.
    QMap<QString, int> m_demoCounts;

    // The three files a load replaces. Equal digests before and after show that nothing in them
    // changed.
    QStringList baseFiles() const
    {
        return {m_bases + u"polis.dbf"_s, m_bases + u"Polis.ntx"_s, m_bases + u"polis_fio.ntx"_s};
    }
    QList<QByteArray> digests() const
    {
        QList<QByteArray> list;
        for (const QString &file : baseFiles())
            list.append(fileDigest(file));
        return list;
    }

    // The two indexes hold every record of the base once, in key order, under the record's own key.
    void verifyIndexes(qint64 records)
    {
        xbase::DbfTable base;
        QVERIFY(base.open(m_bases + u"polis.dbf"_s, xbase::DbfOpenMode::ReadOnly));
        const struct
        {
            const char16_t *file;
            QStringList fields;
        } indexes[] = {{u"Polis.ntx", {u"SERIA"_s, u"NUMBER"_s}},
                       {u"polis_fio.ntx", {u"FAMILY"_s, u"NAME"_s, u"FATHER"_s}}};
        // For each index, perlWalk gives its entries as key and record-number pairs. Their count
        // must equal records, keys must never decrease, and each key must equal the raw bytes of
        // the index's fields in the record it points to, for example SERIA followed by NUMBER for
        // Polis.ntx.
        for (const auto &index : indexes) {
            QString error;
            const indexoracle::Entries entries =
                indexoracle::perlWalk(m_bases + QString::fromUtf16(index.file), QString(), &error);
            QVERIFY2(error.isEmpty(), qPrintable(error));
            QCOMPARE(entries.size(), records);
            for (qsizetype i = 0; i < entries.size(); ++i) {
                if (i > 0)
                    QVERIFY(entries.at(i - 1).first <= entries.at(i).first);
                const auto record = base.readRecord(entries.at(i).second);
                QVERIFY(record);
                QByteArray key;
                for (const QString &field : index.fields)
                    key += record.value().rawValue(record.value().indexOf(field));
                QCOMPARE(entries.at(i).first, key);
            }
        }
    }

    // Names of the .tmp files left in the bases directory; an empty string means none remain.
    QString leftovers() const { return QDir(m_bases).entryList({u"*.tmp"_s}).join(u", "_s); }

private Q_SLOTS:
    void initTestCase()
    {
        // Without the Perl module the index checks cannot run, so the whole test case is skipped.
        if (!indexoracle::perlIndexAvailable())
            QSKIP("Perl XBase::Index (libdbd-xbase-perl) is not installed");
    }

    void init()
    {
        QVERIFY(m_tmp.isValid());
        QDir(m_tmp.path()).removeRecursively();
        QDir().mkpath(m_tmp.path());
        m_dir = demoDirectory(m_tmp.path());
        m_bases = m_dir + u"bases/"_s;
        m_fullFile = m_tmp.filePath(u"polis_all.dbf"_s);
        QVERIFY(QFile::copy(m_bases + u"polis.dbf"_s, m_fullFile));
        QString error;
        m_demoCounts = companiesByOracle(m_fullFile, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // At least four codes are needed, so that loading one to three insurers always leaves some
        // out.
        QVERIFY(m_demoCounts.size() >= 4); // the three insurers and others
    }

    // Each file gives only its insurer's persons; insurers not chosen are gone from the base.
    void loadsChosenInsurers_data()
    {
        QTest::addColumn<QStringList>("codes");
        QTest::newRow("one insurer") << QStringList{u"2778"_s};
        // The same full file is given for every insurer, so the load must take from each file only
        // the rows with that insurer's code.
        QTest::newRow("two insurers from files holding everybody") << QStringList{u"2779"_s, u"2989"_s};
        QTest::newRow("all three") << QStringList{u"2778"_s, u"2779"_s, u"2989"_s};
    }
    void loadsChosenInsurers()
    {
        QFETCH(QStringList, codes);
        QMap<QString, QString> chosen;
        QMap<QString, int> expected;
        qint64 total = 0;
        for (const QString &code : codes) {
            // chosen maps each code to its source file. The expected count for each code is its
            // row count in the demo base, summed into total.
            chosen.insert(code, m_fullFile);
            expected.insert(code, m_demoCounts.value(code));
            total += m_demoCounts.value(code);
        }
        QStringList statuses;
        PolisBaseLoad load(m_bases);
        // The callback collects every progress text, and one of them must announce the rebuild of
        // polis_fio.ntx.
        QVERIFY2(load.run(chosen, [&](const QString &text) { statuses.append(text); }), qPrintable(load.errorString()));
        QCOMPARE(load.loadedCount(), total);
        QString error;
        // Equality with expected also shows that insurers not chosen are gone.
        QCOMPARE(companiesByOracle(m_bases + u"polis.dbf"_s, &error), expected);
        QVERIFY(statuses.contains(u"Перестройка индекса polis_fio.ntx..."_s));
        verifyIndexes(total);
        QCOMPARE(leftovers(), QString());
    }

    // A file the base cannot be filled from, or a load killed at any step before the base is replaced, leaves the old
    // base and its indexes byte for byte; the next load goes through.
    void oldBaseSurvives_data()
    {
        // runCli receives crashAt, which names the step at which the tool is killed; an empty
        // value runs it to the end.
        QTest::addColumn<QString>("crashAt");
        QTest::addColumn<bool>("brokenFile");
        QTest::newRow("file lacking fields of the base") << QString() << true;
        QTest::newRow("killed after an insurer's rows") << u"polis-load-insurer-read"_s << false;
        QTest::newRow("killed writing the new base") << u"bulk-records-written"_s << false;
        QTest::newRow("killed before the base is put in place") << u"replace-before-rename:1"_s << false;
    }
    void oldBaseSurvives()
    {
        QFETCH(QString, crashAt);
        QFETCH(bool, brokenFile);
        QString file = m_fullFile;
        // The broken file holds only SERIA, NUMBER and SHCOMPANY, so it lacks fields the base
        // needs; the expected error names NUMBERA.
        if (brokenFile) {
            file = m_tmp.filePath(u"polis2778.dbf"_s);
            QVERIFY(writeTable(file,
                               {xbase::DbfField::character(u"SERIA"_s, 9), xbase::DbfField::character(u"NUMBER"_s, 16),
                                xbase::DbfField::character(u"SHCOMPANY"_s, 4)},
                               {{u"1"_s, u"2"_s, u"2778"_s}}));
        }
        const QList<QByteArray> before = digests();
        // Two insurers are loaded, so a kill can fall after the first insurer's rows.
        const CliRun run = runCli({u"load-polis"_s, m_dir, u"--2778"_s, file, u"--2779"_s, m_fullFile}, crashAt);
        if (brokenFile) {
            QCOMPARE(run.exitCode, 3);
            QVERIFY2(run.err.contains(u"нет поля NUMBERA"_s), qPrintable(run.err));
        } else {
            // runCli reports -1 for a killed process.
            QCOMPARE(run.exitCode, -1); // killed
        }
        QCOMPARE(digests(), before);
        // The next opening of the directory takes away what the killed load left.
        QCOMPARE(runCli({u"open"_s, m_dir}).exitCode, 0);
        QCOMPARE(leftovers(), QString());
        qint64 everybody = 0;
        for (const int n : std::as_const(m_demoCounts))
            everybody += n;
        verifyIndexes(everybody);

        // A following load of 2778 alone succeeds and prints the loaded count and the native path
        // of the new base.
        const CliRun again = runCli({u"load-polis"_s, m_dir, u"--2778"_s, m_fullFile});
        QCOMPARE(again.exitCode, 0);
        QCOMPARE(again.out, u"Загружено застрахованных: %1\n%2\n"_s.arg(m_demoCounts.value(u"2778"_s))
                                .arg(QDir::toNativeSeparators(m_bases + u"polis.dbf"_s)));
        verifyIndexes(m_demoCounts.value(u"2778"_s));
        QCOMPARE(leftovers(), QString());
    }

    // Killed between putting the base and its indexes in place: the next opening finds the base newer than its old
    // indexes and rebuilds them.
    void killedBetweenBaseAndIndexes()
    {
        // Over a second of sleep keeps the file times apart even at one-second resolution, so the
        // next open can see the base as newer than its indexes.
        QTest::qSleep(1100); // the old indexes' times must lie before the new base's
        QCOMPARE(runCli({u"load-polis"_s, m_dir, u"--2778"_s, m_fullFile}, u"replace-before-rename:2"_s).exitCode, -1);
        QCOMPARE(runCli({u"open"_s, m_dir}).exitCode, 0);
        // After the rebuild, the indexes must match the new base, which holds only insurer 2778's
        // rows.
        verifyIndexes(m_demoCounts.value(u"2778"_s));
    }

    // The menu item asks for each insurer's file in turn; a cancelled choice leaves that insurer out, and the base the
    // program reads afterwards is the new one.
    void menuItem()
    {
        // Three queued names answer the chooser once per insurer. Only the second is a file, so
        // only 2779 is loaded and the others are left out.
        startScriptedTest();
        db::TData data(m_dir);
        QVERIFY2(data.OpenFileBase(), qPrintable(data.errorString()));
        MessageService::setNextFileName(QString());
        MessageService::setNextFileName(m_fullFile);
        MessageService::setNextFileName(QString());
        QVERIFY(exchange::PolisLoadDialog::N23Click(nullptr, data));
        endScriptedTest();
        QString error;
        QCOMPARE(companiesByOracle(m_bases + u"polis.dbf"_s, &error),
                 (QMap<QString, int>{{u"2779"_s, m_demoCounts.value(u"2779"_s)}}));
        // The already opened Polis data set must be active and show the new row count, so the
        // program reads the new base and not the old one.
        dataset::DataSet *polis = data.dataSet(u"Polis"_s);
        QVERIFY(polis->isActive());
        QCOMPARE(polis->recordCount(), m_demoCounts.value(u"2779"_s));
        verifyIndexes(m_demoCounts.value(u"2779"_s));

        // Only when MEDAROK_SHOTS is set does this save a picture of the wait window showing the
        // first insurer's status into that directory.
        if (const QString shots = qEnvironmentVariable("MEDAROK_SHOTS"); !shots.isEmpty()) {
            exchange::TfmTmp wait;
            wait.showCentred();
            wait.setStep(PolisBaseLoad::insurers().first().status);
            QVERIFY(QTest::qWaitForWindowExposed(&wait));
            wait.grab().save(shots + u"/fmTmp.png"_s);
        }

        // Nothing chosen: nothing happens.
        startScriptedTest();
        // Three cancelled choices, one per insurer, make N23Click return false.
        for (int i = 0; i < 3; ++i)
            MessageService::setNextFileName(QString());
        QVERIFY(!exchange::PolisLoadDialog::N23Click(nullptr, data));
        endScriptedTest();
    }

    // A program reading the base while a load runs finds the old base or the new one, each whole.
    void readerSeesWholeBases()
    {
        // An insurer's file large enough for the load to take a while: the demo's persons many times over.
        const QString big = m_tmp.filePath(u"polis_big.dbf"_s);
        {
            xbase::DbfTable source;
            QVERIFY(source.open(m_fullFile, xbase::DbfOpenMode::ReadOnly));
            QVERIFY(source.copyStructure(big));
            xbase::DbfTable target;
            QVERIFY(target.open(big, xbase::DbfOpenMode::Exclusive));
            QVERIFY(target.beginBulkAppend());
            // Each pass appends every record of the full file, so the big file holds 100 copies of
            // every insurer's rows and the new base 100 times the 2778 count.
            for (int copy = 0; copy < 100; ++copy) {
                QVERIFY(source.scan([&](qint64, QByteArrayView record) {
                    return bool(target.appendRecord(xbase::DbfRecord(source.fields(), record.toByteArray())));
                }));
            }
            QVERIFY(target.endBulkAppend());
        }
        // The row count of the demo base, which a reader must see until the new base is in place.
        const qint64 before = [&] {
            qint64 all = 0;
            for (const int n : std::as_const(m_demoCounts))
                all += n;
            return all;
        }();
        const qint64 after = 100LL * m_demoCounts.value(u"2778"_s);
        QProcess load;
        load.start(QStringLiteral(MEDAROK_BINARY_DIR "/src/cli/medarok-cli"),
                   {u"load-polis"_s, m_dir, u"--2778"_s, big});
        QVERIFY(load.waitForStarted());
        QSet<qint64> seen;
        int reads = 0;
        // Reads at least once, then keeps reading until the tool exits. Each read opens the base
        // afresh and scans every row. The count must match the header and equal either the old
        // total or the new one, never a partial base.
        while (load.state() != QProcess::NotRunning || reads == 0) {
            xbase::DbfTable base;
            QVERIFY(base.open(m_bases + u"polis.dbf"_s, xbase::DbfOpenMode::ReadOnly));
            qint64 rows = 0;
            QVERIFY(base.scan([&](qint64, QByteArrayView) { return ++rows, true; }));
            QCOMPARE(rows, base.recordCount());
            QVERIFY2(rows == before || rows == after, qPrintable(QString::number(rows)));
            seen.insert(rows);
            ++reads;
            // A short wait between reads keeps the reader polling while the load runs.
            load.waitForFinished(5);
        }
        QCOMPARE(load.exitCode(), 0);
        // More than one read, one of them seeing the old base, shows that the reads overlapped the
        // load.
        QVERIFY(reads > 1);
        QVERIFY(seen.contains(before)); // the reader ran while the new base was being written
        xbase::DbfTable base;
        QVERIFY(base.open(m_bases + u"polis.dbf"_s, xbase::DbfOpenMode::ReadOnly));
        QCOMPARE(base.recordCount(), after);
    }

    void usage_data()
    {
        QTest::addColumn<QStringList>("args");
        // Each case is a usage error, which must exit with code 2 and leave the base files
        // unchanged.
        QTest::newRow("no insurer") << QStringList{u"load-polis"_s, u"DIR"_s};
        QTest::newRow("unknown insurer") << QStringList{u"load-polis"_s, u"DIR"_s, u"--1234"_s, u"f.dbf"_s};
        QTest::newRow("insurer twice") << QStringList{u"load-polis"_s, u"DIR"_s,    u"--2778"_s,
                                                      u"a.dbf"_s,      u"--2778"_s, u"b.dbf"_s};
    }
    void usage()
    {
        QFETCH(QStringList, args);
        // DIR is a placeholder replaced by the test's own demo directory.
        args.replaceInStrings(u"DIR"_s, m_dir);
        const QList<QByteArray> before = digests();
        QCOMPARE(runCli(args).exitCode, 2);
        QCOMPARE(digests(), before);
    }
};

QTEST_MAIN(TestPolisBaseLoad)
#include "TestPolisBaseLoad.moc"
