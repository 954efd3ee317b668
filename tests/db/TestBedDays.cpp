/*
 * Tests the bed-day arithmetic from BedDays.h against calendar cases, and tests loading holiday
 * rows from an xBase table. Each X_data slot fills rows with QTest::addColumn and newRow. Its
 * paired slot fetches each row and compares one call: Day_Kalc for the length of a stay, In_Day
 * for Sundays, In_Day_Kalc for a day.month falling in a span, and Free_Day for whether a date is
 * off. The helpers d() and holidays() turn short literals into a QDate or an ordered Holidays
 * list, so each row reads as the dates it uses. loadsHolidayTable writes a real DBF file in a
 * temporary directory and reads it back through loadHolidays and holidaysOf.
 */
#include "BedDays.h"

#include "DbfTable.h"
#include "Table.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using db::Holiday;
using db::Holidays;

namespace {

// Parses a dd.MM.yyyy literal such as "10.03.2024"; text not in that form gives an invalid QDate.
QDate d(const char *text)
{
    return QDate::fromString(QString::fromLatin1(text), QStringLiteral("dd.MM.yyyy"));
}

// "08.03:1 02.07:2" -> rows in that order.
Holidays holidays(const char *text)
{
    Holidays rows;
    for (const QString &item : QString::fromLatin1(text).split(u' ', Qt::SkipEmptyParts)) {
        // Every space-separated item must hold a colon, because parts.at(1) is read without a
        // check; the number after the colon becomes the row's ident, which is 1 or 2 in the data
        // below.
        const QStringList parts = item.split(u':');
        rows.append(Holiday::fromText(parts.at(0), parts.at(1).toInt()));
    }
    return rows;
}

} // namespace

// QtTest runs each private slot as a test, and a slot named X_data supplies the rows for slot X,
// which then runs once per row.
class TestBedDays : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void dayCount_data();
    void dayCount();
    void sundays_data();
    void sundays();
    void holidayOccurrences_data();
    void holidayOccurrences();
    void dayOff_data();
    void dayOff();
    void loadsHolidayTable();
};

