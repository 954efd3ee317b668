/*
 * Tests the platform's shared helpers with QTest data rows: Age and AgeNotNegative on pairs of
 * dates, PadStr on widths, fill texts and modes, ReplaceAll on overlapping and growing
 * replacements, and VersionText on the test binary itself. Each data function names its columns
 * and rows, and the test function of the same name fetches them and compares the result of one
 * call.
 */
#include "PlatformInfo.h"
#include "SharedHelpers.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace platform;

class TestSharedHelpers : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void age_data()
    {
        QTest::addColumn<QDate>("d1");
        QTest::addColumn<QDate>("d2");
        QTest::addColumn<int>("age");
        QTest::addColumn<int>("ageNotNegative");

        // A leap-day birthday counts as reached only on the first of March in a common year, not
        // on the day before it.
        QTest::newRow("leap birthday, day before") << QDate(2000, 2, 29) << QDate(2001, 2, 28) << 0 << 0;
        QTest::newRow("leap birthday, first of March") << QDate(2000, 2, 29) << QDate(2001, 3, 1) << 1 << 1;
        QTest::newRow("on the birthday") << QDate(1980, 6, 15) << QDate(2020, 6, 15) << 40 << 40;
        QTest::newRow("day before the birthday") << QDate(1980, 6, 15) << QDate(2020, 6, 14) << 39 << 39;
        QTest::newRow("earlier month") << QDate(1980, 6, 15) << QDate(2020, 5, 30) << 39 << 39;
        // Crossing into a new year adds nothing until the birthday itself comes round.
        QTest::newRow("over new year") << QDate(2000, 12, 31) << QDate(2001, 1, 1) << 0 << 0;
        QTest::newRow("same day") << QDate(2010, 3, 8) << QDate(2010, 3, 8) << 0 << 0;
        // Age goes negative for a date before birth, while AgeNotNegative clamps it to zero.
        QTest::newRow("day before birth") << QDate(1980, 6, 15) << QDate(1980, 6, 14) << -1 << 0;
        // The date is five calendar years back and later in its year than the birth day, so the
        // year difference of -5 stands with no birthday adjustment.
        QTest::newRow("years before birth") << QDate(1990, 1, 1) << QDate(1985, 7, 1) << -5 << 0;
    }

    void age()
    {
        QFETCH(QDate, d1);
        QFETCH(QDate, d2);
        QFETCH(int, age);
        QFETCH(int, ageNotNegative);

        QCOMPARE(Age(d1, d2), age);
        QCOMPARE(AgeNotNegative(d1, d2), ageNotNegative);
    }

    void padStr_data()
    {
        QTest::addColumn<QString>("s");
        QTest::addColumn<QString>("fill");
        QTest::addColumn<QChar>("mode");
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("result");

        // Width is a hard limit: a text at or above it is cut to that width, whatever the mode or
        // fill.
        QTest::newRow("exact width") << u"abcdef"_s << u" "_s << QChar(u'L') << 6 << u"abcdef"_s;
        QTest::newRow("cut") << u"abcdef"_s << u" "_s << QChar(u'R') << 4 << u"abcd"_s;
        QTest::newRow("cut whatever the mode") << u"abcdef"_s << QString() << QChar(u'?') << 2 << u"ab"_s;
        // L pads on the left, so the text ends up right-aligned, and modes match in either letter
        // case.
        QTest::newRow("left") << u"12"_s << u" "_s << QChar(u'L') << 6 << u"    12"_s;
        QTest::newRow("left, lower case") << u"7"_s << u"0"_s << QChar(u'l') << 3 << u"007"_s;
        QTest::newRow("right") << u"Иванов"_s << u" "_s << QChar(u'R') << 9 << u"Иванов   "_s;
        QTest::newRow("right, lower case") << u"ab"_s << u" "_s << QChar(u'r') << 4 << u"ab  "_s;
        // Centring puts the odd extra fill step on the left, so three blanks around two letters
        // become two before and one after.
        QTest::newRow("centre, odd steps") << u"ab"_s << u" "_s << QChar(u'C') << 5 << u"  ab "_s;
        QTest::newRow("centre, even steps") << u"ab"_s << u" "_s << QChar(u'c') << 6 << u"  ab  "_s;
        QTest::newRow("empty text") << QString() << u"*"_s << QChar(u'R') << 3 << u"***"_s;
        // Fill text is added whole until the width is reached. A two-character fill needed for
        // three places therefore goes in twice and leaves six characters, not five.
        QTest::newRow("long fill overshoots") << u"ab"_s << u"xy"_s << QChar(u'L') << 5 << u"xyxyab"_s;
        // An empty fill, like an unknown mode, gives the text back unpadded.
        QTest::newRow("empty fill") << u"ab"_s << QString() << QChar(u'L') << 5 << u"ab"_s;
        QTest::newRow("unknown mode") << u"ab"_s << u" "_s << QChar(u'X') << 5 << u"ab"_s;
    }

    void padStr()
    {
        QFETCH(QString, s);
        QFETCH(QString, fill);
        QFETCH(QChar, mode);
        QFETCH(int, width);
        QFETCH(QString, result);

        QCOMPARE(PadStr(s, fill, mode, width), result);
    }

    void replaceAll_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("oldText");
        QTest::addColumn<QString>("newText");
        QTest::addColumn<QString>("result");

        QTest::newRow("blanks out of a code") << u"S 72. 1"_s << u" "_s << QString() << u"S72.1"_s;
        QTest::newRow("not contained") << u"K35.8"_s << u" "_s << QString() << u"K35.8"_s;
        // Matches are taken left to right without overlap: aa is replaced in aaa once, leaving the
        // last a.
        QTest::newRow("no overlap") << u"aaa"_s << u"aa"_s << u"b"_s << u"ba"_s;
        // Replaced text is not searched again, so a replacement that contains the old text grows
        // the string once rather than endlessly.
        QTest::newRow("replacement not searched again") << u"oo"_s << u"o"_s << u"oo"_s << u"oooo"_s;
        QTest::newRow("longer replacement") << u"Ленина,5,12"_s << u","_s << u", "_s << u"Ленина, 5, 12"_s;
        QTest::newRow("everything removed") << u"--"_s << u"-"_s << QString() << QString();
        QTest::newRow("case matters") << u"Aa"_s << u"a"_s << u"b"_s << u"Ab"_s;
        // An empty old text changes nothing.
        QTest::newRow("empty old text") << u"abc"_s << QString() << u"x"_s << u"abc"_s;
    }

    void replaceAll()
    {
        QFETCH(QString, source);
        QFETCH(QString, oldText);
        QFETCH(QString, newText);
        QFETCH(QString, result);

        QCOMPARE(ReplaceAll(source, oldText, newText), result);
    }

    void versionText()
    {
        // The running test binary has a version of three dot-separated numbers, equal to the first
        // three sections of buildVersion.
        const QString own = VersionText(QCoreApplication::applicationFilePath());
        QVERIFY(QRegularExpression(u"^\\d+\\.\\d+\\.\\d+$"_s).match(own).hasMatch());
        QCOMPARE(own, buildVersion().section(u'.', 0, 2));

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString other = dir.filePath(u"other.exe"_s);
        // The fresh temporary directory keeps the copy's target free, since QFile::copy does not
        // overwrite. The byte-for-byte copy under another name yields an empty version, as do a
        // missing file and an empty path.
        QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), other));
        QCOMPARE(VersionText(other), QString());
        QCOMPARE(VersionText(dir.filePath(u"missing.exe"_s)), QString());
        QCOMPARE(VersionText(QString()), QString());
    }
};

// Runs the slots under a QCoreApplication, which applicationFilePath needs. The moc include
// follows because the Q_OBJECT class lives in this source file.
QTEST_GUILESS_MAIN(TestSharedHelpers)
#include "TestSharedHelpers.moc"
