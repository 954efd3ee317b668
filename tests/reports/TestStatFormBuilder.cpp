/*
 * Qt Test cases for reports::StatFormBuilder, each building a small set of reference tables in a
 * temporary directory through StatFormFixture, then one build over January 2025 into a
 * spreadsheet::Sheet. The data-driven slots put one line with one rule (ID 1, sheet row 5, column
 * 3) on stay or bed-census records and compare the cell's shown text. The error slot expects the
 * build to fail with the rule's place in the message. The heading slot checks the texts, merges,
 * widths, borders and alignment that Forms.dbf yields.
 */
#include "StatFormBuilder.h"
#include "StatFormFixture.h"

#include "Sheet.h"

#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Header lines for the CSV that writeSpravTable turns into tables: each item is a field name,
// type, width and decimals, so the text written after them must follow the same column order.
const QString FormsHeader = u"FORMS:N:10:0,TABL:N:10:0,COL:N:10:0,ROW:N:10:0,WCOL:N:10:0,HROW:N:10:0,TEXT:C:254\n"_s;
const QString StringsHeader = u"ID_FORMS:N:4:0,ID:N:4:0,ROW:N:4:0,NOZ:C:254\n"_s;
const QString ZapolnHeader = u"ID:N:4:0,COL:N:10:0,RET:C:50,USLOV:C:100\n"_s;

// Quotes a CSV field and doubles each inner quote, so codes such as "A00-A09, B1,C20" stay one
// field despite their commas.
QString csvField(const QString &text)
{
    return u'"' + QString(text).replace(u'"', u"\"\""_s) + u'"';
}

// Dates in the tests are written day first; a text that does not parse gives an invalid QDate.
QDate d(const char *text)
{
    return QDate::fromString(QString::fromLatin1(text), u"dd.MM.yyyy"_s);
}

// One counted line (ID 1, sheet row 5) of a pass with one rule into column 3.
void writeOneRule(StatFormFixture &fixture, int pass, const QString &codes, const QString &condition,
                  const QString &value)
{
    // The pass number goes into ID_FORMS, which picks the form's line; ID 1 ties this line to the
    // zapoln rule and its sheet row is 5.
    fixture.writeSpravTable(u"strings.DBF"_s, StringsHeader + u"%1,1,5,%2\n"_s.arg(pass).arg(csvField(codes)));
    fixture.writeSpravTable(u"zapoln.dbf"_s, ZapolnHeader + u"1,3,%1,%2\n"_s.arg(csvField(value), csvField(condition)));
    // Forms.dbf gets only its header, so no heading cells are drawn over the line's cell.
    fixture.writeSpravTable(u"Forms.dbf"_s, FormsHeader);
}

using Stays = QList<QVariantMap>;

} // namespace

// Forms 30 and 14-ДС from their reference tables: which records reach a line, what its rules add, the heading.
class TestStatFormBuilder : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void stayRules_data();
    void stayRules();
    void censusRules_data();
    void censusRules();
    void ruleWithoutNumberStops_data();
    void ruleWithoutNumberStops();
    void heading();
};

