// Packs about 50 MB of generated stay-shaped tables as the export does (deflate 6, parts of 1,400,000
// bytes) and compares the time with Info-ZIP's `zip -6 -j` on the same files in the same run.
#include "ArchiveFixture.h"
#include "ZipWriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <functional>

using namespace Qt::Literals::StringLiterals;

namespace {

// Times one run; -1 when the job fails.
qint64 timed(const std::function<bool()> &job)
{
    QElapsedTimer timer;
    timer.start();
    return job() ? timer.nsecsElapsed() : -1;
}

qint64 totalSize(const QStringList &files)
{
    qint64 total = 0;
    for (const QString &f : files)
        total += QFileInfo(f).size();
    return total;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const int runs = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 3;
    if (QStandardPaths::findExecutable(u"zip"_s).isEmpty()) {
        out << "bench_archive: Info-ZIP zip is not installed\n";
        return 1;
    }
    QTemporaryDir dir;
    const QString in = dir.path() + u"/in"_s;
    QDir().mkpath(in);
    // Row counts in the proportions of an export: the stays dominate, then sheets and services.
    const QList<QPair<QString, int>> tables{
        {u"stacion.dbf"_s, 110000}, {u"mtlusl.dbf"_s, 50000}, {u"mtl.dbf"_s, 30000},  {u"operat.dbf"_s, 20000},
        {u"today.dbf"_s, 8000},     {u"otpusk.dbf"_s, 2000},  {u"death.dbf"_s, 1000}, {u"parents.dbf"_s, 1000}};
    QStringList files;
    quint32 seed = 1;
    for (const auto &[name, rows] : tables) {
        files.append(in + u'/' + name);
        if (!ArchiveFixture::writeFile(files.last(), ArchiveFixture::stayTable(rows, seed++))) {
            out << "bench_archive: cannot write " << files.last() << "\n";
            return 1;
        }
    }
    const qint64 inputBytes = totalSize(files);

    const QString ours = dir.path() + u"/ours/st_045010310310310.zip"_s;
    QDir().mkpath(QFileInfo(ours).absolutePath());
    archive::ZipWriter writer(ours);
    writer.setPartSize(archive::ZipWriter::FundPartSize);
    const QString theirs = dir.path() + u"/zip/st.zip"_s;
    QDir().mkpath(QFileInfo(theirs).absolutePath());
    const auto ourRun = [&] { return writer.write(files); };
    const auto zipRun = [&] {
        QFile::remove(theirs);
        return ArchiveFixture::run(u"zip"_s, QStringList{u"-6"_s, u"-j"_s, u"-q"_s, theirs} + files).exitCode == 0;
    };
    // Turns alternate and the best of each counts: the machine is shared, the minimum is the least disturbed.
    qint64 oursNs = -1;
    qint64 zipNs = -1;
    for (int i = 0; i < runs; ++i) {
        const qint64 o = timed(ourRun);
        const qint64 z = timed(zipRun);
        if (o < 0 || z < 0) {
            out << "bench_archive: " << (o < 0 ? writer.errorString() : u"zip failed"_s) << "\n";
            return 1;
        }
        oursNs = oursNs < 0 ? o : std::min(oursNs, o);
        zipNs = zipNs < 0 ? z : std::min(zipNs, z);
    }
    const qint64 oursBytes = totalSize(writer.partPaths());

    const auto ms = [](qint64 ns) { return QString::number(ns / 1e6, 'f', 1); };
    out << "input: " << files.size() << " tables, " << inputBytes << " bytes; best of " << runs << " runs\n";
    out << "ZipWriter (deflate 6, parts of " << archive::ZipWriter::FundPartSize << "): " << ms(oursNs) << " ms, "
        << oursBytes << " bytes in " << writer.partPaths().size() << " parts\n";
    out << "zip -6 -j: " << ms(zipNs) << " ms, " << QFileInfo(theirs).size() << " bytes\n";
    out << "ratio ZipWriter / zip -6 -j: " << QString::number(double(oursNs) / double(zipNs), 'f', 2)
        << " (target <= 1.30)\n";
    return 0;
}
