/*
 * Tests the form 14 builder against the demo definitions in a fresh fixture directory. Each
 * `lines` row writes its stays and their operations, and writes a death record for each stay with
 * RES_LECEN 6. It then builds the January 2025 workbook and compares chosen cells addressed as
 * "row,col"; an empty string means the cell must stay empty. `missingTemplate` checks the error
 * text, `emptySectionsAreSkipped` counts progress stages to see which disease lines are read, and
 * `conditions` checks the SQL fragments derived from code lists, ranges and operation numbers.
 */
#include "Form14Builder.h"
#include "StatFormFixture.h"

#include "XlsxTemplate.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Parses the dd.MM.yyyy form of all test dates; a malformed text gives an invalid QDate.
QDate d(const char *text)
{
    return QDate::fromString(QString::fromLatin1(text), u"dd.MM.yyyy"_s);
}

// A stay with the operations it had (codes of LST_OPER) and whether it was autopsied.
struct Stay
{
    QVariantMap fields;
    QList<int> operations;
    bool autopsied = false;
};
using Stays = QList<Stay>;
// Cells by "row,col" and what they show; "" for a cell that stays empty.
using Cells = QMap<QString, QString>;

} // namespace

// Form 14 from the demo template: the rows of the lines, the age groups, the bed days, the operations part.
class TestForm14Builder : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void lines_data();
    void lines();
    void missingTemplate();
    void emptySectionsAreSkipped();
    void conditions_data();
    void conditions();
};

