/*
 * Checks census::CensusBook, the daily census of one department, against fresh copies of the demo
 * data. It covers opening a day, saving edits, carrying a day's end into the start of later days,
 * proposing a new day, deleting later days, and CensusChoice's remembered department and day. Each
 * test builds its own CensusDesk from the fixture prepared once in initTestCase. It seeds
 * ToDay.dbf rows with store, opens a book on the desk's data module, edits rows through
 * censusValue and setCensusValue, and reads back what save wrote with stored.
 */
#include "CensusFixture.h"

#include "CensusChoice.h"
#include "DataFile.h"

namespace {

// Every test opens this day and seeds rows at offsets from it, so each expected date follows from
// D alone.
const QDate D(2026, 3, 10);
constexpr int kCardiology = 2; // profiles 2 and 3 in the demo's nastr.dbf
constexpr int kTherapy = 1;    // profiles 1, 4, 5, 6, 7

int asInt(const QVariant &value)
{
    return qRound(value.toDouble());
}

} // namespace

// The census of a day: what it opens with, and how a saved change goes on into the later days.
class TestCensusBook : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Prepares the demo data once; each test then works on its own copy through CensusDesk, so no
    // test sees another's rows.
    void initTestCase() { QVERIFY(m_fixture.prepare()); }

    void openingCarriesTheDayBefore()
    {
        CensusDesk desk(m_fixture);
        QVERIFY(desk.opened);
        // N1 30; N3 10, N4 3, N9 1, N10 2, N11 4, N15 1: the day ends with 7.
        QVERIFY(desk.store(D.addDays(-1), kCardiology, 2, {30, 10, 3, 1, 2, 4, 1}));
        census::CensusBook book(desk.data);
        QVERIFY2(book.open(D, kCardiology, 1), qPrintable(book.errorString()));
        dataset::Query &query = *book.query();
        // Cardiology has two profiles, so the query holds a row for each whether or not it is
        // stored. The expected 7 traces through the seeded day: 10 + 3 + 1 − 2 − 4 − 1 = 7.
        // Profile 3 has no row the day before and starts at 0.
        QCOMPARE(query.recordCount(), 2);
        QCOMPARE(asInt(censusValue(query, 2, u"N3"_s)), 7);
        QCOMPARE(asInt(censusValue(query, 2, u"N1"_s)), 30);
        QCOMPARE(asInt(censusValue(query, 2, u"end_day"_s)), 7);
        QCOMPARE(asInt(censusValue(query, 3, u"N3"_s)), 0);
        // Opening writes nothing.
        QCOMPARE(desk.storedRows(), 1);
    }

    void newDayHasARowPerProfile()
    {
        CensusDesk desk(m_fixture);
        census::CensusBook book(desk.data);
        QVERIFY(book.open(D, kTherapy, 1));
        dataset::Query &query = *book.query();
        // Therapy has five profiles, so a day with nothing stored opens with five zero rows.
        QCOMPARE(query.recordCount(), 5);
        for (const int profile : {1, 4, 5, 6, 7})
            for (const QString &field : {u"N1"_s, u"N3"_s, u"N4"_s, u"N15"_s})
                QCOMPARE(asInt(censusValue(query, profile, field)), 0);
        // A stored row of another hospital type is not this census's.
        QVERIFY(desk.store(D, kTherapy, 1, {5, 5}, 2));
        // The reference taken before reopening is read again, so this expects open to refill the
        // same query.
        QVERIFY(book.open(D, kTherapy, 1));
        QCOMPARE(asInt(censusValue(query, 1, u"N1"_s)), 0);
    }

    // Day D ends at 4 + 1 = 5, the N3 seeded in the later days. Raising N4 from 1 to 3 makes it 7,
    // a gain of 2. Without a stored next day, the later stored day keeps its 5.
    void savedChangeGoesIntoLaterDays_data()
    {
        QTest::addColumn<QList<int>>("laterDays"); // days after D that are stored
        QTest::addColumn<int>("carried");          // what their N3 gains

        QTest::newRow("next day and a later one") << QList<int>{1, 5} << 2;
        QTest::newRow("no next day: nothing carried") << QList<int>{5} << 0;
    }

    void savedChangeGoesIntoLaterDays()
    {
        QFETCH(QList<int>, laterDays);
        QFETCH(int, carried);
        CensusDesk desk(m_fixture);
        QVERIFY(desk.store(D, kCardiology, 2, {20, 4, 1}));
        for (const int later : laterDays)
            QVERIFY(desk.store(D.addDays(later), kCardiology, 2, {20, 5}));
        // Another profile and another department keep their days.
        QVERIFY(desk.store(D.addDays(1), kCardiology, 3, {10, 3}));
        QVERIFY(desk.store(D.addDays(1), kTherapy, 2, {10, 3}));

        census::CensusBook book(desk.data);
        QVERIFY(book.open(D, kCardiology, 1));
        QVERIFY(setCensusValue(*book.query(), 2, u"N4"_s, 3));
        QVERIFY2(book.save(), qPrintable(book.errorString()));
        QCOMPARE(asInt(desk.stored(D, kCardiology, 2, u"N4"_s)), 3);
        QCOMPARE(asInt(desk.stored(D, kCardiology, 3, u"N4"_s)), 0); // the profile's row, written for the first time
        for (const int later : laterDays)
            QCOMPARE(asInt(desk.stored(D.addDays(later), kCardiology, 2, u"N3"_s)), 5 + carried);
        // Profile 3 keeps its seeded 3 on the next day, although its own D row ends at 0. The
        // therapy row is untouched, so the carry stays within the changed profile and department.
        QCOMPARE(asInt(desk.stored(D.addDays(1), kCardiology, 3, u"N3"_s)), 3);
        QCOMPARE(asInt(desk.stored(D.addDays(1), kTherapy, 2, u"N3"_s)), 3);
    }

    // Day after day, each opening from the saved day before; then a change in the middle reaches every later day.
    void chainOfDays()
    {
        CensusDesk desk(m_fixture);
        census::CensusBook book(desk.data);
        // Each day admits 6, 2, then 3 and loses one to N11. Day 0 ends at 0 + 6 − 1 = 5, and day
        // 1 ends at 5 + 2 − 1 = 6; the next openings take these as N3.
        const QList<int> admitted{6, 2, 3};
        for (int i = 0; i < admitted.size(); ++i) {
            QVERIFY(book.open(D.addDays(i), kCardiology, 1));
            QVERIFY(setCensusValue(*book.query(), 2, u"N4"_s, admitted.at(i)));
            QVERIFY(setCensusValue(*book.query(), 2, u"N11"_s, 1));
            QVERIFY(book.save());
        }
        QCOMPARE(asInt(desk.stored(D.addDays(1), kCardiology, 2, u"N3"_s)), 5);
        QCOMPARE(asInt(desk.stored(D.addDays(2), kCardiology, 2, u"N3"_s)), 6);

        QVERIFY(book.open(D.addDays(1), kCardiology, 1));
        QCOMPARE(asInt(censusValue(*book.query(), 2, u"N3"_s)), 5);
        // Two more leaving through N15 lower the middle day's end from 6 to 4. Day 0 and the
        // middle day's own start stay the same, day 2 starts at 4, and day 3 opens with 4 + 3 − 1
        // = 6.
        QVERIFY(setCensusValue(*book.query(), 2, u"N15"_s, 2));
        QVERIFY(book.save());
        QCOMPARE(asInt(desk.stored(D, kCardiology, 2, u"N3"_s)), 0);
        QCOMPARE(asInt(desk.stored(D.addDays(1), kCardiology, 2, u"N3"_s)), 5);
        QCOMPARE(asInt(desk.stored(D.addDays(2), kCardiology, 2, u"N3"_s)), 4);
        QVERIFY(book.open(D.addDays(3), kCardiology, 1));
        QCOMPARE(asInt(censusValue(*book.query(), 2, u"N3"_s)), 6);
    }

    void newCensusDay_data()
    {
        QTest::addColumn<QDate>("latestStored");
        QTest::addColumn<QDate>("expected");

        // With nothing stored, the new day follows the open day. With a stored day, it follows the
        // latest one, even one before D. A latest day as old as 2000 gives none, which value_or
        // turns into an invalid QDate.
        QTest::newRow("never stored: the day after the open day") << QDate() << D.addDays(1);
        QTest::newRow("after the latest stored day") << QDate(2010, 3, 12) << QDate(2010, 3, 13);
        QTest::newRow("latest day too early: none") << QDate(2000, 1, 1) << QDate();
    }

    void newCensusDay()
    {
        QFETCH(QDate, latestStored);
        QFETCH(QDate, expected);
        CensusDesk desk(m_fixture);
        if (latestStored.isValid())
            QVERIFY(desk.store(latestStored, kCardiology, 2, {1}));
        census::CensusBook book(desk.data);
        QVERIFY(book.open(D, kCardiology, 1));
        QCOMPARE(book.newCensusDay().value_or(QDate()), expected);
    }

    void storedDaysAndDeletingLaterOnes()
    {
        CensusDesk desk(m_fixture);
        for (const int day : {-1, 0, 1, 2})
            QVERIFY(desk.store(D.addDays(day), kCardiology, 2, {1}));
        QVERIFY(desk.store(D.addDays(3), kTherapy, 1, {1}));
        census::CensusBook book(desk.data);
        QVERIFY(book.open(D, kCardiology, 1));
        // isStored answers per day for the open department; D−2 has no row.
        QCOMPARE(book.isStored(D.addDays(-1)), std::optional<bool>(true));
        QCOMPARE(book.isStored(D.addDays(-2)), std::optional<bool>(false));
        // Deleting the days after D removes only cardiology's D+1 and D+2, so the therapy row at
        // D+3 survives: 3 of 5 rows are left.
        QVERIFY(book.deleteLaterDays());
        QCOMPARE(book.isStored(D.addDays(1)), std::optional<bool>(false));
        QCOMPARE(book.isStored(D), std::optional<bool>(true));
        QCOMPARE(desk.storedRows(), 3);
    }

    void rememberedChoice()
    {
        CensusDesk desk(m_fixture);
        db::DataFile store(QDir(desk.path()).filePath(u"choice.ini"_s));
        // Before anything is written, the choice file yields department "0" and today's date.
        const census::CensusChoice first = census::CensusChoice::remembered(store);
        QCOMPARE(first.department, u"0"_s);
        QCOMPARE(first.day, QDate::currentDate());
        QString error;
        QVERIFY(census::CensusChoice::remember(store, {u"4"_s, D}, &error));
        // A fresh DataFile on the same file reads the choice back, so remember wrote it out.
        db::DataFile again(QDir(desk.path()).filePath(u"choice.ini"_s));
        const census::CensusChoice read = census::CensusChoice::remembered(again);
        QCOMPARE(read.department, u"4"_s);
        QCOMPARE(read.day, D);

        const auto departments = census::CensusChoice::departments(desk.data);
        QCOMPARE(departments.size(), 12); // the closed admission department is not offered
        QCOMPARE(departments.first().tip, 1);
        QCOMPARE(departments.first().name, u"Терапевтическое отделение"_s);
    }

private:
    StayCardFixture m_fixture;
};

QTEST_MAIN(TestCensusBook)
#include "TestCensusBook.moc"
