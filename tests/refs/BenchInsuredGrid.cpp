// The insured-persons page on a large base (3,000,000 persons; MEDAROK_BENCH_RECORDS changes it): the first
// screenful, the last one, a surname search and a policy search, each with its screenful of 30 rows read, and a
// row-by-row scroll; beside them the same seeks by Perl's XBase::Index on the same .NTX files, and the process's
// resident memory before and after. Not a CTest test: writing the base takes a while.
//   bench_insured_grid DIR     (DIR keeps the base for later runs; it is written there when missing)
#include "InsuredBrowser.h"
#include "PolisFixture.h"

#include "Codepage.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

using Clock = std::chrono::steady_clock;
// Rows in one screenful; every read of the grid asks for this many.
constexpr int kScreen = 30;
// Odd, so the median of these runs is a single middle element: index 20 of 41.
constexpr int kRuns = 41;

// The 24 stems and the 27 letters below give 24 × 27 × 27 = 17,496 different surnames.
const QStringList kStems = {u"Иванов"_s, u"Петров"_s,  u"Сидоров"_s, u"Кузнецов"_s, u"Смирнов"_s, u"Попов"_s,
                            u"Васильев"_s, u"Соколов"_s, u"Михайлов"_s, u"Новиков"_s, u"Фёдоров"_s, u"Морозов"_s,
                            u"Волков"_s,  u"Алексеев"_s, u"Лебедев"_s, u"Семёнов"_s, u"Егоров"_s,  u"Павлов"_s,
                            u"Козлов"_s,  u"Степанов"_s, u"Николаев"_s, u"Орлов"_s,  u"Андреев"_s, u"Макаров"_s};
const QStringList kNames = {u"Иван"_s, u"Пётр"_s, u"Анна"_s, u"Мария"_s, u"Сергей"_s, u"Ольга"_s, u"Олег"_s,
                            u"Елена"_s, u"Нина"_s, u"Юрий"_s, u"Павел"_s, u"Вера"_s};
const QString kLetters = u"абвгдежзиклмнопрстуфхцчшэюя"_s;

// About 20,000 surnames: a stem and up to two letters; the fund's way of writing them.
InsuredPerson person(qint64 i)
{
    // h stays below 2^32, and the product fits in qint64 for any i below about 3.4 billion.
    const qint64 h = i * 2654435761LL % 4294967296LL;
    QString family = kStems.at(int(h % kStems.size()));
    // For person 1, h is 2654435761. Then 2654435761 % 24 = 1 picks the second stem, and (h / 24)
    // % 729 = 526 adds the letters at 526 % 27 = 13 and 526 / 27 = 19, о then ф.
    const int suffix = int(h / kStems.size() % (kLetters.size() * kLetters.size()));
    family += kLetters.at(suffix % kLetters.size());
    family += kLetters.at(suffix / kLetters.size());
    // Two persons in three get a series of 50 and four zero-padded digits, and every i divisible
    // by 3 has none. The number is 40 and fourteen digits from i × 7919, and the patronymic comes
    // from the name at i / 7.
    return {i % 3 ? u"50%1"_s.arg(int(i % 9973), 4, 10, QChar(u'0')) : QString(),
            u"40%1"_s.arg(i * 7919 % 100000000000000LL, 14, 10, QChar(u'0')), family,
            kNames.at(int(i % kNames.size())), kNames.at(int(i / 7 % kNames.size())) + u"ович"_s};
}

// Reads a field of /proc/self/status, such as VmRSS:, in kB. Returns -1 when the file cannot be
// opened or the field is absent.
qint64 residentKb(const char *field)
{
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').first().toLongLong();
    return -1;
}

