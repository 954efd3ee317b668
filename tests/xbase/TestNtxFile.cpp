/*
 * Tests NtxFile by checking its walks, seeks and on-disk bytes against independent sources. A
 * std::multimap model tracks what each index should hold, and walked and modelEntries turn the
 * index and the model into entry lists that compare directly. checkTreeShape reads the page bytes
 * from disk on its own to check balance and key order. The tests create indexes in temporary
 * directories, grow them by insert and remove or replace them by build, and often reopen them.
 * They also check header fields, prefix seeks, unique indexes, reading by Perl's XBase::Index,
 * refusal of damaged files and, when enabled, a timed build of three million keys.
 */
#include "NtxFile.h"
#include "TestMdxNtxOracle.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <algorithm>
#include <map>

using namespace xbase;

namespace {

using Model = std::multimap<QByteArray, quint32>;

QByteArray padded(QByteArrayView key, int length)
{
    // Expected keys must be padded to the index's fixed length because walks return full-length
    // keys: "A" at length 4 becomes "A   ", as uniqueIndexKeepsFirstRecordOfKey expects.
    return IndexKey::character(key, length);
}

// Collects the walk's (key, recno) pairs in the order the walk visits them, and the callback
// returns true every time.
indexoracle::Entries walked(NtxFile &ntx)
{
    indexoracle::Entries entries;
    const XbaseStatus status = ntx.walk([&](QByteArrayView key, quint32 recno) {
        entries.append({key.toByteArray(), recno});
        return true;
    });
    // A failed walk is only logged, so the caller gets the entries gathered so far and fails on
    // its comparison instead.
    if (!status)
        qWarning() << status.errorString();
    return entries;
}

// A multimap lists equal keys in insertion order. The tests insert with rising record numbers, so
// the expected lists put duplicates in ascending record order.
indexoracle::Entries modelEntries(const Model &model)
{
    indexoracle::Entries entries;
    for (const auto &[key, recno] : model)
        entries.append({key, recno});
    return entries;
}

// Short random keys over a small alphabet, so that keys repeat, with cp866 bytes above 0x7F among them.
QByteArray randomKey(QRandomGenerator &random, int keyLength)
{
    // Two of the four bytes lie above 0x7F, so the unsigned byte order is exercised.
    static const char alphabet[] = {'A', 'B', char(0x80), char(0xEF)};
    QByteArray key;
    // Lengths run from 1 to 3, which gives at most 4 + 16 + 64 = 84 distinct keys. Over thousands
    // of operations most keys therefore repeat.
    const int length = 1 + int(random.bounded(3));
    for (int i = 0; i < length; ++i)
        key.append(alphabet[random.bounded(4)]);
    return padded(key, keyLength);
}

// Reads the pages straight from the file and checks the B-tree: item counts within bounds, every page but the
// root at least half full, all leaves at one depth, keys in order along the walk. Returns the entry count.
qint64 checkTreeShape(const QString &path, QString *problem)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *problem = QStringLiteral("cannot open");
        return -1;
    }
    // The whole file is read into memory, and every offset below indexes this buffer.
    const QByteArray bytes = file.readAll();
    const auto u16 = [&](qsizetype at) { return qFromLittleEndian<quint16>(bytes.constData() + at); };
    const auto u32 = [&](qsizetype at) { return qFromLittleEndian<quint32>(bytes.constData() + at); };
    // The header holds the key length at 14, the item limit at 18 and the half-page minimum at 20,
    // the same fields headerFollowsClipperLayout checks.
    const int keyLength = u16(14);
    const int maxItems = u16(18);
    const int half = u16(20);
    // Stays -1 until the first leaf is reached, and the depth of every later leaf must match it.
    int leafDepth = -1;
    qint64 entries = 0;
    // Starts empty, so the first key always passes the order check.
    QByteArray previous;
    // A std::function is used because a lambda cannot call itself by name.
    std::function<void(quint32, int)> visit = [&](quint32 page, int depth) {
        // Only the first problem found is kept, and the rest of the recursion unwinds without
        // further checks.
        if (!problem->isEmpty())
            return;
        // A page offset must be a multiple of 1024 and the whole page must lie inside the file.
        // The depth cap of 40 ends the recursion when a child pointer loops back to an ancestor.
        if (page % 1024 || page + 1024 > quint32(bytes.size()) || depth > 40) {
            *problem = QStringLiteral("bad page offset %1").arg(page);
            return;
        }
        const int count = u16(page);
        // The root (depth 0) may hold fewer than half the maximum, and every other page may not.
        if (count > maxItems || (depth > 0 && count < half)) {
            *problem = QStringLiteral("page %1 at depth %2 holds %3 items").arg(page).arg(depth).arg(count);
            return;
        }
        // The page's offset table starts at page + 2. The first item's leading u32 is its left
        // child, and a zero there marks a leaf.
        const bool leaf = u32(page + u16(page + 2)) == 0;
        if (leaf) {
            if (leafDepth < 0)
                leafDepth = depth;
            if (leafDepth != depth)
                *problem = QStringLiteral("leaves at depths %1 and %2").arg(leafDepth).arg(depth);
        }
        // A page has count + 1 items, and the last item carries only the rightmost child. A key is
        // therefore read only when i < count.
        for (int i = 0; i <= count; ++i) {
            const quint32 item = page + u16(page + 2 + 2 * i);
            const quint32 left = u32(item);
            if ((left == 0) != leaf) {
                *problem = QStringLiteral("page %1 mixes leaf and branch items").arg(page);
                return;
            }
            if (!leaf)
                visit(left, depth + 1);
            if (i < count) {
                // Each item holds a 4-byte child pointer, then 4 bytes this check skips, then the
                // key, which makes an item keyLength + 8 bytes.
                const QByteArray key = bytes.mid(item + 8, keyLength);
                // The left subtree is visited before the item's own key, so this is an in-order
                // traversal and keys must never fall in byte order.
                if (key < previous)
                    *problem = QStringLiteral("keys out of order in page %1").arg(page);
                previous = key;
                ++entries;
            }
        }
    };
    // The header's u32 at offset 4 is the root page's offset.
    visit(u32(4), 0);
    return problem->isEmpty() ? entries : -1;
}

} // namespace

