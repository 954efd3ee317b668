/*
 * Tests MdxFile, the multi-tag B+ tree index, against a std::multimap model, against the raw file
 * bytes and, when it is installed, against an external Perl walker. Model is ordered by KeyOrder,
 * so its iteration order, with equal keys in insertion order, is the order a walk of the tag must
 * produce; modelEntries and walked turn both into comparable entry lists. checkTreeShape decodes
 * the file directly, finding a tag through the header table and descending its blocks. Each test
 * builds its file in a QTemporaryDir, changes it through MdxFile, then checks walks, searches,
 * bytes or refusal codes.
 */
#include "MdxFile.h"
#include "TestMdxNtxOracle.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <algorithm>
#include <functional>
#include <map>

using namespace xbase;

namespace {

// Index order of encoded keys, as the model's comparator.
struct KeyOrder
{
    IndexKeyType type;
    bool descending;
    // Returns true when a comes strictly before b in index order; descending only flips the sign
    // test, so keys that compare 0 stay equivalent and the multimap keeps them in insertion order.
    bool operator()(const QByteArray &a, const QByteArray &b) const
    {
        const int c = IndexKey::compare(type, a, b);
        return descending ? c > 0 : c < 0;
    }
};
using Model = std::multimap<QByteArray, quint32, KeyOrder>;

indexoracle::Entries modelEntries(const Model &model)
{
    indexoracle::Entries entries;
    for (const auto &[key, recno] : model)
        entries.append({key, recno});
    return entries;
}

indexoracle::Entries walked(MdxFile &mdx, const QString &tag)
{
    indexoracle::Entries entries;
    // The callback returns true to keep going; a failed walk only logs its error and returns what
    // it gathered, so the comparison with the model is where the test fails.
    const XbaseStatus status = mdx.walk(tag, [&](QByteArrayView key, quint32 recno) {
        entries.append({key.toByteArray(), recno});
        return true;
    });
    if (!status)
        qWarning() << status.errorString();
    return entries;
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    // An unreadable file yields an empty array, which the byte checks then fail on.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A random key of the tag's type, from a small range so that keys repeat.
QByteArray randomKey(QRandomGenerator &random, IndexKeyType type, int keyLength)
{
    switch (type) {
    case IndexKeyType::Numeric:
        // Quarters from -75 to 74.75 give only 600 distinct values, so repeats are common.
        return IndexKey::numeric(double(random.bounded(-300, 300)) / 4.0);
    case IndexKeyType::Date:
        // About one date in 20 is a null QDate; the others fall within 400 days.
        return random.bounded(20) == 0 ? IndexKey::date(QDate())
                                       : IndexKey::date(QDate(2010, 1, 1).addDays(random.bounded(400)));
    case IndexKeyType::Character:
        break;
    }
    // Character keys take one to three bytes from two ASCII and two high bytes and are padded to
    // the tag's length, so unsigned ordering and long equal runs are exercised.
    static const char alphabet[] = {'1', 'Z', char(0x80), char(0xEF)};
    QByteArray key;
    for (int i = 0, n = 1 + int(random.bounded(3)); i < n; ++i)
        key.append(alphabet[random.bounded(4)]);
    return IndexKey::character(key, keyLength);
}

// Checks a tag's B+ tree straight from the file: all leaves at one depth, key counts within the block, every
// key of a child not above the branch key beside it and not below the one before. Returns the entry count.
qint64 checkTreeShape(const QString &path, const QString &tagName, QString *problem)
{
    const QByteArray bytes = fileBytes(path);
    const auto u16 = [&](qsizetype at) { return qFromLittleEndian<quint16>(bytes.constData() + at); };
    const auto u32 = [&](qsizetype at) { return qFromLittleEndian<quint32>(bytes.constData() + at); };
    qsizetype tagHeader = -1;
    // u16 at 28 is the tag count; 32-byte tag entries start at 544, each with its header block
    // number in the first four bytes and its name at byte 4, read up to 11 bytes or the first
    // zero.
    for (int i = 0; i < u16(28); ++i) {
        const qsizetype entry = 544 + i * 32;
        if (QByteArray(bytes.constData() + entry + 4).left(11) == tagName.toLatin1())
            tagHeader = qsizetype(u32(entry)) * 512;
    }
    if (tagHeader < 0) {
        *problem = QStringLiteral("no tag %1").arg(tagName);
        return -1;
    }
    // Byte 9 of the tag header is the key type letter, and bit 0x08 of byte 8 marks descending, as
    // the layout test's 0x18 for its descending date tag shows.
    const IndexKeyType type = IndexKeyType(bytes[tagHeader + 9]);
    const bool descending = bytes[tagHeader + 8] & 0x08;
    const int keyLength = u16(tagHeader + 12);
    const int maxKeys = u16(tagHeader + 14);
    // A key sits 4 bytes into its item, after the child block or record number.
    const int itemLength = u16(tagHeader + 18);
    const auto before = [&](const QByteArray &a, const QByteArray &b) {
        const int c = IndexKey::compare(type, a, b);
        return descending ? c > 0 : c < 0;
    };
    int leafDepth = -1;
    qint64 entries = 0;
    // Visits a subtree whose keys must lie within [low, high] (empty = unbounded).
    std::function<void(quint32, int, const QByteArray &, const QByteArray &)> visit = [&](quint32 page, int depth,
                                                                                          const QByteArray &low,
                                                                                          const QByteArray &high) {
        const qsizetype at = qsizetype(page) * 512;
        // Once a problem is recorded, the remaining visits return at once, so the first fault
        // found is the one reported.
        if (!problem->isEmpty())
            return;
        // Block numbers below 4 are rejected because they fall in the first 2048 bytes; a node's
        // 1024 bytes must lie inside the file, and the depth cap stops a cycle of child pointers
        // from recursing without end.
        if (page < 4 || at + 1024 > bytes.size() || depth > 40) {
            *problem = QStringLiteral("bad page %1").arg(page);
            return;
        }
        const int count = int(u32(at));
        if (count > maxKeys) {
            *problem = QStringLiteral("page %1 holds %2 keys").arg(page).arg(count);
            return;
        }
        // A node is a leaf when the four bytes after its last item, where a branch keeps its
        // rightmost child, are zero; the layout test's leaf with one 16-byte item has them at
        // offset 24.
        const bool leaf = u32(at + 8 + count * itemLength) == 0;
        QByteArray previous = low;
        // The loop runs count + 1 times so that a branch also visits its rightmost child, whose
        // upper bound is this node's own high bound.
        for (int i = 0; i <= count; ++i) {
            const QByteArray key = i < count ? bytes.mid(at + 8 + i * itemLength + 4, keyLength) : high;
            // Each key must be neither before its predecessor (the previous key or the low bound)
            // nor after the high bound; empty bounds are skipped.
            if (i < count && ((!previous.isEmpty() && before(key, previous)) || (!high.isEmpty() && before(high, key))))
                *problem = QStringLiteral("key out of order in page %1").arg(page);
            if (leaf) {
                if (i == count)
                    break;
                ++entries;
            } else {
                visit(u32(at + 8 + i * itemLength), depth + 1, previous, key);
            }
            previous = key;
        }
        // The first leaf reached fixes the expected depth, and a later leaf at any other depth is
        // a fault.
        if (leaf) {
            if (leafDepth < 0)
                leafDepth = depth;
            if (leafDepth != depth)
                *problem = QStringLiteral("leaves at depths %1 and %2").arg(leafDepth).arg(depth);
        }
    };
    // The first four bytes of the tag header give the root block, and the root starts with no
    // bounds.
    visit(u32(tagHeader), 0, {}, {});
    // -1 marks any problem, so a caller comparing the count with the model fails as well.
    return problem->isEmpty() ? entries : -1;
}

} // namespace

class TestMdxFile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void fileFollowsDbaseLayout();
    void randomChangesMatchModel_data();
    void randomChangesMatchModel();
    void uniqueTagRefusesDuplicateAndWritesNothing();
    void bulkBuildReplacesTag_data();
    void bulkBuildReplacesTag();
    void perlWalksEveryTag();
    void fortySevenTagsAndDrop();
    void damagedFilesAreRefused_data();
    void damagedFilesAreRefused();
    void bulkBuildOfThreeMillionKeys();
};