void TestStatFormBuilder::stayRules_data()
{
    // 141 stands for form 14-ДС; the test maps any other number to it and 30 to Form30.
    QTest::addColumn<int>("form"); // 30 or 141
    QTest::addColumn<int>("pass");
    QTest::addColumn<QString>("codes");
    QTest::addColumn<QString>("condition");
    QTest::addColumn<QString>("value");
    QTest::addColumn<Stays>("stays");
    QTest::addColumn<QString>("shown"); // of the line's cell after the build

    // A stay with no fields set takes every field from the fixture's defaults.
    const QVariantMap plain;
    const auto diag = [](const char16_t *code) { return QVariantMap{{u"STAC_DIAG"_s, QString::fromUtf16(code)}}; };
    QTest::newRow("empty condition and value count each stay") << 30 << 3 << u""_s << u""_s << u""_s
                                                              << Stays{plain, plain, plain} << u"3"_s;
    // A stay with an invalid birth date has no age; it reads -1, so [VOZR]>=18 fails for it and
    // only the plain stay counts.
    QTest::newRow("empty age reads -1") << 30 << 3 << u""_s << u"[VOZR]>=18"_s << u""_s
                                        << Stays{plain, {{u"DR"_s, QDate()}}} << u"1"_s;
    // Only the stay with no birth date passes [vozr]<0, which shows its age is -1 rather than 0
    // and that the field name is matched in lower case.
    QTest::newRow("empty age is -1, not 0") << 30 << 3 << u""_s << u"[vozr]<0"_s << u""_s
                                                 << Stays{plain, {{u"DR"_s, QDate()}}} << u"1"_s;
    // Only the second stay has G_S 2 and a result other than 6, so one of three counts.
    QTest::newRow("logical functions") << 30 << 3 << u""_s << u"AND([RES_LECEN]<>6,[G_S]=2)"_s << u""_s
                                       << Stays{plain, {{u"G_S"_s, 2}}, {{u"G_S"_s, 2}, {u"RES_LECEN"_s, 6}}}
                                       << u"1"_s;
    // A text field is compared inside quotes; only J18.0 matches, J18.1 does not.
    QTest::newRow("text field in quotes") << 30 << 3 << u""_s << u"\"[STAC_DIAG]\"=\"J18.0\""_s << u""_s
                                          << Stays{diag(u"J18.0"), diag(u"J18.1")} << u"1"_s;
    // With a value expression the cell sums its results instead of counting stays; here the total
    // bed days come to 15.
    QTest::newRow("value: bed days summed") << 30 << 3 << u""_s << u""_s << u"[K_DAY]"_s
                                            << Stays{plain, {{u"IN_STAC"_s, d("15.01.2025")}}} << u"15"_s;
    // Each quotient is truncated before the sum: 1 + 1 = 2, while summing first would give 12 / 4
    // = 3.
    QTest::newRow("value: each result cut to its integer part")
        << 30 << 3 << u""_s << u""_s << u"[K_DAY]/4"_s << Stays{{{u"IN_STAC"_s, d("13.01.2025")}}, {{u"IN_STAC"_s, d("15.01.2025")}}}
        << u"2"_s; // 7/4 and 5/4
    // NOMIB is empty on both stays and reads 0, so each stay gives 2 and the sum is 4.
    QTest::newRow("value: empty field counts 0") << 30 << 3 << u""_s << u""_s << u"[NOMIB]+2"_s << Stays{plain, plain}
                                                 << u"4"_s;
    // Only the stay with ID 500 gets operations from the loop in stayRules, two of them, so the
    // plain stay adds 0 and the total is 2.
    QTest::newRow("value: operations of the stay") << 30 << 3 << u""_s << u""_s << u"[KOLVO_OPER]"_s
                                                   << Stays{{{u"ID"_s, 500}}, plain} << u"2"_s;
    // A range takes any code between its ends with or without a subcode: A15.3 and B99 count, C00
    // is past the end, and lower-case a15 is not matched.
    QTest::newRow("A00-B99 takes A15.3 and B99") << 30 << 3 << u"A00-B99"_s << u""_s << u""_s
                                                 << Stays{diag(u"A15.3"), diag(u"B99"), diag(u"C00"), diag(u"a15")}
                                                 << u"2"_s;
    // B1 takes B10 and C20 takes C20.1; A10 is outside A00-A09 and B2 matches no item, which gives
    // 2.
    QTest::newRow("short item after a range") << 30 << 3 << u"A00-A09, B1,C20"_s << u""_s << u""_s
                                              << Stays{diag(u"B10"), diag(u"C20.1"), diag(u"A10"), diag(u"B2")}
                                              << u"2"_s;
    // The first death ends on 03.02 but is dated 31.01 by DZ and counts; the second ends on 30.01
    // but DZ is 01.02, so it does not; the third is not a death.
    QTest::newRow("death counts by its reporting date")
        << 30 << 3 << u""_s << u"[RES_LECEN]=6"_s << u""_s
        << Stays{{{u"RES_LECEN"_s, 6}, {u"OUT_STAC"_s, d("03.02.2025")}, {u"DZ"_s, d("31.01.2025")}},
                 {{u"RES_LECEN"_s, 6}, {u"OUT_STAC"_s, d("30.01.2025")}, {u"DZ"_s, d("01.02.2025")}},
                 {{u"OUT_STAC"_s, d("01.02.2025")}}}
        << u"1"_s;
    // Of three stays only the one left with the fixture's default type is counted; types 2 and 4
    // are left out.
    QTest::newRow("form 30 counts the 24-hour hospital only")
        << 30 << 3 << u""_s << u""_s << u""_s << Stays{plain, {{u"TIP_STAC"_s, 2}}, {{u"TIP_STAC"_s, 4}}} << u"1"_s;
    // On form 14-ДС the stays of types 2 and 4 make the count of 2; the plain stay and the type 3
    // stay are not counted.
    QTest::newRow("form 14-ДС counts the day hospitals only")
        << 141 << 8 << u""_s << u""_s << u""_s
        << Stays{plain, {{u"TIP_STAC"_s, 2}}, {{u"TIP_STAC"_s, 4}}, {{u"TIP_STAC"_s, 3}, {u"NUM_KARTA"_s, 1}}} << u"2"_s;
    // Profiles are compared as whole numbers: 71 and 91 count, while 92 and 710 do not, although
    // 710 starts with 71.
    QTest::newRow("form 14-ДС by bed profile")
        << 141 << 9 << u"71-75,91"_s << u""_s << u""_s
        << Stays{{{u"TIP_STAC"_s, 2}, {u"PROFILE"_s, 71}}, {{u"TIP_STAC"_s, 4}, {u"PROFILE"_s, 91}},
                 {{u"TIP_STAC"_s, 4}, {u"PROFILE"_s, 92}}, {{u"TIP_STAC"_s, 2}, {u"PROFILE"_s, 710}}}
        << u"2"_s;
    // When no stay reaches the line the cell stays empty rather than showing 0.
    QTest::newRow("no stay leaves the cell empty") << 30 << 3 << u"Z00"_s << u""_s << u""_s << Stays{plain} << u""_s;
}

