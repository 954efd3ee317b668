// The registry and export selections over 100,000 stays and 300,000 sheets in DBF files, against the same
// statements on native SQLite tables holding the same rows, measured in the same run. Prints the ratios at
// the end. Not a CTest test: building the tables takes a while.
#include "SqlDatabase.h"

#include <Codepage.h>
#include <DbfTable.h>
#include <TableLayouts.h>

#include <QDate>
#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <random>

using localsql::SqlDatabase;
using localsql::SqlResult;

namespace {

constexpr int kStays = 100000;
constexpr int kSheetsPerStay = 3;

// One table filled in both stores: the DBF through the engine, the SQLite table with the values the local
// layer shows for them (numbers of up to 9 digits as integers, wider ones as reals, dates as day numbers).
class TwinTable
{
public:
    // Creates an empty DBF file with the layout and opens it exclusively, then creates a SQLite
    // table with one column per field in the same order. Character fields become TEXT, dates and
    // numbers up to 9 wide become INTEGER, and wider numbers become REAL; for example N width 9 is
    // INTEGER and N width 12 is REAL. Failures are not thrown: each goes to fail, which keeps the
    // first one for error().
    TwinTable(const QString &dbfPath, const QList<xbase::DbfField> &fields, sqlite3 *native, const QString &name)
        : m_fields(fields), m_native(native), m_name(name)
    {
        check(xbase::DbfTable::create(dbfPath, m_fields));
        check(m_table.open(dbfPath, xbase::DbfOpenMode::Exclusive));
        QStringList columns, marks;
        for (const xbase::DbfField &f : m_fields) {
            // This must agree with the binding in append, where dates go in as day numbers and
            // numbers up to 9 wide as 64-bit integers.
            const bool integer = f.type == 'D' || (f.type == 'N' && f.width <= 9);
            columns.append(u'"' + f.name + u"\" "_qs + (f.type == 'C' ? u"TEXT"_qs : integer ? u"INTEGER"_qs : u"REAL"_qs));
            marks.append(u"?"_qs);
        }
        // The table name and each quoted column name go straight into the text, so they must be
        // valid SQLite identifiers.
        exec(u"CREATE TABLE %1 (%2)"_qs.arg(name, columns.join(u", ")));
        const QByteArray insert = u"INSERT INTO %1 VALUES (%2)"_qs.arg(name, marks.join(u", ")).toUtf8();
        // One prepared insert serves every append; append resets and rebinds it for each row.
        sqlite3_prepare_v2(m_native, insert.constData(), -1, &m_insert, nullptr);
    }

    // Only the statement is released here; the connection belongs to the caller and stays open.
    ~TwinTable() { sqlite3_finalize(m_insert); }

