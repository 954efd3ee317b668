// The registry of a year over a demo directory of scale 1000 (100,000 stays): the statements a compilation runs,
// through the local layer over the DBF files and on native SQLite tables holding the same rows, measured
// alternately in the same run; then the whole compilation and the saving of the workbook. Not a CTest test.
//   bench_registry [rounds]    MEDAROK_BENCH_DEMO=DIR uses a demo directory made before (scale 1000)
#include "RegistryCompiler.h"
#include "RegistryTemplate.h"

#include "DemoData.h"
#include "Sheet.h"
#include "SqlDatabase.h"
#include "TData.h"
#include "XlsxExporter.h"

#include <QCoreApplication>
#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

using namespace Qt::StringLiterals;
using registry::RegistryCompiler;

namespace {

using Clock = std::chrono::steady_clock;

// Elapsed milliseconds since start, as a fraction, on the steady clock.
double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Takes a copy so the caller's order is kept. With an even count it picks the upper middle value;
// for four values that is index 2. Callers pass at least one value, because rounds is at least 1.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// A quoted short date of a statement as the day number the native tables hold.
QString nativeText(QString text)
{
    // Matches a quoted date such as "01.03.2024", quotes included, so the replacement leaves a
    // bare number.
    static const QRegularExpression date(u"\"(\\d\\d\\.\\d\\d\\.\\d{4})\""_s);
    QRegularExpressionMatch m;
    // Searches again from the start after each replacement. A replaced date becomes an unquoted
    // number and cannot match again, so the loop ends; "01.03.2024" becomes 2460371.
    while ((m = date.match(text)).hasMatch())
        text.replace(m.capturedStart(), m.capturedLength(),
                     QString::number(QDate::fromString(m.captured(1), u"dd.MM.yyyy"_s).toJulianDay()));
    return text;
}

// The table a statement reads, copied into the native database with the values the local layer gives.
bool copyTable(sqlite3 *native, const QString &directory, const QString &table, QString *error)
{
    // Reads every row through the local layer, so the native copy holds the same values the DBF
    // side sees.
    localsql::SqlDatabase db(directory);
    const localsql::SqlResult all = db.exec(u"select * from "_s + table);
    if (!all.ok()) {
        *error = all.errorString();
        return false;
    }
    QStringList columns, marks;
    for (const auto &c : all.columns) {
        const bool text = c.type == localsql::SqlValueType::Text;
        const bool real = c.type == localsql::SqlValueType::Float;
        // Text columns become TEXT and float columns REAL; every other type, dates included,
        // becomes INTEGER, matching the day numbers nativeText writes into statements.
        columns << u'"' + c.name + u"\" "_s + (text ? u"TEXT"_s : real ? u"REAL"_s : u"INTEGER"_s);
        marks << u"?"_s;
    }
    const QByteArray create = u"CREATE TABLE %1 (%2)"_s.arg(table, columns.join(u", "_s)).toUtf8();
    const QByteArray insert = u"INSERT INTO %1 VALUES (%2)"_s.arg(table, marks.join(u", "_s)).toUtf8();
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_exec(native, create.constData(), nullptr, nullptr, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(native, insert.constData(), -1, &stmt, nullptr) != SQLITE_OK) {
        *error = QString::fromUtf8(sqlite3_errmsg(native));
        return false;
    }
    // One transaction around all inserts.
    sqlite3_exec(native, "BEGIN", nullptr, nullptr, nullptr);
    for (const QVariantList &row : all.rows) {
        // Resets the prepared insert so it can run again for each row; the new bindings replace
        // the old ones.
        sqlite3_reset(stmt);
        for (int i = 0; i < row.size(); ++i) {
            const QVariant &v = row[i];
            if (v.isNull())
                sqlite3_bind_null(stmt, i + 1);
            else if (v.typeId() == QMetaType::QDate)
                sqlite3_bind_int64(stmt, i + 1, v.toDate().toJulianDay());
            else if (v.typeId() == QMetaType::Double)
                sqlite3_bind_double(stmt, i + 1, v.toDouble());
            else if (v.typeId() == QMetaType::QString) {
                const QByteArray text = v.toString().toUtf8();
                // SQLITE_TRANSIENT makes SQLite take its own copy, since the byte array is freed
                // at the end of this block.
                sqlite3_bind_text(stmt, i + 1, text.constData(), int(text.size()), SQLITE_TRANSIENT);
            } else
                sqlite3_bind_int64(stmt, i + 1, v.toLongLong());
        }
        sqlite3_step(stmt);
    }
    sqlite3_exec(native, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_finalize(stmt);
    return true;
}

// Rows of a native statement, read into the kind of values the local layer returns.
qint64 runNative(sqlite3 *native, const QString &sql)
{
    // Returns -1 when the statement does not prepare.
    sqlite3_stmt *stmt = nullptr;
    const QByteArray text = sql.toUtf8();
    if (sqlite3_prepare_v2(native, text.constData(), int(text.size()), &stmt, nullptr) != SQLITE_OK)
        return -1;
    const int count = sqlite3_column_count(stmt);
    QList<QVariantList> rows;
    // Builds each row even though only the count is returned, so the native timing includes the
    // same conversion into values that the local layer performs.
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        QVariantList row;
        row.reserve(count);
        for (int i = 0; i < count; ++i) {
            switch (sqlite3_column_type(stmt, i)) {
            case SQLITE_INTEGER:
                row.append(QVariant::fromValue<qint64>(sqlite3_column_int64(stmt, i)));
                break;
            case SQLITE_FLOAT:
                row.append(sqlite3_column_double(stmt, i));
                break;
            case SQLITE_NULL:
                row.append(QVariant());
                break;
            default:
                row.append(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, i)),
                                             sqlite3_column_bytes(stmt, i)));
            }
        }
        rows.append(std::move(row));
    }
    sqlite3_finalize(stmt);
    return rows.size();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Defaults to 5 rounds. A zero, negative or non-numeric argument becomes 1.
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    QTemporaryDir temp;
    QString demo = qEnvironmentVariable("MEDAROK_BENCH_DEMO");
    QString error;
    // Without MEDAROK_BENCH_DEMO a fresh scale-1000 directory is written inside the temporary
    // directory; any failure exits with 3.
    if (demo.isEmpty()) {
        demo = QDir(temp.path()).filePath(u"demo"_s);
        std::printf("writing a scale-1000 demo directory…\n");
        if (!db::DemoData::write(demo, {1000, {}, 1966}, {}, &error)) {
            std::fprintf(stderr, "demo: %s\n", qPrintable(error));
            return 3;
        }
    }

    db::TData data(demo);
    registry::RegistryRequest request;
    request.from = QDate(2026, 1, 1);
    request.to = QDate(2026, 12, 31);
    request.payment = 2;
    const QList<RegistryCompiler::Statement> statements = RegistryCompiler::statements(request);
    RegistryCompiler compiler(data);

    sqlite3 *native = nullptr;
    // The native database is always created in the temporary directory, even when the demo
    // directory is given.
    sqlite3_open(QDir(temp.path()).filePath(u"native.sqlite"_s).toUtf8().constData(), &native);
    for (const auto &s : statements) {
        // The table is the first word after the first " from "; for example, "select X from
        // STACION where ..." gives STACION.
        const QString table = s.text.section(u" from "_s, 1).section(u' ', 0, 0);
        // The probe succeeds when an earlier statement already copied the table, and the || then
        // skips copyTable, so a table read by several statements is copied once.
        const bool copied = sqlite3_exec(native, ("select 1 from " + table.toUtf8()).constData(), nullptr, nullptr,
                                         nullptr) == SQLITE_OK ||
                            copyTable(native, compiler.directory(s.directory), table, &error);
        if (!copied) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(table), qPrintable(error));
            return 3;
        }
    }

    std::vector<double> dbf, nat, compile, save;
    qint64 dbfRows = 0, nativeRows = 0;
    int stays = 0;
    // Each round times the DBF side, the native side, the compilation and the saving in that
    // order, so the two statement sides alternate within one run.
    for (int round = 0; round < rounds; ++round) {
        auto start = Clock::now();
        // The row counts are reset every round, so the check after the loop compares the last
        // round only.
        dbfRows = 0;
        for (const auto &s : statements) {
            localsql::SqlDatabase db(compiler.directory(s.directory));
            const localsql::SqlResult r = db.exec(s.text);
            if (!r.ok()) {
                std::fprintf(stderr, "%s\n", qPrintable(r.errorString()));
                return 3;
            }
            dbfRows += r.rows.size();
        }
        dbf.push_back(msSince(start));

        start = Clock::now();
        nativeRows = 0;
        // Each statement has its quoted dates rewritten as day numbers before it runs natively.
        for (const auto &s : statements)
            nativeRows += runNative(native, nativeText(s.text));
        nat.push_back(msSince(start));

        spreadsheet::Sheet sheet;
        // The template is set up before the timer starts, so only compile is measured.
        registry::RegistryTemplate::setUp(sheet);
        start = Clock::now();
        const auto result = compiler.compile(request, sheet);
        compile.push_back(msSince(start));
        stays = result.stays;
        start = Clock::now();
        if (!spreadsheet::XlsxExporter::save(sheet, QDir(temp.path()).filePath(u"registry.xlsx"_s), &error)) {
            std::fprintf(stderr, "save: %s\n", qPrintable(error));
            return 3;
        }
        save.push_back(msSince(start));
    }
    sqlite3_close(native);
    // Both sides must return the same number of rows; otherwise the timings do not describe the
    // same work, and the program exits with 3.
    if (dbfRows != nativeRows) {
        std::fprintf(stderr, "the sides gave other rows: %lld against %lld\n", dbfRows, nativeRows);
        return 3;
    }

    std::printf("registry of 01.01.2026-31.12.2026, payer 2: %d stays of %s; %d rounds, medians\n", stays,
                qPrintable(demo), rounds);
    std::printf("%-34s %10.1f ms\n", "statements, DBF files", median(dbf));
    std::printf("%-34s %10.1f ms\n", "statements, native SQLite", median(nat));
    // Dividing the median DBF time by the median native time gives the ratio; for 300 ms against
    // 100 ms it prints 3.0x.
    std::printf("%-34s %10.2fx (target: at most 3x)\n", "ratio", median(dbf) / median(nat));
    std::printf("%-34s %10.1f ms\n", "whole compilation into the sheet", median(compile));
    std::printf("%-34s %10.1f ms\n", "saving the workbook", median(save));
    return 0;
}
