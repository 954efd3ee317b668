/*
 * Tests that the registry compiler picks stays by period, payer and hospital type, orders them,
 * and fills one row per stay into a sheet that RegistryTemplate::setUp has prepared. Each test
 * first replaces the fixture's stays with setStays. It then sets up a fresh Sheet and calls the
 * compile helper, which opens a new db::TData over the fixture's directory and runs
 * RegistryCompiler on the request that march builds. Results are read back either through listed,
 * which gives the surnames of the data rows in order, or cell by cell. The fixture's directory is
 * created once in initTestCase and shared by every test.
 */
#include "RegistryCompiler.h"
#include "RegistryFixture.h"
#include "RegistryTemplate.h"

#include "Sheet.h"
#include "TData.h"

#include <QTest>

using namespace Qt::StringLiterals;
using registry::RegistryCompiler;
using registry::RegistryRequest;
using spreadsheet::Sheet;

namespace {

using Fixture = RegistryFixture;
// Column number -> what the cell holds; an invalid value for an empty cell.
using Cells = QMap<int, QVariant>;

// Builds a request for March 2024 with payment 2, the payer that the fixture's unchanged stays
// match, and the given hospital type.
RegistryRequest march(int hospitalType = 1)
{
    RegistryRequest request;
    request.from = Fixture::d("01.03.2024");
    request.to = Fixture::d("31.03.2024");
    request.payment = 2;
    request.hospitalType = hospitalType;
    return request;
}

// The surnames of the listed stays, in the order of the sheet.
QStringList listed(const Sheet &sheet)
{
    // The data rows start at FirstDataRow and end at the first row whose column 1 is not a number,
    // so every listed row must carry its numeric row number. Column 3 holds text such as "Иванов
    // П.С.\n 01.02.1960", and its first space-separated word, "Иванов", is the surname.
    QStringList families;
    for (int r = registry::RegistryTemplate::FirstDataRow; sheet.content(r, 1) == Sheet::Content::Number; ++r)
        families << sheet.shownText(r, 3).section(u' ', 0, 0);
    return families;
}

} // namespace

class TestRegistryCompiler : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_fixture.create()); }
    void staysOfThePeriodAndPayer_data();
    void staysOfThePeriodAndPayer();
    void columns_data();
    void columns();
    void shortRegistryAfterALongOne();
    void emptySelection();

private:
    // Opens a new TData for each call so the compiler reads the stays as setStays last wrote them.
    // Each percent the compiler reports is appended to progress when a list is given and dropped
    // when it is null.
    RegistryCompiler::Result compile(const RegistryRequest &request, Sheet &sheet, QList<int> *progress = nullptr)
    {
        db::TData data(m_fixture.dir());
        return RegistryCompiler(data).compile(request, sheet, [progress](int percent) {
            if (progress)
                progress->append(percent);
        });
    }

    // Created once in initTestCase. Each test overwrites its stays, so tests do not depend on each
    // other's data.
    Fixture m_fixture;
};

// Each row runs the same stays and expects the same list, so the hospital type in the request must
// not change which stays are chosen.
void TestRegistryCompiler::staysOfThePeriodAndPayer_data()
{
    QTest::addColumn<int>("hospitalType");
    QTest::newRow("24-hour mode") << 1;
    // The registry lists 24-hour stays whatever the program's mode.
    QTest::newRow("day hospital mode") << 2;
    QTest::newRow("home hospital mode") << 3;
}