    // Runs a statement with no result rows; a SQLite error is recorded through fail rather than
    // stopping the build.
    void exec(const QString &sql)
    {
        if (sqlite3_exec(m_native, sql.toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
            fail(QString::fromUtf8(sqlite3_errmsg(m_native)));
    }

    // The first failure, empty when all went well.
    QString error() const { return m_error; }

    // Values by field name; the fields not named stay blank.
    void append(const std::map<QString, QVariant> &values)
    {
        // The DBF record starts blank, so a field that is not named keeps that blank value on the
        // DBF side.
        xbase::DbfRecord record = m_table.newRecord();
        // Reset clears the previous step so the statement can run again; every parameter is bound
        // again in the loop below.
        sqlite3_reset(m_insert);
        // i indexes both the DBF record and, plus one, the 1-based SQLite parameter, because the
        // columns follow m_fields.
        for (int i = 0; i < m_fields.size(); ++i) {
            const xbase::DbfField &f = m_fields[i];
            const auto it = values.find(f.name);
            // A field that is not named is blank on both sides: an empty string for character
            // fields, NULL for numbers and dates.
            if (it == values.end()) {
                if (f.type == 'C')
                    sqlite3_bind_text(m_insert, i + 1, "", 0, SQLITE_STATIC);
                else
                    sqlite3_bind_null(m_insert, i + 1);
                continue;
            }
            // The DBF value is set from the QVariant as given; the SQLite side converts it itself
            // in the branches below.
            check(record.setValue(i, it->second));
            if (f.type == 'C') {
                // SQLITE_TRANSIENT makes SQLite copy the bytes, because text is freed at the end
                // of this block, before the step.
                const QByteArray text = it->second.toString().toUtf8();
                sqlite3_bind_text(m_insert, i + 1, text.constData(), int(text.size()), SQLITE_TRANSIENT);
            } else if (f.type == 'D') {
                // Day numbers keep the dates comparable as integers; 2010-03-01 becomes 2455257.
                sqlite3_bind_int64(m_insert, i + 1, it->second.toDate().toJulianDay());
            } else if (f.width <= 9) {
                // A number up to 9 digits wide, at most 999999999, is bound as an integer.
                sqlite3_bind_int64(m_insert, i + 1, it->second.toLongLong());
            } else {
                sqlite3_bind_double(m_insert, i + 1, it->second.toDouble());
            }
        }
        // Both sides are written even if one has already failed; only the first error is kept.
        check(m_table.appendRecord(record));
        if (sqlite3_step(m_insert) != SQLITE_DONE)
            fail(QString::fromUtf8(sqlite3_errmsg(m_native)));
    }

    // Tags on the DBF side are built once the records are in, as the program's reindex does; the same
    // indexes on the SQLite side.
    void finish(const QList<std::pair<QString, bool>> &tags)
    {
        // Each pair gives a field and whether its key is unique. The DBF tag and the SQLite index
        // are both named after the field.
        for (const auto &[field, unique] : tags) {
            check(m_table.addTag(field, field, unique));
            // For example ("ID", true) on stacion gives CREATE UNIQUE INDEX stacion_ID ON stacion
            // ("ID").
            exec(u"CREATE %1INDEX %2_%3 ON %2 (\"%3\")"_qs.arg(unique ? u"UNIQUE "_qs : QString(), m_name, field));
        }
        // Closing ends the exclusive open, so the local layer can later read the file through its
        // own connection.
        m_table.close();
    }

private:
    // Takes any status that tests false on failure and carries errorString().
    template<typename Status>
    void check(const Status &status)
    {
        if (!status)
            fail(status.errorString());
    }
    // Only the first message is kept, prefixed with the table name, for example "stacion: …".
    void fail(const QString &message)
    {
        if (m_error.isEmpty())
            m_error = m_name + u": "_qs + message;
    }

    // The field order here is both the DBF field order and the SQLite column order.
    QList<xbase::DbfField> m_fields;
    xbase::DbfTable m_table;
    // Borrowed from the caller; the caller owns and closes it.
    sqlite3 *m_native = nullptr;
    sqlite3_stmt *m_insert = nullptr;
    QString m_name;
    QString m_error;
};

// The statements with their dates written for each side: in the BDE short format for the local layer, as
// day numbers for SQLite.
struct Statement
{
    QString text; // with %1 and %2 for the first and the last day
    // Writes both dates in quotes as day.month.year, so 2010-03-01 becomes "01.03.2010". Every %1
    // and every %2 in the text is replaced.
    QString dbf(const QDate &from, const QDate &to) const
    {
        const QString format = u"\"dd.MM.yyyy\""_qs;
        return text.arg(from.toString(format), to.toString(format));
    }
    // Writes the two dates as day numbers in two arg calls, so 2010-03-01 to 2010-03-31 gives
    // 2455257 and 2455287.
    QString native(const QDate &from, const QDate &to) const
    {
        return text.arg(from.toJulianDay()).arg(to.toJulianDay());
    }
};

// The registry covers one month and the export a quarter. Both lie inside the span of admissions
// that build generates, which starts at 2009-01-01.
const QDate kRegistryFrom(2010, 3, 1);
const QDate kRegistryTo(2010, 3, 31);
const QDate kExportFrom(2010, 1, 1);
const QDate kExportTo(2010, 3, 31);

// Stays discharged in the period, dated by dz instead of out_stac when RES_LECEN is 6, limited to
// tip_stac 1 and oplat 2, and sorted as the registry lists them.
const Statement kRegistry{
    u"select stacion.* from stacion where ((out_stac >= %1 and out_stac <= %2 and RES_LECEN <> 6) or (dz >=  %1 "
    u"and dz<= %2 and RES_LECEN = 6)) and tip_stac = 1 and oplat=2 order by obl, oplat, FAMILY, NAME, FATHER, "
    u"kod_mes, dr"_qs};
// The same date rule as the registry but with no type or payer filter; id >0 keeps every generated
// stay, because ids start at 1.
const Statement kExport{u"select * from stacion where  ((out_stac >= %1 and out_stac <= %2 and RES_LECEN <> 6) "
                        u"or (dz >=  %1 and dz<= %2 and RES_LECEN = 6)) and id >0"_qs};
// The same period condition with named parameters. The DBF side binds QDate values and the native
// side binds day numbers.
const QString kExportByParameters = u"select id from stacion where\n"
                                    u"            ((out_stac between :pDB and :pDE) and RES_LECEN<>6) or\n"
                                    u"            ((dz between :pDB and :pDE) and RES_LECEN=6)"_qs;

// Built once through fixture() and shared by every benchmark that does not use the demo directory.
// The tables, the identifier list and the side comparison are all ready before any timing starts.
struct Fixture
{
    QTemporaryDir dir;
    sqlite3 *native = nullptr;
    QString idCondition; // "id in (…)" of the export period
    qsizetype idCount = 0;
    // When this is not empty, measure skips every benchmark with this message.
    QString error;

    // The order matters: the tables must be built before the export selection can run, and the
    // identifier list must exist before compareSides can check the id-list statements.
    Fixture()
    {
        if (!dir.isValid()) {
            error = u"no temporary directory"_qs;
            return;
        }
        // The SQLite file sits beside the DBF files in the same temporary directory.
        sqlite3_open(QDir(dir.path()).filePath(u"native.sqlite"_qs).toUtf8().constData(), &native);
        if (!build())
            return;
        // The export's identifier list, as the export window builds it from its first selection.
        SqlDatabase db(dir.path());
        // Runs through the local layer, so the identifier list comes from the DBF side.
        const SqlResult stays = db.exec(kExport.dbf(kExportFrom, kExportTo));
        if (!stays.ok()) {
            error = stays.errorString();
            return;
        }
        QStringList ids;
        const int id = stays.columnIndex(u"ID");
        for (const QVariantList &row : stays.rows)
            ids.append(QString::number(row[id].toLongLong()));
        idCount = ids.size();
        // Ids 5 and 7 would give "id in (5, 7)"; every matching stay is listed, so the condition
        // can be long.
        idCondition = u"id in ("_qs + ids.join(u", "_qs) + u')';
        compareSides(db);
    }

    // A ratio means something only when both sides return the same rows.
    void compareSides(SqlDatabase &db)
    {
        // The id-list statements carry no period. Their default QDate is invalid, so their text is
        // used unchanged on both sides.
        const QList<std::pair<Statement, std::pair<QDate, QDate>>> statements{
            {kRegistry, {kRegistryFrom, kRegistryTo}},
            {kExport, {kExportFrom, kExportTo}},
            {Statement{u"select * from stacion where "_qs + idCondition}, {}},
            {Statement{u"select * from mtl where "_qs + idCondition}, {}}};
        for (const auto &[statement, period] : statements) {
            const QString dbfText = period.first.isValid() ? statement.dbf(period.first, period.second) : statement.text;
            const QString nativeText =
                period.first.isValid() ? statement.native(period.first, period.second) : statement.text;
            const SqlResult mine = db.exec(dbfText);
            // Only the first column of the native rows is read, because nothing else is compared.
            const SqlResult theirs = nativeRows(nativeText);
            // Rows equal in the sort keys may come in either order: the stays are compared as sets.
            if (!mine.ok() || mine.rows.isEmpty() || firstColumn(mine) != firstColumn(theirs))
                error = u"the sides give other rows on: "_qs + dbfText.left(60) + u' ' + mine.errorString();
        }
    }

    // Sorting removes any difference in row order between the two sides. Duplicates, such as the
    // three sheets sharing one id in mtl, stay in the list.
    static QList<qint64> firstColumn(const SqlResult &result)
    {
        QList<qint64> values;
        for (const QVariantList &row : result.rows)
            values.append(row.value(0).toLongLong());
        std::sort(values.begin(), values.end());
        return values;
    }

    // If the prepare fails, stmt stays null, the loop never runs and an empty result comes back,
    // which compareSides then reports as a mismatch.
    SqlResult nativeRows(const QString &sql) const
    {
        SqlResult result;
        sqlite3_stmt *stmt = nullptr;
        const QByteArray text = sql.toUtf8();
        sqlite3_prepare_v2(native, text.constData(), int(text.size()), &stmt, nullptr);
        while (stmt && sqlite3_step(stmt) == SQLITE_ROW)
            result.rows.append(QVariantList{QVariant::fromValue<qint64>(sqlite3_column_int64(stmt, 0))});
        sqlite3_finalize(stmt);
        return result;
    }

    ~Fixture() { sqlite3_close(native); }

    // The fixed seed makes every run generate the same rows, so row counts and times can be
    // compared from run to run.
    bool build()
    {
        std::mt19937 random(20100301);
        // Both bounds are included, so pick(1, 100) <= 3 holds for 3 of the 100 values.
        auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
        const QStringList families{u"Иванов"_qs, u"Петрова"_qs, u"Сидоров"_qs, u"Ёлкина"_qs, u"Кузнецов"_qs,
                                   u"Смирнова"_qs, u"Попов"_qs, u"Васильева"_qs, u"Соколов"_qs, u"Михайлова"_qs,
                                   u"Новиков"_qs, u"Фёдорова"_qs, u"Морозов"_qs, u"Волкова"_qs, u"Алексеев"_qs};
        const QStringList names{u"Иван"_qs, u"Мария"_qs, u"Пётр"_qs, u"Анна"_qs, u"Олег"_qs, u"Елена"_qs, u"Юрий"_qs};
        const QStringList fathers{u"Иванович"_qs, u"Петровна"_qs, u"Сергеевич"_qs, u"Олеговна"_qs, u"Юрьевич"_qs};
        const QStringList diagnoses{u"I21.0"_qs, u"J18.9"_qs, u"K35.8"_qs, u"A15.1"_qs, u"S72.0"_qs, u"I63.5"_qs};

        TwinTable stacion(QDir(dir.path()).filePath(u"STACION.DBF"_qs), db::stacionLayout().fields, native,
                          u"stacion"_qs);
        TwinTable mtl(QDir(dir.path()).filePath(u"MTL.DBF"_qs), db::mtlLayout().fields, native, u"mtl"_qs);
        // All SQLite inserts for both tables run in one transaction. Without it each insert would
        // be its own transaction.
        sqlite3_exec(native, "BEGIN", nullptr, nullptr, nullptr);
        const QDate first(2009, 1, 1);
        for (int id = 1; id <= kStays; ++id) {
            // Identifiers grow with the admission date (three years of stays), as the counter hands them out.
            const QDate in = first.addDays(qint64(id) * 1095 / kStays + pick(-10, 10));
            // Discharge comes 1 to 30 days after admission, and dz comes 0 to 5 days after
            // discharge.
            const QDate out = in.addDays(pick(1, 30));
            const QDate dz = out.addDays(pick(0, 5));
            // About 3% of stays get result 6, the only way to get it, because the other branch
            // gives only 1 to 5. Those are the stays that the statements date by dz.
            const int result = pick(1, 100) <= 3 ? 6 : pick(1, 5);
            const QString family = families[pick(0, int(families.size()) - 1)];
            const QString name = names[pick(0, int(names.size()) - 1)];
            const QString father = fathers[pick(0, int(fathers.size()) - 1)];
            const QDate born = QDate(1930, 1, 1).addDays(pick(0, 27000));
            const QString diagnosis = diagnoses[pick(0, int(diagnoses.size()) - 1)];
            // About 80% of stays have payer 1; the rest spread over 2 to 5, so the registry's
            // oplat=2 matches about 5%.
            const int payer = pick(1, 100) <= 80 ? 1 : pick(2, 5);
            const qint64 mes = 1000000 + pick(0, 999);
            // Fields not listed here stay blank on both sides. HASH is the id in upper-case hex,
            // padded to 32 characters, so id 255 ends in "0FF".
            stacion.append({{u"ID"_qs, id}, {u"TIP_STAC"_qs, pick(1, 10) <= 7 ? 1 : pick(2, 4)}, {u"UROV"_qs, u"3"_qs},
                            {u"FAMILY"_qs, family}, {u"NAME"_qs, name}, {u"FATHER"_qs, father}, {u"POL"_qs, pick(1, 2)},
                            {u"DR"_qs, born}, {u"OBL"_qs, pick(1, 100) <= 85 ? 1137 : pick(1000, 1999)},
                            {u"PUNCT"_qs, u"Медаровск"_qs}, {u"STRIT"_qs, u"ул. Ленина"_qs},
                            {u"HOUSE"_qs, QString::number(pick(1, 200))}, {u"DOKUMENT"_qs, 14},
                            {u"POLIS"_qs, pick(0, 1) ? u"2778"_qs : u"2779"_qs}, {u"OPLAT"_qs, payer},
                            {u"OTDELENIE"_qs, pick(1, 20)}, {u"PROFILE"_qs, pick(1, 60)}, {u"IN_STAC"_qs, in},
                            {u"IN_STAC_T"_qs, u"10:00"_qs}, {u"OUT_STAC"_qs, out}, {u"OUT_STAC_T"_qs, u"12:00"_qs},
                            {u"KOD_MES"_qs, mes}, {u"RES_LECEN"_qs, result}, {u"ISHOD_LECE"_qs, pick(1, 4)},
                            {u"DATA_ZAPOL"_qs, dz}, {u"DZ"_qs, dz}, {u"POL_OBL"_qs, u"1137"_qs},
                            {u"STAC_DIAG"_qs, diagnosis}, {u"NAPR_DIAG"_qs, diagnosis.left(3)}, {u"NOMIB"_qs, id},
                            {u"NUMBER"_qs, QString::number(7700000000LL + id)}, {u"MCOD"_qs, u"450001"_qs},
                            {u"HASH"_qs, QString::number(id, 16).rightJustified(32, u'0').toUpper()}});
            // The stay is split into three sheets that share their boundary days. For a 10-day
            // stay the sheets run from day 0 to 3, from 3 to 6 and from 6 to 10.
            for (int sheet = 1; sheet <= kSheetsPerStay; ++sheet) {
                const QDate start = in.addDays(in.daysTo(out) * (sheet - 1) / kSheetsPerStay);
                const QDate end = in.addDays(in.daysTo(out) * sheet / kSheetsPerStay);
                // DETECT joins family, name, father, birth date, admission date and id with
                // colons.
                mtl.append({{u"ID"_qs, id}, {u"START"_qs, start}, {u"END"_qs, end}, {u"NOM_MTL"_qs, sheet},
                            {u"KOD_MES"_qs, mes}, {u"STAC_DIAG"_qs, diagnosis}, {u"RES_LECHEN"_qs, result},
                            {u"PROFILE"_qs, pick(1, 60)}, {u"OPLAT"_qs, payer}, {u"OTDELENIE"_qs, pick(1, 20)},
                            {u"DETECT"_qs, QStringList{family, name, father, born.toString(u"dd.MM.yyyy"_qs),
                                                       in.toString(u"dd.MM.yyyy"_qs), QString::number(id)}
                                               .join(u':')},
                            {u"VR_FIO"_qs, u"Врачев А.А."_qs}});
            }
        }
        sqlite3_exec(native, "COMMIT", nullptr, nullptr, nullptr);
        // The indexes come after the rows, as TwinTable::finish requires. The stacion ID index is
        // unique, while mtl ID is not, because each stay has three sheets.
        stacion.finish({{u"ID"_qs, true}, {u"TIP_STAC"_qs, false}});
        mtl.finish({{u"ID"_qs, false}});
        // The stacion error comes first; the mtl error is reported only when stacion had none.
        error = !stacion.error().isEmpty() ? stacion.error() : mtl.error();
        return error.isEmpty();
    }
};

// The function-local static builds the fixture on its first call, outside any timed loop, and
// destroys it at program exit.
Fixture &fixture()
{
    static Fixture f;
    return f;
}

// Rows of a native statement, read into the same kind of values the local layer returns.
qint64 runNative(sqlite3 *db, const QString &sql, const QList<std::pair<QByteArray, qint64>> &parameters = {})
{
    sqlite3_stmt *stmt = nullptr;
    const QByteArray text = sql.toUtf8();
    // A prepare failure returns -1, which measure treats as a failed statement.
    if (sqlite3_prepare_v2(db, text.constData(), int(text.size()), &stmt, nullptr) != SQLITE_OK)
        return -1;
    // Parameters are bound by name, with the colon included, as integers.
    for (const auto &[name, value] : parameters)
        sqlite3_bind_int64(stmt, sqlite3_bind_parameter_index(stmt, name.constData()), value);
    // Every column is converted to a QVariant, so the native side does the same row-building work
    // that the local layer does.
    const int count = sqlite3_column_count(stmt);
    qint64 rows = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        QVariantList row;
        row.reserve(count);
        for (int i = 0; i < count; ++i) {
            switch (sqlite3_column_type(stmt, i)) {
            case SQLITE_INTEGER: row.append(QVariant::fromValue<qint64>(sqlite3_column_int64(stmt, i))); break;
            case SQLITE_FLOAT: row.append(sqlite3_column_double(stmt, i)); break;
            case SQLITE_NULL: row.append(QVariant()); break;
            // Text and any other type are read as UTF-8 text.
            default:
                row.append(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, i)),
                                             sqlite3_column_bytes(stmt, i)));
            }
        }
        // Keeps the row from being optimized away; it is discarded afterwards.
        benchmark::DoNotOptimize(row);
        ++rows;
    }
    sqlite3_finalize(stmt);
    return rows;
}

