// Timings of the loads beside baselines measured in the same run (README, Benchmarks):
//  - the insured-persons base load of MEDAROK_BENCH_PERSONS persons (3,000,000 by default) against native SQLite
//    importing the same rows into an indexed table;
//  - the database load's duplicate detection over 10,000 stays against a plain insert-select of the same rows.
#include "BaseLoad.h"
#include "DemoData.h"
#include "PolisBaseLoad.h"
#include "TData.h"

#include <DbfTable.h>
#include <SqlDatabase.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <cstdio>

using namespace Qt::Literals::StringLiterals;

namespace {

void say(const QString &text)
{
    // The flush makes each line appear at once, even when output goes to a pipe or a file.
    std::printf("%s\n", text.toUtf8().constData());
    std::fflush(stdout);
}

// An insurer's file of `count` persons: the demo's persons repeated with numbers of their own, all of insurer 2778.
bool writeCompanyFile(const QString &demoBase, const QString &path, qint64 count)
{
    // The new file takes the demo base's fields, so every demo record fits it byte for byte.
    xbase::DbfTable demo;
    if (!demo.open(demoBase, xbase::DbfOpenMode::ReadOnly) || !xbase::DbfTable::create(path, demo.fields()))
        return false;
    QList<QByteArray> records;
    (void)demo.scan([&](qint64, QByteArrayView record) {
        records.append(record.toByteArray());
        return true;
    });
    const xbase::DbfField number = *demo.field(u"NUMBER");
    const xbase::DbfField company = *demo.field(u"SHCOMPANY");
    xbase::DbfTable file;
    if (!file.open(path, xbase::DbfOpenMode::Exclusive) || !file.beginBulkAppend())
        return false;
    for (qint64 i = 0; i < count; ++i) {
        // The index wraps over the demo records. With 500 demo records, person 1234 starts as a
        // copy of record 234.
        QByteArray record = records.at(int(i % records.size()));
        // The first byte of a dBASE record is its deletion flag, and a space marks the record as
        // live.
        record[0] = ' ';
        // Each person gets its own number, counted up from a fixed base and padded with spaces to
        // the field width.
        record.replace(number.offset, number.width,
                       QByteArray::number(7000000000000000 + i).leftJustified(number.width));
        record.replace(company.offset, company.width, QByteArray("2778").leftJustified(company.width));
        if (!file.appendRecord(xbase::DbfRecord(demo.fields(), record)))
            return false;
    }
    // The file counts as written only if both the bulk append and the flush succeed.
    return file.endBulkAppend() && file.flush();
}

// Native SQLite: the same rows (already in memory as text) into a table with the base's two indexes, on disk.
qint64 sqliteImportMs(const QString &dbfPath, const QString &dbPath)
{
    // A return of -1 means the insurer's file could not be opened.
    xbase::DbfTable table;
    if (!table.open(dbfPath, xbase::DbfOpenMode::ReadOnly))
        return -1;
    const int fields = table.fieldCount();
    std::vector<QByteArray> values;
    // The values are stored flat, row by row: field i of row r sits at r × fields + i.
    values.reserve(size_t(table.recordCount()) * size_t(fields));
    (void)table.scan([&](qint64, QByteArrayView record) {
        for (const xbase::DbfField &f : table.fields())
            values.push_back(record.sliced(f.offset, f.width).trimmed().toByteArray());
        return true;
    });
    // A database left from an earlier run would make the create-table step meet an existing table.
    QFile::remove(dbPath);
    sqlite3 *db = nullptr;
    sqlite3_open(dbPath.toUtf8().constData(), &db);
    // The table's columns take the DBF field names, all typed text, with one placeholder per field
    // in the insert.
    QByteArray create = "create table polis (";
    QByteArray insert = "insert into polis values (";
    for (int i = 0; i < fields; ++i) {
        create += (i ? ", " : "") + table.fields().at(i).name.toLatin1() + " text";
        insert += i ? ", ?" : "?";
    }
    create += ")";
    insert += ")";
    // The timer starts after the DBF has been read, so only SQLite's work is measured.
    QElapsedTimer timer;
    timer.start();
    sqlite3_exec(db, create.constData(), nullptr, nullptr, nullptr);
    // All inserts and both indexes run in one transaction.
    sqlite3_exec(db, "begin", nullptr, nullptr, nullptr);
    sqlite3_stmt *stmt = nullptr;
    sqlite3_prepare_v2(db, insert.constData(), -1, &stmt, nullptr);
    for (size_t row = 0; row < values.size() / size_t(fields); ++row) {
        for (int i = 0; i < fields; ++i) {
            const QByteArray &v = values[row * size_t(fields) + size_t(i)];
            // `SQLITE_STATIC` is used because the bound text lives in `values`, which outlasts
            // every step.
            sqlite3_bind_text(stmt, i + 1, v.constData(), int(v.size()), SQLITE_STATIC);
        }
        sqlite3_step(stmt);
        // The reset lets the one prepared statement be used again for the next row.
        sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
    // The indexes are built after the rows are inserted, within the same transaction.
    sqlite3_exec(db, "create index polis_num on polis (seria, number)", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "create index polis_fio on polis (family, name, father)", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "commit", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return timer.elapsed();
}

// Writes default-size demo data, builds an insurer's file of `persons` rows from its polis base,
// and times `PolisBaseLoad` on it against the SQLite import of the same file.
void benchPolisLoad(const QString &work, qint64 persons)
{
    const QString dir = work + u"/polis/"_s;
    QString error;
    if (!db::DemoData::write(dir, {}, {}, &error)) {
        say(error);
        return;
    }
    const QString file = work + u"/polis2778.dbf"_s;
    say(u"writing an insurer's file of %1 persons…"_s.arg(persons));
    if (!writeCompanyFile(dir + u"bases/polis.dbf"_s, file, persons)) {
        say(u"cannot write the insurer's file"_s);
        return;
    }
    QElapsedTimer timer;
    timer.start();
    exchange::PolisBaseLoad load(dir + u"bases/"_s);
    // The load gets insurer code 2778 paired with the file written for it.
    if (!load.run({{u"2778"_s, file}})) {
        say(load.errorString());
        return;
    }
    const qint64 ours = timer.elapsed();
    const qint64 native = sqliteImportMs(file, work + u"/polis.sqlite"_s);
    // For example, 12,000 ms for this load against 8,000 ms for SQLite prints a ratio of 1.50.
    say(u"polis load: %1 persons in %2 ms; SQLite import with both indexes %3 ms; ratio %4"_s.arg(load.loadedCount())
            .arg(ours)
            .arg(native)
            .arg(double(ours) / double(native), 0, 'f', 2));
    QFile::remove(file);
    QFile::remove(work + u"/polis.sqlite"_s);
    QDir(dir).removeRecursively();
}

// Loads a demo directory's own stays back into it, then times a plain insert-select of the same
// rows into an empty copy of the stays table.
void benchDuplicates(const QString &work)
{
    const QString dir = work + u"/stays/"_s;
    const QString source = work + u"/export/"_s;
    db::DemoData::Options options;
    options.scale = 100; // 10,000 stays
    QString error;
    if (!db::DemoData::write(dir, options, {}, &error)) {
        say(error);
        return;
    }
    QDir().mkpath(source);
    // A demo file is copied, under a lowercased name, when its lowercased name matches a name from
    // `BaseLoad::files()` in the part before the first dot.
    for (const QString &file : QDir(dir).entryList(QDir::Files)) {
        const QString lower = file.toLower();
        for (const QString &wanted : exchange::BaseLoad::files())
            if (lower.section(u'.', 0, 0) == wanted.section(u'.', 0, 0))
                QFile::copy(dir + file, source + lower);
    }
    // The load goes into the same directory the source was copied from, so its stays meet the
    // records already there.
    db::TData data(dir);
    exchange::BaseLoad load(data);
    QElapsedTimer timer;
    timer.start();
    if (load.run(source) != exchange::BaseLoad::Outcome::Done) {
        say(load.message());
        return;
    }
    const qint64 ours = timer.elapsed();
    // The same rows into an empty table of the stays' structure.
    {
        xbase::DbfTable stays;
        if (!stays.open(source + u"stacion.dbf"_s, xbase::DbfOpenMode::ReadOnly) ||
            !stays.copyStructure(dir + u"copy.dbf"_s)) {
            say(u"cannot make the empty table"_s);
            return;
        }
    }
    localsql::SqlDatabase sql(dir);
    timer.restart();
    // The baseline query inserts every row with no duplicate check.
    const localsql::SqlResult copied = sql.exec(u"insert into copy.dbf select * from '"_s + source + u"stacion.dbf'"_s);
    const qint64 plain = timer.elapsed();
    if (!copied.ok()) {
        say(copied.errorString());
        return;
    }
    say(u"database load: %1 stays recognised as present in %2 ms; insert-select of the same %3 rows %4 ms; ratio %5"_s
            .arg(load.duplicates().size())
            .arg(ours)
            .arg(copied.rowsAffected)
            .arg(plain)
            .arg(double(ours) / double(plain), 0, 'f', 2));
    // The whole work directory is removed, and `main` creates it again before the polis bench.
    QDir(work).removeRecursively();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir work;
    // The environment variable replaces the default of three million persons. Text that is not a
    // number gives 0.
    const qint64 persons = qEnvironmentVariableIsSet("MEDAROK_BENCH_PERSONS")
                               ? qEnvironmentVariable("MEDAROK_BENCH_PERSONS").toLongLong()
                               : 3000000;
    // The duplicates bench runs first, and the directory it removes is recreated on the next line.
    benchDuplicates(work.path());
    QDir().mkpath(work.path());
    benchPolisLoad(work.path(), persons);
    return 0;
}