void TestRegistryCompiler::staysOfThePeriodAndPayer()
{
    QFETCH(int, hospitalType);
    const auto stay = [](int id, const QString &family, const QVariantMap &changes = {}) {
        return Fixture::stay(id, family, changes);
    };
    // The stays probe each edge of the selection. Stays discharged on 01.03 and 31.03 are kept,
    // while those discharged on 29.02 and 01.04 are dropped. Deaths follow DZ, so the stay with DZ
    // 01.03 is kept and the one with DZ 01.04 is dropped. TIP_STAC 2, 3 and 4 are dropped, as are
    // OPLAT 1 and 3. The stay with OBL 4500 sorts last, even though its surname would come first.
    QVERIFY(m_fixture.setStays({
        stay(1, u"Воронов"_s),
        stay(2, u"Абрамов"_s, {{u"OUT_STAC"_s, Fixture::d("01.03.2024")}, {u"DZ"_s, Fixture::d("01.03.2024")}}),
        stay(3, u"Яковлев"_s, {{u"OUT_STAC"_s, Fixture::d("31.03.2024")}, {u"DZ"_s, Fixture::d("31.03.2024")}}),
        stay(4, u"Раньшев"_s, {{u"OUT_STAC"_s, Fixture::d("29.02.2024")}, {u"DZ"_s, Fixture::d("29.02.2024")}}),
        stay(5, u"Позднев"_s, {{u"OUT_STAC"_s, Fixture::d("01.04.2024")}, {u"DZ"_s, Fixture::d("01.04.2024")}}),
        // A death counts by its reporting date, not by its discharge.
        stay(6, u"Гусев"_s,
             {{u"RES_LECEN"_s, 6}, {u"OUT_STAC"_s, Fixture::d("29.02.2024")}, {u"DZ"_s, Fixture::d("01.03.2024")}}),
        stay(7, u"Демидов"_s,
             {{u"RES_LECEN"_s, 6}, {u"OUT_STAC"_s, Fixture::d("15.03.2024")}, {u"DZ"_s, Fixture::d("01.04.2024")}}),
        // Discharged alive in the period though its reporting date lies outside.
        stay(8, u"Жуков"_s, {{u"DZ"_s, Fixture::d("01.04.2024")}}),
        stay(9, u"Дневной"_s, {{u"TIP_STAC"_s, 2}}),
        stay(10, u"Домашний"_s, {{u"TIP_STAC"_s, 3}}),
        stay(11, u"Дневнойприст"_s, {{u"TIP_STAC"_s, 4}}),
        stay(12, u"Фондов"_s, {{u"OPLAT"_s, 1}}),
        stay(13, u"Платнов"_s, {{u"OPLAT"_s, 3}}),
        // Ordered by region before the name.
        stay(14, u"Андреев"_s, {{u"OBL"_s, 4500}}),
    }));
    Sheet sheet;
    registry::RegistryTemplate::setUp(sheet);
    const auto result = compile(march(hospitalType), sheet);
    QCOMPARE(result.error, QString());
    QCOMPARE(result.outcome, RegistryCompiler::Outcome::Compiled);
    // Six of the fourteen stays, alphabetical within a region, with the OBL 4500 stay after the
    // rest.
    const QStringList expected{u"Абрамов"_s, u"Воронов"_s, u"Гусев"_s, u"Жуков"_s, u"Яковлев"_s, u"Андреев"_s};
    QCOMPARE(listed(sheet), expected);
    QCOMPARE(result.stays, int(expected.size()));
    // Header cells the compiler writes: the period text in row 4, the payer name in row 6 column
    // 3, and the institution name, with its trailing space, in row 1 column 4.
    QCOMPARE(sheet.shownText(4, 1), u"с 01.03.2024 по 31.03.2024"_s);
    QCOMPARE(sheet.shownText(6, 3), u"Бюджет"_s);
    QCOMPARE(sheet.shownText(1, 4), u"ГБУЗ КО \"ЦРБ Бабынинского района\" "_s);
}