void TestMdxFile::fileFollowsDbaseLayout()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("STACION.MDX"));
    MdxFile mdx;
    // The name is passed in lower case; the header check at offset 4 expects it in upper case,
    // zero-padded to 16 bytes.
    QVERIFY(mdx.create(path, QStringLiteral("stacion")));
    // The last two flags are unique and descending, as the reopened tags confirm; numeric and date
    // tags pass length 0 and get their fixed 12 and 8 bytes.
    QVERIFY(mdx.addTag({QStringLiteral("id"), QStringLiteral("ID"), IndexKeyType::Numeric, 0, true, false}));
    QVERIFY(
        mdx.addTag({QStringLiteral("TIP_STAC"), QStringLiteral("TIP_STAC"), IndexKeyType::Numeric, 0, false, false}));
    QVERIFY(
        mdx.addTag({QStringLiteral("NAME"), QStringLiteral("FAMILY+NAME"), IndexKeyType::Character, 45, false, false}));
    QVERIFY(mdx.addTag({QStringLiteral("DAY"), QStringLiteral("T_DAY"), IndexKeyType::Date, 0, false, true}));
    // Tag names match without regard to case: 'Id' here and 'id' later both reach the tag stored
    // as 'ID'.
    QVERIFY(mdx.insert(QStringLiteral("Id"), IndexKey::numeric(7), 1));
    QVERIFY(mdx.flush());

    const QByteArray b = fileBytes(path);
    const auto u16 = [&](qsizetype at) { return int(qFromLittleEndian<quint16>(b.constData() + at)); };
    const auto u32 = [&](qsizetype at) { return qFromLittleEndian<quint32>(b.constData() + at); };
    QCOMPARE(int(b[0]), 2);
    QCOMPARE(b.mid(4, 16), QByteArray("STACION\0\0\0\0\0\0\0\0\0", 16));
    QCOMPARE(u16(20), 2);
    // u16 at 22 is the block size in bytes; the damaged-file test sets it to 2048 to force a
    // refusal.
    QCOMPARE(u16(22), 1024);
    QCOMPARE(int(b[24]), 1);
    QCOMPARE(int(b[25]), 48);
    QCOMPARE(int(b[26]), 32);
    QCOMPARE(u16(28), 4);
    // u32 at 32 counts 512-byte pages to the end of the file, so it must equal the file size.
    QCOMPARE(qint64(u32(32)) * 512, b.size());

    struct Expected
    {
        const char *name;
        char type;
        int left, right, parent; // threads of the binary tree of names, by entry number
        int format, keyLength, maxKeys, secondary, itemLength, unique;
        const char *expression;
    };
    // Names form a binary search tree over entries numbered from 1, with 0 meaning none: ID (1)
    // has DAY (4) on its left and TIP_STAC (2) on its right, and NAME (3) is left of TIP_STAC.
    // Item length is the key plus four bytes, rounded up to a multiple of four, so 4 + 45 = 49
    // becomes 52.
    const Expected expected[] = {
        {"ID", 'N', 4, 2, 0, 0x50, 12, 63, 0, 16, 1, "ID"},
        {"TIP_STAC", 'N', 3, 0, 1, 0x10, 12, 63, 0, 16, 0, "TIP_STAC"},
        {"NAME", 'C', 0, 0, 2, 0x10, 45, 19, 0, 52, 0, "FAMILY+NAME"},
        {"DAY", 'D', 0, 0, 1, 0x18, 8, 84, 1, 12, 0, "T_DAY"},
    };
    for (int i = 0; i < 4; ++i) {
        const Expected &e = expected[i];
        const qsizetype entry = 544 + i * 32;
        QCOMPARE(b.mid(entry + 4, 11), QByteArray(e.name).leftJustified(11, '\0'));
        QCOMPARE(int(b[entry + 15]), 0x10);
        QCOMPARE(int(b[entry + 16]), e.left);
        QCOMPARE(int(b[entry + 17]), e.right);
        QCOMPARE(int(b[entry + 18]), e.parent);
        QCOMPARE(int(b[entry + 19]), 2);
        QCOMPARE(b[entry + 20], e.type);
        const qsizetype header = qsizetype(u32(entry)) * 512;
        // Every tag header starts on a 1024-byte block boundary.
        QCOMPARE(header % 1024, 0);
        QCOMPARE(int(quint8(b[header + 8])), e.format);
        QCOMPARE(b[header + 9], e.type);
        QCOMPARE(u16(header + 12), e.keyLength);
        QCOMPARE(u16(header + 14), e.maxKeys);
        QCOMPARE(u16(header + 16), e.secondary);
        QCOMPARE(u16(header + 18), e.itemLength);
        QCOMPARE(int(b[header + 23]), e.unique);
        QCOMPARE(QByteArray(b.constData() + header + 24), QByteArray(e.expression));
    }
    // The one key of ID sits in a leaf: record number, then the BCD key, then four zero bytes.
    const qsizetype root = qsizetype(u32(qsizetype(u32(544)) * 512)) * 512;
    QCOMPARE(u32(root), 1u);
    QCOMPARE(u32(root + 8), 1u);
    QCOMPARE(b.mid(root + 12, 12), IndexKey::numeric(7));
    QCOMPARE(u32(root + 24), 0u);

    MdxFile reopened;
    // The second argument opens the file read-only, which is why the insert below must fail with
    // ReadOnly.
    QVERIFY(reopened.open(path, true));
    const QList<MdxTagInfo> tags = reopened.tags();
    QCOMPARE(tags.size(), 4);
    QCOMPARE(tags[0].name, QStringLiteral("ID"));
    QVERIFY(tags[0].unique);
    QCOMPARE(tags[2].keyLength, 45);
    QCOMPARE(tags[2].expression, QStringLiteral("FAMILY+NAME"));
    QVERIFY(tags[3].descending);
    QCOMPARE(tags[3].keyType, IndexKeyType::Date);
    // The seek on the reopened file shows that the key written before flush was read back from
    // disk.
    QCOMPARE(reopened.seek(QStringLiteral("id"), IndexKey::numeric(7)).value(), QList<quint32>{1});
    QCOMPARE(reopened.insert(QStringLiteral("ID"), IndexKey::numeric(8), 2).code(), XbaseErrorCode::ReadOnly);
}