void TestStatFormBuilder::stayRules()
{
    QFETCH(int, form);
    QFETCH(int, pass);
    QFETCH(QString, codes);
    QFETCH(QString, condition);
    QFETCH(QString, value);
    QFETCH(Stays, stays);
    QFETCH(QString, shown);
    QTemporaryDir dir;
    StatFormFixture fixture(dir.path());
    writeOneRule(fixture, pass, codes, condition, value);
    // Stays are added in table order; addStay returns the new stay's ID.
    for (const QVariantMap &stay : stays) {
        const qint64 id = fixture.addStay(stay);
        // Only a stay written with ID 500 gets operations; each call adds one, giving it two
        // operations.
        if (id == 500)
            fixture.addOperation(id, 65);
        if (id == 500)
            fixture.addOperation(id, 70);
    }
    // Any fixture write failure stops the row here, before the build can mislead.
    QVERIFY2(fixture.ok(), qPrintable(fixture.error()));

    // The builder reads the data from the temporary directory and the reference tables from the
    // fixture's directory.
    reports::StatFormBuilder builder(dir.path(), fixture.spravDir(), 1);
    spreadsheet::Sheet sheet;
    // The period is fixed to January 2025, so dates in February fall outside it.
    QVERIFY2(builder.build(form == 30 ? reports::StatForm::Form30 : reports::StatForm::Form14ds, d("01.01.2025"),
                           d("31.01.2025"), sheet),
             qPrintable(builder.errorString()));
    // shownText takes row then column, matching the sheet row 5 and COL 3 of the rule.
    QCOMPARE(sheet.shownText(5, 3), shown);
}