class TestNtxFile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void headerFollowsClipperLayout_data();
    void headerFollowsClipperLayout();
    void seekComparesAsPrefix();
    void randomChangesMatchModel_data();
    void randomChangesMatchModel();
    void bulkBuildIsBalanced_data();
    void bulkBuildIsBalanced();
    void uniqueIndexKeepsFirstRecordOfKey();
    void perlReadsOurFiles();
    void damagedFilesAreRefused_data();
    void damagedFilesAreRefused();
    void bulkBuildOfThreeMillionKeys();
};

// Each row pairs a key length with the item limit the header must record. For example, key 20
// gives 28-byte items and a limit of 32, so half is 16.
void TestNtxFile::headerFollowsClipperLayout_data()
{
    QTest::addColumn<int>("keyLength");
    QTest::addColumn<int>("maxItems");
    QTest::newRow("key 20") << 20 << 32;
    QTest::newRow("Seria+Number, 25") << 25 << 28;
    QTest::newRow("Family+Name+Father, 65") << 65 << 12;
    QTest::newRow("key 1") << 1 << 90;
    QTest::newRow("key 250") << 250 << 2;
}

void TestNtxFile::headerFollowsClipperLayout()
{
    QFETCH(int, keyLength);
    QFETCH(int, maxItems);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("polis.ntx"));
    NtxFile ntx;
    QVERIFY2(ntx.create(path, "SERIA+NUMBER", keyLength), "create");
    QVERIFY(ntx.insert("A", 1));
    QVERIFY(ntx.insert("B", 2));
    QVERIFY(ntx.remove("A", 1));
    // Flushed first because the checks below read the file directly rather than through NtxFile.
    QVERIFY(ntx.flush());

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray header = file.read(1024);
    QCOMPARE(file.size() % 1024, 0);
    const auto u16 = [&](int at) { return int(qFromLittleEndian<quint16>(header.constData() + at)); };
    QCOMPARE(u16(0), 6);
    QCOMPARE(u16(2), 4); // created, two inserts and a removal: one bump each
    // The root offset at 4 must be page aligned.
    QCOMPARE(qFromLittleEndian<quint32>(header.constData() + 4) % 1024, 0u);
    QCOMPARE(u16(12), keyLength + 8);
    QCOMPARE(u16(14), keyLength);
    QCOMPARE(u16(16), 0);
    QCOMPARE(u16(18), maxItems);
    QCOMPARE(u16(20), maxItems / 2);
    // The key expression is stored NUL-terminated.
    QCOMPARE(header.mid(22, 13), QByteArray("SERIA+NUMBER\0", 13));
    // The upper-cased base name of polis.ntx, NUL-terminated, is expected at 538.
    QCOMPARE(header.mid(538, 6), QByteArray("POLIS\0", 6));

    NtxFile reopened;
    // The second argument opens the index read-only, which is why insert is refused at the end.
    QVERIFY(reopened.open(path, true));
    QCOMPARE(reopened.keyLength(), keyLength);
    QCOMPARE(reopened.maxItems(), maxItems);
    QCOMPARE(reopened.keyExpression(), QByteArray("SERIA+NUMBER"));
    QCOMPARE(reopened.version(), quint16(4));
    // Only B is left, because A was removed before the flush.
    QCOMPARE(walked(reopened), (indexoracle::Entries{{padded("B", keyLength), 2}}));
    QCOMPARE(reopened.insert("C", 3).code(), XbaseErrorCode::ReadOnly);
}

