/*
 * Tests archive::ZipWriter end to end. Generated inputs are written to a temporary folder and
 * packed, then the result is checked by reading the ZIP records back byte by byte and, when
 * installed, with unzip and 7z. readLayout walks the end record and central directory across all
 * parts to find which part holds each local header, and list7z parses 7z's technical listing for
 * each entry's method and time. Other cases cover progress reports, stops from the callback and
 * from another thread, refused inputs, a disk that refuses writes, and replacing an archive that
 * had more parts.
 */
#include "ArchiveFixture.h"
#include "ZipWriter.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <atomic>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/resource.h>
#endif

using namespace Qt::Literals::StringLiterals;
using archive::ZipWriter;

namespace {

// One input file: a name relative to the input folder, possibly with a subfolder, and its exact
// content.
struct Input
{
    QString name;
    QByteArray data;
};
using Inputs = QList<Input>;

// Reads bytes little-endian from at: bytes 0x34 0x12 with bytes = 2 give 0x1234. Used for the 2-
// and 4-byte fields of ZIP records.
quint32 le(const QByteArray &b, qsizetype at, int bytes)
{
    quint32 v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | quint8(b.at(at + i));
    return v;
}

// Where each entry's local header sits, read back from the end record and the central directory.
struct Layout
{
    // For each central directory entry in order, the index of the part that holds its local
    // header.
    QList<int> headerParts;
    // Zero-based index of the part where the central directory starts.
    int directoryPart = 0;
    QString fault; // empty when every recorded position points at a local header
};

// Loads every part into memory, checks the end record's part numbers and follows each entry's
// recorded header position. The end record must fill the last 22 bytes exactly, so an archive
// comment after it would be reported as no end record.
Layout readLayout(const QStringList &parts)
{
    Layout layout;
    QList<QByteArray> bytes;
    for (const QString &path : parts) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return {{}, 0, u"cannot read "_s + path};
        bytes.append(f.readAll());
    }
    const QByteArray &last = bytes.last();
    if (last.size() < 22 || le(last, last.size() - 22, 4) != 0x06054b50)
        return {{}, 0, u"no end record at the end of the last part"_s};
    const qsizetype end = last.size() - 22;
    // Part numbers are zero-based: with three parts, the end record must say it sits on part 2.
    if (int(le(last, end + 4, 2)) != parts.size() - 1)
        return {{}, 0, u"end record names the wrong last part"_s};
    layout.directoryPart = int(le(last, end + 6, 2));
    const int entries = int(le(last, end + 10, 2));
    QByteArray stream; // the directory, which may continue across parts
    // Joins the directory's start part, from the offset stored at end + 16, with every later part.
    // The end record trailing the directory does no harm, because only the entries' records are
    // read.
    for (int p = layout.directoryPart; p < bytes.size(); ++p)
        stream += p == layout.directoryPart ? bytes.at(p).mid(le(last, end + 16, 4)) : bytes.at(p);
    qsizetype at = 0;
    for (int i = 0; i < entries; ++i) {
        if (le(stream, at, 4) != 0x02014b50)
            return {{}, 0, u"broken central directory"_s};
        // Offsets 34 and 42 of a central directory record give the entry's start part and its
        // local header offset within that part.
        const int disk = int(le(stream, at + 34, 2));
        const qsizetype offset = le(stream, at + 42, 4);
        if (disk >= bytes.size() || bytes.at(disk).mid(offset, 4) != QByteArray("PK\x03\x04", 4))
            return {{}, 0, u"entry %1 points to no local header"_s.arg(i)};
        layout.headerParts.append(disk);
        // Steps over the fixed 46 bytes plus the name, extra-field and comment lengths stored at
        // offsets 28, 30 and 32.
        at += 46 + le(stream, at + 28, 2) + le(stream, at + 30, 2) + le(stream, at + 32, 2);
    }
    return layout;
}