void TestMdxFile::randomChangesMatchModel_data()
{
    QTest::addColumn<char>("type");
    QTest::addColumn<int>("keyLength");
    QTest::addColumn<bool>("descending");
    QTest::newRow("C 100, 9 keys a block") << 'C' << 100 << false;
    QTest::newRow("C 3") << 'C' << 3 << false;
    QTest::newRow("C 40 descending") << 'C' << 40 << true;
    QTest::newRow("N") << 'N' << 12 << false;
    QTest::newRow("D descending") << 'D' << 8 << true;
}

void TestMdxFile::randomChangesMatchModel()
{
    QFETCH(char, type);
    QFETCH(int, keyLength);
    QFETCH(bool, descending);
    const IndexKeyType keyType = IndexKeyType(type);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("t.mdx"));
    const QString tag = QStringLiteral("KEY");
    // The seed differs for each row, so each key type and direction draws its own sequence.
    QRandomGenerator random(11u + quint32(keyLength) + (descending ? 1000u : 0u));
    // The model orders keys with the tag's own comparator, so its iteration order is the walk
    // order the file must produce.
    Model model(KeyOrder{keyType, descending});
    auto mdx = std::make_unique<MdxFile>();
    QVERIFY(mdx->create(path, QStringLiteral("T")));
    // A second tag shares the file's blocks with the one under test.
    QVERIFY(mdx->addTag({QStringLiteral("OTHER"), QStringLiteral("RECNO()"), IndexKeyType::Numeric, 0, false, false}));
    QVERIFY(mdx->addTag({tag, QStringLiteral("FIELD"), keyType, keyLength, false, descending}));
    // Record numbers only grow, so among equal keys insertion order and record order agree.
    quint32 nextRecno = 1;
    const int operations = 6000;
    for (int step = 0; step < operations; ++step) {
        // For the first two thirds of the steps, 70% insert and the tree grows; after that only
        // 20% insert and removals thin it out.
        const bool growing = step < operations * 2 / 3;
        if (model.empty() || random.bounded(100) < (growing ? 70 : 20)) {
            const QByteArray key = randomKey(random, keyType, keyLength);
            QVERIFY(mdx->insert(tag, key, nextRecno));
            // Every insert also goes into OTHER, so both tags take and free blocks of the same
            // file as they grow and shrink.
            QVERIFY(mdx->insert(QStringLiteral("OTHER"), IndexKey::numeric(nextRecno), nextRecno));
            model.insert({key, nextRecno++});
        } else {
            // A random entry, reached by advancing from the start, is removed from both the file
            // and the model by its exact key and record number.
            auto victim = model.begin();
            std::advance(victim, random.bounded(int(model.size())));
            const XbaseStatus removed = mdx->remove(tag, victim->first, victim->second);
            QVERIFY2(removed, qPrintable(removed.errorString()));
            model.erase(victim);
        }
        // Every 500 steps the walk and the raw tree are checked, then the MdxFile is replaced by
        // one opened from the path, so later steps work on state read back from disk.
        if (step % 500 == 499) {
            QCOMPARE(walked(*mdx, tag), modelEntries(model));
            QString problem;
            QCOMPARE(checkTreeShape(path, tag, &problem), qint64(model.size()));
            QVERIFY2(problem.isEmpty(), qPrintable(problem));
            mdx = std::make_unique<MdxFile>();
            QVERIFY(mdx->open(path));
        }
    }
    QCOMPARE(walked(*mdx, tag), modelEntries(model));
    // Nothing is ever removed from OTHER, so it holds one entry for each record number issued.
    QCOMPARE(mdx->entryCount(QStringLiteral("OTHER")).value(), qint64(nextRecno - 1));
    // Record 999999 is never issued, so this removal must fail with NotFound.
    QCOMPARE(mdx->remove(tag, randomKey(random, keyType, keyLength), 999999).code(), XbaseErrorCode::NotFound);

    // Seeks, ranges and membership agree with the model.
    for (int i = 0; i < 40; ++i) {
        QByteArray lo = randomKey(random, keyType, keyLength);
        QByteArray hi = randomKey(random, keyType, keyLength);
        // lo and hi are put into ascending key order regardless of the tag's direction, matching
        // the inclusive bounds used for the expected lists.
        if (IndexKey::compare(keyType, hi, lo) < 0)
            std::swap(lo, hi);
        QList<quint32> expected;
        QList<quint32> equal;
        for (const auto &[key, recno] : model) {
            if (IndexKey::compare(keyType, key, lo) >= 0 && IndexKey::compare(keyType, key, hi) <= 0)
                expected.append(recno);
            if (IndexKey::compare(keyType, key, lo) == 0)
                equal.append(recno);
        }
        QCOMPARE(mdx->range(tag, lo, hi).value(), expected);
        QCOMPARE(mdx->seek(tag, lo).value(), equal);
        QCOMPARE(mdx->contains(tag, lo).value(), !equal.isEmpty());
        // find returns the first entry at or after lo in index order, which for the model is
        // lower_bound under the same comparator.
        const auto near = mdx->find(tag, lo);
        const auto bound = model.lower_bound(lo);
        QVERIFY(near.ok());
        QCOMPARE(near.value().has_value(), bound != model.end());
        if (bound != model.end())
            QCOMPARE(near.value()->recno, bound->second);
    }
}