void TestNtxFile::seekComparesAsPrefix()
{
    QTemporaryDir dir;
    NtxFile ntx;
    QVERIFY(ntx.create(dir.filePath(QStringLiteral("p.ntx")), "SERIA+NUMBER", 12));
    // Records 2 and 3 share one key, and record 5's bytes sort above every digit.
    const QList<QByteArray> keys = {"1137 000123", "1137 000124", "1137 000124", "2201 5", "\x80\x81"};
    IndexKeyList list(12);
    for (int i = 0; i < keys.size(); ++i)
        list.append(keys[i], quint32(i + 1));
    QVERIFY(ntx.build(list));

    // Yields whether the landed key starts with the prefix, together with its record number, and
    // yields {false, 0} when the seek fails or runs past the last key.
    auto seek = [&](QByteArrayView prefix) -> std::pair<bool, quint32> {
        const auto found = ntx.seek(prefix);
        if (!found.ok() || !found.value())
            return {false, 0};
        return {IndexKey::startsWith(found.value()->key, prefix), found.value()->recno};
    };
    // Of the three keys starting "1137", the first in order belongs to record 1.
    QCOMPARE(seek("1137"), std::make_pair(true, 1u));
    QCOMPARE(seek("1137 000124"), std::make_pair(true, 2u));
    QCOMPARE(seek("1137 0002"), std::make_pair(false, 4u)); // not there: lands on the next key
    // "0" sorts below every key, so the seek lands on the first key, record 1.
    QCOMPARE(seek("0"), std::make_pair(false, 1u));
    QCOMPARE(seek("\x80"), std::make_pair(true, 5u));  // bytes compare unsigned: cp866 letters after digits
    QCOMPARE(seek("\xEF"), std::make_pair(false, 0u)); // past the end
    // seekAll returns the records of every key carrying the prefix, in index order.
    QCOMPARE(ntx.seekAll("1137 000124").value(), (QList<quint32>{2, 3}));
    QCOMPARE(ntx.seekAll("1137").value(), (QList<quint32>{1, 2, 3}));
    QVERIFY(ntx.seekAll("9").value().isEmpty());
}

void TestNtxFile::randomChangesMatchModel_data()
{
    QTest::addColumn<int>("keyLength");
    QTest::addColumn<int>("operations");
    // At key length 60 a page holds 12 items, at 250 it holds 2 and at 8 it holds 54, so splits
    // and merges happen at very different fill levels.
    QTest::newRow("12 items a page") << 60 << 6000;
    QTest::newRow("2 items a page") << 250 << 1500;
    QTest::newRow("54 items a page") << 8 << 6000;
}

