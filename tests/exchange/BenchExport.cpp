// The export for the fund of a year of a scale-100 demo directory (10,000 stays): the whole job, and its packing
// step against Info-ZIP's `zip -6 -j` of the same thirteen files in the same run.
// MEDAROK_BENCH_DEMO=DIR uses a directory made by `medarok-cli demo DIR --scale N` instead of making one.
#include "ExportFixture.h"

#include "DemoData.h"
#include "FileNames.h"
#include "FundExport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    // The first argument sets how many times the export and the zip baseline are each repeated,
    // three when none is given.
    const int runs = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 3;
    // Both tools are checked before any demo data is made, so a missing tool stops the bench
    // before the slow steps.
    if (QStandardPaths::findExecutable(u"zip"_s).isEmpty() || QStandardPaths::findExecutable(u"7z"_s).isEmpty()) {
        out << "bench_export: needs Info-ZIP zip and 7z\n";
        return 1;
    }
    // The scratch directory holds the demo data, the extracted copies and the zip baseline, and is
    // deleted with everything in it when `main` returns.
    QTemporaryDir scratch;
    QString dir = qEnvironmentVariable("MEDAROK_BENCH_DEMO");
    if (dir.isEmpty()) {
        dir = scratch.filePath(u"demo"_s);
        QString error;
        db::DemoData::Options options;
        options.scale = 100;
        if (!db::DemoData::write(dir, options, {}, &error)) {
            out << "bench_export: " << error << "\n";
            return 1;
        }
    }

    exchange::FundExportRequest request;
    request.dataDir = dir;
    // The company base inside the demo directory, passed through `FileNames::resolve`.
    request.companyFile = xbase::FileNames::resolve(dir + u"/bases/company.dbf"_s);
    request.institutionCode = u"8"_s;
    // The export window is the whole calendar year 2026.
    request.from = QDate(2026, 1, 1);
    request.to = QDate(2026, 12, 31);

    const QString copies = scratch.filePath(u"copies"_s);
    const QString theirs = scratch.filePath(u"zip/st.zip"_s);
    // Info-ZIP writes the archive into this directory but does not create it.
    QDir().mkpath(QFileInfo(theirs).absolutePath());
    // A value of -1 means no run has finished yet: the first run's time is taken as it is, and
    // later runs keep only the minimum.
    qint64 jobBest = -1, packBest = -1, zipBest = -1;
    qsizetype stays = 0;
    qint64 archiveBytes = 0, zipBytes = 0;
    int parts = 0;
    QStringList files;
    QList<QPair<QString, qint64>> steps; // the last run's steps and when each began
    for (int i = 0; i < runs; ++i) {
        steps.clear();
        exchange::FundExport job(request);
        QElapsedTimer clock;
        qint64 packStart = -1, packEnd = -1;
        // Each status text is logged with its start time, and the packing step's text marks where
        // the packing starts.
        job.setStatusHandler([&](const QString &text) {
            steps.append({text, clock.nsecsElapsed()});
            if (text == u"Упаковка файлов в архив")
                packStart = clock.nsecsElapsed();
        });
        // The gauge reaching its maximum marks the end of packing, so the packing time is packEnd
        // minus packStart.
        job.setGaugeHandler([&](int position) {
            if (position == exchange::FundExport::GaugeMaximum)
                packEnd = clock.nsecsElapsed();
        });
        clock.start();
        if (job.run() != exchange::FundExport::Outcome::Done) {
            out << "bench_export: " << job.errorString() << "\n";
            return 1;
        }
        const qint64 whole = clock.nsecsElapsed();
        stays = job.stayIds().size();
        parts = int(job.partPaths().size());
        archiveBytes = 0;
        for (const QString &part : job.partPaths())
            archiveBytes += QFileInfo(part).size();
        // The archive is extracted once, on the first run, so every zip run compresses the same
        // files as the export's own packing.
        if (files.isEmpty()) {
            QString error;
            const auto entries = ExportFixture::extract(job.archivePath(), copies, &error);
            if (entries.isEmpty()) {
                out << "bench_export: " << error << "\n";
                return 1;
            }
            // Sorting gives zip the same argument order on every run.
            files = entries.values();
            files.sort();
        }
        // An existing archive would make zip update it instead of writing a new one, so the old
        // one is removed first.
        QFile::remove(theirs);
        QElapsedTimer zipClock;
        zipClock.start();
        // `-6` matches the deflate level of the export's packing, `-j` drops directory paths and
        // `-q` silences the listing.
        if (ExportFixture::run(u"zip"_s, QStringList{u"-6"_s, u"-j"_s, u"-q"_s, theirs} + files).exitCode != 0) {
            out << "bench_export: zip failed\n";
            return 1;
        }
        const qint64 zipped = zipClock.nsecsElapsed();
        zipBytes = QFileInfo(theirs).size();
        jobBest = jobBest < 0 ? whole : std::min(jobBest, whole);
        packBest = packBest < 0 ? packEnd - packStart : std::min(packBest, packEnd - packStart);
        zipBest = zipBest < 0 ? zipped : std::min(zipBest, zipped);
    }
    qint64 inputBytes = 0;
    // The input size is the sum of the extracted copies, taken once after all runs.
    for (const QString &f : std::as_const(files))
        inputBytes += QFileInfo(f).size();

    const auto ms = [](qint64 ns) { return QString::number(ns / 1e6, 'f', 1); };
    out << "stays exported: " << stays << "; " << files.size() << " files, " << inputBytes << " bytes; best of " << runs
        << " runs\n";
    out << "whole export: " << ms(jobBest) << " ms; the steps of the last run:\n";
    // A step's time is the next step's start minus its own, so the last step has no line. For
    // steps starting at 0, 40 and 90 ms, two lines print: 40 and 50 ms.
    for (qsizetype i = 0; i + 1 < steps.size(); ++i)
        out << "  " << steps.at(i).first << ": " << ms(steps.at(i + 1).second - steps.at(i).second) << " ms\n";
    out << "packing step (deflate 6, parts of " << request.partSize << "): " << ms(packBest) << " ms, " << archiveBytes
        << " bytes in " << parts << " parts\n";
    out << "zip -6 -j of the same files: " << ms(zipBest) << " ms, " << zipBytes << " bytes\n";
    // For a packing best of 130 ms against a zip best of 100 ms, the ratio is 1.30, which is
    // exactly the target.
    out << "ratio packing / zip -6 -j: " << QString::number(double(packBest) / double(zipBest), 'f', 2)
        << " (target <= 1.30)\n";
    return 0;
}
