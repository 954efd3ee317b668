/*
 * Builds and inspects the data directories of the export tests. writeCases() and writeLarge()
 * write the demo data, then reshape it with local-SQL statements that runAll() passes one at a
 * time to sql(), each over a fresh connection. run() starts external tools, extract() uses it to
 * test and unpack an archive with 7-Zip, and records() and fieldList() read the resulting table
 * files back for comparison.
 */
#include "ExportFixture.h"

#include "DbfTable.h"
#include "DemoData.h"
#include "IdentificationStamp.h"
#include "SqlDatabase.h"

#include <QDir>
#include <QDirIterator>
#include <QProcess>

using namespace Qt::Literals::StringLiterals;

namespace {

// One stay whose row writeCases() overwrites by `id`: `out` goes to out_stac, `dz` to dz, `result`
// to res_lecen, `territory` to pol_obl, `insurer` to polis, and `stamp` picks what stampOf()
// writes into hash.
struct Stay
{
    int id;
    const char16_t *out;
    const char16_t *dz;
    int result;
    const char16_t *territory;
    const char16_t *insurer;
    enum Stamp { None, ByPolicy, ByOrganisation, LowerCase, BeforePolicyChanged } stamp;
};

const Stay kStays[] = {
    {1, u"15.03.2026", u"15.03.2026", 1, u"1137", u"2778", Stay::ByPolicy},
    {2, u"01.03.2026", u"01.03.2026", 2, u"1137", u"2778", Stay::None},
    {3, u"31.03.2026", u"31.03.2026", 3, u"1137", u"2779", Stay::None},
    {4, u"01.04.2026", u"01.04.2026", 1, u"1137", u"2778", Stay::None},
    {5, u"10.04.2026", u"31.03.2026", 6, u"1137", u"2778", Stay::None},
    {6, u"15.03.2026", u"05.04.2026", 6, u"1137", u"2778", Stay::None},
    {7, u"15.03.2026", u"15.03.2026", 1, u"1137", u"2778", Stay::None},
    {8, u"15.03.2026", u"15.03.2026", 1, u"1137", u"2778", Stay::None},
    {9, u"20.03.2026", u"20.03.2026", 1, u"1145", u"4501", Stay::ByPolicy},
    {10, u"20.03.2026", u"20.03.2026", 1, u"1137", u"2778", Stay::ByOrganisation},
    {11, u"20.03.2026", u"20.03.2026", 1, u"1146", u"4601", Stay::ByOrganisation},
    {12, u"20.03.2026", u"20.03.2026", 1, u"1137", u"2778", Stay::LowerCase},
    {13, u"20.03.2026", u"20.03.2026", 1, u"1137", u"2778", Stay::BeforePolicyChanged},
    {14, u"28.02.2026", u"28.02.2026", 1, u"1137", u"2778", Stay::None},
    {15, u"15.03.2026", u"27.02.2026", 6, u"1137", u"2778", Stay::None},
};

// Written into every kStays row's mcod and fed into each stamp, so a stamp can match the row it is
// stored in.
const QString kMcod = u"400001"_s;

QString stampOf(const Stay &stay)
{
    const QString id = QString::number(stay.id);
    const QString insurer = QString::fromUtf16(stay.insurer);
    switch (stay.stamp) {
    case Stay::None:
        return {};
    case Stay::ByPolicy:
        return db::identificationStamp(id, kMcod, insurer);
    case Stay::ByOrganisation:
        // An empty insurer argument leaves POLIS out of the stamp.
        return db::identificationStamp(id, kMcod, {});
    case Stay::LowerCase:
        // Same inputs as ByPolicy, only lower-cased, so the text differs from a freshly computed
        // stamp.
        return db::identificationStamp(id, kMcod, insurer).toLower();
    case Stay::BeforePolicyChanged:
        // Computed with insurer 2779 while the row's polis gets the stay's own insurer, so the
        // stamp no longer matches the row.
        return db::identificationStamp(id, kMcod, u"2779"_s);
    }
    return {};
}

// Stops at the first failing statement; the statements before it stay applied, and `error` names
// the failing one.
bool runAll(const QString &dir, const QStringList &statements, QString *error)
{
    for (const QString &statement : statements) {
        if (!ExportFixture::sql(dir, statement, error))
            return false;
    }
    return true;
}

} // namespace