void TestNtxFile::randomChangesMatchModel()
{
    QFETCH(int, keyLength);
    QFETCH(int, operations);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("r.ntx"));
    // The fixed seed, varied by key length, makes each row replay the same sequence of operations.
    QRandomGenerator random(20240611u + quint32(keyLength));
    Model model;
    quint32 nextRecno = 1;
    // Held by pointer so that the index can be replaced by a freshly opened one at each
    // checkpoint.
    auto ntx = std::make_unique<NtxFile>();
    QVERIFY(ntx->create(path, "NAME", keyLength));

    for (int step = 0; step < operations; ++step) {
        // Grow for the first two thirds, then shrink to nearly nothing, to exercise splits and merges alike.
        const bool growing = step < operations * 2 / 3;
        // Growing favours inserts 70 to 30 and shrinking favours removes 75 to 25. An empty model
        // always inserts, since a remove needs a victim.
        if (model.empty() || random.bounded(100) < (growing ? 70 : 25)) {
            const QByteArray key = randomKey(random, keyLength);
            QVERIFY(ntx->insert(key, nextRecno));
            model.insert({key, nextRecno++});
        } else {
            auto victim = model.begin();
            std::advance(victim, random.bounded(int(model.size())));
            const XbaseStatus removed = ntx->remove(victim->first, victim->second);
            QVERIFY2(removed, qPrintable(removed.errorString()));
            model.erase(victim);
        }
        // Every 500 steps the test compares the walk with the model, checks the raw tree shape and
        // reopens the file. No flush comes first, so the test expects each change to be in the
        // file already.
        if (step % 500 == 499) {
            QCOMPARE(walked(*ntx), modelEntries(model));
            QString problem;
            QCOMPARE(checkTreeShape(path, &problem), qint64(model.size()));
            QVERIFY2(problem.isEmpty(), qPrintable(problem));
            ntx = std::make_unique<NtxFile>();
            QVERIFY(ntx->open(path));
        }
    }
    QCOMPARE(walked(*ntx), modelEntries(model));
    // Removing a key that was never inserted must report NotFound rather than succeed.
    QVERIFY(ntx->remove(padded("never", keyLength), 1).code() == XbaseErrorCode::NotFound);

    // Prefix seeks agree with the model's lower bound.
    for (const QByteArray &prefix :
         {QByteArray("A"), QByteArray("B\x80"), QByteArray("\xEF\xEF\xEF"), QByteArray("")}) {
        // The model compares unpadded prefixes bytewise. Its lower bound is therefore the first
        // key that starts with the prefix or sorts after it, and the empty prefix yields the first
        // key.
        const auto it = model.lower_bound(prefix);
        const auto found = ntx->seek(prefix);
        QVERIFY(found.ok());
        if (it == model.end()) {
            // When the prefix sorts past every key, the seek still succeeds but returns no entry.
            QVERIFY(!found.value());
        } else {
            QVERIFY(found.value());
            QCOMPARE(found.value()->key, it->first);
            QCOMPARE(found.value()->recno, it->second);
        }
    }
}

void TestNtxFile::bulkBuildIsBalanced_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("keyLength");
    // The rows are an empty build, one key, 32 keys that fill one page at key 20, and 33 keys that
    // need a second level. The last two are 20000 keys for three levels and 700 keys at two items
    // a page.
    QTest::newRow("empty") << 0 << 20;
    QTest::newRow("one") << 1 << 20;
    QTest::newRow("one full page") << 32 << 20;
    QTest::newRow("one more than a page") << 33 << 20;
    QTest::newRow("three levels") << 20000 << 20;
    QTest::newRow("2 items a page") << 700 << 250;
}

void TestNtxFile::bulkBuildIsBalanced()
{
    QFETCH(int, count);
    QFETCH(int, keyLength);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("b.ntx"));
    QRandomGenerator random(7u + quint32(count));
    Model model;
    IndexKeyList list(keyLength);
    for (int i = 0; i < count; ++i) {
        // Keys come from count / 3 + 1 values, about three records per key. They are decimal text,
        // so "10" sorts before "2".
        const QByteArray key = padded(QByteArray::number(random.bounded(count / 3 + 1)), keyLength);
        list.append(key, quint32(i + 1));
        model.insert({key, quint32(i + 1)});
    }
    NtxFile ntx;
    QVERIFY(ntx.create(path, "CODE", keyLength));
    QVERIFY(ntx.insert("stale", 99)); // a build replaces what was there
    QVERIFY(ntx.build(list));
    QCOMPARE(walked(ntx), modelEntries(model));
    QString problem;
    // The raw shape check must find exactly count entries, none left from the stale insert.
    QCOMPARE(checkTreeShape(path, &problem), qint64(count));
    QVERIFY2(problem.isEmpty(), qPrintable(problem));

    // The built tree takes later changes.
    QVERIFY(ntx.insert("0", 100000));
    model.insert({padded("0", keyLength), 100000});
    if (count > 0) {
        // Removes the model's last entry, the largest key with its highest record number. With an
        // empty build only the insert is checked.
        QVERIFY(ntx.remove(model.rbegin()->first, model.rbegin()->second));
        model.erase(std::prev(model.end()));
    }
    QCOMPARE(walked(ntx), modelEntries(model));
    QCOMPARE(checkTreeShape(path, &problem), qint64(model.size()));
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
}