// Each row changes stay 1 and gives the expected cells of the first data row by column. A double
// must be a number cell of that value, a string is compared as text, and an invalid value means
// the cell is empty. Column 8 is column 6 minus column 7, for example 10 − 12 = −2, 15 − 12 = 3,
// or 10 − 0 = 10 when the MES code has no standard.
void TestRegistryCompiler::columns_data()
{
    QTest::addColumn<QVariantMap>("changes");
    QTest::addColumn<int>("hospitalType");
    QTest::addColumn<Cells>("cells");

    const QVariant empty;
    QTest::newRow("a stay as it is") << QVariantMap{} << 1
                                     << Cells{{1, 1.0},
                                              {2, u"Паспорт гражданина РФ\n 2904 123456"_s},
                                              {3, u"Иванов П.С.\n 01.02.1960"_s},
                                              {4, u"J18.1"_s},
                                              {5, u"3010001"_s},
                                              {6, 10.0},
                                              {7, 12.0},
                                              {8, -2.0},
                                              {9, u"Терапевтические"_s},
                                              {10, u"Выздоровление"_s},
                                              {11, empty},
                                              {13, empty}};
    // With MES code 0, column 5 shows "0" but columns 7 and 8 stay empty. With no MES code, column
    // 5 is empty as well.
    QTest::newRow("MES code 0") << QVariantMap{{u"KOD_MES"_s, 0}} << 1
                                << Cells{{5, u"0"_s}, {6, 10.0}, {7, empty}, {8, empty}};
    QTest::newRow("no MES code") << QVariantMap{{u"KOD_MES"_s, QVariant()}} << 1
                                 << Cells{{5, empty}, {6, 10.0}, {7, empty}, {8, empty}};
    QTest::newRow("MES code of no standard") << QVariantMap{{u"KOD_MES"_s, 9999999}} << 1 << Cells{{7, 0.0}, {8, 10.0}};
    // A discharge on 20.03 instead of 15.03 counts 15 days from the 05.03 admission, one end
    // excluded, against the standard of 12.
    QTest::newRow("longer than the standard")
        << QVariantMap{{u"OUT_STAC"_s, Fixture::d("20.03.2024")}} << 1 << Cells{{6, 15.0}, {8, 3.0}};
    // Working days in a day hospital's count: 05.03 to 15.03 without its Sunday and 8 March, both ends counted.
    QTest::newRow("counted as a day hospital") << QVariantMap{} << 2 << Cells{{6, 9.0}, {7, 12.0}, {8, -3.0}};
    // Each accompanying disease takes three columns: its code, its MES code, then marks made from
    // its ACCOMP_L value. Here 5 gives "ле.ди.", 7 gives "ле.ко.ди." and 2 gives "ко.". The second
    // disease has no MES_ACC2, so column 15 stays empty.
    QTest::newRow("accompanying diseases")
        << QVariantMap{{u"ACCOMP1"_s, u"I10"_s},   {u"MES_ACC1"_s, 3020001}, {u"ACCOMP_L1"_s, 5},
                       {u"ACCOMP2"_s, u"E11.9"_s}, {u"ACCOMP_L2"_s, 7},      {u"ACCOMP3"_s, u"K29.5"_s},
                       {u"ACCOMP_L3"_s, 2}}
        << 1 << Cells{{11, u"I10"_s}, {12, u"3020001"_s},   {13, u"ле.ди."_s}, {14, u"E11.9"_s},
                      {15, empty},    {16, u"ле.ко.ди."_s}, {17, u"K29.5"_s},  {19, u"ко."_s}};
    // An unknown document type shows "Нет документов", and with no series only the number follows.
    // An unknown bed profile shows "-".
    QTest::newRow("unknown document and bed profile")
        << QVariantMap{{u"DOKUMENT"_s, 99}, {u"PROFILE"_s, 999}, {u"D_SERIA"_s, QVariant()}} << 1
        << Cells{{2, u"Нет документов\n  123456"_s}, {9, u"-"_s}};
    QTest::newRow("death") << QVariantMap{{u"RES_LECEN"_s, 6}} << 1 << Cells{{10, u"Смерть"_s}};
    QTest::newRow("no result") << QVariantMap{{u"RES_LECEN"_s, 0}} << 1 << Cells{{10, empty}};
}

void TestRegistryCompiler::columns()
{
    QFETCH(QVariantMap, changes);
    QFETCH(int, hospitalType);
    QFETCH(Cells, cells);
    QVERIFY(m_fixture.setStays({Fixture::stay(1, u"Иванов"_s, changes)}));
    Sheet sheet;
    registry::RegistryTemplate::setUp(sheet);
    QCOMPARE(compile(march(hospitalType), sheet).outcome, RegistryCompiler::Outcome::Compiled);
    for (auto it = cells.cbegin(); it != cells.cend(); ++it) {
        const auto value = sheet.value(registry::RegistryTemplate::FirstDataRow, it.key());
        const QString where = u"column "_s + QString::number(it.key());
        // An invalid expected value means an empty cell. A double checks both the cell type and
        // its number. Anything else compares the cell's text.
        if (!it.value().isValid())
            QVERIFY2(value.isEmpty(), qPrintable(where + u": "_s + value.shownText()));
        else if (it.value().typeId() == QMetaType::Double)
            QVERIFY2(value.isNumber() && value.toNumber() == it.value().toDouble(),
                     qPrintable(where + u": "_s + value.shownText()));
        else
            QCOMPARE(value.textValue(), it.value().toString());
    }
}