// Counts rows through the per-row callback; returning true asks for the next row. A failed
// statement returns -1.
qint64 runDbf(SqlDatabase &db, const QString &sql, const QVariantMap &parameters = {})
{
    qint64 rows = 0;
    const SqlResult r = db.exec(sql, parameters, [&](const QVariantList &row) {
        benchmark::DoNotOptimize(row);
        ++rows;
        return true;
    });
    return r.ok() ? rows : -1;
}

// Each side runs the statement until timed; both must give the same number of rows.
template<typename Run>
void measure(benchmark::State &state, Run run)
{
    // The fixture is fetched here, so the first benchmark to run pays for building it before its
    // timing starts.
    Fixture &f = fixture();
    if (!f.error.isEmpty()) {
        state.SkipWithError(qPrintable(f.error));
        return;
    }
    qint64 rows = 0;
    // Each iteration overwrites rows, so the counter shows the row count of the last run.
    for (auto _ : state) {
        rows = run(f);
        if (rows < 0) {
            state.SkipWithError("the statement failed");
            return;
        }
    }
    // The rows counter puts both sides' counts next to each other in the output.
    state.counters["rows"] = double(rows);
}

// The connection opens before measure, so opening it is not part of the timed loop.
void registryDbf(benchmark::State &state)
{
    SqlDatabase db(fixture().dir.path());
    measure(state, [&](Fixture &) { return runDbf(db, kRegistry.dbf(kRegistryFrom, kRegistryTo)); });
    // Read after the loop, once every iteration has run.
    state.counters["records_read"] = double(db.recordsRead());
}

