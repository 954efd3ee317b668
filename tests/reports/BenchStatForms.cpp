// The statistical forms over a large demo directory (MEDAROK_BENCH_DEMO, made by `medarok-cli demo DIR --scale
// 1000`: 100,000 stays): each whole form for the stays' year as the window builds it, and each form's statements
// through the local-SQL layer against the same statements on native SQLite tables holding the same rows, in the
// same run. Not a CTest test.
#include "Form14Builder.h"
#include "StatFormBuilder.h"

#include "DbfTable.h"
#include "DialectTranslator.h"
#include "FileNames.h"
#include "Sheet.h"
#include "SqlDatabase.h"
#include "XlsxTemplate.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// The statements' tables as native SQLite tables: each a copy of the rows the local-SQL layer reads.
class NativeTables : public localsql::TableCatalog
{
public:
    // Opens an in-memory SQLite database that holds the copied tables.
    explicit NativeTables(const QString &dataDir) : m_dataDir(dataDir)
    {
        m_file.setAutoRemove(true);
        sqlite3_open(":memory:", &m_db);
    }
    ~NativeTables() override { sqlite3_close(m_db); }

    // Reads the DBF's field list and records it under the lower-case table name for attach. It
    // creates a table of untyped, quoted columns, then reads every row through the local-SQL layer
    // and inserts it. The result is false when the DBF cannot be opened or the select fails, while
    // errors from the SQLite calls are not checked.
    bool copy(const QString &directory, const QString &table)
    {
        xbase::DbfTable dbf;
        const QString path = xbase::FileNames::resolve(QDir(directory).filePath(table + u".dbf"_s));
        if (!dbf.open(path, xbase::DbfOpenMode::ReadOnly))
            return false;
        localsql::TableColumns columns;
        QStringList defs, marks;
        for (const auto &f : dbf.fields()) {
            columns.append({f.name, f.type, f.width, f.decimals});
            // No declared column types, so SQLite keeps each bound value's own storage class.
            defs << u'"' + f.name + u'"';
            marks << u"?"_s;
        }
        dbf.close();
        m_columns.insert(table.toLower(), columns);
        exec(u"create table "_s + table.toLower() + u" ("_s + defs.join(u", "_s) + u")"_s);
        sqlite3_stmt *insert = nullptr;
        const QByteArray text = (u"insert into "_s + table.toLower() + u" values ("_s + marks.join(u", "_s) + u")"_s).toUtf8();
        sqlite3_prepare_v2(m_db, text.constData(), -1, &insert, nullptr);
        // begin and commit wrap all the inserts in one transaction.
        exec(u"begin"_s);
        localsql::SqlDatabase sql(directory);
        // The callback returns true to keep reading rows.
        const auto result = sql.exec(u"select * from "_s + table, {}, [&](const QVariantList &row) {
            for (int i = 0; i < row.size(); ++i) {
                const QVariant &v = row[i];
                switch (v.typeId()) {
                case QMetaType::UnknownType:
                    sqlite3_bind_null(insert, i + 1);
                    break;
                case QMetaType::QDate:
                    // Dates are stored as DialectTranslator::dayNumber so that translated
                    // statements compare them as integers. Invalid dates become NULL.
                    if (v.toDate().isValid())
                        sqlite3_bind_int64(insert, i + 1, localsql::DialectTranslator::dayNumber(v.toDate()));
                    else
                        sqlite3_bind_null(insert, i + 1);
                    break;
                case QMetaType::LongLong:
                case QMetaType::Int:
                // Integers and bools are stored as 64-bit integers, with bools as 0 or 1.
                case QMetaType::Bool:
                    sqlite3_bind_int64(insert, i + 1, v.toLongLong());
                    break;
                case QMetaType::Double:
                    sqlite3_bind_double(insert, i + 1, v.toDouble());
                    break;
                default: {
                    const QByteArray s = v.toString().toUtf8();
                    // SQLITE_TRANSIENT makes SQLite copy the text, because s ends with this block.
                    sqlite3_bind_text(insert, i + 1, s.constData(), int(s.size()), SQLITE_TRANSIENT);
                }
                }
            }
            // Step inserts the bound row, and reset readies the same statement for the next row,
            // whose values overwrite each binding.
            sqlite3_step(insert);
            sqlite3_reset(insert);
            return true;
        });
        sqlite3_finalize(insert);
        exec(u"commit"_s);
        return result.ok();
    }

