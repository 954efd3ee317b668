/*
 * Tests DataFile, a store of keyed records in one file, by comparing its output with bytes built
 * by hand through record(). Each record is an 80-byte header (marker, section name, key name,
 * value length) followed by the value, and the two blocks are XOR-scrambled separately. The slots
 * check the exact bytes written, case-insensitive lookup of Latin and Cyrillic names stored in
 * Windows-1251, how rewrites and deletes move records, value-length rules and the day-count date
 * encoding. They also check that damaged, read-only or full files report errors and leave the file
 * as it was. init gives each test function its own empty temporary directory.
 */
#include "DataFile.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#endif

#include <csignal>
#include <cstring>
#include <memory>

using namespace Qt::StringLiterals;

using db::DataFile;

namespace {

// Key XORed into every byte but the first of each block; the byte-for-byte comparisons pass only
// if it matches the key DataFile uses.
const QByteArray kKey = QByteArrayLiteral("Qv7tLmNe2WkaPzRy9oBcXuTf3JsHd");

// One record laid out and scrambled by hand: marker, two 36-byte names, length, then the value;
// header and value each start the key cycle anew and keep their first byte.
QByteArray record(const QByteArray &section, const QByteArray &key, const QByteArray &value)
{
    // The key index i-1 restarts at zero in each block, so the header and the value scramble
    // independently.
    auto scrambled = [](QByteArray block) {
        for (int i = 1; i < block.size(); ++i)
            block[i] = char(block[i] ^ kKey[(i - 1) % kKey.size()]);
        return block;
    };
    // Header layout: qint32 marker at offset 0, section at 4 and key at 40 in zero-filled 36-byte
    // fields, and qint32 value length at 76. Section and key must each fit in 36 bytes, because
    // memcpy copies them with no bound.
    QByteArray header(80, '\0');
    qToLittleEndian<qint32>(274, header.data());
    std::memcpy(header.data() + 4, section.constData(), section.size());
    std::memcpy(header.data() + 40, key.constData(), key.size());
    // The length counts every value byte, including a trailing zero the caller adds for text.
    qToLittleEndian<qint32>(qint32(value.size()), header.data() + 76);
    return scrambled(header) + scrambled(value);
}

// The 8 little-endian bytes of a double, which match what WriteFloat stores.
QByteArray doubleBytes(double value)
{
    QByteArray bytes(8, '\0');
    qToLittleEndian<double>(value, bytes.data());
    return bytes;
}

// Only converts hex to bytes; the name marks that the hex already encodes Windows-1251 text.
QByteArray cp1251(const char *hex)
{
    return QByteArray::fromHex(hex);
}

// Returns the whole file contents, or an empty array when the file cannot be opened.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// QVERIFY and QCOMPARE in a void helper return only from the helper, so a failure here is recorded
// but the calling test goes on.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

} // namespace

