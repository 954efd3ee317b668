#include "NtxCursor.h"
#include "NtxFile.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <vector>

using namespace xbase;

namespace {

constexpr int kKeyLength = 8;

struct Index
{
    QTemporaryDir dir;
    NtxFile file;
    std::vector<IndexEntry> order; // every entry in key order, as a full walk gives it

    QString path() const { return dir.filePath(QStringLiteral("t.ntx")); }

    // `count` entries inserted in random order with keys that repeat, so that the tree has branch entries, pages
    // not full and runs of equal keys.
    bool make(int count, quint32 seed = 7)
    {
        if (!file.create(path(), "KEY", kKeyLength))
            return false;
        QRandomGenerator random(seed);
        for (int i = 1; i <= count; ++i) {
            const QByteArray key = QByteArray::number(random.bounded(count / 3 + 1)).rightJustified(kKeyLength, '0');
            if (!file.insert(key, quint32(i)))
                return false;
        }
        return reread();
    }
    bool reread()
    {
        order.clear();
        return bool(file.walk([this](QByteArrayView key, quint32 recno) {
            order.push_back({key.toByteArray(), recno});
            return true;
        }));
    }
};

bool same(const IndexEntry &a, const IndexEntry &b)
{
    return a.key == b.key && a.recno == b.recno;
}

} // namespace

class TestNtxCursor : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Entry by entry both ways, the cursor passes every entry of the walk, in its order, and stops at the ends.
    void stepsThroughEveryEntryBothWays_data()
    {
        QTest::addColumn<int>("count");
        QTest::newRow("one leaf") << 20;
        QTest::newRow("three levels") << 6000;
    }
    void stepsThroughEveryEntryBothWays()
    {
        QFETCH(int, count);
        Index index;
        QVERIFY(index.make(count));
        NtxCursor cursor(index.file);
        QVERIFY(cursor.first().value());
        for (size_t i = 0; i < index.order.size(); ++i) {
            QVERIFY2(same(cursor.entry(), index.order[i]), qPrintable(QString::number(i)));
            QCOMPARE(cursor.skip(1).value(), i + 1 < index.order.size() ? 1 : 0);
        }
        QVERIFY(same(cursor.entry(), index.order.back()));
        QVERIFY(cursor.last().value());
        for (size_t i = index.order.size(); i-- > 0;) {
            QVERIFY2(same(cursor.entry(), index.order[i]), qPrintable(QString::number(i)));
            QCOMPARE(cursor.skip(-1).value(), i > 0 ? -1 : 0);
        }
        QCOMPARE(cursor.share(), 0.0);
    }

    // Long jumps land where counting entries would, and stop at the ends with the distance really moved.
    void skipsLikeCounting()
    {
        Index index;
        QVERIFY(index.make(6000));
        const int total = int(index.order.size());
        NtxCursor cursor(index.file);
        QVERIFY(cursor.first().value());
        int at = 0;
        for (int jump : {1000, 2345, -17, 2000, 5000, -9000, 77}) {
            const int target = std::clamp(at + jump, 0, total - 1);
            QCOMPARE(cursor.skip(jump).value(), target - at);
            at = target;
            QVERIFY(same(cursor.entry(), index.order[size_t(at)]));
        }
    }

    // The near seek, the seek of one entry among equal keys, and the proportional place.
    void seeksAndShares()
    {
        Index index;
        QVERIFY(index.make(6000));
        NtxCursor cursor(index.file);
        const IndexEntry &middle = index.order[3000];
        QVERIFY(cursor.seek(middle.key).value());
        QCOMPARE(cursor.entry().key, middle.key);
        QVERIFY(cursor.seekEntry(middle.key, middle.recno).value());
        QVERIFY(same(cursor.entry(), middle));
        // A key between two stored ones lands on the next; one past every key on the last entry.
        QVERIFY(cursor.seek(QByteArray(middle.key).append('5').left(kKeyLength)).value());
        QVERIFY(cursor.entry().key >= middle.key);
        QVERIFY(cursor.seek(QByteArray(kKeyLength, '9')).value());
        QVERIFY(same(cursor.entry(), index.order.back()));
        QCOMPARE(cursor.share(), 1.0);
        QVERIFY(cursor.toShare(0).value());
        QVERIFY(same(cursor.entry(), index.order.front()));
        QVERIFY(cursor.toShare(1).value());
        QVERIFY(same(cursor.entry(), index.order.back()));
        // Half way lands near the middle and says so.
        QVERIFY(cursor.toShare(0.5).value());
        QVERIFY(std::abs(cursor.share() - 0.5) < 0.1);
        const auto place = std::find_if(index.order.begin(), index.order.end(),
                                        [&](const IndexEntry &e) { return same(e, cursor.entry()); });
        QVERIFY(std::abs(double(place - index.order.begin()) / double(index.order.size()) - 0.5) < 0.1);
    }

    // Another program changes the index between two moves: the place is found again by its entry and the walk
    // goes on through the new order.
    void followsAnotherWritersChanges()
    {
        Index index;
        QVERIFY(index.make(3000));
        index.file.close();
        NtxFile reader;
        QVERIFY(reader.open(index.path(), true));
        NtxCursor cursor(reader);
        QVERIFY(cursor.first().value());
        QCOMPARE(cursor.skip(1500).value(), 1500);
        const IndexEntry here = cursor.entry();

        NtxFile writer;
        QVERIFY(writer.open(index.path()));
        for (int i = 0; i < 400; ++i)
            QVERIFY(writer.insert(QByteArray::number(i % 50).rightJustified(kKeyLength, '0'), quint32(10000 + i)));
        QVERIFY(writer.remove(index.order[1501].key, index.order[1501].recno));
        QVERIFY(writer.flush());
        QVERIFY(index.file.open(index.path(), true));
        QVERIFY(index.reread());
        writer.close();

        const auto at = std::find_if(index.order.begin(), index.order.end(), [&](const IndexEntry &e) { return same(e, here); });
        QVERIFY(at != index.order.end());
        QCOMPARE(cursor.skip(1).value(), 1);
        QVERIFY(same(cursor.entry(), *(at + 1)));
        QCOMPARE(cursor.skip(-2).value(), -2);
        QVERIFY(same(cursor.entry(), *(at - 1)));
    }
};

QTEST_GUILESS_MAIN(TestNtxCursor)
#include "TestNtxCursor.moc"