    // Runs a statement of the program on the native tables: the same translation, rows read into values.
    qint64 run(const QString &statement)
    {
        localsql::SqlError error;
        const auto translated = localsql::DialectTranslator::translate(statement, *this, &error);
        if (!translated) {
            std::fprintf(stderr, "translation failed: %s\n", qPrintable(error.toString()));
            return -1;
        }
        sqlite3_stmt *stmt = nullptr;
        const QByteArray text = translated->sql.toUtf8();
        if (sqlite3_prepare_v2(m_db, text.constData(), int(text.size()), &stmt, nullptr) != SQLITE_OK) {
            std::fprintf(stderr, "native: %s\n%s\n", sqlite3_errmsg(m_db), text.constData());
            return -1;
        }
        qint64 rows = 0;
        const int count = sqlite3_column_count(stmt);
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            QVariantList row;
            row.reserve(count);
            for (int i = 0; i < count; ++i) {
                switch (sqlite3_column_type(stmt, i)) {
                case SQLITE_INTEGER:
                    row.append(qint64(sqlite3_column_int64(stmt, i)));
                    break;
                case SQLITE_FLOAT:
                    row.append(sqlite3_column_double(stmt, i));
                    break;
                case SQLITE_TEXT:
                    row.append(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, i))));
                    break;
                default:
                    // NULL and blob columns become invalid values.
                    row.append(QVariant());
                }
            }
            ++rows;
        }
        sqlite3_finalize(stmt);
        return rows;
    }

    // Maps a written table name, possibly a path, to the name copy created. For example,
    // "STACION.DBF" becomes "stacion.dbf" and then "stacion". It ignores its other arguments and
    // never fails.
    std::optional<QString> locate(const QString &written, bool, localsql::SqlError *) override
    {
        QString name = QFileInfo(written).fileName().toLower();
        if (name.endsWith(u".dbf"))
            name.chop(4);
        return name;
    }
    // The path is the name locate returned. Its columns come from copy, and an uncopied name gets
    // an empty column list.
    std::optional<localsql::AttachedTable> attach(const QString &path, localsql::SqlError *) override
    {
        return localsql::AttachedTable{path, m_columns.value(path)};
    }

private:
    // Errors from these statements are not reported.
    void exec(const QString &sql) { sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, nullptr); }

    QString m_dataDir;
    QTemporaryDir m_file;
    sqlite3 *m_db = nullptr;
    // Keyed by lower-case table name, as copy stores and locate returns it.
    QHash<QString, localsql::TableColumns> m_columns;
};

// Seconds spent running one list of statements: ours through the local-SQL layer, native on the
// SQLite copies.
struct Times
{
    double ours = 0;
    double native = 0;
};

double seconds(const QElapsedTimer &timer)
{
    // Nanoseconds to seconds.
    return double(timer.nsecsElapsed()) / 1e9;
}

} // namespace