class TestDataFile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QtTest calls init before each test function. Replacing the pointer deletes the previous
    // directory and its files, so no test sees another test's file.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
    }

    void scramblesHeaderAndValueAsSeparateBlocks()
    {
        // Computed independently from the layout: section "A", key "b", text "x".
        const QByteArray expected = QByteArray::fromHex(
            "12507637354c6d4e6532576b61507a5279396f426358755466334a734864517637744c6d4e6532570961507a5279"
            "396f426358755466334a734864517637744c6d4e6532576b61507a5279396d4263587851");
        // WriteString stores text with a trailing zero, so "x" becomes the two value bytes x and
        // 0, as the record() comparison below confirms.
        const QString path = m_dir->filePath(QStringLiteral("medarok.ini"));
        {
            DataFile store(path);
            QVERIFY(store.WriteString(QStringLiteral("A"), QStringLiteral("b"), QStringLiteral("x")).ok());
        }
        QCOMPARE(fileBytes(path), expected);
        QCOMPARE(record("A", "b", QByteArrayLiteral("x\0")), expected);

        // Scrambling a run of one repeated byte changes every byte after the first, and a second
        // pass restores the run, since XOR with the same key undoes itself.
        QByteArray plain(200, 'Z');
        QByteArray block = plain;
        DataFile::scramble(block.data(), block.size());
        QCOMPARE(block[0], plain[0]);
        for (int i = 1; i < block.size(); ++i)
            QVERIFY2(block[i] != plain[i], qPrintable(QString::number(i)));
        DataFile::scramble(block.data(), block.size());
        QCOMPARE(block, plain);
    }

    void readsHandMadeFile_data()
    {
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("text");

        // Each row looks up the hand-made file below. Section and key match in any case, Cyrillic
        // included, and a missing section or key returns the default.
        QTest::newRow("exact case") << u"ToDay"_s << u"Otdel"_s << u"12"_s;
        QTest::newRow("other case") << u"today"_s << u"OTDEL"_s << u"12"_s;
        QTest::newRow("cyrillic any case") << u"ОТДЕЛ"_s << u"имя"_s << u"Хирургия"_s;
        // The lowercase $test in the Cyrillic section returns the value of that section's first
        // key. $TEST in ToDay is looked up like any other name and is not found.
        QTest::newRow("first key of section") << u"отдел"_s << u"$test"_s << u"Хирургия"_s;
        QTest::newRow("$TEST is an ordinary key") << u"ToDay"_s << u"$TEST"_s << u"default"_s;
        QTest::newRow("missing key") << u"ToDay"_s << u"Data"_s << u"default"_s;
        QTest::newRow("missing section") << u"export"_s << u"Otdel"_s << u"default"_s;
    }

    void readsHandMadeFile()
    {
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, text);

        const QString path = m_dir->filePath(QStringLiteral("hand.ini"));
        // "Отдел" / "Имя" / "Хирургия" in Windows-1251.
        writeBytes(path, record("ToDay", "Otdel", QByteArrayLiteral("12\0")) +
                             record("reestr", "start", doubleBytes(40179.5)) +
                             record(cp1251("cef2e4e5eb"), cp1251("c8ecff"), cp1251("d5e8f0f3f0e3e8ff00")));
        // The file holds a text record, a double record and a Windows-1251 record, so one file
        // serves every row.
        DataFile store(path);
        const auto read = store.ReadString(section, key, QStringLiteral("default"));
        QVERIFY(read.ok());
        QCOMPARE(read.value, text);

        // The stored double 40179.5 reads back both as a number and, through ReadDate, as noon on
        // 01.01.2010.
        const auto number = store.ReadFloat(QStringLiteral("REESTR"), QStringLiteral("Start"), -1);
        QVERIFY(number.ok());
        QCOMPARE(number.value, 40179.5);
        QCOMPARE(store.ReadDate(QStringLiteral("reestr"), QStringLiteral("start"), {}).value,
                 QDateTime(QDate(2010, 1, 1), QTime(12, 0)));
    }

    // Writing Cyrillic names and text must produce the same bytes as the hand-encoded record in
    // readsHandMadeFile.
    void writesCyrillicAsWindows1251()
    {
        const QString path = m_dir->filePath(QStringLiteral("medarok.ini"));
        {
            DataFile store(path);
            QVERIFY(store.WriteString(u"Отдел"_s, u"Имя"_s, u"Хирургия"_s).ok());
        }
        QCOMPARE(fileBytes(path), record(cp1251("cef2e4e5eb"), cp1251("c8ecff"), cp1251("d5e8f0f3f0e3e8ff00")));
    }

    void rewriteLeavesOneRecordAtTheEnd()
    {
        const QString path = m_dir->filePath(QStringLiteral("medarok.ini"));
        {
            DataFile store(path);
            QVERIFY(store.WriteString(u"ToDay"_s, u"Otdel"_s, u"1"_s).ok());
            QVERIFY(store.WriteFloat(u"reestr"_s, u"end"_s, 2.5).ok());
            // Rewriting a key that matches in another case removes the old record and appends the
            // new one. The file therefore ends with today/otdel, spelled as in the last write.
            QVERIFY(store.WriteString(u"today"_s, u"otdel"_s, u"27"_s).ok());
            QCOMPARE(store.ReadString(u"ToDay"_s, u"Otdel"_s, {}).value, u"27"_s);
        }
        QCOMPARE(fileBytes(path),
                 record("reestr", "end", doubleBytes(2.5)) + record("today", "otdel", QByteArrayLiteral("27\0")));
    }

    void deleteMovesTheTail()
    {
        const QString path = m_dir->filePath(QStringLiteral("medarok.ini"));
        const QByteArray first = record("a", "1", QByteArrayLiteral("one\0"));
        const QByteArray middle = record("b", "2", QByteArray(300, 'm'));
        const QByteArray last = record("c", "3", doubleBytes(3));
        writeBytes(path, first + middle + last);

        DataFile store(path);
        // Deleting a key that is absent leaves the file untouched.
        QVERIFY(store.DeleteRecord(u"x"_s, u"1"_s).ok());
        QCOMPARE(fileBytes(path), first + middle + last);
        // Deleting the middle record moves the record after it forward over the 380 bytes the
        // middle one held.
        QVERIFY(store.DeleteRecord(u"B"_s, u"2"_s).ok());
        QCOMPARE(fileBytes(path), first + last);
        QVERIFY(store.DeleteRecord(u"c"_s, u"3"_s).ok());
        QCOMPARE(fileBytes(path), first);
        QCOMPARE(store.ReadString(u"a"_s, u"1"_s, {}).value, u"one"_s);
    }

    void damagedFileReportsInvalidFormat_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("section");

        // An empty value has a length field of 0. Flipping plain bits turns it into -2, because
        // scrambling is an XOR and flipping scrambled bits flips the same plain bits.
        QByteArray negativeLength = record("a", "1", {});
        for (int i = 76; i < 80; ++i) // the stored length 0 becomes -2
            negativeLength[i] = char(negativeLength[i] ^ (i == 76 ? 0xFE : 0xFF));

        // A text file, 100 stray bytes after a valid record, and a negative length must each be
        // reported as a bad format.
        QTest::newRow("text file") << QByteArrayLiteral("[reestr]\r\nstart=01.01.2010\r\n").repeated(4) << u"a"_s;
        QTest::newRow("damage after a good record") << record("a", "1", "v") + QByteArray(100, 'x') << u"b"_s;
        QTest::newRow("negative length") << negativeLength << u"b"_s;
    }

    void damagedFileReportsInvalidFormat()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, section);

        const QString path = m_dir->filePath(QStringLiteral("bad.ini"));
        writeBytes(path, bytes);
        DataFile store(path);
        const auto read = store.ReadString(section, u"1"_s, u"default"_s);
        // Every operation reports the same error string, a read still returns its default, and
        // nothing is written to the file.
        QCOMPARE(read.error, u"Invalid file format."_s);
        QCOMPARE(read.value, u"default"_s);
        QCOMPARE(store.ReadFloat(section, u"1"_s, 7).error, u"Invalid file format."_s);
        QCOMPARE(store.WriteString(section, u"1"_s, u"new"_s).error, u"Invalid file format."_s);
        QCOMPARE(store.DeleteRecord(section, u"1"_s).error, u"Invalid file format."_s);
        QCOMPARE(fileBytes(path), bytes);
    }

    // Random damage to a file of several records: every call returns, and a write or delete that reports an
    // error leaves the file as it was.
    void randomDamageIsReportedNotSpread()
    {
        const QByteArray good = record("reestr", "start", QByteArrayLiteral("01.01.2010\0")) +
                                record("reestr", "end", QByteArrayLiteral("31.01.2010\0")) +
                                record("today", "otdel", QByteArrayLiteral("3\0")) + record("a", "1", {});
        const QString path = m_dir->filePath(QStringLiteral("damaged.ini"));
        // A fixed seed makes every round repeat the same damage from run to run.
        QRandomGenerator random(1137);
        int refused = 0;
        for (int round = 0; round < 300; ++round) {
            QByteArray bytes = good;
            // One to six random bytes are overwritten, and in one round out of four the file is
            // also cut short.
            for (int i = 0, n = 1 + int(random.bounded(6)); i < n; ++i)
                bytes[random.bounded(bytes.size())] = char(random.bounded(256));
            if (random.bounded(4) == 0)
                bytes.truncate(random.bounded(bytes.size()));
            writeBytes(path, bytes);
            DataFile store(path);
            (void)store.ReadString(u"reestr"_s, u"start"_s, {});
            (void)store.ReadFloat(u"today"_s, u"otdel"_s, 0);
            (void)store.ReadDate(u"reestr"_s, u"end"_s, {});
            // A refused write must leave the damaged bytes exactly as they were.
            if (!store.WriteString(u"reestr"_s, u"start"_s, u"01.02.2010"_s).ok()) {
                QCOMPARE(fileBytes(path), bytes);
                ++refused;
            }
            // The write above may have changed the file, so the delete is checked against the
            // bytes just before it.
            const QByteArray beforeDelete = fileBytes(path);
            if (!store.DeleteRecord(u"today"_s, u"otdel"_s).ok())
                QCOMPARE(fileBytes(path), beforeDelete);
        }
        QVERIFY2(refused > 5, qPrintable(QString::number(refused))); // the damage did reach the error paths
    }

    void truncatedLastHeaderIsNotFound()
    {
        const QString path = m_dir->filePath(QStringLiteral("medarok.ini"));
        const QByteArray good = record("a", "1", QByteArrayLiteral("v\0"));
        // The last record is cut to 79 bytes, one short of a header. That tail reads as no record
        // rather than as damage, and the good record before it is still found.
        writeBytes(path, good + record("b", "2", {}).left(79));
        DataFile store(path);
        const auto read = store.ReadString(u"b"_s, u"2"_s, u"none"_s);
        QVERIFY(read.ok());
        QCOMPARE(read.value, u"none"_s);
        QCOMPARE(store.ReadString(u"a"_s, u"1"_s, {}).value, u"v"_s);
    }

    void valueLengths()
    {
        const QString path = m_dir->filePath(QStringLiteral("medarok.ini"));
        // The values are 7 bytes (too short for a double), 8 double bytes plus a 4-byte tail, a
        // lone zero, and text with a zero inside.
        writeBytes(path, record("s", "short", "1234567") + record("s", "long", doubleBytes(1.5) + "tail") +
                             record("s", "empty", QByteArray(1, '\0')) + record("s", "zero", QByteArray("ab\0cd", 5)));
        DataFile store(path);
        // ReadFloat needs at least 8 value bytes and reads only the first 8; with fewer it returns
        // the default.
        QCOMPARE(store.ReadFloat(u"s"_s, u"short"_s, 9).value, 9.0);
        QCOMPARE(store.ReadFloat(u"s"_s, u"long"_s, 9).value, 1.5);
        QCOMPARE(store.ReadFloat(u"s"_s, u"missing"_s, 9).value, 9.0);
        // ReadString stops at the first zero byte, so "ab\0cd" reads as "ab" and a lone zero reads
        // as an empty string.
        QCOMPARE(store.ReadString(u"s"_s, u"empty"_s, u"x"_s).value, QString());
        QCOMPARE(store.ReadString(u"s"_s, u"zero"_s, u"x"_s).value, u"ab"_s);

        // A buffer smaller than the value is filled and not overrun.
        char buffer[8];
        std::memset(buffer, '#', sizeof buffer);
        // ReadBuffer copies at most the given size and returns the count copied, or -1 when the
        // key is missing.
        QCOMPARE(store.ReadBuffer(u"s"_s, u"long"_s, buffer, 4).value, qint64(4));
        QCOMPARE(QByteArray(buffer, 8), doubleBytes(1.5).left(4) + "####");
        QCOMPARE(store.ReadBuffer(u"s"_s, u"none"_s, buffer, 8).value, qint64(-1));

        QBuffer stream;
        stream.setData("old contents");
        // ReadStream replaces the stream's contents with the whole 12-byte value and rewinds it.
        // For a missing key it returns -1 and leaves the stream empty.
        QCOMPARE(store.ReadStream(u"S"_s, u"LONG"_s, stream).value, qint64(12));
        QCOMPARE(stream.pos(), qint64(0));
        QCOMPARE(stream.readAll(), doubleBytes(1.5) + "tail");
        QCOMPARE(store.ReadStream(u"s"_s, u"none"_s, stream).value, qint64(-1));
        QVERIFY(stream.data().isEmpty());

        // Writing an empty string still stores the terminating zero as a one-byte value.
        QVERIFY(store.WriteString(u"s"_s, u"blank"_s, {}).ok());
        QVERIFY(fileBytes(path).endsWith(record("s", "blank", QByteArray(1, '\0'))));
    }

    void datesAsDayCount_data()
    {
        QTest::addColumn<QDateTime>("dateTime");
        QTest::addColumn<double>("number");

        // Dates are stored as days since 30.12.1899, with the time of day as a fraction: noon adds
        // 0.5 and 18:00 adds 0.75. Before that day the fraction extends away from zero, so day -1
        // at 06:00 is -1.25, not -0.75.
        QTest::newRow("epoch") << QDateTime(QDate(1899, 12, 30), QTime(0, 0)) << 0.0;
        QTest::newRow("first of 1900") << QDateTime(QDate(1900, 1, 1), QTime(0, 0)) << 2.0;
        QTest::newRow("noon") << QDateTime(QDate(2010, 1, 1), QTime(12, 0)) << 40179.5;
        QTest::newRow("evening") << QDateTime(QDate(2024, 6, 18), QTime(18, 0)) << 45461.75;
        QTest::newRow("before epoch") << QDateTime(QDate(1899, 12, 29), QTime(6, 0)) << -1.25;
    }

    void datesAsDayCount()
    {
        QFETCH(QDateTime, dateTime);
        QFETCH(double, number);

        QCOMPARE(DataFile::dateTimeToFloat(dateTime), number);
        QCOMPARE(DataFile::floatToDateTime(number), dateTime);

        const QString path = m_dir->filePath(QStringLiteral("medarok.ini"));
        DataFile store(path);
        QVERIFY(store.WriteDate(u"export"_s, u"start"_s, dateTime).ok());
        QCOMPARE(store.ReadFloat(u"export"_s, u"start"_s, -1).value, number);
        QCOMPARE(store.ReadDate(u"export"_s, u"start"_s, {}).value, dateTime);
        // A missing key returns the given default date.
        const QDateTime today = QDateTime(QDate::currentDate(), QTime(0, 0));
        QCOMPARE(store.ReadDate(u"export"_s, u"end"_s, today).value, today);
    }

    void fileLifecycle()
    {
        const QString path = m_dir->filePath(QStringLiteral("medarok.ini"));
        // Constructing a DataFile on a path that does not exist creates an empty file and opens
        // it.
        QVERIFY(!QFile::exists(path));
        DataFile writer(path);
        QVERIFY(writer.isOpen());
        QVERIFY(QFile::exists(path));
        QCOMPARE(QFileInfo(path).size(), qint64(0));

        // No cache: a second store on the same file sees every write at once.
        DataFile reader(path);
        QVERIFY(writer.WriteString(u"ToDay"_s, u"Otdel"_s, u"5"_s).ok());
        QCOMPARE(reader.ReadString(u"ToDay"_s, u"Otdel"_s, u"0"_s).value, u"5"_s);

        // A 36-character section name is refused. 35-character section and key names are accepted
        // and found again in the other case.
        const auto tooLong = writer.WriteString(QString(36, u'к'), u"k"_s, u"v"_s);
        QVERIFY(!tooLong.ok());
        QVERIFY(writer.WriteString(QString(35, u'к'), QString(35, u'k'), u"v"_s).ok());
        QCOMPARE(reader.ReadString(QString(35, u'К'), QString(35, u'K'), {}).value, u"v"_s);
    }

    void readOnlyFileStillReads()
    {
        const QString path = m_dir->filePath(QStringLiteral("medarok.ini"));
        const QByteArray bytes = record("ToDay", "Otdel", QByteArrayLiteral("3\0"));
        writeBytes(path, bytes);
        // With the file set to owner-read-only, the constructor records an error, yet reads still
        // work and writes fail without touching the file.
        QFile::setPermissions(path, QFile::ReadOwner);
        // If the process can still open the file for writing, permissions are not enforced and the
        // test cannot hold, so it is skipped.
        if (QFile(path).open(QIODevice::ReadWrite))
            QSKIP("running with rights that ignore file permissions");
        DataFile store(path);
        QVERIFY(!store.errorString().isEmpty());
        QCOMPARE(store.ReadString(u"ToDay"_s, u"Otdel"_s, u"0"_s).value, u"3"_s);
        QVERIFY(!store.WriteString(u"ToDay"_s, u"Otdel"_s, u"4"_s).ok());
        QCOMPARE(fileBytes(path), bytes);
    }

    void failedWriteLeavesNoPartialRecord()
    {
#ifdef Q_OS_UNIX
        const QString path = m_dir->filePath(QStringLiteral("medarok.ini"));
        const QByteArray before = record("ToDay", "Otdel", QByteArrayLiteral("3\0"));
        writeBytes(path, before);
        DataFile store(path);

        // The medium fills up in the middle of the value.
        rlimit saved{};
        // The current limit is saved so it can be restored right after the write.
        QVERIFY(getrlimit(RLIMIT_FSIZE, &saved) == 0);
        // Ignoring SIGXFSZ makes a write past the limit fail with an error instead of ending the
        // process.
        const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = saved;
        // The cap leaves 100 bytes of room, less than the 80-byte header plus the 301-byte value
        // (300 x's and a zero).
        small.rlim_cur = rlim_t(before.size() + 100);
        QVERIFY(setrlimit(RLIMIT_FSIZE, &small) == 0);
        const auto written = store.WriteString(u"export"_s, u"note"_s, QString(300, u'x'));
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previousHandler);

        // The failed write must leave no partial record, and the store must keep working
        // afterwards.
        QVERIFY(!written.ok());
        QCOMPARE(fileBytes(path), before);
        QVERIFY(store.WriteString(u"export"_s, u"note"_s, u"short"_s).ok());
        QCOMPARE(store.ReadString(u"ToDay"_s, u"Otdel"_s, {}).value, u"3"_s);
        QCOMPARE(store.ReadString(u"export"_s, u"note"_s, {}).value, u"short"_s);
#else
        QSKIP("needs a file size limit");
#endif
    }

private:
    // Replaced in init before each test function.
    std::unique_ptr<QTemporaryDir> m_dir;
};

QTEST_GUILESS_MAIN(TestDataFile)
#include "TestDataFile.moc"