void TestStatFormBuilder::censusRules_data()
{
    QTest::addColumn<int>("form");
    QTest::addColumn<int>("pass");
    QTest::addColumn<QString>("codes");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("shown");

    // Profiles 1 to 8 with N1 = 10 × profile on 30.01 and 31.01, type 1; profile 71 type 2.
    QTest::newRow("beds of the listed profiles over the period") << 30 << 2 << u"1-5,7"_s << u"[N1]"_s << u"440"_s;
    // Pass 4 reads only the period's last day, so the same profiles give 220.
    QTest::newRow("beds on the last day") << 30 << 4 << u"1-5,7"_s << u"[N1]"_s << u"220"_s;
    // With no value the rows are counted; profile 10 is left out even though its number starts
    // with 1.
    QTest::newRow("profile 10 is not in 1-5 as a number") << 30 << 2 << u"1-5"_s << u""_s << u"5"_s;
    // Profile 8 has N1 80 on each of the two days; dividing by DDAY must give an average of 5.
    QTest::newRow("average beds over the days of the period") << 30 << 2 << u"8"_s << u"[N1]/[DDAY]"_s << u"5"_s;
    // N2 is never written, so the sum reads 0 rather than failing.
    QTest::newRow("empty count reads 0") << 30 << 2 << u"1"_s << u"[N2]"_s << u"0"_s;
    // The balance of 3 comes from the N3, N4 and N11 counts set for profile 1 on 31.01.
    QTest::newRow("end of day balance") << 30 << 4 << u"1"_s << u"[END_DAY]"_s << u"3"_s;
    // Form 14-ДС pass 6 takes only the type-2 row of profile 71: 710 beds on each of two days,
    // 1420 in all.
    QTest::newRow("day hospitals") << 141 << 6 << u""_s << u"[N1]"_s << u"1420"_s;
}

void TestStatFormBuilder::censusRules()
{
    QFETCH(int, form);
    QFETCH(int, pass);
    QFETCH(QString, codes);
    QFETCH(QString, value);
    QFETCH(QString, shown);
    QTemporaryDir dir;
    StatFormFixture fixture(dir.path());
    writeOneRule(fixture, pass, codes, u""_s, value);
    // Two days of census inside the period, each with profiles 1 to 8 and 10, one day-hospital
    // profile and a bed-less row.
    for (const QDate &day : {d("30.01.2025"), d("31.01.2025")}) {
        for (int profile : {1, 2, 3, 4, 5, 6, 7, 8, 10})
            fixture.addCensus({{u"T_DAY"_s, day}, {u"KOIKI"_s, profile}, {u"N1"_s, 10 * profile}, {u"N3"_s, 4},
                               {u"N4"_s, 1}, {u"N11"_s, 2}});
        fixture.addCensus({{u"T_DAY"_s, day}, {u"KOIKI"_s, 71}, {u"TIP_STAC"_s, 2}, {u"N1"_s, 710}});
        // Rows without beds are not summed.
        fixture.addCensus({{u"T_DAY"_s, day}, {u"KOIKI"_s, 9}, {u"N1"_s, 0}});
    }
    // A row on 01.02 lies past the period end; its 1000 beds would show in every total if the
    // period bound were ignored.
    fixture.addCensus({{u"T_DAY"_s, d("01.02.2025")}, {u"KOIKI"_s, 1}, {u"N1"_s, 1000}});
    QVERIFY2(fixture.ok(), qPrintable(fixture.error()));

    reports::StatFormBuilder builder(dir.path(), fixture.spravDir(), 1);
    spreadsheet::Sheet sheet;
    QVERIFY2(builder.build(form == 30 ? reports::StatForm::Form30 : reports::StatForm::Form14ds, d("01.01.2025"),
                           d("31.01.2025"), sheet),
             qPrintable(builder.errorString()));
    QCOMPARE(sheet.shownText(5, 3), shown);
}