void TestMdxFile::uniqueTagRefusesDuplicateAndWritesNothing()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("MES.MDX"));
    MdxFile mdx;
    QVERIFY(mdx.create(path, QStringLiteral("MES")));
    QVERIFY(mdx.addTag({QStringLiteral("KOD"), QStringLiteral("KOD"), IndexKeyType::Numeric, 0, true, false}));
    // Keys run from 10 to 5000 in steps of 10, so 2500 belongs to record 250.
    for (quint32 i = 1; i <= 500; ++i)
        QVERIFY(mdx.insert(QStringLiteral("KOD"), IndexKey::numeric(i * 10), i));
    QVERIFY(mdx.flush());
    // The bytes are saved so the refused insert and the refused build can both be shown to leave
    // the file unchanged.
    const QByteArray before = fileBytes(path);

    const XbaseStatus refused = mdx.insert(QStringLiteral("KOD"), IndexKey::numeric(2500), 501);
    QCOMPARE(refused.code(), XbaseErrorCode::DuplicateKey);
    QVERIFY2(refused.errorString().contains(QStringLiteral("2500")), qPrintable(refused.errorString()));
    QVERIFY(refused.errorString().contains(QStringLiteral("KOD")));
    QCOMPARE(fileBytes(path), before);

    IndexKeyList keys(IndexKey::NumericLength);
    keys.append(IndexKey::numeric(1), 1);
    keys.append(IndexKey::numeric(2), 2);
    keys.append(IndexKey::numeric(1), 3);
    // Key 1 appears on records 1 and 3, so the bulk build must refuse before touching the file.
    QCOMPARE(mdx.build(QStringLiteral("KOD"), keys).code(), XbaseErrorCode::DuplicateKey);
    QCOMPARE(fileBytes(path), before);

    // The same key on another record is fine once the first is gone.
    QVERIFY(mdx.remove(QStringLiteral("KOD"), IndexKey::numeric(2500), 250));
    QVERIFY(mdx.insert(QStringLiteral("KOD"), IndexKey::numeric(2500), 501));
    QCOMPARE(mdx.seek(QStringLiteral("KOD"), IndexKey::numeric(2500)).value(), QList<quint32>{501});
}