// Each row gives the admission date (in), the discharge date (out), optional hh:mm times, the stay
// and program types, the holiday flag, the holiday rows and the expected whole days. Type 1 for
// both stay and program is the 24-hour case; a stay type of 2, 3 or 4, or a program type of 3,
// selects the day-hospital count in these rows.
void TestBedDays::dayCount_data()
{
    QTest::addColumn<QDate>("in");
    QTest::addColumn<QDate>("out");
    QTest::addColumn<QString>("inTime");
    QTest::addColumn<QString>("outTime");
    QTest::addColumn<int>("stayType");
    QTest::addColumn<int>("programType");
    QTest::addColumn<int>("flag");
    QTest::addColumn<Holidays>("rows");
    QTest::addColumn<int>("days");

    const QString none;
    const Holidays march8 = holidays("08.03:1");
    // 24-hour hospital: nights; holidays never matter.
    QTest::newRow("nights") << d("10.03.2024") << d("15.03.2024") << none << none << 1 << 1 << 1 << march8 << 5;
    // 06.03 to 10.03.2023 is four nights, whether or not 08.03 is a holiday.
    QTest::newRow("nights over a holiday")
        << d("06.03.2023") << d("10.03.2023") << none << none << 1 << 1 << 1 << march8 << 4;
    // Same-day 24-hour stays are decided by the times: 20 minutes gives 0 and 30 minutes gives 1.
    // Reversed times still give 1, and a missing, blank or unreadable time gives 0.
    QTest::newRow("same day 20 min") << d("10.03.2024") << d("10.03.2024") << u"08:00"_s << u"08:20"_s << 1 << 1 << 1
                                     << march8 << 0;
    QTest::newRow("same day 30 min") << d("10.03.2024") << d("10.03.2024") << u"08:00"_s << u"08:30"_s << 1 << 1 << 1
                                     << march8 << 1;
    QTest::newRow("same day times reversed")
        << d("10.03.2024") << d("10.03.2024") << u"9:10"_s << u"08:00"_s << 1 << 1 << 1 << march8 << 1;
    QTest::newRow("same day no times") << d("10.03.2024") << d("10.03.2024") << none << none << 1 << 1 << 1 << march8
                                       << 0;
    QTest::newRow("same day one time") << d("10.03.2024") << d("10.03.2024") << u"08:00"_s << u" "_s << 1 << 1 << 1
                                       << march8 << 0;
    QTest::newRow("same day unreadable time")
        << d("10.03.2024") << d("10.03.2024") << u"08:00"_s << u"ab:cd"_s << 1 << 1 << 1 << march8 << 0;
    // The result is not clamped at zero, so a discharge before admission comes back negative.
    QTest::newRow("discharge before admission")
        << d("15.03.2024") << d("10.03.2024") << u"08:00"_s << u"09:00"_s << 1 << 1 << 1 << march8 << -4;
    // An invalid admission date and 01.01.1900 both count as no date and give 0.
    QTest::newRow("no admission date") << QDate() << d("10.03.2024") << none << none << 2 << 2 << 1 << march8 << 0;
    QTest::newRow("01.01.1900 is empty") << d("01.01.1900") << d("10.03.2024") << none << none << 2 << 2 << 1 << march8
                                         << 0;

    // Day hospital, by the stay's type or by the program's.
    QTest::newRow("Mon..Sat") << d("11.03.2024") << d("16.03.2024") << none << none << 2 << 1 << 1 << Holidays() << 6;
    // Day-hospital counts include both end days and subtract Sundays after admission up to and
    // including discharge. For example, 15.03–18.03.2024 is 4 calendar days less Sunday 17.03,
    // giving 3.
    QTest::newRow("Fri..Mon") << d("15.03.2024") << d("18.03.2024") << none << none << 2 << 1 << 1 << Holidays() << 3;
    QTest::newRow("Fri..Mon, program type 3")
        << d("15.03.2024") << d("18.03.2024") << none << none << 1 << 3 << 1 << Holidays() << 3;
    // Sunday 02.07.2023 is subtracted as a discharge day (2 days less 1), but not as an admission
    // day (2 days).
    QTest::newRow("discharged on Sunday")
        << d("01.07.2023") << d("02.07.2023") << none << none << 2 << 1 << 1 << Holidays() << 1;
    QTest::newRow("admitted on Sunday") << d("02.07.2023") << d("03.07.2023") << none << none << 2 << 1 << 1
                                        << Holidays() << 2;
    // Holidays are subtracted only when strictly between the two dates. For 06–10.03.2023, 5 days
    // less 08.03 gives 4; with 08.03 on the discharge day it stays counted, giving 3; with flag 0
    // nothing is subtracted, giving 5.
    QTest::newRow("holiday inside") << d("06.03.2023") << d("10.03.2023") << none << none << 4 << 1 << 1 << march8 << 4;
    QTest::newRow("holiday on discharge day")
        << d("06.03.2023") << d("08.03.2023") << none << none << 2 << 1 << 1 << march8 << 3;
    QTest::newRow("holiday flag off") << d("06.03.2023") << d("10.03.2023") << none << none << 2 << 1 << 0 << march8
                                      << 5;
    // A holiday on a Sunday is subtracted twice: 20–25.02.2025 is 6 days, less Sunday 23.02 and
    // less the holiday 23.02, giving 4.
    QTest::newRow("holiday on a Sunday") << d("20.02.2025") << d("25.02.2025") << none << none << 2 << 1 << 1
                                         << holidays("23.02:1") << 4;
    // A same-day day-hospital stay counts 1; with the 08:00–08:30 times the expected count is 2.
    QTest::newRow("same day") << d("10.03.2024") << d("10.03.2024") << none << none << 2 << 1 << 1 << Holidays() << 1;
    QTest::newRow("same day with times") << d("11.03.2024") << d("11.03.2024") << u"08:00"_s << u"08:30"_s << 2 << 1
                                         << 1 << Holidays() << 2;
    // 28.12.2023–03.01.2024 is 7 days, less Sunday 31.12 and the holidays 30.12 and 02.01, each
    // matched in its own year, giving 4.
    QTest::newRow("New Year, rows of both years")
        << d("28.12.2023") << d("03.01.2024") << none << none << 2 << 1 << 1 << holidays("30.12:1 02.01:1") << 4;
    // 29.12.2023–09.01.2024 is 12 days, less Sundays 31.12 and 07.01 and eight holidays from 01.01
    // to 08.01, with 07.01 counted again, giving 2.
    QTest::newRow("New Year holidays") << d("29.12.2023") << d("09.01.2024") << none << none << 3 << 1 << 1
                                       << holidays("01.01:1 02.01:1 03.01:1 04.01:1 05.01:1 06.01:1 07.01:1 08.01:1")
                                       << 2;
    // A 29.02 row matches only in a leap year. 26.02–02.03.2024 is 6 days less 29.02, giving 5;
    // 27.02–03.03.2023 has no 29.02 and no Sunday, giving 5.
    QTest::newRow("29.02 in a leap year")
        << d("26.02.2024") << d("02.03.2024") << none << none << 2 << 1 << 1 << holidays("29.02:1") << 5;
    QTest::newRow("29.02 in a common year")
        << d("27.02.2023") << d("03.03.2023") << none << none << 2 << 1 << 1 << holidays("29.02:1") << 5;
    // 27.02.2023–04.03.2024 is 372 days, less 53 Sundays and the single 29.02 of 2024, giving 318.
    QTest::newRow("29.02 over two years")
        << d("27.02.2023") << d("04.03.2024") << none << none << 2 << 1 << 1 << holidays("29.02:1") << 318;

    // Working exceptions give back only what the count took away.
    QTest::newRow("exception on a Sunday inside")
        << d("01.07.2023") << d("03.07.2023") << none << none << 2 << 1 << 1 << holidays("02.07:2") << 3;
    // In the row above, 01.07–03.07.2023 loses Sunday 02.07 and the exception returns it, giving
    // 3. On a discharge Sunday the same happens, giving 2. On an admission Sunday nothing was
    // taken, so nothing returns, giving 2.
    QTest::newRow("exception on discharge Sunday")
        << d("01.07.2023") << d("02.07.2023") << none << none << 2 << 1 << 1 << holidays("02.07:2") << 2;
    QTest::newRow("exception on admission Sunday")
        << d("02.07.2023") << d("03.07.2023") << none << none << 2 << 1 << 1 << holidays("02.07:2") << 2;
    // An exception listed after the 08.03 holiday returns the subtracted day, giving 5. On the
    // discharge day no holiday was subtracted, so the count stays 3.
    QTest::newRow("exception on a holiday inside")
        << d("06.03.2023") << d("10.03.2023") << none << none << 2 << 1 << 1 << holidays("08.03:1 08.03:2") << 5;
    QTest::newRow("exception on discharge holiday")
        << d("06.03.2023") << d("08.03.2023") << none << none << 2 << 1 << 1 << holidays("08.03:1 08.03:2") << 3;
    // A weekday exception adds nothing. A Sunday holiday with an exception gets back one of its
    // two subtractions (5), a duplicated exception returns a day only once (3), and the 24-hour
    // count ignores exceptions (2 nights).
    QTest::newRow("exception on a weekday")
        << d("06.03.2023") << d("10.03.2023") << none << none << 2 << 1 << 1 << holidays("07.03:2") << 5;
    QTest::newRow("exception on Sunday holiday, one back")
        << d("20.02.2025") << d("25.02.2025") << none << none << 2 << 1 << 1 << holidays("23.02:1 23.02:2") << 5;
    QTest::newRow("exception listed twice")
        << d("01.07.2023") << d("03.07.2023") << none << none << 2 << 1 << 1 << holidays("02.07:2 02.07:2") << 3;
    QTest::newRow("exception ignored in 24-hour")
        << d("01.07.2023") << d("03.07.2023") << none << none << 1 << 1 << 1 << holidays("02.07:2") << 2;
}