// "Path" → "Method" and "Modified" from `7z l -slt`.
QHash<QString, QHash<QString, QString>> list7z(const QString &zip)
{
    const auto run = ArchiveFixture::run(u"7z"_s, {u"l"_s, u"-slt"_s, zip});
    QHash<QString, QHash<QString, QString>> entries;
    QHash<QString, QString> current;
    bool inEntries = false;
    // Lines before the first dashed line describe the archive and are ignored. After it, each "key
    // = value" line joins the current block, and any other line, such as a blank one, closes the
    // block and keeps it if it had a Path.
    for (const QString &line : run.output.split(u'\n')) {
        if (line.startsWith(u"----------"))
            inEntries = true;
        const qsizetype eq = line.indexOf(u" = "_s);
        if (!inEntries || eq < 0) {
            if (current.contains(u"Path"_s))
                entries.insert(current.value(u"Path"_s), current);
            current.clear();
            continue;
        }
        current.insert(line.left(eq).trimmed(), line.mid(eq + 3).trimmed());
    }
    // The last block may end without a closing line.
    if (current.contains(u"Path"_s))
        entries.insert(current.value(u"Path"_s), current);
    return entries;
}

QString subdir(const QTemporaryDir &dir, const QString &name)
{
    QDir(dir.path()).mkpath(name);
    return dir.filePath(name);
}

// Sorted by name and including hidden files, so a leftover temporary shows up. Sorting also puts
// .z01 … .z99 before .zip, the same order as partPaths.
QStringList filesIn(const QString &dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

} // namespace

// Each private slot is one Qt Test function, run in declaration order after initTestCase.
class TestZipWriter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void oracleReadsArchive_data();
    void oracleReadsArchive();
    void entryNamesAndDates();
    void progressRisesToHundred();
    void stopFromProgressLeavesOlderArchive();
    void stopFromAnotherThreadIsPrompt();
    void refusesBadInput_data();
    void refusesBadInput();
    void failedWriteLeavesNoParts();
    void replacesLongerArchive();

private:
    // Creates any subfolder an input names, and returns an empty list as soon as one file cannot
    // be written; callers check this with isEmpty.
    QStringList writeInputs(const QString &dir, const Inputs &inputs);
    // Set once in initTestCase; without these tools, the checks that need them are skipped rather
    // than failed.
    bool m_has7z = false;
    bool m_hasUnzip = false;
};

void TestZipWriter::initTestCase()
{
    m_has7z = !QStandardPaths::findExecutable(u"7z"_s).isEmpty();
    m_hasUnzip = !QStandardPaths::findExecutable(u"unzip"_s).isEmpty();
}

QStringList TestZipWriter::writeInputs(const QString &dir, const Inputs &inputs)
{
    QStringList paths;
    for (const Input &in : inputs) {
        const QString path = dir + u'/' + in.name;
        QDir().mkpath(QFileInfo(path).absolutePath());
        if (!ArchiveFixture::writeFile(path, in.data))
            return {};
        paths.append(path);
    }
    return paths;
}

