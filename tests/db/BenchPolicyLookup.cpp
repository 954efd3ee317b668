// Policy lookups in the insured-persons base of a demo directory at scale (3,000,000 persons by default,
// MEDAROK_BENCH_SCALE units of 2,000): each lookup seeks a person's policy in Polis.ntx with the base in shared
// use and reads the record. Every lookup is timed alone; the median is the figure (target < 20 us), beside the
// median of the same lookups in a native SQLite table with an index on the same keys, in the same run.
// The keys are those the stay card builds for the base (series right-aligned in 6 and placed in the field's 9,
// number right-aligned in 16), sought exactly; each must land on its person. SQLite gets the same keys.
// Not a CTest test: writing the base takes minutes.
#include "DbfTable.h"
#include "DemoData.h"
#include "FileNames.h"
#include "PatientLookup.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QDir>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <numeric>
#include <random>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kLookups = 100000;

struct Fixture
{
    QTemporaryDir dir;
    QString polis;
    QString ntx;
    QString error;
    qint64 persons = 0;
    int seriaWidth = 0;
    std::vector<QString> keys;     // what the stay card seeks
    std::vector<qint64> expected;  // the record each key must land on
};

QString cardKey(const xbase::DbfRecord &record, int seriaWidth)
{
    return staycard::policyKey(record.value(u"SERIA").toString(), record.value(u"NUMBER").toString(),
                               staycard::kPatientNumberWidth, seriaWidth);
}

Fixture &fixture()
{
    static Fixture f;
    static bool made = false;
    if (made)
        return f;
    made = true;
    db::DemoData::Options options;
    options.scale =
        qEnvironmentVariableIsSet("MEDAROK_BENCH_SCALE") ? qEnvironmentVariableIntValue("MEDAROK_BENCH_SCALE") : 1500;
    if (!db::DemoData::write(f.dir.path(), options, {}, &f.error))
        return f;
    f.polis = xbase::FileNames::resolve(f.dir.filePath(u"bases/polis.dbf"_s));
    f.ntx = xbase::FileNames::resolve(f.dir.filePath(u"bases/Polis.ntx"_s));
    xbase::DbfTable table;
    if (const auto opened = table.open(f.polis, xbase::DbfOpenMode::ReadOnly); !opened) {
        f.error = opened.errorString();
        return f;
    }
    f.persons = table.recordCount();
    f.seriaWidth = table.field(u"SERIA")->width;
    std::mt19937_64 random(11);
    for (int i = 0; i < kLookups; ++i) {
        const qint64 recno = 1 + qint64(random() % quint64(f.persons));
        const auto record = table.readRecord(recno);
        if (!record) {
            f.error = record.errorString();
            return f;
        }
        f.keys.push_back(cardKey(record.value(), f.seriaWidth));
        f.expected.push_back(recno);
    }
    return f;
}

double median(std::vector<double> values)
{
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

double percentile(std::vector<double> values, double p)
{
    const size_t at = std::min(values.size() - 1, size_t(p * double(values.size())));
    std::nth_element(values.begin(), values.begin() + qsizetype(at), values.end());
    return values[at];
}

// The same keys in a native table with an index, looked up one statement step at a time.
std::vector<double> sqliteLookups(const Fixture &f, QString *error)
{
    sqlite3 *db = nullptr;
    sqlite3_open(":memory:", &db);
    sqlite3_exec(db, "CREATE TABLE polis (key TEXT, recno INTEGER); BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt *insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO polis VALUES (?, ?)", -1, &insert, nullptr);
    xbase::DbfTable table;
    if (const auto opened = table.open(f.polis, xbase::DbfOpenMode::ReadOnly); !opened) {
        *error = opened.errorString();
        return {};
    }
    for (qint64 recno = 1; recno <= f.persons; ++recno) {
        const auto record = table.readRecord(recno).value();
        const QByteArray key = cardKey(record, f.seriaWidth).toUtf8();
        sqlite3_bind_text(insert, 1, key.constData(), int(key.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(insert, 2, recno);
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "COMMIT; CREATE INDEX polis_key ON polis (key)", nullptr, nullptr, nullptr);
    sqlite3_stmt *select = nullptr;
    sqlite3_prepare_v2(db, "SELECT recno FROM polis WHERE key = ?1 LIMIT 1", -1, &select, nullptr);
    std::vector<double> times;
    for (const QString &key : f.keys) {
        const Clock::time_point start = Clock::now();
        const QByteArray bytes = key.toUtf8();
        sqlite3_bind_text(select, 1, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
        sqlite3_step(select);
        sqlite3_reset(select);
        times.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    sqlite3_finalize(select);
    sqlite3_close(db);
    return times;
}

void PolicyLookup(benchmark::State &state)
{
    Fixture &f = fixture();
    if (!f.error.isEmpty()) {
        state.SkipWithError(f.error.toUtf8().constData());
        return;
    }
    // As the program holds the base: shared, with its index attached.
    xbase::DbfTable table;
    if (const auto opened = table.open(f.polis, xbase::DbfOpenMode::Shared); !opened) {
        state.SkipWithError(opened.errorString().toUtf8().constData());
        return;
    }
    if (const auto attached = table.attachNtx(f.ntx); !attached) {
        state.SkipWithError(attached.errorString().toUtf8().constData());
        return;
    }
    // One timed lookup: the seek and the reading of the record found.
    const auto lookup = [&table](const QString &key, qint64 *found) {
        const Clock::time_point start = Clock::now();
        const auto recno = table.seek(u"Polis", key, xbase::DbfSeek::Exact);
        *found = recno && recno.value() > 0 && table.readRecord(recno.value()) ? recno.value() : 0;
        return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
    };
    std::vector<double> times;
    int wrong = 0;
    for (auto _ : state) {
        times.clear();
        for (size_t i = 0; i < f.keys.size(); ++i) {
            qint64 found = 0;
            times.push_back(lookup(f.keys[i], &found));
            wrong += found != f.expected[i];
        }
        state.SetIterationTime(std::accumulate(times.begin(), times.end(), 0.0) / 1e6);
    }
    if (wrong) {
        state.SkipWithError("a lookup did not land on its person");
        return;
    }
    QString error;
    const std::vector<double> baseline = sqliteLookups(f, &error);
    if (baseline.empty()) {
        state.SkipWithError(error.toUtf8().constData());
        return;
    }
    state.counters["persons"] = double(f.persons);
    state.counters["lookups"] = double(times.size());
    state.counters["median_us"] = median(times);
    state.counters["p99_us"] = percentile(times, 0.99);
    state.counters["sqlite_median_us"] = median(baseline);
    state.counters["ratio"] = median(times) / median(baseline);
    state.counters["target_median_us"] = 20;
}

} // namespace

BENCHMARK(PolicyLookup)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
