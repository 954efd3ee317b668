#pragma once

#include <DbfField.h>

#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>
#include <QVariantMap>

// Data directories and files for the tests of the loads: a small demo directory, tables written from rows, local
// SQL over a directory and runs of the real command-line companion.
namespace loadfixture {

// The demo data directory written into `dir`, returned with a trailing "/"; empty on failure, with a test failure.
QString demoDirectory(const QString &dir, int scale = 1);

// A new table at `path` with `fields`, holding `rows` (values in field order).
bool writeTable(const QString &path, const QList<xbase::DbfField> &fields, const QList<QVariantList> &rows);

// Rows of a local-SQL statement run over `dir`; a failed statement fails the test and gives none.
QList<QVariantList> select(const QString &dir, const QString &statement, const QVariantMap &params = {});
QVariant scalar(const QString &dir, const QString &statement, const QVariantMap &params = {});
bool exec(const QString &dir, const QString &statement, const QVariantMap &params = {});

struct CliRun
{
    int exitCode = -1;
    QString out;
    QString err;
};
// `crashAt`: the kill point (MEDAROK_CRASH_AT) at which the process dies.
CliRun runCli(const QStringList &args, const QString &crashAt = {});

// MD5 of a file's bytes, to tell whether it changed.
QByteArray fileDigest(const QString &path);

// MD5 of the text as 32 upper-case hexadecimal digits, computed here rather than by the program.
QString md5Upper(const QString &latinText);

} // namespace loadfixture