// Each row packs its inputs at the given part size; longestSpan is a lower bound checked against
// the layout read back.
void TestZipWriter::oracleReadsArchive_data()
{
    QTest::addColumn<qint64>("partSize");
    QTest::addColumn<Inputs>("inputs");
    QTest::addColumn<int>("expectedParts"); // 0: more than one, count not fixed
    QTest::addColumn<int>("longestSpan");   // an entry must run over this many parts

    // An empty file and a Cyrillic name sit next to data that is stored and data that is deflated.
    QTest::newRow("one part, mixed") << ZipWriter::FundPartSize
                                     << Inputs{{u"stacion.dbf"_s, ArchiveFixture::stayTable(1500, 1)},
                                               {u"random.bin"_s, ArchiveFixture::randomBytes(200000, 2)},
                                               {u"notes.txt"_s, ArchiveFixture::wordText(300000, 3)},
                                               {u"death.dbf"_s, QByteArray()},
                                               {u"Отделения.dbf"_s, ArchiveFixture::stayTable(20, 4)}}
                                     << 1 << 1;
    QTest::newRow("stored entry over three parts") << ZipWriter::FundPartSize
                                                   << Inputs{{u"stacion.dbf"_s, ArchiveFixture::stayTable(8000, 5)},
                                                             {u"random.bin"_s, ArchiveFixture::randomBytes(4500000, 6)},
                                                             {u"notes.txt"_s, ArchiveFixture::wordText(1000000, 7)}}
                                                   << 0 << 4;
    QTest::newRow("deflated entry over three parts") << ZipWriter::FundPartSize
                                                     << Inputs{{u"init.dbf"_s, ArchiveFixture::stayTable(10, 8)},
                                                               {u"notes.txt"_s, ArchiveFixture::wordText(14000000, 9)},
                                                               {u"otdel.dbf"_s, ArchiveFixture::stayTable(30, 10)}}
                                                     << 0 << 3;
    // 150 small files of 1 to 5000 bytes, alternating text and random bytes; i = 1 gives 1 + 7919
    // mod 5000 = 2920 bytes. Many headers then land near part ends at the smallest part size.
    Inputs many;
    for (int i = 0; i < 150; ++i) {
        const qint64 size = 1 + (i * 7919) % 5000;
        many.append({u"f%1.%2"_s.arg(i).arg(i % 2 ? u"txt"_s : u"bin"_s),
                     i % 2 ? ArchiveFixture::wordText(size, 100 + i) : ArchiveFixture::randomBytes(size, 100 + i)});
    }
    many.append({u"random.bin"_s, ArchiveFixture::randomBytes(1000000, 11)});
    QTest::newRow("smallest parts, headers near part ends") << ZipWriter::MinPartSize << many << 0 << 15;
    QTest::newRow("larger than a part, packs into one")
        << ZipWriter::FundPartSize << Inputs{{u"stacion.dbf"_s, ArchiveFixture::stayTable(12000, 12)}} << 1 << 1;
    // Part size 0 means no splitting, so 3 MB of random data still goes into one file.
    QTest::newRow("never split") << qint64(0)
                                 << Inputs{{u"random.bin"_s, ArchiveFixture::randomBytes(3000000, 13)},
                                           {u"stacion.dbf"_s, ArchiveFixture::stayTable(500, 14)}}
                                 << 1 << 1;
}