void TestNtxFile::uniqueIndexKeepsFirstRecordOfKey()
{
    QTemporaryDir dir;
    NtxFile ntx;
    // The fourth argument makes the index unique. The second insert of A still reports success but
    // leaves only record 5 in the index.
    QVERIFY(ntx.create(dir.filePath(QStringLiteral("u.ntx")), "CODE", 4, true));
    QVERIFY(ntx.insert("A", 5));
    QVERIFY(ntx.insert("A", 6));
    QVERIFY(ntx.insert("B", 7));
    QCOMPARE(walked(ntx), (indexoracle::Entries{{"A   ", 5}, {"B   ", 7}}));

    IndexKeyList list(4);
    list.append("B", 1);
    list.append("A", 2);
    list.append("B", 3);
    list.append("A", 4);
    // The build keeps the earlier of each duplicate in list order, B 1 and A 2, which here are
    // also the lower record numbers.
    QVERIFY(ntx.build(list));
    QCOMPARE(walked(ntx), (indexoracle::Entries{{"A   ", 2}, {"B   ", 1}}));
}

void TestNtxFile::perlReadsOurFiles()
{
    if (!indexoracle::perlIndexAvailable())
        QSKIP("Perl XBase::Index (libdbd-xbase-perl) is not installed");
    QTemporaryDir dir;
    QRandomGenerator random(99u);
    const int keyLength = 25; // "Seria+Number": C 9 + C 16
    Model model;
    const QString built = dir.filePath(QStringLiteral("built.ntx"));
    const QString grown = dir.filePath(QStringLiteral("grown.ntx"));
    IndexKeyList list(keyLength);
    NtxFile grownNtx;
    QVERIFY(grownNtx.create(grown, "SERIA+NUMBER", keyLength));
    for (quint32 recno = 1; recno <= 6000; ++recno) {
        // The series runs from 1100 to 1139, left-justified in 9 bytes. The number runs from 0 to
        // 99999 with zeros in front, filling 16 bytes, so each key is exactly 25 bytes and needs
        // no padding.
        QByteArray key = QByteArray::number(1100 + random.bounded(40)).leftJustified(9, ' ');
        key += QByteArray::number(random.bounded(100000)).rightJustified(16, '0');
        list.append(key, recno);
        model.insert({key, recno});
        QVERIFY(grownNtx.insert(key, recno));
    }
    NtxFile builtNtx;
    QVERIFY(builtNtx.create(built, "SERIA+NUMBER", keyLength));
    QVERIFY(builtNtx.build(list));
    QVERIFY(builtNtx.flush());
    QVERIFY(grownNtx.flush());

    QString error;
    // The bulk-built file and the insert-grown file must both read back as the same entries.
    QCOMPARE(indexoracle::perlWalk(built, QString(), &error), modelEntries(model));
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(indexoracle::perlWalk(grown, QString(), &error), modelEntries(model));
    QVERIFY2(error.isEmpty(), qPrintable(error));

    // Remove most entries: merges shrink the tree and branch entries are replaced.
    for (int i = 0; i < 5000; ++i) {
        auto victim = model.begin();
        std::advance(victim, random.bounded(int(model.size())));
        QVERIFY(grownNtx.remove(victim->first, victim->second));
        model.erase(victim);
    }
    // Flushed so that the Perl reader sees every remove.
    QVERIFY(grownNtx.flush());
    QCOMPARE(indexoracle::perlWalk(grown, QString(), &error), modelEntries(model));
    QVERIFY2(error.isEmpty(), qPrintable(error));
}