void TestMdxFile::bulkBuildReplacesTag_data()
{
    QTest::addColumn<int>("count");
    QTest::newRow("empty") << 0;
    QTest::newRow("one") << 1;
    // Twenty-byte keys make 24-byte items: 42 fill one block, 43 need a second level, and 30000
    // need three.
    QTest::newRow("one full block") << 42;
    QTest::newRow("one more") << 43;
    QTest::newRow("three levels") << 30000;
}

void TestMdxFile::bulkBuildReplacesTag()
{
    QFETCH(int, count);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("b.mdx"));
    const QString tag = QStringLiteral("NAME");
    QRandomGenerator random(3u + quint32(count));
    Model model(KeyOrder{IndexKeyType::Character, false});
    IndexKeyList list(20);
    for (int i = 0; i < count; ++i) {
        // Keys are numbers from 0 to count/2, so about half repeat; with count 0 the loop draws
        // nothing.
        const QByteArray key = IndexKey::character(QByteArray::number(random.bounded(count / 2 + 1)), 20);
        list.append(key, quint32(i + 1));
        model.insert({key, quint32(i + 1)});
    }
    MdxFile mdx;
    QVERIFY(mdx.create(path, QStringLiteral("B")));
    QVERIFY(mdx.addTag({tag, QStringLiteral("NAME"), IndexKeyType::Character, 20, false, false}));
    // 300 stale entries fill the tag first, so the build must replace the tree rather than add to
    // it.
    for (quint32 i = 1; i <= 300; ++i)
        QVERIFY(mdx.insert(tag, "stale", i));
    QVERIFY(mdx.build(tag, list));
    QCOMPARE(walked(mdx, tag), modelEntries(model));
    QString problem;
    QCOMPARE(checkTreeShape(path, tag, &problem), qint64(count));
    QVERIFY2(problem.isEmpty(), qPrintable(problem));

    // The built tree takes later changes, reusing the blocks the old tree let go.
    const qint64 size = QFileInfo(path).size();
    for (quint32 i = 1; i <= 200; ++i) {
        const QByteArray key = IndexKey::character(QByteArray::number(i), 20);
        QVERIFY(mdx.insert(tag, key, 100000 + i));
        model.insert({key, 100000 + i});
    }
    QCOMPARE(walked(mdx, tag), modelEntries(model));
    QCOMPARE(checkTreeShape(path, tag, &problem), qint64(model.size()));
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    if (count < 1000)
        QCOMPARE(QFileInfo(path).size(), size);
}

