#pragma once

// Perl's XBase::Index (Debian libdbd-xbase-perl) as an independent reader of our .NTX and .MDX files.

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <utility>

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

} // namespace indexoracle