void TestForm14Builder::lines_data()
{
    QTest::addColumn<Stays>("stays");
    QTest::addColumn<Cells>("cells");

    // Rows may leave out operations and the autopsy flag. Fields a row does not give keep the
    // fixture's defaults for a 24-hour stay discharged alive.
    const auto stay = [](QVariantMap fields, QList<int> operations = {}, bool autopsied = false) {
        return Stay{fields, operations, autopsied};
    };
    // Rows of the demo template: 9 all, 10 infections, 12 tuberculosis A15-A19, 109 circulatory, 114 I10,
    // 253 all operations, 292 abdominal (65-79), 295 cholecystectomy (70,71).
    QTest::newRow("man of 61 is an adult and a pensioner")
        << Stays{stay({{u"POL"_s, 1}, {u"DR"_s, d("01.06.1963")}})}
        << Cells{{u"9,4"_s, u"1"_s}, {u"9,12"_s, u"1"_s}, {u"109,4"_s, u"1"_s}, {u"114,12"_s, u"1"_s},
                 {u"9,7"_s, u"10"_s}, {u"9,16"_s, u"10"_s}, {u"9,21"_s, u""_s}, {u"10,4"_s, u""_s}};
    // The two women bracket the pensioner age in column 12: born 1968 she is counted there, born
    // 1970 she is not. Both still count in column 4.
    QTest::newRow("woman of 56 is a pensioner")
        << Stays{stay({{u"POL"_s, 2}, {u"DR"_s, d("01.06.1968")}})} << Cells{{u"9,4"_s, u"1"_s}, {u"9,12"_s, u"1"_s}};
    QTest::newRow("woman of 54 is not")
        << Stays{stay({{u"POL"_s, 2}, {u"DR"_s, d("01.06.1970")}})} << Cells{{u"9,4"_s, u"1"_s}, {u"9,12"_s, u""_s}};
    // The same-day row below shows admission falls on 10.01.2025. Born 10.01.1965, the man reaches
    // 60 on that very day and column 12 takes him.
    QTest::newRow("birthday on the admission day counts")
        << Stays{stay({{u"POL"_s, 1}, {u"DR"_s, d("10.01.1965")}})} << Cells{{u"9,12"_s, u"1"_s}};
    // Born on 10.01.2025 and discharged 15.01.2025 gives 5 in column 26. Column 4 stays empty
    // because the child is counted only in columns 21 to 26.
    QTest::newRow("child admitted on the day of birth")
        << Stays{stay({{u"DR"_s, d("10.01.2025")}, {u"OUT_STAC"_s, d("15.01.2025")}})}
        << Cells{{u"9,21"_s, u"1"_s}, {u"9,25"_s, u"1"_s}, {u"9,26"_s, u"5"_s}, {u"9,4"_s, u""_s}};
    // Admission and discharge on 10.01.2025 count as 1 bed day, not 0.
    QTest::newRow("same-day stay is one bed day")
        << Stays{stay({{u"OUT_STAC"_s, d("10.01.2025")}})} << Cells{{u"9,7"_s, u"1"_s}};
    // Two stays make 2 in column 4. Only the first carries EMERGENCY 1 and NAPRAVLEN, so columns 5
    // and 6 each show 1.
    QTest::newRow("emergency and referred")
        << Stays{stay({{u"EMERGENCY"_s, 1}, {u"NAPRAVLEN"_s, 101}}), stay({{u"EMERGENCY"_s, 2}})}
        << Cells{{u"9,4"_s, u"2"_s}, {u"9,5"_s, u"1"_s}, {u"9,6"_s, u"1"_s}};
    // A19.9 compares below 'A199' as text, so it falls in row 12's range. A20 is counted only in
    // row 10, which gives 10,4 = 2 and 12,4 = 1.
    QTest::newRow("A15-A19 takes A19.9")
        << Stays{stay({{u"STAC_DIAG"_s, u"A19.9"_s}}), stay({{u"STAC_DIAG"_s, u"A20"_s}})}
        << Cells{{u"10,4"_s, u"2"_s}, {u"12,4"_s, u"1"_s}};
    // All three stays died. The adults give 2 in column 8, and only the first stay is autopsied,
    // which gives 1 in column 10. The stay born 2024 is counted in columns 27 and 31. No stay is
    // discharged alive, so columns 4 and 7 stay empty.
    QTest::newRow("deaths and autopsies")
        << Stays{stay({{u"RES_LECEN"_s, 6}}, {}, true), stay({{u"RES_LECEN"_s, 6}}),
                 stay({{u"RES_LECEN"_s, 6}, {u"DR"_s, d("01.03.2024")}})}
        << Cells{{u"9,8"_s, u"2"_s}, {u"9,10"_s, u"1"_s}, {u"9,4"_s, u""_s}, {u"9,27"_s, u"1"_s},
                 {u"9,31"_s, u"1"_s}, {u"9,7"_s, u""_s}};
    // Codes 70, 70 and 71 on one stay count 3 operations in columns 5 and 9 of rows 295 and 253.
    // Columns 25 and 29 count the one deceased patient once. Row 293 stays empty.
    QTest::newRow("deceased with three operations on one line")
        << Stays{stay({{u"RES_LECEN"_s, 6}, {u"POL"_s, 1}, {u"DR"_s, d("01.01.1950")}}, {70, 70, 71})}
        << Cells{{u"295,5"_s, u"3"_s}, {u"295,9"_s, u"3"_s}, {u"295,25"_s, u"1"_s}, {u"295,29"_s, u"1"_s},
                 {u"253,5"_s, u"3"_s}, {u"253,25"_s, u"1"_s}, {u"293,5"_s, u""_s}};
    // The children born 2015 and 2008 make 2 in 293,5. Only operation 66 is given a complication
    // (see the fixture loop below), and columns 6 and 8 each show 1.
    QTest::newRow("complications and children's operations")
        << Stays{stay({{u"DR"_s, d("01.06.2015")}}, {65}), stay({{u"DR"_s, d("01.06.2008")}}, {66})}
        << Cells{{u"293,5"_s, u"2"_s}, {u"293,6"_s, u"1"_s}, {u"293,8"_s, u"1"_s}, {u"293,15"_s, u""_s}};
    // A stay with NUM_KARTA 1 and a stay with TIP_STAC 2 are both left out of the disease lines
    // and the operation lines.
    QTest::newRow("intermediate cards and other types are not counted")
        << Stays{stay({{u"NUM_KARTA"_s, 1}}, {70}), stay({{u"TIP_STAC"_s, 2}}, {70})}
        << Cells{{u"9,4"_s, u""_s}, {u"253,5"_s, u""_s}};
    // A stay with ISHOD_LECE 4 leaves row 9 and is counted in row 226, columns 4 and 8.
    QTest::newRow("transferred stays leave the disease lines")
        << Stays{stay({{u"ISHOD_LECE"_s, 4}, {u"DR"_s, d("01.10.2024")}})}
        << Cells{{u"9,4"_s, u""_s}, {u"226,4"_s, u"1"_s}, {u"226,8"_s, u"1"_s}};
    // With no stays the count cells stay empty, while 239,2 and 238,8 are written as "0".
    QTest::newRow("empty period")
        << Stays{} << Cells{{u"9,4"_s, u""_s}, {u"253,5"_s, u""_s}, {u"239,2"_s, u"0"_s}, {u"238,8"_s, u"0"_s}};
    // The two strokes with DISE_TIME 1 give 2 in 239,2. The I63 stay with DISE_TIME 2 gives 1 in
    // 238,8.
    QTest::newRow("stroke by the time from its onset")
        << Stays{stay({{u"STAC_DIAG"_s, u"I63.5"_s}, {u"DISE_TIME"_s, 1}}),
                 stay({{u"STAC_DIAG"_s, u"I61"_s}, {u"DISE_TIME"_s, 1}}),
                 stay({{u"STAC_DIAG"_s, u"I63"_s}, {u"DISE_TIME"_s, 2}})}
        << Cells{{u"239,2"_s, u"2"_s}, {u"238,8"_s, u"1"_s}};
}