void registryNative(benchmark::State &state)
{
    measure(state, [](Fixture &f) { return runNative(f.native, kRegistry.native(kRegistryFrom, kRegistryTo)); });
}

void exportPeriodDbf(benchmark::State &state)
{
    SqlDatabase db(fixture().dir.path());
    measure(state, [&](Fixture &) { return runDbf(db, kExport.dbf(kExportFrom, kExportTo)); });
}

void exportPeriodNative(benchmark::State &state)
{
    measure(state, [](Fixture &f) { return runNative(f.native, kExport.native(kExportFrom, kExportTo)); });
}

void exportParametersDbf(benchmark::State &state)
{
    SqlDatabase db(fixture().dir.path());
    // The local layer receives the dates as QDate values, while the native side binds day numbers.
    const QVariantMap parameters{{u"pDB"_qs, kExportFrom}, {u"pDE"_qs, kExportTo}};
    measure(state, [&](Fixture &) { return runDbf(db, kExportByParameters, parameters); });
}

void exportParametersNative(benchmark::State &state)
{
    const QList<std::pair<QByteArray, qint64>> parameters{{":pDB", kExportFrom.toJulianDay()},
                                                          {":pDE", kExportTo.toJulianDay()}};
    measure(state, [&](Fixture &f) { return runNative(f.native, kExportByParameters, parameters); });
}