void TestStatFormBuilder::ruleWithoutNumberStops_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("message"); // a part of the message besides the rule's place

    // A quoted text yields no number; the message names the rule and says it gives no number.
    QTest::newRow("text") << u"\"много\""_s << u"не дает числа"_s;
    // A comparison yields a logical value, which is not accepted as a number either.
    QTest::newRow("logical value") << u"1=1"_s << u"не дает числа"_s;
    // Division by zero stops the build with the spreadsheet error text in the message.
    QTest::newRow("error value") << u"1/0"_s << u"#DIV/0!"_s;
    // An unknown field is named in the message as written in the rule.
    QTest::newRow("no such field") << u"[NOSUCH]"_s << u"[NOSUCH]"_s;
}

void TestStatFormBuilder::ruleWithoutNumberStops()
{
    QFETCH(QString, value);
    QFETCH(QString, message);
    QTemporaryDir dir;
    StatFormFixture fixture(dir.path());
    writeOneRule(fixture, 3, u""_s, u""_s, value);
    // One stay is needed so the value expression is actually evaluated.
    fixture.addStay({});
    QVERIFY2(fixture.ok(), qPrintable(fixture.error()));
    reports::StatFormBuilder builder(dir.path(), fixture.spravDir(), 1);
    spreadsheet::Sheet sheet;
    // The build must fail; the message is then checked for where the rule lives and what went
    // wrong.
    QVERIFY(!builder.build(reports::StatForm::Form30, d("01.01.2025"), d("31.01.2025"), sheet));
    QVERIFY2(builder.errorString().contains(u"zapoln.dbf: ID = 1, COL = 3"_s), qPrintable(builder.errorString()));
    QVERIFY2(builder.errorString().contains(message), qPrintable(builder.errorString()));
}

