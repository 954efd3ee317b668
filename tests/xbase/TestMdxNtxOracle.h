#pragma once

// Perl's XBase::Index (Debian libdbd-xbase-perl) as an independent reader of our .NTX and .MDX files, and the
// baseline the bulk-build timings are measured against.

#include "IndexKeyList.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace indexoracle {

using Entries = QList<std::pair<QByteArray, quint32>>;

inline bool perlIndexAvailable()
{
    static const bool available = [] {
        if (QStandardPaths::findExecutable(QStringLiteral("perl")).isEmpty())
            return false;
        QProcess perl;
        perl.start(QStringLiteral("perl"), {QStringLiteral("-MXBase::Index"), QStringLiteral("-e1")});
        return perl.waitForFinished(30000) && perl.exitStatus() == QProcess::NormalExit && perl.exitCode() == 0;
    }();
    return available;
}

// Every (key, record number) pair in the order XBase::Index fetches them; `tag` picks an MDX tag, otherwise
// the file is read as an NTX of character keys. Fills *error and returns nothing when Perl fails.
inline Entries perlWalk(const QString &indexFile, const QString &tag, QString *error)
{
    QTemporaryDir dir;
    const QString script = dir.filePath(QStringLiteral("walk.pl"));
    QFile file(script);
    if (!file.open(QIODevice::WriteOnly)) {
        *error = QStringLiteral("cannot write the Perl script");
        return {};
    }
    file.write(R"PERL(
use strict;
use XBase::Index;
my ($file, $tag) = @ARGV;
my $index = $tag ne '' ? XBase::Index->new($file, tag => $tag) : XBase::Index->new($file, type => 'C');
die "cannot open: " . XBase::Index->errstr . "\n" unless $index;
$index->prepare_select or die "cannot start\n";
while (my ($key, $recno) = $index->fetch) { print unpack('H*', $key), " $recno\n"; }
)PERL");
    file.close();
    QProcess perl;
    perl.start(QStringLiteral("perl"), {script, indexFile, tag});
    if (!perl.waitForFinished(300000) || perl.exitCode() != 0) {
        *error = QString::fromUtf8(perl.readAllStandardError());
        return {};
    }
    Entries entries;
    const QList<QByteArray> lines = perl.readAllStandardOutput().split('\n');
    for (const QByteArray &line : lines) {
        const qsizetype space = line.indexOf(' ');
        if (space < 0)
            continue;
        entries.append({QByteArray::fromHex(line.left(space)), line.mid(space + 1).toUInt()});
    }
    return entries;
}

constexpr int BenchmarkKeyLength = 20;

// Time std::sort takes on the keys of a bulk-build timing, held as std::string and as flat fixed-length arrays.
struct SortBaseline
{
    qint64 stringMs = 0;
    qint64 flatMs = 0;
    QByteArray smallest;
};

// Fills the list with `count` random 20-digit keys and sorts the same keys the plain ways.
inline SortBaseline benchmarkKeys(int count, xbase::IndexKeyList &list)
{
    QRandomGenerator random(3u);
    std::vector<std::string> strings;
    strings.reserve(size_t(count));
    std::vector<std::array<char, BenchmarkKeyLength>> flat(static_cast<size_t>(count));
    list.reserve(count);
    for (int i = 0; i < count; ++i) {
        char key[BenchmarkKeyLength];
        for (char &c : key)
            c = char('0' + random.bounded(10));
        strings.emplace_back(key, BenchmarkKeyLength);
        std::memcpy(flat[size_t(i)].data(), key, BenchmarkKeyLength);
        list.append(QByteArrayView(key, BenchmarkKeyLength), quint32(i + 1));
    }
    SortBaseline baseline;
    QElapsedTimer timer;
    timer.start();
    std::sort(strings.begin(), strings.end());
    baseline.stringMs = timer.restart();
    std::sort(flat.begin(), flat.end());
    baseline.flatMs = timer.elapsed();
    baseline.smallest = QByteArray::fromStdString(strings.front());
    return baseline;
}

inline void reportBuild(const char *what, int count, qint64 buildMs, const SortBaseline &baseline)
{
    qInfo("%s bulk build of %d keys: %lld ms; std::sort of the same keys as std::string: %lld ms (ratio %.2f), "
          "as fixed 20-byte arrays: %lld ms (ratio %.2f)",
          what, count, buildMs, baseline.stringMs, double(buildMs) / double(qMax<qint64>(baseline.stringMs, 1)),
          baseline.flatMs, double(buildMs) / double(qMax<qint64>(baseline.flatMs, 1)));
}

} // namespace indexoracle