double millis(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

struct Timings
{
    std::vector<double> ms;
    double median()
    {
        std::sort(ms.begin(), ms.end());
        return ms[ms.size() / 2];
    }
    // Gives the value below which about p of the timings lie. For 41 runs and p = 0.9 that is
    // index 36, and the min keeps p = 1 inside the vector.
    double share(double p)
    {
        std::sort(ms.begin(), ms.end());
        return ms[std::min(ms.size() - 1, size_t(p * double(ms.size())))];
    }
    double worst() { return *std::max_element(ms.begin(), ms.end()); }
};

// Takes the timings by value, so the sorting done by median and share leaves the caller's vector
// untouched.
void report(const char *what, Timings t)
{
    std::printf("%-48s median %7.3f ms   90%% %7.3f ms   worst %7.3f ms\n", what, t.median(), t.share(0.9),
                t.worst());
}

// Every setup or check failure ends the program with exit code 3 and the reason on stderr.
[[noreturn]] void fail(const QString &why)
{
    std::fprintf(stderr, "%s\n", qPrintable(why));
    std::exit(3);
}

// Perl's XBase::Index: each key sought with prepare_select_eq and its first entry fetched, timed one by one
// inside Perl; the median in milliseconds.
double perlSeeks(const QString &ntx, const QList<QByteArray> &keys)
{
    // The script lives in a temporary directory that is removed when the function returns, after
    // Perl has finished.
    QTemporaryDir dir;
    QFile script(dir.filePath(u"seek.pl"_s));
    script.open(QIODevice::WriteOnly);
    script.write(R"PERL(
use strict; use XBase::Index; use Time::HiRes qw(time);
my $index = XBase::Index->new($ARGV[0], type => 'C') or die XBase::Index->errstr;
my @t;
while (my $hex = <STDIN>) { chomp $hex; my $key = pack('H*', $hex);
  my $start = time; $index->prepare_select_eq($key); my ($k, $r) = $index->fetch; push @t, time - $start; }
@t = sort { $a <=> $b } @t; printf "%.6f\n", 1000 * $t[int(@t / 2)];
)PERL");
    script.close();
    QProcess perl;
    perl.start(u"perl"_s, {script.fileName(), ntx});
    perl.waitForStarted();
    // Keys go over stdin as hex, one per line, so key bytes that are line breaks or unprintable
    // cannot split a key. The script unpacks them back to bytes.
    for (const QByteArray &key : keys)
        perl.write(key.toHex() + '\n');
    // Closing stdin ends the script's read loop. Without it Perl would wait forever, and so would
    // waitForFinished(-1), which has no timeout.
    perl.closeWriteChannel();
    perl.waitForFinished(-1);
    if (perl.exitCode() != 0)
        fail(QString::fromLocal8Bit(perl.readAllStandardError()));
    // The script prints one line: the median of its per-key timings in ms.
    return perl.readAllStandardOutput().trimmed().toDouble();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const qint64 persons = qEnvironmentVariableIsSet("MEDAROK_BENCH_RECORDS")
                               ? qEnvironmentVariable("MEDAROK_BENCH_RECORDS").toLongLong()
                               : 3000000;
    // In child mode the program reruns itself as PROGRAM --write DIR COUNT and writes the base
    // with person generating each record.
    if (args.size() == 4 && args[1] == u"--write") {
        QString error;
        if (!PolisFixture::write(args[2], args[3].toLongLong(), person, &error))
            fail(error);
        return 0;
    }
    if (args.size() != 2)
        fail(u"usage: bench_insured_grid DIR"_s);
    const QString dir = args[1];
    // The base is written only when polis.dbf is missing, so a kept DIR is reused by later runs.
    if (!QFile::exists(dir + u"/polis.dbf"_s)) {
        // Written by a process of its own, so that the writer's memory does not count here.
        std::printf("writing %lld persons into %s...\n", persons, qPrintable(dir));
        std::fflush(stdout);
        const auto start = Clock::now();
        // args[0] is this program's own path, and a non-zero exit of the child stops the
        // benchmark.
        if (QProcess::execute(args[0], {u"--write"_s, dir, QString::number(persons)}) != 0)
            fail(u"the base could not be written"_s);
        std::printf("written in %.1f s\n", millis(Clock::now() - start) / 1000);
    }
    // Resident memory is taken before any browser opens the base, as the baseline for the figures
    // printed at the end.
    const qint64 rssStart = residentKb("VmRSS:");
    QString error;
    refs::InsuredBrowser browser;
    // The lambda keeps count const while still stopping the program if the base cannot be opened.
    const qint64 count = [&] {
        if (!browser.open(dir, &error))
            fail(error);
        return browser.recordCount();
    }();
    std::printf("base of %lld persons\n", count);

    // A fixed seed draws the same persons on every run, so runs are comparable. Each pick lies in
    // 0..count-1.
    QRandomGenerator random(5);
    std::vector<qint64> picks;
    for (int i = 0; i < kRuns; ++i)
        picks.push_back(qint64(random.bounded(quint64(count))));

    Timings first, last, surname, policy, surnameSeek, policySeek, step;
    for (int i = 0; i < kRuns; ++i) {
        // A browser is opened anew each run, so the first screenful's time includes opening the
        // base. The other searches reuse the browser opened once above.
        refs::InsuredBrowser fresh;
        auto start = Clock::now();
        if (!fresh.open(dir, &error))
            fail(error);
        auto place = fresh.firstPlace(&error);
        auto rows = fresh.rowsFrom(*place, kScreen, &error);
        first.ms.push_back(millis(Clock::now() - start));
        if (!rows || rows->size() != kScreen)
            fail(u"no first screen: "_s + error);

        start = Clock::now();
        place = browser.lastPlace(&error);
        (void)place->skip(-(kScreen - 1));
        rows = browser.rowsFrom(*place, kScreen, &error);
        last.ms.push_back(millis(Clock::now() - start));
        if (!rows || rows->last().recno != browser.lastPlace(&error)->entry().recno)
            fail(u"the last screen does not end with the last person"_s);

        const InsuredPerson wanted = person(picks[size_t(i)]);
        // The surname typed in capitals, as staff often do.
        start = Clock::now();
        // findName gets the capitalised surname. The check then compares column 2 of the first row
        // with the surname as generated, so passing needs the row with the person's own spelling.
        place = browser.findName(wanted.family.toUpper(), {}, {}, &error);
        // The seek alone is timed apart from the seek plus its screenful, for the comparison with
        // Perl below.
        surnameSeek.ms.push_back(millis(Clock::now() - start));
        rows = browser.rowsFrom(*place, kScreen, &error);
        surname.ms.push_back(millis(Clock::now() - start));
        if (!rows || rows->isEmpty() || rows->first().values.at(2) != wanted.family)
            fail(u"surname not found: "_s + wanted.family);

        start = Clock::now();
        place = browser.findPolicy(wanted.seria, wanted.number, &error);
        policySeek.ms.push_back(millis(Clock::now() - start));
        rows = browser.rowsFrom(*place, kScreen, &error);
        policy.ms.push_back(millis(Clock::now() - start));
        // Record numbers are one more than the person's index, so the policy of person i must lead
        // to record i + 1.
        if (!rows || rows->isEmpty() || rows->first().recno != picks[size_t(i)] + 1)
            fail(u"policy not found: "_s + wanted.number);
    }
    // Row by row down from a search's place: one index step and a screenful read each time.
    {
        // Starts from browser.placeAt(0.3) and steps 1000 times, timing each step together with
        // its screenful read.
        auto place = browser.placeAt(0.3, &error);
        for (int i = 0; i < 1000; ++i) {
            const auto start = Clock::now();
            (void)place->skip(1);
            const auto rows = browser.rowsFrom(*place, kScreen, &error);
            step.ms.push_back(millis(Clock::now() - start));
            if (!rows)
                fail(error);
        }
    }
    report("first screenful (open, first place, 30 rows)", first);
    report("last screenful (last place, 29 back, 30 rows)", last);
    report("surname search + 30 rows", surname);
    report("policy search + 30 rows", policy);
    report("one row down + 30 rows", step);
    // Medians of the seeks alone, taken before the Perl runs.
    const double ourSurname = surnameSeek.median();
    const double ourPolicy = policySeek.median();

    QList<QByteArray> nameKeys, policyKeys;
    for (qint64 pick : picks) {
        const InsuredPerson p = person(pick);
        // The same keys, encoded with xbase::Codepage, go to Perl so both sides seek identical
        // bytes. The surname key has an empty name and patronymic, as in the searches above.
        nameKeys.append(xbase::Codepage::encode(refs::InsuredBrowser::nameKey(p.family.toUpper(), {}, {})));
        policyKeys.append(xbase::Codepage::encode(browser.policyKey(p.seria, p.number)));
    }
    const double perlName = perlSeeks(dir + u"/polis_fio.ntx"_s, nameKeys);
    const double perlPolicy = perlSeeks(dir + u"/Polis.ntx"_s, policyKeys);
    // A ratio above 1 means our seek took longer than Perl's.
    std::printf("surname seek: ours %.3f ms (with the policy-order place of the person), Perl XBase::Index %.3f ms: "
                "%.2fx\n",
                ourSurname, perlName, ourSurname / perlName);
    std::printf("policy seek:  ours %.3f ms, Perl XBase::Index %.3f ms: %.2fx\n", ourPolicy, perlPolicy,
                ourPolicy / perlPolicy);
    // VmHWM is the peak resident size of the process, so it also covers the browsers opened in the
    // loop.
    std::printf("resident memory: %lld kB at start, %lld kB after, peak %lld kB\n", rssStart, residentKb("VmRSS:"),
                residentKb("VmHWM:"));
    return 0;
}
