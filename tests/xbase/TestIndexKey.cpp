/*
 * Checks the key encodings and the in-memory key list used by the index code. Numeric keys are
 * matched against fixed 12-byte encodings and against plain double order, text parsing against
 * numeric(), date text against a little-endian Julian-day double, and character keys against
 * unsigned byte order with space padding. The IndexKeyList tests append keys with record numbers,
 * sort them, and read recnoAt back to show that sorting is stable in both directions, even when
 * many keys share their first bytes.
 */
#include "IndexKey.h"
#include "IndexKeyList.h"

#include <QRandomGenerator>
#include <QTest>
#include <QtEndian>

#include <algorithm>
#include <numeric>

using namespace xbase;

class TestIndexKey : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void numericKeyIsDbaseBcd_data();
    void numericKeyIsDbaseBcd();
    void numericKeysOrderByValue();
    void numericTextIsCheckedLikeTheField_data();
    void numericTextIsCheckedLikeTheField();
    void dateKeyIsJulianDayDouble_data();
    void dateKeyIsJulianDayDouble();
    void characterKeysCompareUnsignedAndByPrefix();
    void keyListSortsStablyInBothDirections();
    void keyListSortsKeysAlikeInTheirFirstBytes();
};

void TestIndexKey::numericKeyIsDbaseBcd_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QByteArray>("bcd");
    // Each expected encoding is 12 bytes, and the check also decodes it back, so every row must
    // round-trip exactly.
    QTest::newRow("1") << 1.0 << QByteArray::fromHex("350410000000000000000000");
    QTest::newRow("10") << 10.0 << QByteArray::fromHex("360410000000000000000000");
    QTest::newRow("123.45") << 123.45 << QByteArray::fromHex("371412345000000000000000");
    QTest::newRow("-5") << -5.0 << QByteArray::fromHex("358450000000000000000000");
    QTest::newRow("0.05") << 0.05 << QByteArray::fromHex("330450000000000000000000");
    QTest::newRow("stay id 1234567890") << 1234567890.0 << QByteArray::fromHex("3e2412345678900000000000");
    QTest::newRow("0") << 0.0 << QByteArray::fromHex("340400000000000000000000");
}

void TestIndexKey::numericKeyIsDbaseBcd()
{
    QFETCH(double, value);
    QFETCH(QByteArray, bcd);
    QCOMPARE(IndexKey::numeric(value).toHex(), bcd.toHex());
    QCOMPARE(IndexKey::numericValue(bcd), value);
}

void TestIndexKey::numericKeysOrderByValue()
{
    // A fixed seed keeps the values, and so any failing pair, reproducible.
    QRandomGenerator random(5u);
    // 0.0 and -0.0 must compare equal, since neither is less than the other; the tiny and
    // eleven-digit values test the ends of the range.
    QList<double> values = {0.0, -0.0, 1e-7, -1e-7, 99999999999.0, -99999999999.0, 5.0, 50.0, 0.5, -0.5, -50.0};
    for (int i = 0; i < 300; ++i)
        values.append(std::round((random.generateDouble() - 0.5) * std::pow(10.0, random.bounded(12))) / 100.0);
    for (const double a : values) {
        for (const double b : values) {
            // All 311 × 311 ordered pairs are checked, and compare must return exactly -1, 0 or 1,
            // not just a value of the right sign.
            const int expected = a < b ? -1 : (a > b ? 1 : 0);
            const int actual = IndexKey::compare(IndexKeyType::Numeric, IndexKey::numeric(a), IndexKey::numeric(b));
            if (actual != expected)
                QFAIL(qPrintable(QStringLiteral("%1 vs %2: %3").arg(a).arg(b).arg(actual)));
        }
    }
}

void TestIndexKey::numericTextIsCheckedLikeTheField_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<double>("value");
    QTest::newRow("right-aligned") << QByteArray("    -12.50") << true << -12.5;
    QTest::newRow("blank is zero") << QByteArray("      ") << true << 0.0;
    QTest::newRow("leading zeros") << QByteArray("0007") << true << 7.0;
    QTest::newRow("point first") << QByteArray(" .25") << true << 0.25;
    QTest::newRow("letters") << QByteArray("  12A") << false << 0.0;
    QTest::newRow("two points") << QByteArray("1.2.3") << false << 0.0;
    QTest::newRow("sign alone") << QByteArray("   -") << false << 0.0;
}

void TestIndexKey::numericTextIsCheckedLikeTheField()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, valid);
    QFETCH(double, value);
    const std::optional<QByteArray> key = IndexKey::numericFromText(text);
    QCOMPARE(key.has_value(), valid);
    // A valid text must give exactly the key that numeric() makes for its value.
    if (valid)
        QCOMPARE(key->toHex(), IndexKey::numeric(value).toHex());
}

void TestIndexKey::dateKeyIsJulianDayDouble_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<double>("julianDay");
    QTest::newRow("2000-01-01") << QByteArray("20000101") << true << 2451545.0;
    QTest::newRow("1900-01-01") << QByteArray("19000101") << true << 2415021.0;
    QTest::newRow("leap day") << QByteArray("20240229") << true << 2460370.0;
    // Blank text is valid and is stored as day 0, so it sorts before every real date.
    QTest::newRow("empty sorts first") << QByteArray("        ") << true << 0.0;
    QTest::newRow("no 30 February") << QByteArray("20230230") << false << 0.0;
    QTest::newRow("not digits") << QByteArray("2023-1-1") << false << 0.0;
}