// Checks in order: part names and sizes, the first signature, the layout read back, then unzip and
// 7z tests, extraction, and each entry's method.
void TestZipWriter::oracleReadsArchive()
{
    QFETCH(qint64, partSize);
    QFETCH(Inputs, inputs);
    QFETCH(int, expectedParts);
    QFETCH(int, longestSpan);

    QTemporaryDir dir;
    const QStringList files = writeInputs(dir.path() + u"/in"_s, inputs);
    QVERIFY(!files.isEmpty());
    QDir().mkpath(dir.path() + u"/out"_s);
    const QString zip = dir.path() + u"/out/st_045010310310310.zip"_s;
    ZipWriter writer(zip);
    writer.setPartSize(partSize);
    // write returns false on failure, and errorString then holds the reason.
    QVERIFY2(writer.write(files), qPrintable(writer.errorString()));

    // Only the parts, under their final names.
    const QStringList parts = writer.partPaths();
    QStringList names;
    for (const QString &p : parts)
        names.append(QFileInfo(p).fileName());
    QCOMPARE(filesIn(dir.path() + u"/out"_s), names);
    // Rows with expectedParts 0 only require more than two parts, since the exact count depends on
    // compression.
    if (expectedParts > 0)
        QCOMPARE(parts.size(), expectedParts);
    else
        QVERIFY(parts.size() > 2);
    for (int i = 0; i < parts.size(); ++i) {
        // The last part takes the .zip name and earlier ones .z01, .z02 and so on; with three
        // parts, i = 0 expects .z01 and i = 2 expects .zip.
        const QString expected = i + 1 == parts.size()
                                     ? u"st_045010310310310.zip"_s
                                     : u"st_045010310310310.z%1"_s.arg(QString::number(i + 1).rightJustified(2, u'0'));
        QCOMPARE(names.at(i), expected);
        if (partSize > 0)
            QVERIFY2(QFileInfo(parts.at(i)).size() <= partSize, qPrintable(names.at(i)));
    }
    QFile first(parts.first());
    QVERIFY(first.open(QIODevice::ReadOnly));
    // A split archive begins with the spanning marker, and a single file directly with the first
    // local header.
    QCOMPARE(first.read(4), parts.size() > 1 ? QByteArray("PK\x07\x08", 4) : QByteArray("PK\x03\x04", 4));

    const Layout layout = readLayout(parts);
    QVERIFY2(layout.fault.isEmpty(), qPrintable(layout.fault));
    QCOMPARE(layout.headerParts.size(), inputs.size());
    // An entry spans from its own header's part to the part of the next header, or of the
    // directory for the last entry, counted inclusively: a header in part 1 with the next header
    // in part 4 counts as 4 parts.
    int span = 0;
    for (int i = 0; i < layout.headerParts.size(); ++i) {
        const int next = i + 1 < layout.headerParts.size() ? layout.headerParts.at(i + 1) : layout.directoryPart;
        span = std::max(span, next - layout.headerParts.at(i) + 1);
    }
    QVERIFY2(span >= longestSpan, qPrintable(u"longest entry spans %1 parts"_s.arg(span)));

    // unzip is only asked about single-file archives.
    if (parts.size() == 1 && m_hasUnzip) {
        const auto t = ArchiveFixture::run(u"unzip"_s, {u"-t"_s, zip});
        QVERIFY2(t.exitCode == 0, qPrintable(t.output));
    }
    // Every check above this point runs without 7z.
    if (!m_has7z)
        QSKIP("7z (p7zip-full) is not installed");
    const auto tested = ArchiveFixture::run(u"7z"_s, {u"t"_s, zip});
    QVERIFY2(tested.exitCode == 0 && tested.output.contains(u"Everything is Ok"_s), qPrintable(tested.output));
    const QString target = dir.path() + u"/x"_s;
    const auto extracted = ArchiveFixture::run(u"7z"_s, {u"x"_s, u"-y"_s, u"-o"_s + target, zip});
    QVERIFY2(extracted.exitCode == 0, qPrintable(extracted.output));
    QCOMPARE(filesIn(target).size(), inputs.size());
    for (const Input &in : inputs) {
        QFile out(target + u'/' + in.name);
        QVERIFY2(out.open(QIODevice::ReadOnly), qPrintable(in.name));
        QVERIFY2(out.readAll() == in.data, qPrintable(in.name));
    }
    // Incompressible data is stored, everything else that has bytes is deflated.
    const auto listed = list7z(zip);
    for (const Input &in : inputs) {
        if (in.data.isEmpty())
            continue;
        const QString method = listed.value(in.name).value(u"Method"_s);
        // In these rows, the .bin inputs are exactly the random ones, so the extension marks the
        // data that cannot be compressed.
        QVERIFY2(method == (in.name.endsWith(u".bin"_s) ? u"Store"_s : u"Deflate"_s),
                 qPrintable(in.name + u": "_s + method));
    }
}

