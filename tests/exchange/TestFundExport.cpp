/*
 * Tests exchange::FundExport directly, with no window and no command line. request fills a
 * FundExportRequest for a data directory with institution code 8 and the fixture's period. copyOf
 * gives each writing test its own copy of the cases or of the large data, because a job writes its
 * archive into the data directory. Working folders are watched in m_tmp, which initTestCase makes
 * the process's temporary directory. Tests cover the archive name, which stays are selected, the
 * archive's contents, how a job ends, removal of abandoned working folders, a reversed period,
 * replacing an older archive and copying the parts elsewhere.
 */
#include "ExportFixture.h"

#include "FileNames.h"
#include "FundExport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;
using exchange::FundExport;
using exchange::FundExportRequest;
using exchange::IdentificationFilter;

Q_DECLARE_METATYPE(IdentificationFilter)
Q_DECLARE_METATYPE(FundExportRequest::Insurers)
Q_DECLARE_METATYPE(FundExport::Outcome)

namespace {

const QString kResoMed = u"ООО \"СМК РЕСО-МЕД\" (Калужский филиал)"_s; // insurer 2778

// Returns a sorted copy, so ID lists compare regardless of hash or table order.
QList<qint64> sorted(QList<qint64> ids)
{
    std::sort(ids.begin(), ids.end());
    return ids;
}

// Sorted keys of the key-to-record map returned by ExportFixture::records.
QList<qint64> keys(const QHash<qint64, QByteArray> &records)
{
    return sorted(records.keys());
}

} // namespace