// Day_Kalc takes the discharge time and date before the admission ones, the reverse of the column
// order.
void TestBedDays::dayCount()
{
    QFETCH(QDate, in);
    QFETCH(QDate, out);
    QFETCH(QString, inTime);
    QFETCH(QString, outTime);
    QFETCH(int, stayType);
    QFETCH(int, programType);
    QFETCH(int, flag);
    QFETCH(Holidays, rows);
    QFETCH(int, days);
    const qint64 count = db::Day_Kalc(outTime, inTime, out, in, flag, stayType, programType, rows);
    // Day_Kalc returns days scaled by 10000, so 4 days is 40000; wholeDays must turn that back
    // into the plain count.
    QCOMPARE(count, qint64(days) * 10000);
    QCOMPARE(db::wholeDays(count), days);
}

// In_Day counts Sundays after first, up to and including last: a Sunday start is skipped and a
// Sunday end is counted. 01.01.2023 is a Sunday, so the 53 Sundays of 2023 less that one give 52.
// Reversed dates give 0.
void TestBedDays::sundays_data()
{
    QTest::addColumn<QDate>("first");
    QTest::addColumn<QDate>("last");
    QTest::addColumn<int>("count");
    QTest::newRow("from Sunday, same day") << d("02.07.2023") << d("02.07.2023") << 0;
    QTest::newRow("from Sunday to the next") << d("02.07.2023") << d("09.07.2023") << 1;
    QTest::newRow("Saturday to Sunday") << d("01.07.2023") << d("02.07.2023") << 1;
    QTest::newRow("a year") << d("01.01.2023") << d("01.01.2024") << 52;
    QTest::newRow("last before first") << d("09.07.2023") << d("01.07.2023") << 0;
}