void TestMdxFile::perlWalksEveryTag()
{
    // Without the external walker there is nothing to compare against, so the test is skipped.
    if (!indexoracle::perlIndexAvailable())
        QSKIP("Perl XBase::Index (libdbd-xbase-perl) is not installed");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("TODAY.MDX"));
    struct TagCase
    {
        QString name;
        IndexKeyType type;
        int length;
        bool descending;
    };
    const QList<TagCase> cases = {{QStringLiteral("OTDELENIE"), IndexKeyType::Character, 30, false},
                                  {QStringLiteral("TIP_STAC"), IndexKeyType::Numeric, 12, false},
                                  {QStringLiteral("T_DAY"), IndexKeyType::Date, 8, false},
                                  {QStringLiteral("BYNAME"), IndexKeyType::Character, 10, true}};
    MdxFile mdx;
    QVERIFY(mdx.create(path, QStringLiteral("ToDay")));
    QRandomGenerator random(77u);
    std::vector<Model> models;
    for (const TagCase &c : cases) {
        QVERIFY(mdx.addTag({c.name, c.name, c.type, c.length, false, c.descending}));
        models.emplace_back(KeyOrder{c.type, c.descending});
    }
    // The first tag is bulk built, the others grow by inserts.
    IndexKeyList list(30);
    // Every record gets a key in each of the four tags; character keys are numbers below 100000,
    // padded to the tag's length.
    for (quint32 recno = 1; recno <= 5000; ++recno) {
        for (int t = 0; t < cases.size(); ++t) {
            const TagCase &c = cases[t];
            QByteArray key = c.type == IndexKeyType::Character
                                 ? IndexKey::character(QByteArray::number(random.bounded(100000)), c.length)
                                 : randomKey(random, c.type, c.length);
            models[size_t(t)].insert({key, recno});
            if (t == 0)
                list.append(key, recno);
            else
                QVERIFY(mdx.insert(c.name, key, recno));
        }
    }
    // The build runs after all inserts into the other tags, so one file holds bulk-built and
    // insert-grown trees side by side.
    QVERIFY(mdx.build(cases[0].name, list));
    QVERIFY(mdx.flush());
    auto checkAll = [&]() {
        for (int t = 0; t < cases.size(); ++t) {
            QString error;
            // The external walker reads the flushed file without MdxFile, so agreement shows the
            // bytes on disk, not just this class's view of them.
            const indexoracle::Entries perl = indexoracle::perlWalk(path, cases[t].name, &error);
            QVERIFY2(error.isEmpty(), qPrintable(error));
            QCOMPARE(perl, modelEntries(models[size_t(t)]));
        }
    };
    checkAll();
    // A failure inside the lambda only returns from the lambda, so the test checks for failure and
    // stops here.
    if (QTest::currentTestFailed())
        return;
    // 4000 of each tag's 5000 entries are removed at random, shrinking every tree before the
    // second external walk.
    for (int t = 0; t < cases.size(); ++t) {
        Model &model = models[size_t(t)];
        for (int i = 0; i < 4000; ++i) {
            auto victim = model.begin();
            std::advance(victim, random.bounded(int(model.size())));
            QVERIFY(mdx.remove(cases[t].name, victim->first, victim->second));
            model.erase(victim);
        }
    }
    QVERIFY(mdx.flush());
    checkAll();
}