void TestNtxFile::damagedFilesAreRefused_data()
{
    QTest::addColumn<int>("offset");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("truncateTo");
    // Changes the signature from 6 to 7.
    QTest::newRow("not an index") << 0 << QByteArray("\x07\x00", 2) << -1;
    // Cuts the file to 600 bytes, inside the 1024-byte header.
    QTest::newRow("cut header") << 0 << QByteArray() << 600;
    // Sets the root offset to 1,048,576.
    QTest::newRow("root outside") << 4 << QByteArray("\x00\x00\x10\x00", 4) << -1;
    // Records an item size of 5, where key length 10 calls for 18.
    QTest::newRow("item size disagrees") << 12 << QByteArray("\x05\x00", 2) << -1;
    // Gives the page at 1024 a count of 255, far above the item limit.
    QTest::newRow("page count too large") << 1024 << QByteArray("\xFF\x00", 2) << -1;
    // An offset of -1 selects the self-loop case below.
    QTest::newRow("child loops to itself") << -1 << QByteArray() << -1;
}

void TestNtxFile::damagedFilesAreRefused()
{
    QFETCH(int, offset);
    QFETCH(QByteArray, bytes);
    QFETCH(int, truncateTo);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("d.ntx"));
    {
        NtxFile ntx;
        QVERIFY(ntx.create(path, "CODE", 10));
        IndexKeyList list(10);
        for (quint32 i = 1; i <= 200; ++i)
            list.append(QByteArray::number(i), i);
        QVERIFY(ntx.build(list));
    }
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    if (offset < 0) { // point the first child of the root at the root itself
        const QByteArray header = file.read(8);
        const quint32 root = qFromLittleEndian<quint32>(header.constData() + 4);
        QVERIFY(file.seek(root + 2));
        // Reads the root's first offset-table entry and writes over that item's leading child
        // pointer, so the root names itself as a child.
        const quint16 firstItem = qFromLittleEndian<quint16>(file.read(2).constData());
        QVERIFY(file.seek(root + firstItem));
        char self[4];
        qToLittleEndian(root, self);
        file.write(self, 4);
    } else if (truncateTo >= 0) {
        // A truncation row leaves the bytes column unused.
        file.resize(truncateTo);
    } else {
        file.seek(offset);
        file.write(bytes);
    }
    file.close();

    NtxFile ntx;
    const XbaseStatus opened = ntx.open(path);
    // Damage may be caught at open or only during the walk. Either way the error must name the
    // file, and a walk failure must report BadFile.
    if (!opened) {
        QVERIFY(opened.errorString().contains(path));
        return;
    }
    const XbaseStatus walkedStatus = ntx.walk([](QByteArrayView, quint32) { return true; });
    QVERIFY(!walkedStatus);
    QCOMPARE(walkedStatus.code(), XbaseErrorCode::BadFile);
    QVERIFY(walkedStatus.errorString().contains(path));
}

void TestNtxFile::bulkBuildOfThreeMillionKeys()
{
    if (qEnvironmentVariableIsEmpty("MEDAROK_BENCH"))
        QSKIP("a timing run: set MEDAROK_BENCH=1");
    constexpr int count = 3000000;
    constexpr int keyLength = indexoracle::BenchmarkKeyLength;
    IndexKeyList list(keyLength);
    // Fills the list with the benchmark keys and returns the sort baseline that reportBuild
    // compares against.
    const indexoracle::SortBaseline baseline = indexoracle::benchmarkKeys(count, list);

    QTemporaryDir dir;
    NtxFile ntx;
    QVERIFY(ntx.create(dir.filePath(QStringLiteral("big.ntx")), "SERIA+NUMBER", keyLength));
    QElapsedTimer timer;
    timer.start();
    QVERIFY(ntx.build(list));
    QVERIFY(ntx.flush());
    // The timing covers both the build and the flush.
    const qint64 buildMs = timer.elapsed();
    indexoracle::reportBuild("NTX", count, buildMs, baseline);

    QString problem;
    QCOMPARE(checkTreeShape(dir.filePath(QStringLiteral("big.ntx")), &problem), qint64(count));
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    // A seek for the smallest key must land exactly on it.
    const auto first = ntx.seek(baseline.smallest);
    QVERIFY(first.ok() && first.value());
    QCOMPARE(first.value()->key, baseline.smallest);
}

QTEST_GUILESS_MAIN(TestNtxFile)
#include "TestNtxFile.moc"
