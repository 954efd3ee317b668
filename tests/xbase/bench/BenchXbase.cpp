// Timings of the table engine on a table shaped like the insured-persons base (polis.dbf), each beside a
// baseline measured in the same iterations, so the ratio holds on any machine:
//   FullScan  the persons of one family found by DbfTable::scan comparing the FAMILY field's bytes
//             / a raw sequential read of the same file                                          (target <= 2)
//   NtxBuild  "Seria+Number" .NTX built from the table / `LC_ALL=C sort` (one thread) of the same keys written
//             one per line to a file                                                            (target <= 1.5)
//   Seek      100,000 Clipper seeks on that .NTX, table in shared use                   (target < 20 us each)
// MEDAROK_BENCH_RECORDS sets the table's size (3,000,000 by default, a region's insured persons).
#include "Codepage.h"
#include "DbfRawFile.h"
#include "DbfTable.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace Qt::Literals::StringLiterals;
using xbase::DbfField;
using xbase::DbfOpenMode;
using xbase::DbfTable;

namespace {

using Clock = std::chrono::steady_clock;

// The time since start in seconds, as a double.
double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The table, its keys and the index, made once for the whole run.
struct Fixture
{
    // Holds every generated file. The static Fixture keeps it alive for the whole run.
    QTemporaryDir dir;
    QString table;
    QString ntx;
    qint64 records = 0;
    std::vector<std::string> keys; // Seria+Number of each record, in record order
    QString keyFile;               // the same keys, one per line
    qint64 firstFamilyCount = 0;   // records of the family FullScan looks for
    // When set, every benchmark skips with this text.
    QString error;
};

QList<DbfField> polisFields()
{
    // The list holds 30 fields, with SERIA and NUMBER first. 'C' makes a character field, 'N' a
    // numeric one, and any other type a date.
    const struct
    {
        const char16_t *name;
        char type;
        int width;
    } specs[] = {{u"SERIA", 'C', 9},     {u"NUMBER", 'C', 16},    {u"NUMBERA", 'C', 10},  {u"FAMILY", 'C', 30},
                 {u"NAME", 'C', 15},     {u"FATHER", 'C', 20},    {u"SEX", 'C', 1},       {u"BIRTHDAY", 'C', 10},
                 {u"SOCIUM", 'C', 2},    {u"POSTIND", 'C', 6},    {u"REPUBLIC", 'C', 20}, {u"REGION", 'C', 30},
                 {u"DISTRICT", 'C', 20}, {u"CITY", 'C', 30},      {u"STREET", 'C', 30},   {u"HOUSE", 'C', 4},
                 {u"COURP", 'C', 2},     {u"FLAT", 'C', 4},       {u"NUMCONTR", 'C', 7},  {u"PLACE", 'C', 3},
                 {u"SECTION", 'C', 2},   {u"COMPANY", 'C', 2},    {u"DISPANZER", 'C', 18}, {u"GOR", 'C', 1},
                 {u"DATEUP", 'D', 8},    {u"SHCOMPANY", 'C', 4},  {u"GIVE", 'C', 1},      {u"TYPE_POLIS", 'N', 1},
                 {u"MCOD", 'C', 6},      {u"DATE_PRIK", 'D', 8}};
    QList<DbfField> fields;
    for (const auto &s : specs) {
        const QString name = QString::fromUtf16(s.name);
        fields.append(s.type == 'C' ? DbfField::character(name, s.width)
                                    : (s.type == 'N' ? DbfField::numeric(name, s.width) : DbfField::date(name)));
    }
    return fields;
}

// Fills a table in one bulk with persons made up from short lists; Seria+Number is unique.
bool writeTable(Fixture &f)
{
    if (const auto created = DbfTable::create(f.table, polisFields()); !created) {
        f.error = created.errorString();
        return false;
    }
    DbfTable table;
    // Opened exclusive for the bulk append below.
    if (const auto opened = table.open(f.table, DbfOpenMode::Exclusive); !opened) {
        f.error = opened.errorString();
        return false;
    }
    const QList<DbfField> &fields = table.fields();
    // Copies at most the field's width, with no terminator, so the rest of the field keeps the
    // record's blank fill.
    const auto put = [&fields](QByteArray &record, int field, QByteArrayView text) {
        const DbfField &d = fields[field];
        std::memcpy(record.data() + d.offset, text.data(), size_t(std::min<qsizetype>(text.size(), d.width)));
    };
    const auto cp866 = [](const char16_t *text) { return xbase::Codepage::encode(QString::fromUtf16(text)); };
    const QByteArray families[] = {cp866(u"ИВАНОВ"), cp866(u"ПЕТРОВА"), cp866(u"СМИРНОВ"), cp866(u"КУЗНЕЦОВА"),
                                   cp866(u"ПОПОВ"), cp866(u"ВАСИЛЬЕВА"), cp866(u"СОКОЛОВ"), cp866(u"МИХАЙЛОВА")};
    const QByteArray names[] = {cp866(u"АЛЕКСАНДР"), cp866(u"МАРИЯ"), cp866(u"СЕРГЕЙ"), cp866(u"ЕЛЕНА"),
                                cp866(u"ДМИТРИЙ"), cp866(u"ОЛЬГА")};
    const QByteArray street = cp866(u"ул. Ленина");
    const QByteArray city = cp866(u"г. Калуга");
    // The fixed seed gives every run the same table.
    std::mt19937 random(1966);
    // The appends must come between beginBulkAppend and endBulkAppend.
    if (const auto bulk = table.beginBulkAppend(); !bulk) {
        f.error = bulk.errorString();
        return false;
    }
    f.keys.reserve(size_t(f.records));
    for (qint64 i = 0; i < f.records; ++i) {
        // Filled with blanks, so the first byte is not '*' and FullScan counts the record as live.
        QByteArray record(table.header().recordLength, ' ');
        // Two policies in three have a series; the newer single-number ones do not.
        const bool single = random() % 3 == 0;
        char seria[16] = {};
        char number[24] = {};
        // A single-number policy writes "50" and then 10000000000 + i in 14 digits, for example
        // "5000010000000000" at i = 0. A policy with a series writes "50" and a random two-digit
        // suffix, plus the number 100000 + i in at least six digits.
        if (single)
            std::snprintf(number, sizeof number, "50%014lld", 10000000000LL + i);
        else {
            std::snprintf(seria, sizeof seria, "50%02u", unsigned(random() % 100));
            std::snprintf(number, sizeof number, "%06lld", 100000 + i);
        }
        // Indexes into polisFields: 0 SERIA, 1 NUMBER, 3 FAMILY, 4 NAME, 7 BIRTHDAY, 13 CITY, 14
        // STREET, 24 DATEUP, 27 TYPE_POLIS.
        put(record, 0, seria);
        put(record, 1, number);
        const auto family = random() % 8;
        // Counts records with family 0, the one FullScan searches for, so each scan's count can be
        // checked.
        f.firstFamilyCount += family == 0;
        put(record, 3, families[family]);
        put(record, 4, names[random() % 6]);
        put(record, 7, "01.02.1970");
        put(record, 13, city);
        put(record, 14, street);
        put(record, 24, "20260115");
        put(record, 27, "1");
        const DbfField &s = fields[0];
        const DbfField &n = fields[1];
        // Takes SERIA's width plus NUMBER's width, 25 bytes, starting at SERIA, the same bytes as
        // listed when the two fields lie back to back.
        f.keys.emplace_back(record.constData() + s.offset, size_t(s.width + n.width));
        if (const auto appended = table.appendRecord(xbase::DbfRecord(fields, record)); !appended) {
            f.error = appended.errorString();
            return false;
        }
    }
    if (const auto ended = table.endBulkAppend(); !ended) {
        f.error = ended.errorString();
        return false;
    }
    return true;
}

Fixture &fixture()
{
    // Built on the first call only, so all three benchmarks share one table, key file and index.
    static Fixture f = [] {
        Fixture made;
        // When MEDAROK_BENCH_RECORDS is unset, the table holds 3,000,000 records.
        made.records = qEnvironmentVariableIsSet("MEDAROK_BENCH_RECORDS")
                           ? qEnvironmentVariableIntValue("MEDAROK_BENCH_RECORDS")
                           : 3000000;
        made.table = made.dir.filePath(u"polis.dbf"_s);
        made.ntx = made.dir.filePath(u"Polis.ntx"_s);
        made.keyFile = made.dir.filePath(u"keys.txt"_s);
        // The key file and the index are made only once the table is written.
        if (writeTable(made)) {
            QFile keys(made.keyFile);
            if (!keys.open(QIODevice::WriteOnly))
                made.error = keys.errorString();
            for (const std::string &key : made.keys) {
                keys.write(key.data(), qint64(key.size()));
                keys.write("\n", 1);
            }
            // The fixture index that Seek attaches. NtxBuild writes to a separate file, so this
            // one is never rebuilt.
            if (const auto built = xbase::Sost_clipper_index(made.ntx, made.table, u"Seria+Number"_s); !built)
                made.error = built.errorString();
        }
        return made;
    }();
    return f;
}

bool rawRead(const QString &path, qint64 *bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return false;
    // Reads unbuffered in 1 MiB blocks, which gives the plainest cost of reading the table's
    // bytes.
    std::vector<char> block(1 << 20);
    qint64 got = 0;
    *bytes = 0;
    while ((got = file.read(block.data(), qint64(block.size()))) > 0)
        *bytes += got;
    // Succeeds only when reading stopped at end of file (0), not on an error (-1).
    return got == 0;
}

// Divides totals by the iteration count to give milliseconds per run. For example, 3 s of engine
// time over 5 iterations is 600 ms. The ratio needs no division because both totals cover the same
// iterations.
void reportRatio(benchmark::State &state, double engine, double baseline, double target)
{
    const double runs = double(state.iterations());
    state.counters["engine_ms"] = 1000 * engine / runs;
    state.counters["baseline_ms"] = 1000 * baseline / runs;
    state.counters["ratio"] = engine / baseline;
    state.counters["target_ratio"] = target;
}

void FullScan(benchmark::State &state)
{
    Fixture &f = fixture();
    if (!f.error.isEmpty()) {
        state.SkipWithError(f.error.toUtf8().constData());
        return;
    }
    DbfTable table;
    if (const auto opened = table.open(f.table, DbfOpenMode::Shared); !opened) {
        state.SkipWithError(opened.errorString().toUtf8().constData());
        return;
    }
    const xbase::DbfField *family = table.field(u"FAMILY");
    const QByteArray wanted = xbase::Codepage::encode(u"ИВАНОВ"_s);
    double engine = 0;
    double baseline = 0;
    // The raw read and the scan run back to back in each iteration, and only the scan's time is
    // reported as the iteration's manual time.
    for (auto _ : state) {
        Clock::time_point start = Clock::now();
        qint64 bytes = 0;
        if (!rawRead(f.table, &bytes)) {
            state.SkipWithError("cannot read the table file");
            return;
        }
        baseline += secondsSince(start);

        start = Clock::now();
        qint64 found = 0;
        const auto scanned = table.scan([&](qint64, QByteArrayView record) {
            // A record counts when it is not marked deleted and its FAMILY bytes, without trailing
            // padding, equal the encoded name.
            found += record.front() != '*'
                     && xbase::withoutTrailingPadding(record.sliced(family->offset, family->width)) == wanted;
            return true;
        });
        const double took = secondsSince(start);
        // A count that differs from the number recorded while writing makes the timing
        // meaningless, so the benchmark skips.
        if (!scanned || found != f.firstFamilyCount) {
            state.SkipWithError("the scan did not find the family's records");
            return;
        }
        engine += took;
        state.SetIterationTime(took);
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["records"] = double(f.records);
    reportRatio(state, engine, baseline, 2.0);
}

void NtxBuild(benchmark::State &state)
{
    Fixture &f = fixture();
    if (!f.error.isEmpty()) {
        state.SkipWithError(f.error.toUtf8().constData());
        return;
    }
    const QString target = f.dir.filePath(u"build.ntx"_s);
    double engine = 0;
    double baseline = 0;
    for (auto _ : state) {
        Clock::time_point start = Clock::now();
        QProcess sort;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // LC_ALL=C makes sort compare plain bytes, and --parallel=1 keeps it to one thread,
        // matching what the build is measured against.
        environment.insert(u"LC_ALL"_s, u"C"_s);
        sort.setProcessEnvironment(environment);
        sort.start(u"sort"_s, {u"--parallel=1"_s, u"-o"_s, f.dir.filePath(u"sorted.txt"_s), f.keyFile});
        // waitForFinished(-1) waits with no time limit, since the sort of three million lines may
        // be long.
        if (!sort.waitForFinished(-1) || sort.exitCode() != 0) {
            state.SkipWithError("sort failed");
            return;
        }
        baseline += secondsSince(start);

        start = Clock::now();
        const auto built = xbase::Sost_clipper_index(target, f.table, u"Seria+Number"_s);
        const double took = secondsSince(start);
        if (!built) {
            state.SkipWithError(built.errorString().toUtf8().constData());
            return;
        }
        engine += took;
        state.SetIterationTime(took);
    }
    reportRatio(state, engine, baseline, 1.5);
}

void Seek(benchmark::State &state)
{
    Fixture &f = fixture();
    if (!f.error.isEmpty()) {
        state.SkipWithError(f.error.toUtf8().constData());
        return;
    }
    // As the program holds the base: shared, with its index attached.
    DbfTable table;
    if (const auto opened = table.open(f.table, DbfOpenMode::Shared); !opened) {
        state.SkipWithError(opened.errorString().toUtf8().constData());
        return;
    }
    if (const auto attached = table.attachNtx(f.ntx); !attached) {
        state.SkipWithError(attached.errorString().toUtf8().constData());
        return;
    }
    constexpr int seeks = 100000;
    std::mt19937 random(7);
    // Probes and expected record numbers are prepared before the timed loop, so building the
    // strings is not counted.
    std::vector<qint64> wanted(seeks);
    QList<QString> probes;
    for (int i = 0; i < seeks; ++i) {
        // Draws record numbers from 1 to records, one-based, so the matching key sits at index
        // wanted - 1.
        wanted[size_t(i)] = 1 + qint64(random() % quint64(f.records));
        // What a user types: series and number, without the blanks after them.
        QString probe = QString::fromLatin1(f.keys[size_t(wanted[size_t(i)] - 1)]);
        // For example, the key "5037     100000" padded with blanks becomes "5037     100000". A
        // longer number such as "1000001" under the same series sorts after it, because a blank is
        // below every digit, so the prefix seek still lands on the wanted record.
        while (probe.endsWith(u' '))
            probe.chop(1);
        probes.append(probe);
    }
    double engine = 0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        int wrong = 0;
        for (int i = 0; i < seeks; ++i) {
            const auto found = table.seek(u"POLIS", probes[i], xbase::DbfSeek::Prefix);
            // A seek counts as wrong when it fails or lands on any record other than the expected
            // one.
            wrong += !found || found.value() != wanted[size_t(i)];
        }
        const double took = secondsSince(start);
        if (wrong) {
            state.SkipWithError("a seek did not land on its record");
            return;
        }
        engine += took;
        state.SetIterationTime(took);
    }
    state.counters["seeks"] = seeks;
    // The engine seconds, divided by the iterations and then by the seeks, scaled to microseconds.
    state.counters["us_per_seek"] = 1e6 * engine / double(state.iterations()) / seeks;
    state.counters["target_us"] = 20;
}

} // namespace

// Each benchmark reports the time it measured itself, over a fixed number of iterations: 5 for the
// scan and 3 for the build and the seeks.
BENCHMARK(FullScan)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(NtxBuild)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(Seek)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