void TestForm14Builder::lines()
{
    QFETCH(Stays, stays);
    QFETCH(Cells, cells);
    // The directory is removed at the end of the function, so each data row starts from a fresh
    // fixture.
    QTemporaryDir dir;
    StatFormFixture fixture(dir.path());
    fixture.useDemoDefinitions();
    for (const Stay &stay : stays) {
        const qint64 id = fixture.addStay(stay.fields);
        for (const int operation : stay.operations)
            fixture.addOperation(id, operation, operation == 66 ? u"0"_s : QString());
        if (stay.fields.value(u"RES_LECEN"_s).toInt() == 6)
            fixture.addDeath(id, stay.autopsied ? d("21.01.2025") : QDate());
    }
    // Fixture writes only record errors, so a single check after all writes catches any of them.
    QVERIFY2(fixture.ok(), qPrintable(fixture.error()));

    reports::Form14Builder builder(dir.path());
    spreadsheet::XlsxTemplate book;
    QVERIFY2(builder.build(reports::Form14Builder::templatePath(fixture.spravDir()), d("01.01.2025"), d("31.01.2025"),
                           book),
             qPrintable(builder.errorString()));
    for (auto it = cells.cbegin(); it != cells.cend(); ++it) {
        // Splits the "row,col" key into a row and a column; a malformed part converts to 0.
        const int row = it.key().section(u',', 0, 0).toInt();
        const int col = it.key().section(u',', 1, 1).toInt();
        // The comparison is on text, so an empty cell and "0" are told apart.
        QVERIFY2(book.cellText(row, col) == it.value(),
                 qPrintable(u"(%1): %2 instead of %3"_s.arg(it.key(), book.cellText(row, col), it.value())));
    }
}

void TestForm14Builder::missingTemplate()
{
    QTemporaryDir dir;
    // No definitions are written, so the template path under sprav does not exist and build has to
    // fail.
    StatFormFixture fixture(dir.path());
    reports::Form14Builder builder(dir.path());
    spreadsheet::XlsxTemplate book;
    const QString path = reports::Form14Builder::templatePath(fixture.spravDir());
    QVERIFY(!builder.build(path, d("01.01.2025"), d("31.01.2025"), book));
    // The message carries the path with native separators and ends with '!'.
    QCOMPARE(builder.errorString(), u"Не найден файл-шаблон формы "_s + QDir::toNativeSeparators(path) + u'!');
    QVERIFY(path.endsWith(u"sprav/F14.xlsx"_s));
}