void TestMdxFile::fortySevenTagsAndDrop()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("many.mdx"));
    MdxFile mdx;
    QVERIFY(mdx.create(path, QStringLiteral("MANY")));
    QRandomGenerator random(47u);
    QStringList names;
    // Random names can repeat; a repeat is skipped, so this loop may add fewer than MaxTags tags,
    // and the loop below fills the rest.
    for (int i = 0; i < MdxFile::MaxTags; ++i) {
        const QString name = QStringLiteral("T%1").arg(random.bounded(1000000));
        if (names.contains(name))
            continue;
        names.append(name);
        QVERIFY(mdx.addTag({name, name, IndexKeyType::Character, 4, false, false}));
        // Each tag's only key is the last four characters of its name, matching its key length of
        // 4.
        QVERIFY(mdx.insert(name, name.toLatin1().right(4), quint32(i + 1)));
    }
    while (names.size() < MdxFile::MaxTags) {
        const QString name = QStringLiteral("X%1").arg(names.size());
        names.append(name);
        QVERIFY(mdx.addTag({name, name, IndexKeyType::Character, 4, false, false}));
        QVERIFY(mdx.insert(name, name.toLatin1().right(4), 1));
    }
    // A full table, a name already in use and a name starting with a digit are each refused with
    // InvalidArgument.
    QCOMPARE(
        mdx.addTag({QStringLiteral("ONEMORE"), QStringLiteral("A"), IndexKeyType::Character, 4, false, false}).code(),
        XbaseErrorCode::InvalidArgument);
    QCOMPARE(mdx.addTag({names[3], QStringLiteral("A"), IndexKeyType::Character, 4, false, false}).code(),
             XbaseErrorCode::InvalidArgument);
    QCOMPARE(
        mdx.addTag({QStringLiteral("9LIVES"), QStringLiteral("A"), IndexKeyType::Character, 4, false, false}).code(),
        XbaseErrorCode::InvalidArgument);

    // Dropping by a lower-case name works, since names match without regard to case.
    QVERIFY(mdx.dropTag(names[0].toLower()));
    QVERIFY(mdx.dropTag(names[20]));
    // Index 20 is removed before index 0 so that it still refers to the tag dropped above.
    names.removeAt(20);
    names.removeAt(0);
    QCOMPARE(mdx.dropTag(QStringLiteral("NOSUCH")).code(), XbaseErrorCode::NotFound);
    QVERIFY(mdx.flush());

    // The binary tree of names in the table, walked in order, lists every remaining tag sorted.
    const QByteArray b = fileBytes(path);
    QCOMPARE(int(qFromLittleEndian<quint16>(b.constData() + 28)), names.size());
    QStringList inOrder;
    // An in-order walk from entry 1 follows the left link at byte 16 and the right link at byte
    // 17; the cap of 100 names ends the walk if the links form a cycle.
    std::function<void(int)> visit = [&](int entry) {
        if (entry == 0 || inOrder.size() > 100)
            return;
        const qsizetype at = 544 + (entry - 1) * 32;
        visit(quint8(b[at + 16]));
        inOrder.append(QString::fromLatin1(QByteArray(b.constData() + at + 4).left(11)));
        visit(quint8(b[at + 17]));
    };
    visit(1);
    QStringList sorted = names;
    std::sort(sorted.begin(), sorted.end());
    QCOMPARE(inOrder, sorted);

    MdxFile reopened;
    QVERIFY(reopened.open(path));
    QCOMPARE(reopened.tags().size(), names.size());
    // Each remaining tag still holds its one key after the drops and the reopen.
    for (const QString &name : std::as_const(names))
        QCOMPARE(reopened.entryCount(name).value(), qint64(1));
    if (indexoracle::perlIndexAvailable()) {
        QString error;
        const indexoracle::Entries perl = indexoracle::perlWalk(path, names.last(), &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(perl.size(), 1);
    }
}

void TestMdxFile::damagedFilesAreRefused_data()
{
    QTest::addColumn<QString>("damage");
    QTest::newRow("block size") << QStringLiteral("block size");
    QTest::newRow("cut header") << QStringLiteral("cut");
    QTest::newRow("tag header outside") << QStringLiteral("tag header");
    QTest::newRow("too many keys in a block") << QStringLiteral("count");
    QTest::newRow("child loops to its parent") << QStringLiteral("loop");
}