void TestZipWriter::entryNamesAndDates()
{
    if (!m_has7z)
        QSKIP("7z (p7zip-full) is not installed");
    QTemporaryDir dir;
    // Entries are looked up below without their folder, so sprav/Nastr.DBF must be stored as
    // Nastr.DBF with its case kept, and the Cyrillic name must survive.
    const QStringList files = writeInputs(
        dir.path(),
        {{u"sprav/Nastr.DBF"_s, ArchiveFixture::stayTable(5, 1)}, {u"old.dbf"_s, "x"}, {u"Справка.txt"_s, "y"}});
    QVERIFY(!files.isEmpty());
    // setFileTime needs an open file, hence the open in ReadWrite mode.
    const auto setTime = [](const QString &path, const QDateTime &t) {
        QFile f(path);
        return f.open(QIODevice::ReadWrite) && f.setFileTime(t, QFileDevice::FileModificationTime);
    };
    QVERIFY(setTime(files.at(0), QDateTime(QDate(2010, 3, 31), QTime(14, 25, 37))));
    QVERIFY(setTime(files.at(1), QDateTime(QDate(1975, 6, 1), QTime(9, 0))));
    const QString zip = dir.path() + u"/a.zip"_s;
    ZipWriter writer(zip);
    QVERIFY2(writer.write(files), qPrintable(writer.errorString()));

    const auto listed = list7z(zip);
    QCOMPARE(listed.size(), 3);
    // Two-second steps of DOS time; DOS dates begin in 1980.
    QCOMPARE(listed.value(u"Nastr.DBF"_s).value(u"Modified"_s), u"2010-03-31 14:25:36"_s);
    QCOMPARE(listed.value(u"old.dbf"_s).value(u"Modified"_s), u"1980-01-01 00:00:00"_s);
    // The third file keeps the time it was written with; only its presence is checked.
    QVERIFY(listed.contains(u"Справка.txt"_s));
}

void TestZipWriter::progressRisesToHundred()
{
    QTemporaryDir dir;
    const QStringList files = writeInputs(dir.path(), {{u"a.dbf"_s, ArchiveFixture::stayTable(20000, 1)},
                                                       {u"b.bin"_s, ArchiveFixture::randomBytes(2000000, 2)}});
    ZipWriter writer(dir.path() + u"/p.zip"_s);
    QList<int> seen;
    // The handler runs on the thread that calls write, here the test thread, so a plain list is
    // enough.
    writer.setProgressHandler([&seen](int percent) { seen.append(percent); });
    QVERIFY2(writer.write(files), qPrintable(writer.errorString()));
    // More than ten reports, starting at exactly 0 and ending at exactly 100, sorted and with no
    // two neighbours equal, so the values strictly rise.
    QVERIFY(seen.size() > 10);
    QCOMPARE(seen.first(), 0);
    QCOMPARE(seen.last(), 100);
    QVERIFY(std::is_sorted(seen.begin(), seen.end()));
    QCOMPARE(std::adjacent_find(seen.begin(), seen.end()), seen.end());
}

void TestZipWriter::stopFromProgressLeavesOlderArchive()
{
    QTemporaryDir dir;
    const QStringList files =
        writeInputs(dir.path() + u"/in"_s, {{u"a.dbf"_s, ArchiveFixture::stayTable(30000, 1)},
                                            {u"b.bin"_s, ArchiveFixture::randomBytes(3000000, 2)}});
    const QString outDir = subdir(dir, u"out"_s);
    QVERIFY(ArchiveFixture::writeFile(outDir + u"/e.zip"_s, "older archive"));

    ZipWriter writer(outDir + u"/e.zip"_s);
    int last = -1;
    // requestStop is called from inside the callback once 60 is reached, and last < 70 shows the
    // stop took effect before 70 was reported.
    writer.setProgressHandler([&](int percent) {
        last = percent;
        if (percent >= 60)
            writer.requestStop();
    });
    QVERIFY(!writer.write(files));
    QVERIFY(writer.wasStopped());
    QVERIFY(last < 70);
    // The stopped write leaves only the older e.zip, with its content untouched.
    QCOMPARE(filesIn(outDir), QStringList{u"e.zip"_s});
    QFile older(outDir + u"/e.zip"_s);
    QVERIFY(older.open(QIODevice::ReadOnly));
    QCOMPARE(older.readAll(), QByteArray("older archive"));

    // A stop asked for after the end does not carry over to the next archive.
    writer.setProgressHandler({});
    writer.requestStop();
    QVERIFY(writer.write(files.mid(0, 1)));
    QVERIFY(!writer.wasStopped());
}

