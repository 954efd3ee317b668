#pragma once

#include <QByteArray>
#include <QDate>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

// Data directories for the export tests, made by code from the demo data.
//
// cases(): the stays 1–15 of a scale-1 demo set up around March 2026 (every other stay lies in 2020):
//   1  discharged 15.03, local, insurer 2778, stamp by ID+MCOD+POLIS          in, identified
//   2  discharged 01.03 (first day), no stamp                                 in
//   3  discharged 31.03 (last day), insurer 2779                              in
//   4  discharged 01.04                                                       out
//   5  died: discharged 10.04, reporting date DZ 31.03                        in
//   6  died: discharged 15.03, reporting date DZ 05.04                        out
//   7  ID 0, 8 ID -8, both discharged in March                                out
//   9  out of region (1145, insurer 4501), stamp by ID+MCOD+POLIS             in, identified
//   10 local, stamp by ID+MCOD alone                                          in, not identified
//   11 out of region (1146, insurer 4601), stamp by ID+MCOD alone             in, identified
//   12 local, the right stamp in lower case                                   in, not identified
//   13 local, stamp made before POLIS changed                                 in, not identified
//   14 discharged 28.02                                                       out
//   15 died: discharged 15.03, reporting date DZ 27.02                        out
// Operations, deaths, representatives, sheets, services and leaves exist for stays 1, 4 and 5 only; the census
// holds the days 28.02, 01.03, 31.03 and 01.04.
class ExportFixture
{
public:
    static QDate from() { return {2026, 3, 1}; }
    static QDate to() { return {2026, 3, 31}; }
    // The demo's institution code is 8.
    static QString archiveName() { return QStringLiteral("st_008010326310326.zip"); }

    static bool writeCases(const QString &dir, QString *error);
    // A demo directory of `scale` whose stays all lie in March 2026, with long free text that hardly compresses.
    static bool writeLarge(const QString &dir, int scale, QString *error);
    static bool sql(const QString &dir, const QString &statement, QString *error);

    struct ToolRun
    {
        int exitCode = -1; // -1: did not start or finish
        QString output;
        QString errors;
    };
    static ToolRun run(const QString &program, const QStringList &args, int timeoutMs = 300000);
    // Extracts an archive (its .zip; 7-Zip finds the other parts) with 7-Zip after testing it: the entries'
    // names as stored -> the extracted files. Empty with `error` set when 7-Zip refuses it.
    static QHash<QString, QString> extract(const QString &archive, const QString &into, QString *error);
    // The records of a table file, not deleted, by the value of field `key` (a whole number, or the Julian day
    // of a date): the raw record bytes. Keys repeat in none of the fixture's tables.
    static QHash<qint64, QByteArray> records(const QString &path, const QString &key, QString *error);
    // Name, type, width and decimals of each field, in order.
    static QStringList fieldList(const QString &path);
    // Files and folders directly in `dir` whose names start with `prefix`.
    static QStringList entriesStartingWith(const QString &dir, const QString &prefix);
};