void TestBedDays::sundays()
{
    QFETCH(QDate, first);
    QFETCH(QDate, last);
    QFETCH(int, count);
    QCOMPARE(db::In_Day(first, last), count);
}

// In_Day_Kalc counts dates with the given day.month strictly between first and last, across every
// year spanned. An occurrence on either end is not counted, 29.02 exists only in 2024 here, and
// text that does not parse gives 0.
void TestBedDays::holidayOccurrences_data()
{
    QTest::addColumn<QString>("dayMonth");
    QTest::addColumn<QDate>("first");
    QTest::addColumn<QDate>("last");
    QTest::addColumn<int>("count");
    QTest::newRow("strictly inside") << u"08.03"_s << d("07.03.2023") << d("09.03.2023") << 1;
    QTest::newRow("on the first day") << u"08.03"_s << d("08.03.2023") << d("09.03.2023") << 0;
    QTest::newRow("on the last day") << u"08.03"_s << d("07.03.2023") << d("08.03.2023") << 0;
    QTest::newRow("two years") << u"08.03"_s << d("01.03.2023") << d("10.03.2024") << 2;
    QTest::newRow("last year before first") << u"08.03"_s << d("01.03.2024") << d("10.03.2023") << 0;
    QTest::newRow("29.02 skipped in a common year") << u"29.02"_s << d("01.01.2023") << d("31.12.2024") << 1;
    QTest::newRow("unreadable text") << u"  .  "_s << d("01.01.2023") << d("31.12.2024") << 0;
}

void TestBedDays::holidayOccurrences()
{
    QFETCH(QString, dayMonth);
    QFETCH(QDate, first);
    QFETCH(QDate, last);
    QFETCH(int, count);
    QCOMPARE(db::In_Day_Kalc(dayMonth, first, last), count);
}

// Free_Day treats Sundays and ident-1 rows as off unless an ident-2 row matches the date. When
// rows for the same date disagree, the later row decides. A 29.02 row does not spill onto 01.03 in
// a common year.
void TestBedDays::dayOff_data()
{
    QTest::addColumn<QDate>("date");
    QTest::addColumn<Holidays>("rows");
    QTest::addColumn<bool>("off");
    QTest::newRow("Sunday") << d("02.07.2023") << Holidays() << true;
    QTest::newRow("Sunday as exception") << d("02.07.2023") << holidays("02.07:2") << false;
    QTest::newRow("Saturday") << d("01.07.2023") << holidays("08.03:1") << false;
    QTest::newRow("weekday holiday") << d("08.03.2023") << holidays("08.03:1") << true;
    QTest::newRow("later row wins: exception") << d("08.03.2023") << holidays("08.03:1 08.03:2") << false;
    QTest::newRow("later row wins: holiday") << d("08.03.2023") << holidays("08.03:2 08.03:1") << true;
    QTest::newRow("29.02 row in a common year") << d("01.03.2023") << holidays("29.02:1") << false;
}