// Returns 2 without MEDAROK_BENCH_DEMO and 3 when a table cannot be copied. Otherwise it returns
// 0, even when a form fails to build.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString dir = qEnvironmentVariable("MEDAROK_BENCH_DEMO");
    if (dir.isEmpty()) {
        std::fprintf(stderr, "MEDAROK_BENCH_DEMO=DIR names a `medarok-cli demo DIR --scale 1000` directory\n");
        return 2;
    }
    const QString sprav = QDir(dir).filePath(u"sprav"_s);
    localsql::SqlDatabase sql(dir);
    const auto years = sql.exec(u"select max(out_stac) from stacion"_s);
    // The year of the latest OUT_STAC, or the current year when the query fails.
    const int year = years.ok() ? years.rows.first().value(0).toDate().year() : QDate::currentDate().year();
    const QDate start(year, 1, 1), end(year, 12, 31);
    std::printf("period %s - %s\n", qPrintable(start.toString(u"dd.MM.yyyy"_s)), qPrintable(end.toString(u"dd.MM.yyyy"_s)));

    NativeTables native(dir);
    QElapsedTimer copying;
    copying.start();
    // The four tables the forms' statements read. Each is copied once and shared by every
    // comparison below.
    for (const char16_t *table : {u"stacion", u"operat", u"death", u"ToDay"})
        if (!native.copy(dir, QString::fromUtf16(table))) {
            std::fprintf(stderr, "cannot copy %s\n", qPrintable(QString::fromUtf16(table)));
            return 3;
        }
    std::printf("native copy of the tables: %.1f s\n", seconds(copying));

    // Times the statements through the local-SQL layer, then on the native tables. A third,
    // untimed pass runs each statement once more on both sides and prints any row-count mismatch.
    // The printed ratio is ours over native, so 2.00x means the local-SQL side took twice as long.
    const auto compare = [&](const QString &name, const QStringList &statements) {
        Times t;
        qint64 rows = 0, nativeRows = 0;
        QElapsedTimer timer;
        timer.start();
        for (const QString &statement : statements) {
            const auto result = sql.exec(statement);
            if (!result.ok())
                std::fprintf(stderr, "%s\n", qPrintable(result.errorString()));
            rows += result.rows.size();
        }
        t.ours = seconds(timer);
        timer.restart();
        for (const QString &statement : statements)
            nativeRows += native.run(statement);
        t.native = seconds(timer);
        // Both sides must give the same rows, or the comparison says nothing.
        for (const QString &statement : statements) {
            const qint64 here = sql.exec(statement).rows.size();
            const qint64 there = native.run(statement);
            if (here != there)
                std::printf("  rows differ (%lld here, %lld native): %s\n", here, there,
                            qPrintable(QString(statement).replace(u'\n', u' ')));
        }
        std::printf("%-24s %3lld statements, %7lld rows: %7.3f s, native SQLite %7.3f s (%lld rows): %.2fx\n",
                    qPrintable(name), qint64(statements.size()), rows, t.ours, t.native, nativeRows,
                    t.ours / t.native);
    };

    // Each whole form as the window builds it, then the statements that build ran, on both sides.
    using reports::StatForm;
    using reports::StatFormBuilder;
    // Prints the whole-form time and how often the builder reported progress, then replays the
    // statements that build ran.
    const auto report = [&](const QString &name, bool ok, double took, qint64 progress, const QStringList &statements) {
        std::printf("%-12s whole form %s in %.2f s, %lld progress reports\n", qPrintable(name),
                    ok ? "built" : "FAILED", took, progress);
        compare(name + u" statements"_s, statements);
    };
    // Each form gets a new builder, so its statements list holds only that form's statements.
    for (const StatForm form : {StatForm::Form30, StatForm::Form14ds}) {
        StatFormBuilder builder(dir, sprav, 1);
        qint64 progress = 0;
        builder.setProgress([&](const QString &, qint64, qint64) { ++progress; });
        spreadsheet::Sheet sheet;
        QElapsedTimer timer;
        timer.start();
        const bool ok = builder.build(form, start, end, sheet);
        if (!ok)
            std::fprintf(stderr, "%s\n", qPrintable(builder.errorString()));
        report(form == StatForm::Form30 ? u"form 30"_s : u"form 14-ДС"_s, ok, seconds(timer), progress,
               builder.statements());
    }
    // Form 14 fills an XlsxTemplate from the template under sprav rather than a Sheet.
    reports::Form14Builder builder(dir);
    qint64 progress = 0;
    builder.setProgress([&](const QString &, qint64, qint64) { ++progress; });
    spreadsheet::XlsxTemplate filled;
    QElapsedTimer timer;
    timer.start();
    const bool ok = builder.build(reports::Form14Builder::templatePath(sprav), start, end, filled);
    if (!ok)
        std::fprintf(stderr, "%s\n", qPrintable(builder.errorString()));
    report(u"form 14"_s, ok, seconds(timer), progress, builder.statements());
    return 0;
}