void TestMdxFile::damagedFilesAreRefused()
{
    QFETCH(QString, damage);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("d.mdx"));
    {
        MdxFile mdx;
        QVERIFY(mdx.create(path, QStringLiteral("D")));
        QVERIFY(mdx.addTag({QStringLiteral("ID"), QStringLiteral("ID"), IndexKeyType::Numeric, 0, false, false}));
        IndexKeyList list(IndexKey::NumericLength);
        // 500 numeric keys exceed the 63 a block holds, so the root is a branch with children.
        for (quint32 i = 1; i <= 500; ++i)
            list.append(IndexKey::numeric(i), i);
        QVERIFY(mdx.build(QStringLiteral("ID"), list));
    }
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QByteArray b = file.readAll();
    const auto u32 = [&](qsizetype at) { return qFromLittleEndian<quint32>(b.constData() + at); };
    const qsizetype tagHeader = qsizetype(u32(544)) * 512;
    const qsizetype root = qsizetype(u32(tagHeader)) * 512;
    // Each row damages one field: the block size becomes 0x0800 (2048), the file is cut to 1500
    // bytes, the first tag's header points to block 100000, the root claims 200 keys, or the
    // root's first child pointer names the root itself.
    if (damage == u"block size") {
        b[22] = 0;
        b[23] = 8;
    } else if (damage == u"cut") {
        b.truncate(1500);
    } else if (damage == u"tag header") {
        qToLittleEndian<quint32>(100000, b.data() + 544);
    } else if (damage == u"count") {
        qToLittleEndian<quint32>(200, b.data() + root);
    } else {
        qToLittleEndian<quint32>(quint32(root / 512), b.data() + root + 8); // first child: the root itself
    }
    // The file is emptied before it is rewritten, so the truncated copy really ends up shorter.
    file.resize(0);
    file.seek(0);
    file.write(b);
    file.close();

    MdxFile mdx;
    const XbaseStatus opened = mdx.open(path);
    // Some damage is caught on open and the rest only when the tag is walked; either way the error
    // is BadFile and names the file.
    if (!opened) {
        QCOMPARE(opened.code(), XbaseErrorCode::BadFile);
        QVERIFY(opened.errorString().contains(path));
        return;
    }
    const XbaseStatus walkedStatus = mdx.walk(QStringLiteral("ID"), [](QByteArrayView, quint32) { return true; });
    QCOMPARE(walkedStatus.code(), XbaseErrorCode::BadFile);
    QVERIFY(walkedStatus.errorString().contains(path));
    // A rebuild cures the tag.
    IndexKeyList list(IndexKey::NumericLength);
    list.append(IndexKey::numeric(1), 1);
    QVERIFY(mdx.build(QStringLiteral("ID"), list));
    QCOMPARE(mdx.entryCount(QStringLiteral("ID")).value(), qint64(1));
}

void TestMdxFile::bulkBuildOfThreeMillionKeys()
{
    // The test runs only when the environment variable is set, because it builds three million
    // keys.
    if (qEnvironmentVariableIsEmpty("MEDAROK_BENCH"))
        QSKIP("a timing run: set MEDAROK_BENCH=1");
    constexpr int count = 3000000;
    constexpr int keyLength = indexoracle::BenchmarkKeyLength;
    IndexKeyList list(keyLength);
    // benchmarkKeys fills the list and returns a baseline holding the smallest key, which is used
    // below.
    const indexoracle::SortBaseline baseline = indexoracle::benchmarkKeys(count, list);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big.mdx"));
    MdxFile mdx;
    QVERIFY(mdx.create(path, QStringLiteral("BIG")));
    QVERIFY(
        mdx.addTag({QStringLiteral("KEY"), QStringLiteral("KEY"), IndexKeyType::Character, keyLength, false, false}));
    // The timing covers both build and flush, so the reported figure includes writing the file.
    QElapsedTimer timer;
    timer.start();
    QVERIFY(mdx.build(QStringLiteral("KEY"), list));
    QVERIFY(mdx.flush());
    const qint64 buildMs = timer.elapsed();
    indexoracle::reportBuild("MDX", count, buildMs, baseline);

    QString problem;
    QCOMPARE(checkTreeShape(path, QStringLiteral("KEY"), &problem), qint64(count));
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    // find from the smallest key must land on that exact key, which shows the leftmost leaf can be
    // reached.
    const auto first = mdx.find(QStringLiteral("KEY"), baseline.smallest);
    QVERIFY(first.ok() && first.value());
    QCOMPARE(first.value()->key, baseline.smallest);
}

QTEST_GUILESS_MAIN(TestMdxFile)
#include "TestMdxFile.moc"