// The print window keeps its sheet: a registry of one stay compiled after a long one shows nothing of it.
void TestRegistryCompiler::shortRegistryAfterALongOne()
{
    // Thirty stays of payment 2 and one of payment 4, so the first compile fills rows 11 to 40 and
    // the second fills row 11 only.
    QList<QVariantMap> stays;
    for (int i = 1; i <= 30; ++i)
        stays << Fixture::stay(i, u"Петров"_s);
    stays << Fixture::stay(31, u"Сидоров"_s, {{u"OPLAT"_s, 4}, {u"OUT_STAC"_s, Fixture::d("12.03.2024")}});
    QVERIFY(m_fixture.setStays(stays));
    Sheet sheet;
    registry::RegistryTemplate::setUp(sheet);
    QList<int> progress;
    QCOMPARE(compile(march(), sheet, &progress).stays, 30);
    // One progress report per stay, ending at 100.
    QCOMPARE(progress.size(), 30);
    QCOMPARE(progress.last(), 100);
    // The bed-day total sums column F over the data rows. It sits two rows after the blank row
    // that follows the data: rows 11 to 40 give row 43, and row 11 alone gives row 14.
    QCOMPARE(sheet.formula(43, 4), u"sum(F11:F40)"_s);

    // The same sheet is reused, so the second compile must clear everything the first one wrote
    // below its single row.
    RegistryRequest insurance = march();
    insurance.payment = 4;
    QCOMPARE(compile(insurance, sheet).stays, 1);
    QCOMPARE(sheet.shownText(6, 3), u"ДМС"_s);
    QCOMPARE(listed(sheet), QStringList{u"Сидоров"_s});
    for (int col = 1; col <= registry::RegistryTemplate::Columns; ++col)
        QVERIFY(sheet.value(12, col).isEmpty());
    QCOMPARE(sheet.shownText(13, 1), u"Итого больных: 1"_s);
    QCOMPARE(sheet.shownText(14, 1), u"Проведено койко-дней (фактически): "_s);
    QCOMPARE(sheet.formula(14, 4), u"sum(F11:F11)"_s);
    // The payment 4 stay is discharged on 12.03, and 12.03 − 05.03 gives 7 bed-days.
    QCOMPARE(sheet.value(14, 4).toNumber(), 7.0);
    QCOMPARE(sheet.shownText(14, 14), u"Дата составления реестра: "_s + QDate::currentDate().toString(u"dd.MM.yyyy"_s));
    QCOMPARE(sheet.shownText(18, 2), u"Главный врач: _________________________ / ____________________"_s);
    QCOMPARE(sheet.shownText(20, 2), u"                М.П."_s);
    // Both the last used row and the last row are 20, so the sheet is cut back to the short
    // registry's footer.
    QCOMPARE(sheet.lastUsedRow(), 20);
    QCOMPARE(sheet.lastRow(), 20);
    // The single data row keeps its borders. Rows 12 to 41, bordered by the long registry, must
    // lose theirs.
    QCOMPARE(sheet.format(11, 19).borders, quint8(spreadsheet::CellFormat::AllEdges));
    for (int row = 12; row <= 41; ++row)
        for (int col = 1; col <= registry::RegistryTemplate::Columns; ++col)
            QVERIFY2(sheet.format(row, col).borders == spreadsheet::CellFormat::NoEdge,
                     qPrintable(spreadsheet::CellRange::cell(row, col).toA1()));
}

// The only stay has OPLAT 1, which a payment 2 request does not match.
void TestRegistryCompiler::emptySelection()
{
    QVERIFY(m_fixture.setStays({Fixture::stay(1, u"Фондов"_s, {{u"OPLAT"_s, 1}})}));
    Sheet sheet;
    registry::RegistryTemplate::setUp(sheet);
    const auto result = compile(march(), sheet);
    QCOMPARE(result.outcome, RegistryCompiler::Outcome::NoData);
    // With no data, nothing is written below the rows that come before FirstDataRow.
    QCOMPARE(sheet.lastUsedRow(), registry::RegistryTemplate::FirstDataRow - 1);
}

QTEST_GUILESS_MAIN(TestRegistryCompiler)
#include "TestRegistryCompiler.moc"