// A section whose line selects nothing is not read line by line; with no stay at all only row 9 is.
void TestForm14Builder::emptySectionsAreSkipped()
{
    QTemporaryDir dir;
    StatFormFixture fixture(dir.path());
    fixture.useDemoDefinitions();
    QVERIFY2(fixture.ok(), qPrintable(fixture.error()));
    const auto diseaseLinesRead = [&] {
        reports::Form14Builder builder(dir.path());
        int lines = 0;
        // Adds 1 for each progress stage whose text contains "заболевания", the bool converting to
        // 0 or 1.
        builder.setProgress([&](const QString &stage, qint64, qint64) { lines += stage.contains(u"заболевания"_s); });
        spreadsheet::XlsxTemplate book;
        if (!builder.build(reports::Form14Builder::templatePath(fixture.spravDir()), d("01.01.2025"), d("31.01.2025"),
                           book))
            return -1;
        return lines;
    };
    QCOMPARE(diseaseLinesRead(), 1);
    fixture.addStay({{u"STAC_DIAG"_s, u"E11"_s}});
    // 9; the first lines of the three sections before E00-E90; row 45 and its 18 lines; the first lines of the 16
    // sections after it.
    QCOMPARE(diseaseLinesRead(), 1 + 3 + 1 + 18 + 16);
}

void TestForm14Builder::conditions_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("condition");

    // The code is trimmed and matched as a prefix.
    QTest::newRow("code") << u"disease"_s << u" J12 "_s << u"STAC_DIAG like 'J12%'"_s;
    // The upper bound gets a '9' appended, so subcodes such as A19.9 still fall inside.
    QTest::newRow("range") << u"disease"_s << u"A15-A19"_s << u"STAC_DIAG between 'A15' and 'A199'"_s;
    QTest::newRow("list") << u"disease"_s << u"C33,C34"_s << u"( STAC_DIAG like 'C33%' or  STAC_DIAG like 'C34%' )"_s;
    QTest::newRow("list with ranges") << u"disease"_s << u"N20-N21,N23"_s
                                      << u"((STAC_DIAG between 'N20' and 'N219') or  STAC_DIAG like 'N23%' )"_s;
    // A single quote in the code is doubled inside the SQL literal.
    QTest::newRow("quote") << u"disease"_s << u"A0'"_s << u"STAC_DIAG like 'A0''%'"_s;
    QTest::newRow("operation") << u"operation"_s << u"146"_s << u"o.operation = 146"_s;
    QTest::newRow("operation range") << u"operation"_s << u"1-146"_s << u"(o.operation between 1 and 146)"_s;
    QTest::newRow("operation list") << u"operation"_s << u"65,66"_s << u"( o.operation=65 or  o.operation=66 )"_s;
    QTest::newRow("operation list with a range") << u"operation"_s << u"1,3-4"_s
                                                 << u"(o.operation=1 or (o.operation between 3 and 4) )"_s;
    // Both "0" and a text that is not a number give an empty condition, so no SQL is built from
    // them.
    QTest::newRow("not counted") << u"operation"_s << u"0"_s << u""_s;
    QTest::newRow("not a number") << u"operation"_s << u"1;drop"_s << u""_s;
}

void TestForm14Builder::conditions()
{
    QFETCH(QString, kind);
    QFETCH(QString, text);
    QFETCH(QString, condition);
    QCOMPARE(kind == u"disease" ? reports::Form14Builder::diseaseCondition(text)
                                : reports::Form14Builder::operationCondition(text),
             condition);
}

QTEST_GUILESS_MAIN(TestForm14Builder)
#include "TestForm14Builder.moc"
