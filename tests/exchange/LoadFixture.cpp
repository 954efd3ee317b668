/*
 * Helpers for the load tests: a demo directory, table files written from rows, local SQL over a
 * directory, runs of the command-line binary, and MD5 digests. The SQL helpers report failures
 * through QTest::qFail, so the running test is marked failed while the caller gets empty rows, an
 * invalid value or false.
 */
#include "LoadFixture.h"

#include "DemoData.h"

#include <DbfTable.h>
#include <SqlDatabase.h>

#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace loadfixture {

QString demoDirectory(const QString &dir, int scale)
{
    QString error;
    db::DemoData::Options options;
    options.scale = scale;
    if (!db::DemoData::write(dir, options, {}, &error)) {
        // qFail only records the failure, pointing at this file; the caller must still stop on the
        // empty result.
        QTest::qFail(qPrintable(error), __FILE__, __LINE__);
        return {};
    }
    // The trailing slash lets callers append file names directly.
    return dir + u'/';
}

bool writeTable(const QString &path, const QList<xbase::DbfField> &fields, const QList<QVariantList> &rows)
{
    if (!xbase::DbfTable::create(path, fields))
        return false;
    xbase::DbfTable table;
    if (!table.open(path))
        return false;
    for (const QVariantList &row : rows) {
        xbase::DbfRecord record = table.newRecord();
        for (int i = 0; i < row.size(); ++i) {
            // Null values are skipped, leaving that field as the new record holds it.
            if (!row.at(i).isNull() && !record.setValue(i, row.at(i)))
                return false;
        }
        if (!table.appendRecord(record))
            return false;
    }
    return bool(table.flush());
}

QList<QVariantList> select(const QString &dir, const QString &statement, const QVariantMap &params)
{
    localsql::SqlDatabase sql(dir);
    const localsql::SqlResult result = sql.exec(statement, params);
    if (!result.ok()) {
        QTest::qFail(qPrintable(result.errorString()), __FILE__, __LINE__);
        return {};
    }
    return result.rows;
}

QVariant scalar(const QString &dir, const QString &statement, const QVariantMap &params)
{
    const QList<QVariantList> rows = select(dir, statement, params);
    // Returns the first column of the first row; no rows give an invalid QVariant, which
    // toLongLong() turns into 0.
    return rows.isEmpty() ? QVariant() : rows.first().value(0);
}

bool exec(const QString &dir, const QString &statement, const QVariantMap &params)
{
    localsql::SqlDatabase sql(dir);
    const localsql::SqlResult result = sql.exec(statement, params);
    if (!result.ok())
        QTest::qFail(qPrintable(result.errorString()), __FILE__, __LINE__);
    return result.ok();
}

CliRun runCli(const QStringList &args, const QString &crashAt)
{
    QProcess process;
    if (!crashAt.isEmpty()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"MEDAROK_CRASH_AT"_s, crashAt);
        process.setProcessEnvironment(env);
    }
    // The binary's path is fixed at build time from MEDAROK_BINARY_DIR.
    process.start(QStringLiteral(MEDAROK_BINARY_DIR "/src/cli/medarok-cli"), args);
    CliRun run;
    // If the program does not start or does not end within 300 seconds, exitCode stays -1 and both
    // outputs are empty.
    if (!process.waitForFinished(300000))
        return run;
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

QByteArray fileDigest(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Returns the raw 16-byte digest, not hex; an unreadable file gives an empty array.
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Md5);
}

QString md5Upper(const QString &latinText)
{
    // Characters outside Latin-1 become '?' before hashing.
    return QString::fromLatin1(
        QCryptographicHash::hash(latinText.toLatin1(), QCryptographicHash::Md5).toHex().toUpper());
}

} // namespace loadfixture