// `error` may be null; when it is set it gets the statement followed by the engine's message.
bool ExportFixture::sql(const QString &dir, const QString &statement, QString *error)
{
    localsql::SqlDatabase sql(dir);
    const localsql::SqlResult result = sql.exec(statement);
    if (!result.ok() && error)
        *error = statement + u": "_s + result.errorString();
    return result.ok();
}

bool ExportFixture::writeCases(const QString &dir, QString *error)
{
    if (!db::DemoData::write(dir, {}, {}, error))
        return false;
    // Every demo stay beyond the fifteen is moved to 10.01.2020 with an empty stamp, so only
    // kStays can fall between from() and to().
    QStringList statements{
        u"update stacion set out_stac = \"10.01.2020\", dz = \"10.01.2020\", res_lecen = 1, hash = '' where id > 15"_s,
    };
    for (const Stay &s : kStays) {
        // The chained arg() calls fill the lowest markers first: the dates take %1 and %2, the
        // result %3, the four strings %4 to %7 and the id %8. For stay 10 the statement ends:
        // polis = '2778', mcod = '400001', hash = '<its stamp>' where id = 10.
        statements.append(u"update stacion set out_stac = \"%1\", dz = \"%2\", res_lecen = %3, pol_obl = '%4', "
                          "polis = '%5', mcod = '%6', hash = '%7' where id = %8"_s
                              .arg(QString::fromUtf16(s.out), QString::fromUtf16(s.dz))
                              .arg(s.result)
                              .arg(QString::fromUtf16(s.territory), QString::fromUtf16(s.insurer), kMcod, stampOf(s))
                              .arg(s.id));
    }
    // This must come after the kStays updates, which find these rows by their old ids 7 and 8.
    statements << u"update stacion set id = 0 where id = 7"_s << u"update stacion set id = -8 where id = 8"_s;
    for (const QString &table : {u"operat"_s, u"death"_s, u"parents"_s, u"mtl"_s, u"mtlusl"_s, u"otpusk"_s, u"today"_s})
        statements.append(u"delete from "_s + table);
    // %1 appears twice in the operat row and arg() fills both, so stay 4 gets 'Хирург 4'.
    for (const int id : {1, 4, 5}) {
        const QString n = QString::number(id);
        statements
            << u"insert into operat (ID, OPERATION, DATA_OPER, FIO) values (%1, 12, \"14.03.2026\", 'Хирург %1')"_s.arg(
                   n)
            << u"insert into death (ID, OPENING, DEATH) values (%1, \"16.03.2026\", 'I21.0')"_s.arg(n)
            << u"insert into parents (ID, FAMILY, NAME, DR) values (%1, 'Представитель', 'Ольга', \"02.02.1980\")"_s
                   .arg(n)
            << u"insert into mtl (ID, NOM_MTL, START, END, STAC_DIAG) values (%1, 1, \"01.03.2026\", \"10.03.2026\", 'J18.9')"_s
                   .arg(n)
            << u"insert into mtlusl (ID, NOM_MTL, DOKAZ, USLUG, KOLVO) values (%1, 1, \"05.03.2026\", 'A06.09.07', 2)"_s
                   .arg(n)
            << u"insert into otpusk (ID, NOM_MTL, NACH, KON) values (%1, 1, \"07.03.2026\", \"08.03.2026\")"_s.arg(n);
    }
    // Two census days lie on the borders of from() and to(), and two lie just outside them.
    for (const QString &day : {u"28.02.2026"_s, u"01.03.2026"_s, u"31.03.2026"_s, u"01.04.2026"_s})
        statements.append(
            u"insert into today (T_DAY, OTDELENIE, TIP_STAC, KOIKI, N1) values (\"%1\", 1, 1, 40, 7)"_s.arg(day));
    return runAll(dir, statements, error);
}