void TestBedDays::dayOff()
{
    QFETCH(QDate, date);
    QFETCH(Holidays, rows);
    QFETCH(bool, off);
    QCOMPARE(db::Free_Day(date, rows), off);
}

// Rows come back in the order entered, without the deleted ones; a table from before IDENT holds days off only.
void TestBedDays::loadsHolidayTable()
{
    // QTemporaryDir removes the directory and its files when the test returns.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // DATA holds the dd.MM text and IDENT the row kind; NAIM is left empty in every row.
    const QList<xbase::DbfField> fields{xbase::DbfField::character(u"DATA"_s, 5),
                                        xbase::DbfField::character(u"NAIM"_s, 200),
                                        xbase::DbfField::numeric(u"IDENT"_s, 1)};
    const QString path = dir.filePath(u"HOLIDAY.dbf"_s);
    QVERIFY(xbase::DbfTable::create(path, fields));
    {
        // The inner scope ends this table object before loadHolidays reads the file.
        xbase::DbfTable table;
        QVERIFY(table.open(path));
        const QList<std::pair<QString, int>> rows{{u"08.03"_s, 1}, {u"01.05"_s, 1}, {u"02.07"_s, 2}};
        for (const auto &[data, ident] : rows) {
            auto record = table.newRecord();
            QVERIFY(record.setValue(u"DATA", data));
            QVERIFY(record.setValue(u"IDENT", ident));
            QVERIFY(table.appendRecord(record));
        }
        // Record 2 is the second appended row, 01.05. The loaded result confirms this: records are
        // numbered from one, and the deleted record is skipped.
        auto deleted = table.readRecord(2).value();
        deleted.setDeleted(true);
        QVERIFY(table.writeRecord(2, deleted));
    }
    // loadHolidays takes the directory with a trailing separator. Its result tests true on success
    // and carries errorString on failure.
    const auto loaded = db::loadHolidays(dir.path() + u'/');
    QVERIFY2(loaded, qPrintable(loaded.errorString()));
    QCOMPARE(loaded.value().size(), 2);
    QCOMPARE(loaded.value().at(0).in(2023), d("08.03.2023"));
    QCOMPARE(loaded.value().at(1).in(2023), d("02.07.2023"));
    QCOMPARE(loaded.value().at(1).ident, Holiday::WorkingException);
    {
        // The data module's open table gives the same rows.
        dataset::Table open;
        // The table name's case differs from the created file's, and the open is still expected to
        // succeed.
        open.setDatabaseName(dir.path());
        open.setTableName(u"holiday.DBF"_s);
        QVERIFY(open.open());
        const Holidays rows = db::holidaysOf(open);
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows.at(1).in(2024), d("02.07.2024"));
        QCOMPARE(rows.at(1).ident, Holiday::WorkingException);
    }

    {
        xbase::DbfTable table;
        QVERIFY(table.open(path, xbase::DbfOpenMode::Exclusive));
        QVERIFY(table.dropField(u"IDENT"));
    }
    // With IDENT dropped, every row loads as DayOff, including the 02.07 row that was stored with
    // ident 2.
    const auto old = db::loadHolidays(dir.path() + u'/');
    QVERIFY(old);
    QCOMPARE(old.value().at(1).ident, Holiday::DayOff);

    // A directory that does not exist makes loadHolidays fail.
    QVERIFY(!db::loadHolidays(dir.filePath(u"missing"_s)));
}

QTEST_GUILESS_MAIN(TestBedDays)
#include "TestBedDays.moc"