void TestIndexKey::dateKeyIsJulianDayDouble()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, valid);
    QFETCH(double, julianDay);
    const std::optional<QByteArray> key = IndexKey::dateFromText(text);
    QCOMPARE(key.has_value(), valid);
    if (!valid)
        return;
    QCOMPARE(key->size(), 8);
    QCOMPARE(qFromLittleEndian<double>(key->constData()), julianDay);
    QCOMPARE(IndexKey::dateValue(*key),
             julianDay > 0 ? QDate::fromString(QString::fromLatin1(text), u"yyyyMMdd") : QDate());
    // 1899-12-31 is day 2415020, one before the 1900 row, so each real date compares above it and
    // only the blank key compares below it.
    QCOMPARE(IndexKey::compare(IndexKeyType::Date, *key, IndexKey::date(QDate(1899, 12, 31))), julianDay > 0 ? 1 : -1);
}

void TestIndexKey::characterKeysCompareUnsignedAndByPrefix()
{
    // cp866: 'А' is 0x80, 'я' 0xEF, both above every ASCII byte.
    QVERIFY(IndexKey::compare(IndexKeyType::Character, "Z", "\x80") < 0);
    QVERIFY(IndexKey::compare(IndexKeyType::Character, "\x80", "\xEF") < 0);
    // A proper prefix sorts first, so trailing spaces count in compare.
    QVERIFY(IndexKey::compare(IndexKeyType::Character, "AB", "AB ") < 0);
    // character() pads with spaces up to the length and cuts longer input.
    QCOMPARE(IndexKey::character("\x80\x81", 4), QByteArray("\x80\x81  "));
    QCOMPARE(IndexKey::character("TOO LONG", 3), QByteArray("TOO"));
    QVERIFY(IndexKey::startsWith("1137 000123", "1137"));
    // An empty prefix matches any key.
    QVERIFY(IndexKey::startsWith("1137", ""));
    QVERIFY(!IndexKey::startsWith("113", "1137"));
}

void TestIndexKey::keyListSortsStablyInBothDirections()
{
    IndexKeyList list(10);
    const QList<QByteArray> keys = {"BANANA", "apple", "\x80\xE0", "BANANA", "BANANA_SPLIT", "", "apple"};
    for (int i = 0; i < keys.size(); ++i)
        list.append(keys[i], quint32(i + 1));
    list.sort(IndexKeyType::Character);
    QList<quint32> order;
    for (qsizetype i = 0; i < list.size(); ++i)
        order.append(list.recnoAt(i));
    // Unsigned bytes put the padded empty key first, uppercase before lowercase, and 0x80 last;
    // padded 'BANANA' precedes 'BANANA_SPL' because a space is below '_'.
    QCOMPARE(order, (QList<quint32>{6, 1, 4, 5, 2, 7, 3})); // equal keys keep their order
    QCOMPARE(list.keyAt(0), QByteArrayView("          "));
    QCOMPARE(list.keyAt(3), QByteArrayView("BANANA_SPL"));

    // Descending is not a reversal: equal keys 2 and 7, and 1 and 4, keep their insertion order.
    list.sort(IndexKeyType::Character, true);
    order.clear();
    for (qsizetype i = 0; i < list.size(); ++i)
        order.append(list.recnoAt(i));
    QCOMPARE(order, (QList<quint32>{3, 2, 7, 5, 1, 4, 6}));

    IndexKeyList numbers(IndexKey::NumericLength);
    for (const double v : {5.0, -1.0, 100.0, 5.0, 0.0})
        numbers.append(IndexKey::numeric(v), quint32(numbers.size() + 1));
    numbers.sort(IndexKeyType::Numeric);
    order.clear();
    for (qsizetype i = 0; i < numbers.size(); ++i)
        order.append(numbers.recnoAt(i));
    // -1 is record 2, 0 is record 5, the two fives stay as 1 then 4, and 100 is record 3.
    QCOMPARE(order, (QList<quint32>{2, 5, 1, 4, 3}));
}

// Series that agree for more than eight bytes, numbers that agree further still, and repeats: the order must
// be that of a stable sort of the whole keys, in both directions.
void TestIndexKey::keyListSortsKeysAlikeInTheirFirstBytes()
{
    const int keyLength = 25;
    QRandomGenerator random(7);
    QList<QByteArray> keys;
    for (int i = 0; i < 3000; ++i) {
        // Keys are 'ENP' padded to nine bytes plus a seven-digit number written twice; only 40
        // numbers occur.
        QByteArray key = QByteArray("ENP      ") + QByteArray::number(1000000 + random.bounded(40)).repeated(2);
        // Half the keys are cut to 9 to 24 bytes and padded back to 25, so copies of one number
        // share a long prefix and differ later.
        key.resize(random.bounded(2) ? keyLength : 9 + random.bounded(keyLength - 9), ' ');
        keys.append(key.leftJustified(keyLength, ' '));
    }
    for (const bool descending : {false, true}) {
        IndexKeyList list(keyLength);
        for (int i = 0; i < keys.size(); ++i)
            list.append(keys[i], quint32(i));
        list.sort(IndexKeyType::Character, descending);
        QList<quint32> expected(keys.size());
        std::iota(expected.begin(), expected.end(), 0u);
        // The reference is a stable sort of whole keys, with the test flipped for descending, so
        // ties keep insertion order both ways.
        std::stable_sort(expected.begin(), expected.end(), [&](quint32 a, quint32 b) {
            return descending ? keys[a] > keys[b] : keys[a] < keys[b];
        });
        QList<quint32> order;
        for (qsizetype i = 0; i < list.size(); ++i)
            order.append(list.recnoAt(i));
        QCOMPARE(order, expected);
    }
}

QTEST_GUILESS_MAIN(TestIndexKey)
#include "TestIndexKey.moc"