class TestFundExport : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_tmp; // the system's temporary directory of this test: the jobs' working folders go here
    // The small export cases; tests that write nothing read them directly.
    QTemporaryDir m_cases;
    QTemporaryDir m_large; // big enough that the packing reports its way through parts of 65,536 bytes

    // Left as returned, the request selects every stay: archiveContents gets all nine from it.
    FundExportRequest request(const QString &dir) const
    {
        FundExportRequest r;
        r.dataDir = dir;
        r.companyFile = xbase::FileNames::resolve(dir + u"/bases/company.dbf"_s);
        r.institutionCode = u"8"_s;
        r.from = ExportFixture::from();
        r.to = ExportFixture::to();
        return r;
    }

    // A copy of a fixture directory for a test that writes into it.
    static std::unique_ptr<QTemporaryDir> copyOf(const QTemporaryDir &fixture)
    {
        auto dir = std::make_unique<QTemporaryDir>();
        QDirIterator it(fixture.path(), QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        const QDir from(fixture.path());
        while (it.hasNext()) {
            const QString path = it.next();
            const QString target = QDir(dir->path()).filePath(from.relativeFilePath(path));
            if (it.fileInfo().isDir())
                QDir().mkpath(target);
            else
                QFile::copy(path, target);
        }
        return dir;
    }

    // Working folders now present in m_tmp; endings compares them before and after a job.
    QStringList workingFolders() const { return ExportFixture::entriesStartingWith(m_tmp.path(), u"medarok-export"_s); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_tmp.isValid());
        // QDir::tempPath reads TMPDIR on Unix, and the next check confirms it, so jobs create
        // their working folders under m_tmp.
        qputenv("TMPDIR", QFile::encodeName(m_tmp.path()));
        QCOMPARE(QDir::tempPath(), QDir(m_tmp.path()).canonicalPath());
        QString error;
        QVERIFY2(ExportFixture::writeCases(m_cases.path(), &error), qPrintable(error));
        // Large enough to give more than two 65,536-byte parts in endings, sameNameReplaced and
        // copyElsewhere.
        QVERIFY2(ExportFixture::writeLarge(m_large.path(), 20, &error), qPrintable(error));
    }

    void archiveName_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<QString>("name");
        // The name is st_, the code rounded and padded to three digits, then from and to as
        // ddMMyy: 45 and March 2010 give st_045 010310 310310.
        QTest::newRow("two digits") << u"45"_s << QDate(2010, 3, 1) << QDate(2010, 3, 31)
                                    << u"st_045010310310310.zip"_s;
        // An empty code counts as 0.
        QTest::newRow("no lpu row") << QString() << QDate(2010, 3, 1) << QDate(2010, 3, 31)
                                    << u"st_000010310310310.zip"_s;
        // " 7.6 " is trimmed and rounded to 8; the period may cross a year, giving 011226 to
        // 050127.
        QTest::newRow("rounded") << u" 7.6 "_s << QDate(2026, 12, 1) << QDate(2027, 1, 5)
                                 << u"st_008011226050127.zip"_s;
        // Four digits are kept whole, not cut to three.
        QTest::newRow("four digits") << u"1234"_s << QDate(2026, 3, 1) << QDate(2026, 3, 1)
                                     << u"st_1234010326010326.zip"_s;
        // A code that is not a number gives an empty name.
        QTest::newRow("not a number") << u"ЛПУ"_s << QDate(2026, 3, 1) << QDate(2026, 3, 1) << QString();
    }
    void archiveName()
    {
        QFETCH(QString, code);
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(QString, name);
        QCOMPARE(FundExport::archiveName(code, from, to), name);
    }

    // Which stays go, and that the census days go with them whatever the stays are.
    void selection_data()
    {
        QTest::addColumn<IdentificationFilter>("identification");
        QTest::addColumn<FundExportRequest::Insurers>("insurers");
        QTest::addColumn<QString>("insurer");
        QTest::addColumn<QList<qint64>>("ids");
        using I = FundExportRequest::Insurers;
        // Identified {1, 9, 11} and not identified {2, 3, 5, 10, 12, 13} split the nine stays
        // between them.
        QTest::newRow("all") << IdentificationFilter::All << I::All << QString()
                             << QList<qint64>{1, 2, 3, 5, 9, 10, 11, 12, 13};
        QTest::newRow("identified") << IdentificationFilter::Identified << I::All << QString()
                                    << QList<qint64>{1, 9, 11};
        QTest::newRow("not identified") << IdentificationFilter::NotIdentified << I::All << QString()
                                        << QList<qint64>{2, 3, 5, 10, 12, 13};
        // 9 and 11 are out of region and both identified, so the next row selects nothing.
        QTest::newRow("out of region") << IdentificationFilter::All << I::OutOfRegion << QString()
                                       << QList<qint64>{9, 11};
        QTest::newRow("out of region, not identified")
            << IdentificationFilter::NotIdentified << I::OutOfRegion << QString() << QList<qint64>{};
        QTest::newRow("one insurer") << IdentificationFilter::All << I::One << kResoMed
                                     << QList<qint64>{1, 2, 5, 10, 12, 13};
        QTest::newRow("one insurer, identified")
            << IdentificationFilter::Identified << I::One << kResoMed << QList<qint64>{1};
        // A name not found in company.dbf falls back to the home territory: every stay except the
        // out-of-region 9 and 11.
        QTest::newRow("insurer not in company.dbf: the home territory")
            << IdentificationFilter::All << I::One << u"СК ЗАКРЫТА"_s << QList<qint64>{1, 2, 3, 5, 10, 12, 13};
    }
    void selection()
    {
        QFETCH(IdentificationFilter, identification);
        QFETCH(FundExportRequest::Insurers, insurers);
        QFETCH(QString, insurer);
        QFETCH(QList<qint64>, ids);
        // Each row gets a fresh copy, because a Done job writes its archive into it.
        const auto dir = copyOf(m_cases);
        FundExportRequest r = request(dir->path());
        r.identification = identification;
        r.insurers = insurers;
        r.insurerName = insurer;
        FundExport job(r);
        const FundExport::Outcome outcome = job.run();
        // An empty expected list stands for an Empty outcome, with its message and no st_ file.
        if (ids.isEmpty()) {
            QCOMPARE(outcome, FundExport::Outcome::Empty);
            QCOMPARE(job.errorString(), u"Отсутствуют данные для выгрузки"_s);
            QCOMPARE(ExportFixture::entriesStartingWith(dir->path(), u"st_"_s), QStringList());
            return;
        }
        QCOMPARE(outcome, FundExport::Outcome::Done);
        QCOMPARE(sorted(job.stayIds()), ids);
        QCOMPARE(job.archivePath(), QDir(dir->path()).filePath(ExportFixture::archiveName()));

        QTemporaryDir out;
        QString error;
        const auto entries = ExportFixture::extract(job.archivePath(), out.path(), &error);
        QVERIFY2(!entries.isEmpty(), qPrintable(error));
        QCOMPARE(keys(ExportFixture::records(entries.value(u"stacion.dbf"_s), u"ID"_s, &error)), ids);
        // ToDay is keyed by T_DAY, read as Julian day numbers; 1 and 31 March are exported under
        // every filter.
        QCOMPARE(keys(ExportFixture::records(entries.value(u"today.dbf"_s), u"T_DAY"_s, &error)),
                 (QList<qint64>{QDate(2026, 3, 1).toJulianDay(), QDate(2026, 3, 31).toJulianDay()}));
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }

    // The archive holds the thirteen files; the copies have their tables' structures and the selected records
    // as they are stored, the books are packed unchanged.
    void archiveContents()
    {
        const auto dir = copyOf(m_cases);
        FundExport job(request(dir->path()));
        QCOMPARE(job.run(), FundExport::Outcome::Done);
        // The cases are small enough for one part, so the archive is its only part.
        QCOMPARE(job.partPaths(), QStringList{job.archivePath()});
        QTemporaryDir out;
        QString error;
        const auto entries = ExportFixture::extract(job.archivePath(), out.path(), &error);
        QVERIFY2(!entries.isEmpty(), qPrintable(error));
        // Names are lowered for the set comparison; the next check shows that entry names keep
        // their own case.
        QStringList names = entries.keys();
        for (QString &name : names)
            name = name.toLower();
        names.sort();
        QCOMPARE(names, (QStringList{u"death.dbf"_s, u"init.dbf"_s, u"mtl.dbf"_s, u"mtlusl.dbf"_s, u"nastr.dbf"_s,
                                     u"nastr.mdx"_s, u"operat.dbf"_s, u"otdel.dbf"_s, u"otdel.mdx"_s, u"otpusk.dbf"_s,
                                     u"parents.dbf"_s, u"stacion.dbf"_s, u"today.dbf"_s}));
        // Parents.dbf is packed under this spelling, though its source on disk is parents.dbf.
        QVERIFY(entries.contains(u"Parents.dbf"_s));

        // For each copied table: the archive entry, its source file, the key field and the keys
        // expected; ToDay has its own key, T_DAY.
        const struct
        {
            QString entry;
            QString source;
            QString key;
            QList<qint64> kept;
        } copies[] = {
            {u"stacion.dbf"_s, u"STACION.DBF"_s, u"ID"_s, {1, 2, 3, 5, 9, 10, 11, 12, 13}},
            {u"operat.dbf"_s, u"OPERAT.DBF"_s, u"ID"_s, {1, 5}},
            {u"death.dbf"_s, u"DEATH.DBF"_s, u"ID"_s, {1, 5}},
            {u"Parents.dbf"_s, u"parents.dbf"_s, u"ID"_s, {1, 5}},
            {u"mtl.dbf"_s, u"MTL.DBF"_s, u"ID"_s, {1, 5}},
            {u"mtlusl.dbf"_s, u"mtlusl.dbf"_s, u"ID"_s, {1, 5}},
            {u"otpusk.dbf"_s, u"Otpusk.dbf"_s, u"ID"_s, {1, 5}},
            {u"today.dbf"_s,
             u"ToDay.dbf"_s,
             u"T_DAY"_s,
             {QDate(2026, 3, 1).toJulianDay(), QDate(2026, 3, 31).toJulianDay()}},
        };
        // Each copy must have the source's field list and, for each kept key, the same record
        // bytes as stored.
        for (const auto &copy : copies) {
            const QString source = QDir(dir->path()).filePath(copy.source);
            QCOMPARE(ExportFixture::fieldList(entries.value(copy.entry)), ExportFixture::fieldList(source));
            const auto exported = ExportFixture::records(entries.value(copy.entry), copy.key, &error);
            const auto stored = ExportFixture::records(source, copy.key, &error);
            QVERIFY2(error.isEmpty(), qPrintable(error));
            QCOMPARE(keys(exported), copy.kept);
            for (const qint64 key : copy.kept)
                QVERIFY2(exported.value(key) == stored.value(key),
                         qPrintable(copy.entry + u" record "_s + QString::number(key)));
        }
        // Books are compared as whole files and looked up in the archive by bare name.
        for (const QString &book :
             {u"Init.dbf"_s, u"sprav/nastr.dbf"_s, u"sprav/nastr.mdx"_s, u"sprav/OTDEL.dbf"_s, u"sprav/OTDEL.mdx"_s}) {
            QFile stored(QDir(dir->path()).filePath(book));
            QFile packed(entries.value(QFileInfo(book).fileName()));
            QVERIFY(stored.open(QIODevice::ReadOnly) && packed.open(QIODevice::ReadOnly));
            QVERIFY2(stored.readAll() == packed.readAll(), qPrintable(book));
        }

        // A reader that shares no code with ours.
        const auto dbfread = ExportFixture::run(
            u"/usr/bin/python3"_s,
            {u"-c"_s, u"import dbfread, sys; print(sorted(int(r['ID']) for r in dbfread.DBF(sys.argv[1])))"_s,
             entries.value(u"stacion.dbf"_s)});
        // The external reader must list the same nine IDs from the packed stacion.dbf.
        QCOMPARE(dbfread.output.trimmed(), u"[1, 2, 3, 5, 9, 10, 11, 12, 13]"_s);
    }

    // However the job ends, its working folder goes, and only a finished job leaves an archive.
    void endings_data()
    {
        QTest::addColumn<QString>("cancelAtStatus"); // cancel as this step begins
        QTest::addColumn<int>("cancelAtGauge");      // or as the gauge reaches this
        QTest::addColumn<QString>("missingFile");    // or take this file away first
        QTest::addColumn<FundExport::Outcome>("outcome");
        // done runs to the end; the cancel rows stop the job during selection, before a structure,
        // during a copy, as packing starts and in the middle of packing.
        QTest::newRow("done") << QString() << -1 << QString() << FundExport::Outcome::Done;
        QTest::newRow("cancel in the stays' selection")
            << u"Выборка данных из Stacion"_s << -1 << QString() << FundExport::Outcome::Cancelled;
        QTest::newRow("cancel before a structure")
            << u"Создание структуры Operat"_s << -1 << QString() << FundExport::Outcome::Cancelled;
        QTest::newRow("cancel in a copy")
            << u"Выгрузка данных ToDay"_s << -1 << QString() << FundExport::Outcome::Cancelled;
        QTest::newRow("cancel as packing starts")
            << u"Упаковка файлов в архив"_s << -1 << QString() << FundExport::Outcome::Cancelled;
        // A gauge position 40 past TableCount lies inside packing, and the row also checks that
        // packing progress was seen.
        QTest::newRow("cancel in the middle of packing")
            << QString() << FundExport::TableCount + 40 << QString() << FundExport::Outcome::Cancelled;
        // A missing table or book makes the job fail, with no archive left.
        QTest::newRow("a table missing") << QString() << -1 << u"mtlusl.dbf"_s << FundExport::Outcome::Failed;
        QTest::newRow("a book missing") << QString() << -1 << u"sprav/OTDEL.mdx"_s << FundExport::Outcome::Failed;
    }
    void endings()
    {
        QFETCH(QString, cancelAtStatus);
        QFETCH(int, cancelAtGauge);
        QFETCH(QString, missingFile);
        QFETCH(FundExport::Outcome, outcome);
        const auto dir = copyOf(m_large);
        if (!missingFile.isEmpty())
            QVERIFY(QFile::remove(QDir(dir->path()).filePath(missingFile)));
        FundExportRequest r = request(dir->path());
        // Small parts make packing report several gauge steps.
        r.partSize = 65536;
        FundExport job(r);
        QStringList statuses;
        int packingSeen = 0;
        // The handlers run inside run(), so requestCancel is called while the job is working.
        job.setStatusHandler([&](const QString &text) {
            statuses.append(text);
            if (!cancelAtStatus.isEmpty() && text == cancelAtStatus)
                job.requestCancel();
        });
        job.setGaugeHandler([&](int position) {
            // Positions strictly between TableCount and GaugeMaximum count as packing progress.
            if (position > FundExport::TableCount && position < FundExport::GaugeMaximum)
                ++packingSeen;
            if (cancelAtGauge >= 0 && position >= cancelAtGauge)
                job.requestCancel();
        });
        // The comparison is with the folders present before, not with an empty list, so the job's
        // own folder must be gone however the job ends.
        const QStringList before = workingFolders();
        QCOMPARE(job.run(), outcome);
        QCOMPARE(workingFolders(), before);
        // Every ending clears the status text last.
        QCOMPARE(statuses.last(), QString());
        const QStringList archives = ExportFixture::entriesStartingWith(dir->path(), u"st_"_s);
        if (outcome != FundExport::Outcome::Done) {
            QCOMPARE(archives, QStringList());
            if (outcome == FundExport::Outcome::Cancelled)
                QCOMPARE(job.errorString(), u"Операция выгрузки отменена пользователем!"_s);
            if (cancelAtGauge >= 0)
                QVERIFY(packingSeen > 0);
            return;
        }
        // More than two st_ entries means the archive was split into several parts.
        QVERIFY2(archives.size() > 2, qPrintable(archives.join(u' ')));
        QVERIFY(packingSeen > 0);
        for (const QString &part : job.partPaths())
            QVERIFY2(QFileInfo(part).size() <= 65536, qPrintable(part));
        // Each table goes through selection, structure and data in that order, with Stacion before
        // Operat.
        QCOMPARE(statuses.mid(0, 4), (QStringList{u"Выборка данных из Stacion"_s, u"Создание структуры Stacion"_s,
                                                  u"Выгрузка данных Stacion"_s, u"Выборка данных из Operat"_s}));
        QVERIFY(statuses.contains(u"Упаковка файлов в архив"_s));
    }

    // A killed export could not remove its copies; the next export does, but leaves those of a running one alone.
    void abandonedWorkFolders()
    {
        QProcess gone;
        // A finished run of true supplies a pid that no longer runs.
        gone.start(u"true"_s, {});
        QVERIFY(gone.waitForStarted());
        const qint64 pid = gone.processId();
        QVERIFY(gone.waitForFinished());
        // Folder names carry the owning pid: one belongs to the exited process, the other to this
        // test process.
        const QString abandoned = m_tmp.filePath(u"medarok-export-%1-AbCdEf"_s.arg(pid));
        const QString running = m_tmp.filePath(u"medarok-export-%1-GhIjKl"_s.arg(QCoreApplication::applicationPid()));
        for (const QString &folder : {abandoned, running}) {
            QVERIFY(QDir().mkpath(folder));
            // A copied table gives each folder content like an export's.
            QVERIFY(ExportFixture::run(u"cp"_s, {m_cases.filePath(u"STACION.DBF"_s), folder}).exitCode == 0);
        }
        const auto dir = copyOf(m_cases);
        // An ordinary export is what sweeps away the abandoned folder.
        QCOMPARE(FundExport(request(dir->path())).run(), FundExport::Outcome::Done);
        QVERIFY(!QFileInfo::exists(abandoned));
        // The folder of a live pid is left with its file, so the test removes it itself.
        QVERIFY(QFileInfo::exists(running + u"/STACION.DBF"_s));
        QVERIFY(QDir(running).removeRecursively());
    }

    void reversedPeriod()
    {
        // Reads m_cases directly, because the job is expected to write nothing.
        FundExportRequest r = request(m_cases.path());
        r.from = QDate(2026, 4, 1);
        FundExport job(r);
        // BadPeriod comes with the two-line message and no st_ file.
        QCOMPARE(job.run(), FundExport::Outcome::BadPeriod);
        QCOMPARE(job.errorString(),
                 u"Даты для выгрузки указаны неправильно\n\rНачальная дата не может быть более конечной даты!"_s);
        QCOMPARE(ExportFixture::entriesStartingWith(m_cases.path(), u"st_"_s), QStringList());
    }

    // A second export of the same institution and period replaces the first, its parts included.
    void sameNameReplaced()
    {
        const auto dir = copyOf(m_large);
        FundExportRequest r = request(dir->path());
        // The first run in small parts leaves more than two entries; after the second, at the
        // fund's part size, only the single archive name remains, so the old parts are gone too.
        r.partSize = 65536;
        QCOMPARE(FundExport(r).run(), FundExport::Outcome::Done);
        const int firstParts = int(ExportFixture::entriesStartingWith(dir->path(), u"st_"_s).size());
        QVERIFY(firstParts > 2);
        r.partSize = archive::ZipWriter::FundPartSize;
        FundExport second(r);
        QCOMPARE(second.run(), FundExport::Outcome::Done);
        QCOMPARE(ExportFixture::entriesStartingWith(dir->path(), u"st_"_s), QStringList{ExportFixture::archiveName()});
        QTemporaryDir out;
        QString error;
        // The replacing archive extracts whole.
        QVERIFY2(!ExportFixture::extract(second.archivePath(), out.path(), &error).isEmpty(), qPrintable(error));
    }

    // The copy elsewhere takes every part, named after the target, and leaves no part of an older archive there.
    void copyElsewhere()
    {
        const auto dir = copyOf(m_large);
        FundExportRequest r = request(dir->path());
        r.partSize = 65536;
        FundExport job(r);
        QCOMPARE(job.run(), FundExport::Outcome::Done);
        const int count = int(job.partPaths().size());
        QVERIFY(count > 2);
        QTemporaryDir elsewhere;
        // Stale files fund.z01 onward, two more than the new archive has parts, already sit in the
        // target folder.
        for (int n = 1; n <= count + 2; ++n)
            QVERIFY(ExportFixture::run(u"touch"_s, {elsewhere.filePath(u"fund.z%1"_s.arg(n, 2, 10, QChar(u'0')))})
                        .exitCode == 0);
        QString error;
        QVERIFY2(FundExport::copyArchive(job.partPaths(), elsewhere.filePath(u"fund.zip"_s), &error),
                 qPrintable(error));
        // Afterwards the folder holds exactly as many files as there are parts, so the two extra
        // stale parts were removed and the rest replaced.
        QCOMPARE(QDir(elsewhere.path()).entryList(QDir::Files).size(), count);
        QTemporaryDir out;
        const auto entries = ExportFixture::extract(elsewhere.filePath(u"fund.zip"_s), out.path(), &error);
        // All thirteen files come out of the copied parts.
        QVERIFY2(entries.size() == 13, qPrintable(error));

        // Copying onto the archive's own path is refused, and the archive still extracts.
        QVERIFY(!FundExport::copyArchive(job.partPaths(), job.archivePath(), &error));
        QVERIFY2(!ExportFixture::extract(job.archivePath(), out.path(), &error).isEmpty(), qPrintable(error));
    }
};

QTEST_GUILESS_MAIN(TestFundExport)
#include "TestFundExport.moc"