// The export's selections of the stays and their sheets by identifier.
void idListDbf(benchmark::State &state, const QString &table)
{
    // The same function serves stacion and mtl; the table comes from BENCHMARK_CAPTURE.
    SqlDatabase db(fixture().dir.path());
    measure(state, [&](Fixture &f) { return runDbf(db, u"select * from "_qs + table + u" where "_qs + f.idCondition); });
    state.counters["records_read"] = double(db.recordsRead());
    // ids records how many identifiers the condition lists, which is the export period's stay
    // count.
    state.counters["ids"] = double(fixture().idCount);
}

void idListNative(benchmark::State &state, const QString &table)
{
    measure(state, [&](Fixture &f) {
        return runNative(f.native, u"select * from "_qs + table + u" where "_qs + f.idCondition);
    });
}

// The same selection asking only for the identifiers: the cost of the lookups without the decoding of rows.
void idOnlyDbf(benchmark::State &state)
{
    SqlDatabase db(fixture().dir.path());
    measure(state, [&](Fixture &f) { return runDbf(db, u"select id from stacion where "_qs + f.idCondition); });
}

void idOnlyNative(benchmark::State &state)
{
    measure(state, [&](Fixture &f) { return runNative(f.native, u"select id from stacion where "_qs + f.idCondition); });
}