void TestZipWriter::stopFromAnotherThreadIsPrompt()
{
    QTemporaryDir dir;
    // 40 MB of text at the smallest part size makes a long write with many parts.
    const QStringList files =
        writeInputs(dir.path() + u"/in"_s, {{u"big.txt"_s, ArchiveFixture::wordText(40000000, 1)}});
    const QString outDir = subdir(dir, u"out"_s);
    ZipWriter writer(outDir + u"/t.zip"_s);
    writer.setPartSize(ZipWriter::MinPartSize);
    // Atomic because the worker thread writes it while QTRY_VERIFY_WITH_TIMEOUT reads it on this
    // thread.
    std::atomic<int> percent{0};
    writer.setProgressHandler([&percent](int p) { percent = p; });
    bool result = true;
    QElapsedTimer sinceStop;
    // result is written by the worker and read here only after wait returns.
    QThread *worker = QThread::create([&] { result = writer.write(files); });
    worker->start();
    // Waits up to 60 s for the write to reach 10% before stopping it.
    QTRY_VERIFY_WITH_TIMEOUT(percent >= 10, 60000);
    sinceStop.start();
    writer.requestStop();
    QVERIFY(worker->wait(5000));
    const qint64 ms = sinceStop.elapsed();
    delete worker;
    QVERIFY(!result);
    QVERIFY(writer.wasStopped());
    // Prompt means under 500 ms from requestStop to the thread finishing, with no part left in the
    // output folder.
    QVERIFY2(ms < 500, qPrintable(u"stopped after %1 ms"_s.arg(ms)));
    QVERIFY(filesIn(outDir).isEmpty());
}

void TestZipWriter::refusesBadInput_data()
{
    QTest::addColumn<QStringList>("files"); // relative to the test folder: a.dbf, sub/A.DBF, huge.dbf (5 GB)
    QTest::addColumn<QString>("target");
    QTest::addColumn<qint64>("partSize");
    QTest::addColumn<QString>("named"); // must appear in the message

    QTest::newRow("missing input") << QStringList{u"a.dbf"_s, u"нет.dbf"_s} << u"o.zip"_s << ZipWriter::FundPartSize
                                   << u"нет.dbf"_s;
    QTest::newRow("folder as input") << QStringList{u"sub"_s} << u"o.zip"_s << ZipWriter::FundPartSize << u"sub"_s;
    // These two count as the same entry name although their folder and case differ, and the
    // message must name the second.
    QTest::newRow("same name twice") << QStringList{u"a.dbf"_s, u"sub/A.DBF"_s} << u"o.zip"_s << ZipWriter::FundPartSize
                                     << u"A.DBF"_s;
    // The 5 GB file is larger than 4-byte ZIP size fields can hold.
    QTest::newRow("beyond zip without Zip64")
        << QStringList{u"a.dbf"_s, u"huge.dbf"_s} << u"o.zip"_s << ZipWriter::FundPartSize << u"huge.dbf"_s;
    QTest::newRow("target folder missing")
        << QStringList{u"a.dbf"_s} << u"nowhere/o.zip"_s << ZipWriter::FundPartSize << u"o.zip"_s;
    // A 1000-byte part size is refused, and the message must mention 65536.
    QTest::newRow("part too small") << QStringList{u"a.dbf"_s} << u"o.zip"_s << qint64(1000) << u"65536"_s;
}