void TestStatFormBuilder::heading()
{
    QTemporaryDir dir;
    StatFormFixture fixture(dir.path());
    // Table 1: its title (literal text) and code stay outside the frame; a heading spanning two rows and two
    // columns, column numbers, line names. A formula cell of table 2.
    fixture.writeSpravTable(u"Forms.dbf"_s, FormsHeader
                                                + u"30,1,1,1,3,1,~Коечный фонд\n"
                                                  u"30,1,4,1,1,1,(3100)\n"
                                                  u"30,1,1,2,1,2,Профиль коек\n"
                                                  u"30,1,2,2,2,1,Число коек\n"
                                                  u"30,1,2,3,1,1,всего\n"
                                                  u"30,1,3,3,1,1,~в т.ч.\n"
                                                  u"30,1,1,5,1,1,Всего\n"
                                                  u"30,1,2,6,1,1,~1\n"
                                                  u"30,2,1,9,1,1,=2+3\n"
                                                  u"141,1,1,1,1,1,другой формы\n"_s);
    fixture.writeSpravTable(u"strings.DBF"_s, StringsHeader + u"3,1,5,\n"_s);
    fixture.writeSpravTable(u"zapoln.dbf"_s, ZapolnHeader + u"1,2,,\n"_s);
    fixture.addStay({});
    QVERIFY2(fixture.ok(), qPrintable(fixture.error()));
    reports::StatFormBuilder builder(dir.path(), fixture.spravDir(), 1);
    spreadsheet::Sheet sheet;
    sheet.setText(40, 40, u"прежняя форма"_s);
    QVERIFY2(builder.build(reports::StatForm::Form30, d("01.01.2025"), d("31.01.2025"), sheet),
             qPrintable(builder.errorString()));

    using spreadsheet::CellFormat;
    using spreadsheet::CellRange;
    QCOMPARE(sheet.shownText(40, 40), QString()); // each build starts on a clear sheet
    QCOMPARE(sheet.shownText(1, 1), u"Коечный фонд"_s);
    QCOMPARE(sheet.shownText(3, 3), u"в т.ч."_s);
    // "~1" shows as 1 and the next line expects it kept as text, not turned into a number.
    QCOMPARE(sheet.shownText(6, 2), u"1"_s);
    QCOMPARE(sheet.value(6, 2).type(), spreadsheet::CellValue::Type::Text);
    // A row of table 2 starting with "=" becomes a formula whose result, 5, is shown; the formula
    // is stored without the "=".
    QCOMPARE(sheet.shownText(9, 1), u"5"_s);
    QCOMPARE(sheet.formula(9, 1), u"2+3"_s);
    QCOMPARE(sheet.shownText(5, 2), u"1"_s); // the count under the heading
    QCOMPARE(sheet.shownText(1, 4), u"(3100)"_s);
    // The title's WCOL of 3 merges row 1 across columns 1 to 3; CellRange::of takes first row,
    // first column, last row, last column.
    QVERIFY(sheet.mergeAt(1, 3) && *sheet.mergeAt(1, 3) == CellRange::of(1, 1, 1, 3));
    // HROW 2 on the line-name heading merges column 1 over rows 2 and 3.
    QVERIFY(sheet.mergeAt(3, 1) && *sheet.mergeAt(3, 1) == CellRange::of(2, 1, 3, 1));
    // "Число коек" has WCOL 2 and is merged across columns 2 and 3 of row 2.
    QVERIFY(sheet.mergeAt(2, 3) && *sheet.mergeAt(2, 3) == CellRange::of(2, 2, 2, 3));
    // A single-cell heading such as "Всего" gets no merge.
    QVERIFY(!sheet.mergeAt(5, 1));
    // Widths in twips: 960 is the standard column.
    QCOMPARE(sheet.columnWidth(2), qRound(690 * 2340 / 960.0));
    // Column 4 holds only the code and keeps the sheet's default width.
    QCOMPARE(sheet.columnWidth(4), spreadsheet::Sheet::DefaultColumnWidth);
    QCOMPARE(sheet.columnWidth(21), qRound(1335 * 2340 / 960.0));
    // The frame of table 1 spans rows 2 to 5 and columns 1 to 2: the literal texts and the code do not widen it.
    QVERIFY(sheet.format(2, 1).hasEdge(CellFormat::LeftEdge) && sheet.format(2, 1).hasEdge(CellFormat::TopEdge));
    QVERIFY(sheet.format(4, 2).hasEdge(CellFormat::RightEdge) && sheet.format(4, 2).hasEdge(CellFormat::LeftEdge));
    QVERIFY(sheet.format(5, 2).hasEdge(CellFormat::BottomEdge));
    // The title row and the literal "~1" below row 5 are outside the frame and get no edges.
    QCOMPARE(sheet.format(1, 1).borders, quint8(CellFormat::NoEdge));
    QCOMPARE(sheet.format(6, 2).borders, quint8(CellFormat::NoEdge));
    // Column 3 lies outside the frame of columns 1 to 2, so no right edge is drawn at (2, 3).
    QCOMPARE(sheet.format(2, 3).borders & CellFormat::RightEdge, 0);
    // Line names below row 3 in column 1 are left and top; everything else centred; all wrapped.
    QCOMPARE(sheet.format(5, 1).hAlign, CellFormat::HAlign::Left);
    QCOMPARE(sheet.format(5, 1).vAlign, CellFormat::VAlign::Top);
    QCOMPARE(sheet.format(2, 1).hAlign, CellFormat::HAlign::Center);
    QCOMPARE(sheet.format(6, 2).vAlign, CellFormat::VAlign::Center);
    QVERIFY(sheet.format(2, 2).wrap && sheet.format(5, 1).wrap);
    // The Forms.dbf row of form 141 must not reach the form 30 sheet.
    QCOMPARE(sheet.shownText(1, 1 + 0) == u"другой формы"_s, false);
}

QTEST_GUILESS_MAIN(TestStatFormBuilder)
#include "TestStatFormBuilder.moc"