// Writes through the tables: a statement that changes nothing against the selection with its condition (the
// cost of passing rows), and one that changes every stay against SQLite changing the same rows.
const QString kNoFamily = u"family = 'ЯЯЯЯЯ'"_qs;
// The opening's clean-up: every row goes to SQLite.
const QString kNoIdentifier = u"(id < 1) or (id is null)"_qs; // the opening's clean-up: every row goes to SQLite
// coalesce turns a blank value into 0, so each run cycles the value through 1 to 9 and changes
// every row. For example, NULL becomes 1, 9 becomes 1 and 3 becomes 4.
const QString kEveryStay = u"update stacion set num_karta = coalesce(num_karta, 0) % 9 + 1"_qs;

// A successful write returns the number of rows changed, not a count of rows read back.
qint64 runDbfWrite(SqlDatabase &db, const QString &sql)
{
    const SqlResult r = db.exec(sql);
    return r.ok() ? r.rowsAffected : -1;
}

// Succeeds only when no row changes; any other count or an error becomes -1 and skips the
// benchmark.
void updateNothingDbf(benchmark::State &state, const QString &condition)
{
    SqlDatabase db(fixture().dir.path());
    measure(state, [&](Fixture &) {
        return runDbfWrite(db, u"update stacion set vov = vov where "_qs + condition) == 0 ? 0 : -1;
    });
}

// The baseline for updateNothingDbf: it reads every row that meets the same condition.
void selectNothingDbf(benchmark::State &state, const QString &condition)
{
    SqlDatabase db(fixture().dir.path());
    measure(state, [&](Fixture &) { return runDbf(db, u"select * from stacion where "_qs + condition); });
}

void updateEveryStayDbf(benchmark::State &state)
{
    SqlDatabase db(fixture().dir.path());
    measure(state, [&](Fixture &) { return runDbfWrite(db, kEveryStay); });
}