void TestZipWriter::refusesBadInput()
{
    QFETCH(QStringList, files);
    QFETCH(QString, target);
    QFETCH(qint64, partSize);
    QFETCH(QString, named);

    QTemporaryDir dir;
    QVERIFY(!writeInputs(dir.path(), {{u"a.dbf"_s, "a"}, {u"sub/A.DBF"_s, "b"}}).isEmpty());
    QFile huge(dir.filePath(u"huge.dbf"_s)); // sparse: takes no room
    QVERIFY(huge.open(QIODevice::WriteOnly) && huge.resize(qint64(5) << 30));
    huge.close();
    // Snapshot of the folder, compared after the failed write so that no archive, part or
    // temporary file may remain.
    const QStringList before = filesIn(dir.path());
    ZipWriter writer(dir.path() + u'/' + target);
    writer.setPartSize(partSize);
    // The pattern ^ matches at the start of each string, so replaceInStrings puts the test folder
    // in front of every relative path.
    QVERIFY(!writer.write(files.replaceInStrings(QRegularExpression(u"^"_s), dir.path() + u'/')));
    // A refusal must not be reported as a stop.
    QVERIFY(!writer.wasStopped());
    QVERIFY2(writer.errorString().contains(named), qPrintable(writer.errorString()));
    QCOMPARE(filesIn(dir.path()), before);
    // No part paths are reported after a refusal.
    QVERIFY(writer.partPaths().isEmpty());
}

void TestZipWriter::failedWriteLeavesNoParts()
{
#ifdef Q_OS_UNIX
    // A file size limit makes the disk refuse writes the way a full one does.
    QTemporaryDir dir;
    const QStringList files =
        writeInputs(dir.path() + u"/in"_s, {{u"b.bin"_s, ArchiveFixture::randomBytes(3000000, 2)}});
    const QString outDir = subdir(dir, u"out"_s);
    ZipWriter writer(outDir + u"/full.zip"_s);

    // The limit is saved, lowered to 1,000,000 bytes for the write alone, and restored before any
    // check, because a failing QCOMPARE or QVERIFY returns at once and would leave the process
    // limited.
    rlimit saved{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Writing past RLIMIT_FSIZE raises SIGXFSZ, whose default action ends the process; with the
    // signal ignored, the write simply fails.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 1000000;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    // 3,000,000 random bytes cannot fit under the limit, so the write must fail partway.
    const bool ok = writer.write(files);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    QVERIFY(!ok);
    // The message must name the archive, and the output folder must be empty afterwards.
    QVERIFY2(writer.errorString().contains(u"full.zip"_s), qPrintable(writer.errorString()));
    QVERIFY(filesIn(outDir).isEmpty());
#else
    QSKIP("needs a per-process file size limit");
#endif
}

void TestZipWriter::replacesLongerArchive()
{
    QTemporaryDir dir;
    const QStringList big = writeInputs(dir.path() + u"/in"_s, {{u"b.bin"_s, ArchiveFixture::randomBytes(400000, 2)}});
    const QStringList small = writeInputs(dir.path() + u"/in"_s, {{u"s.dbf"_s, ArchiveFixture::stayTable(50, 3)}});
    const QString outDir = subdir(dir, u"out"_s);
    QVERIFY(ArchiveFixture::writeFile(outDir + u"/r.z99"_s, "not ours"));
    ZipWriter writer(outDir + u"/r.zip"_s);
    writer.setPartSize(ZipWriter::MinPartSize);
    // 400,000 random bytes at the smallest part size yield seven parts, r.z01 to r.z06 plus r.zip.
    QVERIFY(writer.write(big));
    QCOMPARE(writer.partPaths().size(), 7);
    // The one-part archive must leave r.z01 to r.z06 gone and r.zip rewritten, while r.z99,
    // written before either archive, stays.
    QVERIFY(writer.write(small));
    // The parts of the longer archive would be taken for parts of the new one by whoever finds them.
    QCOMPARE(filesIn(outDir), (QStringList{u"r.z99"_s, u"r.zip"_s}));
}

QTEST_GUILESS_MAIN(TestZipWriter)
#include "TestZipWriter.moc"