bool ExportFixture::writeLarge(const QString &dir, int scale, QString *error)
{
    db::DemoData::Options options;
    options.scale = scale;
    if (!db::DemoData::write(dir, options, {}, error))
        return false;
    // Every stay gets the same March discharge; f_placew gets 150 hexadecimal characters from 75
    // random bytes, which differ on each call.
    return runAll(dir,
                  {u"update stacion set out_stac = \"15.03.2026\", dz = \"15.03.2026\", res_lecen = 1, "
                   "f_placew = hex(randomblob(75))"_s},
                  error);
}

ExportFixture::ToolRun ExportFixture::run(const QString &program, const QStringList &args, int timeoutMs)
{
    QProcess process;
    process.start(program, args);
    ToolRun run;
    // If the program cannot start or outlives `timeoutMs`, it is killed and reaped, and the result
    // keeps exitCode -1 with only `errors` set.
    if (!process.waitForStarted() || !process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        run.errors = program + u" did not run: "_s + process.errorString();
        return run;
    }
    // A crash also gives -1, but its output is still read.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.output = QString::fromUtf8(process.readAllStandardOutput());
    run.errors = QString::fromUtf8(process.readAllStandardError());
    return run;
}

QHash<QString, QString> ExportFixture::extract(const QString &archive, const QString &into, QString *error)
{
    // Testing first means a damaged archive is refused before anything is unpacked. Unlike sql(),
    // `error` is written without a null check here, so callers pass a valid pointer.
    const ToolRun test = run(u"7z"_s, {u"t"_s, archive});
    if (test.exitCode != 0) {
        *error = u"7z t: "_s + test.output + test.errors;
        return {};
    }
    // -y answers yes to any prompt, such as overwriting; -o takes its folder with no space.
    const ToolRun unpacked = run(u"7z"_s, {u"x"_s, u"-y"_s, u"-o"_s + into, archive});
    if (unpacked.exitCode != 0) {
        *error = u"7z x: "_s + unpacked.output + unpacked.errors;
        return {};
    }
    QHash<QString, QString> entries;
    // Only files directly in `into` are listed, including any that were there before. Each key is
    // a bare file name.
    for (const QString &name : QDir(into).entryList(QDir::Files))
        entries.insert(name, QDir(into).filePath(name));
    return entries;
}

QHash<qint64, QByteArray> ExportFixture::records(const QString &path, const QString &key, QString *error)
{
    xbase::DbfTable table;
    if (const auto opened = table.open(path, xbase::DbfOpenMode::ReadOnly); !opened) {
        *error = opened.errorString();
        return {};
    }
    const int field = table.fieldIndex(key);
    QHash<qint64, QByteArray> found;
    // Record numbers start at 1. A failed read discards everything found so far.
    for (qint64 recno = 1; recno <= table.recordCount(); ++recno) {
        const auto record = table.readRecord(recno);
        if (!record) {
            *error = record.errorString();
            return {};
        }
        if (record.value().isDeleted())
            continue;
        const QVariant value = record.value().value(field);
        // Date keys become Julian day numbers so they fit the same qint64 key; a repeated key
        // keeps the later record.
        found.insert(value.typeId() == QMetaType::QDate ? value.toDate().toJulianDay() : value.toLongLong(),
                     record.value().data());
    }
    return found;
}

QStringList ExportFixture::fieldList(const QString &path)
{
    xbase::DbfTable table;
    // A file that cannot be opened gives an empty list, with no error reported.
    if (!table.open(path, xbase::DbfOpenMode::ReadOnly))
        return {};
    QStringList fields;
    for (const xbase::DbfField &f : table.fields())
        fields.append(u"%1 %2 %3 %4"_s.arg(f.name).arg(QChar::fromLatin1(f.type)).arg(f.width).arg(f.decimals));
    return fields;
}

QStringList ExportFixture::entriesStartingWith(const QString &dir, const QString &prefix)
{
    // The wildcard matches without regard to case, because CaseSensitive is not among the filters.
    return QDir(dir).entryList({prefix + u'*'}, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
}