// sqlite3_changes reports the rows changed by the last statement on this connection, so the
// counter shows how many stays were updated.
void updateEveryStayNative(benchmark::State &state)
{
    measure(state, [&](Fixture &f) {
        if (sqlite3_exec(f.native, kEveryStay.toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
            return qint64(-1);
        return qint64(sqlite3_changes(f.native));
    });
}

// The join of the stays with the insured-persons base of a demo directory (MEDAROK_BENCH_DEMO, made by
// `medarok-cli demo DIR --scale N`); natively the same rows in tables without an index, for which SQLite
// builds its own automatic index.
QString joinStatement(const QString &polis)
{
    // Counts the stays whose seria and number both match an insured person. polis is a quoted DBF
    // path on the local side and a table name on the native side.
    return u"select count(*) from stacion s, "_qs + polis + u" p where s.seria = p.seria and s.number = p.number"_qs;
}

// Built only when a join benchmark first runs, which happens only when MEDAROK_BENCH_DEMO is set.
struct JoinFixture
{
    QString demo = qEnvironmentVariable("MEDAROK_BENCH_DEMO");
    sqlite3 *native = nullptr;
    QString error;
    qint64 dbfCount = -1; // a ratio means something only when the sides count the same rows

    // The SQLite side is in memory and holds only seria and number, copied through the local layer
    // from the demo's stacion and polis.
    JoinFixture()
    {
        sqlite3_open(":memory:", &native);
        copy(u"stacion"_qs, u"stacion"_qs);
        // The quoted file path is used as the table name, the same form that joinDbf queries.
        copy(u"'"_qs + demo + u"/bases/polis.dbf'"_qs, u"polis"_qs);
    }
    ~JoinFixture() { sqlite3_close(native); }

    // The two columns are created as TEXT with no index, so SQLite must build its own for the
    // join.
    void copy(const QString &from, const QString &to)
    {
        sqlite3_exec(native, ("CREATE TABLE " + to.toUtf8() + " (seria TEXT, number TEXT)").constData(), nullptr, nullptr,
                     nullptr);
        sqlite3_stmt *insert = nullptr;
        sqlite3_prepare_v2(native, ("INSERT INTO " + to.toUtf8() + " VALUES (?, ?)").constData(), -1, &insert, nullptr);
        sqlite3_exec(native, "BEGIN", nullptr, nullptr, nullptr);
        SqlDatabase db(demo);
        // Each row is bound as text, stepped and reset, all inside the transaction opened above.
        const SqlResult r = db.exec(u"select seria, number from "_qs + from, {}, [&](const QVariantList &row) {
            for (int i = 0; i < 2; ++i) {
                const QByteArray text = row[i].toString().toUtf8();
                sqlite3_bind_text(insert, i + 1, text.constData(), int(text.size()), SQLITE_TRANSIENT);
            }
            sqlite3_step(insert);
            sqlite3_reset(insert);
            return true;
        });
        sqlite3_exec(native, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_finalize(insert);
        // Only a failure on the local side is recorded; when both copies fail, the second message
        // replaces the first.
        if (!r.ok())
            error = r.errorString();
    }
};

JoinFixture &joinFixture()
{
    static JoinFixture f;
    return f;
}

// The DBF side stores its count, and the native side is checked against it. That check needs
// join/dbf to run first, as the registration order in main arranges; if the native side runs
// first, no check happens.
template<typename Run>
void measureJoin(benchmark::State &state, bool dbfSide, Run run)
{
    JoinFixture &f = joinFixture();
    if (!f.error.isEmpty()) {
        state.SkipWithError(qPrintable(f.error));
        return;
    }
    qint64 count = -1;
    // Only the last iteration's count is kept and checked.
    for (auto _ : state)
        count = run(f);
    if (count < 0)
        return state.SkipWithError("the statement failed");
    if (dbfSide)
        f.dbfCount = count;
    else if (f.dbfCount >= 0 && count != f.dbfCount)
        return state.SkipWithError("the sides counted other rows");
    state.counters["count"] = double(count);
}

// The connection is opened inside each iteration, so opening it is part of the DBF side's time.
void joinDbf(benchmark::State &state)
{
    measureJoin(state, true, [](JoinFixture &f) {
        SqlDatabase db(f.demo);
        const SqlResult r = db.exec(joinStatement(u"'"_qs + f.demo + u"/bases/polis.dbf'"_qs));
        // An empty result counts as 0, through the defaults of value().
        return r.ok() ? r.rows.value(0).value(0).toLongLong() : -1;
    });
}

void joinNative(benchmark::State &state)
{
    // The statement is prepared and freed in every iteration, so preparing is part of the native
    // time.
    measureJoin(state, false, [](JoinFixture &f) {
        qint64 count = -1;
        sqlite3_stmt *stmt = nullptr;
        const QByteArray text = joinStatement(u"polis"_qs).toUtf8();
        if (sqlite3_prepare_v2(f.native, text.constData(), -1, &stmt, nullptr) == SQLITE_OK
            && sqlite3_step(stmt) == SQLITE_ROW)
            count = sqlite3_column_int64(stmt, 0);
        sqlite3_finalize(stmt);
        return count;
    });
}

// A filter on one field over the demo's insured persons through SQL, against the engine's own scan comparing
// the same field's bytes, both in each iteration; the counts must agree.
void personFilter(benchmark::State &state)
{
    using Clock = std::chrono::steady_clock;
    const QString demo = qEnvironmentVariable("MEDAROK_BENCH_DEMO");
    const QString polis = demo + u"/bases/polis.dbf"_qs;
    const QString family = u"ПОТАПОВА"_qs;
    xbase::DbfTable table;
    if (const auto opened = table.open(polis, xbase::DbfOpenMode::ReadOnly); !opened)
        return state.SkipWithError(qPrintable(opened.errorString()));
    const xbase::DbfField *field = table.field(u"FAMILY");
    // The name is encoded into the DBF's code page, so the scan can compare raw bytes without
    // decoding them.
    const QByteArray wanted = xbase::Codepage::encode(family);
    SqlDatabase db(demo);
    // The table is named by its quoted file path, so the SQL reads the same file that the scan
    // reads.
    const QString statement = u"select count(*) from '"_qs + polis + u"' where family = '"_qs + family + u"'"_qs;
    double engineSeconds = 0;
    double sqlSeconds = 0;
    qint64 count = 0;
    // Each iteration times the engine scan first and then the SQL statement.
    for (auto _ : state) {
        auto start = Clock::now();
        qint64 engineCount = 0;
        // A record whose first byte is '*' is marked deleted and is not counted. The others count
        // when the field's bytes, with trailing padding removed, equal the encoded name.
        const auto scanned = table.scan([&](qint64, QByteArrayView record) {
            engineCount += record.front() != '*'
                           && xbase::withoutTrailingPadding(record.sliced(field->offset, field->width)) == wanted;
            return true;
        });
        engineSeconds += std::chrono::duration<double>(Clock::now() - start).count();
        start = Clock::now();
        const SqlResult r = db.exec(statement);
        const double took = std::chrono::duration<double>(Clock::now() - start).count();
        sqlSeconds += took;
        // Only the SQL time is reported as the iteration time; the scan time is summed separately
        // for engine_ms and ratio.
        state.SetIterationTime(took);
        count = r.ok() ? r.rows.value(0).value(0).toLongLong() : -1;
        // The benchmark stops at the first iteration in which the scan fails or the two counts
        // differ.
        if (!scanned || count != engineCount)
            return state.SkipWithError("the sides counted other records");
    }
    state.counters["records"] = double(table.recordCount());
    state.counters["count"] = double(count);
    // engine_ms is the mean scan time per iteration, and ratio is the total SQL time over the
    // total scan time.
    state.counters["engine_ms"] = 1000 * engineSeconds / double(state.iterations());
    state.counters["ratio"] = sqlSeconds / engineSeconds;
}

// Console output as usual, then each local-layer time divided by the native time of the same statement.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    // After the usual console output, the adjusted real time of each successful run is stored
    // under the parts of its name before and after the last slash; for example registry/dbf is
    // stored as m_times["registry"]["dbf"]. Aggregates, failed runs and names without a slash,
    // such as person_filter, are left out.
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred)
                continue;
            const std::string name = run.benchmark_name();
            const auto slash = name.rfind('/');
            if (slash != std::string::npos)
                m_times[name.substr(0, slash)][name.substr(slash + 1)] = run.GetAdjustedRealTime();
        }
    }

    // For each statement, prints every pair whose both sides were recorded: dbf against native, or
    // update against select.
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        // Each measured side against its baseline: the DBF side against native SQLite, an update against the
        // selection with its condition.
        const std::pair<const char *, const char *> pairs[] = {{"dbf", "native"}, {"update", "select"}};
        std::printf("\n%-30s %12s %12s %8s\n", "statement", "measured", "baseline", "ratio");
        for (const auto &[statement, sides] : m_times) {
            for (const auto &[measured, baseline] : pairs) {
                const auto side = sides.find(measured);
                const auto base = sides.find(baseline);
                // A baseline of zero or less is skipped, so the ratio never divides by zero.
                if (side == sides.end() || base == sides.end() || base->second <= 0)
                    continue;
                std::printf("%-30s %12.2f %12.2f %7.2fx  (%s / %s)\n", statement.c_str(), side->second, base->second,
                            side->second / base->second, measured, baseline);
            }
        }
    }

