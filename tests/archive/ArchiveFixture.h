#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Input files for the archive tests and the benchmark, made by code.
class ArchiveFixture
{
public:
    // A dBase table shaped like the stay table: cp866 names, codes, dates and numbers, blank-padded.
    static QByteArray stayTable(int rows, quint32 seed);
    // Bytes that do not compress.
    static QByteArray randomBytes(qint64 size, quint32 seed);
    // Words and numbers from a small vocabulary: deflates to about a third, so it spans parts too.
    static QByteArray wordText(qint64 size, quint32 seed);
    static bool writeFile(const QString &path, const QByteArray &data);

    struct ToolRun
    {
        int exitCode = -1; // -1: the tool could not be started or did not finish
        QString output;    // stdout and stderr together
    };
    static ToolRun run(const QString &program, const QStringList &args, const QString &workDir = {},
                       int timeoutMs = 300000);
};