private:
    // Kept in ordered maps, so the table lists statements alphabetically.
    std::map<std::string, std::map<std::string, double>> m_times;
};

} // namespace

// Each name is a statement and a side separated by a slash; RatioReporter pairs them by that
// split.
BENCHMARK(registryDbf)->Name("registry/dbf")->Unit(benchmark::kMillisecond);
BENCHMARK(registryNative)->Name("registry/native")->Unit(benchmark::kMillisecond);
BENCHMARK(exportPeriodDbf)->Name("export_period/dbf")->Unit(benchmark::kMillisecond);
BENCHMARK(exportPeriodNative)->Name("export_period/native")->Unit(benchmark::kMillisecond);
BENCHMARK(exportParametersDbf)->Name("export_parameters/dbf")->Unit(benchmark::kMillisecond);
BENCHMARK(exportParametersNative)->Name("export_parameters/native")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(idListDbf, stacion, u"stacion"_qs)->Name("stacion_id_in/dbf")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(idListNative, stacion, u"stacion"_qs)->Name("stacion_id_in/native")->Unit(benchmark::kMillisecond);
BENCHMARK(idOnlyDbf)->Name("stacion_id_in_ids_only/dbf")->Unit(benchmark::kMillisecond);
BENCHMARK(idOnlyNative)->Name("stacion_id_in_ids_only/native")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(idListDbf, mtl, u"mtl"_qs)->Name("mtl_id_in/dbf")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(idListNative, mtl, u"mtl"_qs)->Name("mtl_id_in/native")->Unit(benchmark::kMillisecond);
// The update and the select share a condition and a prefix, so the reporter prints the update's
// cost against a plain read.
BENCHMARK_CAPTURE(updateNothingDbf, family, kNoFamily)->Name("no_family/update")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(selectNothingDbf, family, kNoFamily)->Name("no_family/select")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(updateNothingDbf, id, kNoIdentifier)->Name("no_identifier/update")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(selectNothingDbf, id, kNoIdentifier)->Name("no_identifier/select")->Unit(benchmark::kMillisecond);
BENCHMARK(updateEveryStayDbf)->Name("update_every_stay/dbf")->Unit(benchmark::kMillisecond);
BENCHMARK(updateEveryStayNative)->Name("update_every_stay/native")->Unit(benchmark::kMillisecond);

// Runs every registered benchmark through RatioReporter, so the ratio table follows the usual
// output.
int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // The demo benchmarks are registered only when the demo directory is given, after the static
    // ones, so join/dbf runs before join/native.
    if (qEnvironmentVariableIsSet("MEDAROK_BENCH_DEMO")) {
        benchmark::RegisterBenchmark("join/dbf", joinDbf)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("join/native", joinNative)->Unit(benchmark::kMillisecond);
        // Manual time with three iterations, because each iteration runs a full scan and a full
        // statement over the demo's insured persons.
        benchmark::RegisterBenchmark("person_filter", personFilter)
            ->UseManualTime()
            ->Iterations(3)
            ->Unit(benchmark::kMillisecond);
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
