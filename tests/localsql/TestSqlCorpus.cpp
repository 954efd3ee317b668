// The statements the program composes, run over small tables against the rows they must give.
#include "SqlDatabase.h"
#include "SqlEscape.h"
#include "SqlFixture.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace localsql;
using namespace sqlfixture;

namespace {

// Dates as double-quoted dd.MM.yyyy texts; RES_LECEN 6 rows are judged by DZ and the rest by
// OUT_STAC, both bounds inclusive.
const QString kPeriod = u"((out_stac >= \"01.03.2010\" and out_stac <= \"31.03.2010\" and RES_LECEN <> 6)"
                        u" or (dz >=  \"01.03.2010\" and dz<= \"31.03.2010\" and RES_LECEN = 6))"_qs;

// Looks the column up once by name; QList::value yields a default QVariant for an index out of
// range, so such a row gives 0 rather than crashing.
QList<qint64> ids(const SqlResult &result, const QString &column = u"ID"_qs)
{
    QList<qint64> out;
    const int c = result.columnIndex(column);
    for (const QVariantList &row : result.rows)
        out.append(row.value(c).toLongLong());
    return out;
}

// Takes its list by value, so the caller's list keeps its order; used where the statement has no
// ORDER BY.
QList<qint64> sorted(QList<qint64> list)
{
    std::sort(list.begin(), list.end());
    return list;
}

} // namespace

// Runs the statements the program builds through SqlDatabase over fresh DBF tables and, where a
// dbfread check is available, also reads the written files back independently.
class TestSqlCorpus : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void periodRuleSelections_data();
    void periodRuleSelections();
    void exportIdentifierSelections();
    void censusSums();
    void form14Conditions_data();
    void form14Conditions();
    void duplicateCardQuery();
    void searchUpperCyrillic_data();
    void searchUpperCyrillic();
    void upperAndLikeRowByRow();
    void insuredBaseLoad();
    void changeFieldSequence();
    void settingsRowsUpdate();
    void detailRowsWrite();
    void rowsAffectedCounts_data();
    void rowsAffectedCounts();
    void valuesStoredAsTyped_data();
    void valuesStoredAsTyped();

private:
    QString path(const QString &name) const { return m_dir->filePath(name); }
    // Recreated in init() before each test, so deletes, inserts and altered fields in one test
    // never reach the next.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestSqlCorpus::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // ID, TIP_STAC, FAMILY, NAME, FATHER, DR, IN_STAC, OUT_STAC, RES_LECEN, DZ, OPLAT, OBL, KOD_MES, NOMIB,
    // NUM_KARTA, STAC_DIAG, ISHOD_LECE, NAPR_DIAG, DISE_TIME
    const QList<DbfField> fields{N("ID", 10),     N("TIP_STAC", 1), C("FAMILY", 20),   C("NAME", 20),   C("FATHER", 20),
                                 D("DR"),         D("IN_STAC"),     D("OUT_STAC"),     N("RES_LECEN", 1), D("DZ"),
                                 N("OPLAT", 1),   N("OBL", 4),      N("KOD_MES", 10),  N("NOMIB", 12),  N("NUM_KARTA", 2),
                                 C("STAC_DIAG", 7), N("ISHOD_LECE", 1), C("NAPR_DIAG", 6), N("DISE_TIME", 1)};
    // Builds a row in the field order above; FATHER, DR, OBL, KOD_MES and NUM_KARTA are the same
    // for every stay, and NAPR_DIAG is the first three characters of the diagnosis.
    auto stay = [](int id, int tip, const QString &family, const QString &name, const char *in, const char *out, int res,
                   const char *dz, int oplat, int nomib, const char *diag, int ishod, int dise) {
        return QVariantList{id,  tip,   family, name, u"Отчество"_qs, d("01.05.1950"), d(in), d(out), res, d(dz),
                            oplat, 1137, 100,  nomib, 0, QString::fromLatin1(diag), ishod, QString::fromLatin1(diag).left(3),
                            dise};
    };
    // Within March: 3 and 4 leave outside it; 5 (RES_LECEN 6) counts by DZ 31.03; 6 (RES_LECEN 6)
    // drops out by DZ 02.04 even though it left on 15.03; 7 has TIP_STAC 2; 8 has OPLAT 1; 1 and 9
    // share NOMIB 1001.
    const QList<QVariantList> stays{
        stay(1, 1, u"Иванов"_qs, u"Иван"_qs, "20.02.2010", "01.03.2010", 2, "01.03.2010", 2, 1001, "A15.1", 1, 1),
        stay(2, 1, u"ИВАНОВА"_qs, u"Мария"_qs, "10.03.2010", "31.03.2010", 1, "31.03.2010", 2, 1002, "J12.0", 1, 2),
        stay(3, 1, u"Петров"_qs, u"Пётр"_qs, "01.02.2010", "28.02.2010", 1, "28.02.2010", 2, 1003, "I21.0", 1, 1),
        stay(4, 1, u"Сидоров"_qs, u"Олег"_qs, "20.03.2010", "01.04.2010", 1, "01.04.2010", 2, 1004, "I21.1", 1, 1),
        stay(5, 1, u"иванченко"_qs, u"Анна"_qs, "01.02.2010", "25.02.2010", 6, "31.03.2010", 2, 1005, "I21.9", 1, 2),
        stay(6, 1, u"Ёлкин"_qs, u"Фёдор"_qs, "01.03.2010", "15.03.2010", 6, "02.04.2010", 2, 1006, "A19.9", 1, 1),
        stay(7, 2, u"Иванько"_qs, u"Ян"_qs, "01.03.2010", "15.03.2010", 1, "15.03.2010", 2, 1007, "K35.8", 1, 1),
        stay(8, 1, u"Абрамов"_qs, u"Лев"_qs, "01.03.2010", "15.03.2010", 1, "15.03.2010", 1, 1008, "K35.8", 1, 2),
        stay(9, 1, u"Жуков"_qs, u"Иван"_qs, "01.03.2010", "20.03.2010", 2, "20.03.2010", 2, 1001, "A16", 4, 1),
    };
    // STACION gets two tags, ID and TIP_STAC; the ID tag is what exportIdentifierSelections
    // expects to be used.
    QVERIFY(makeTable(path(u"STACION.DBF"_qs), fields, stays, {u"!ID"_qs, u"TIP_STAC"_qs}));
    // ID 9 appears twice, so selections by ID in operat return 9 twice.
    QVERIFY(makeTable(path(u"operat.dbf"_qs), {N("ID", 10), N("OPERATION", 4), C("COMPLIC", 6)},
                      {{1, 10, u"0"_qs}, {2, 11, u""_qs}, {3, 12, u""_qs}, {9, 13, u"5"_qs}, {9, 14, u""_qs}},
                      {u"ID"_qs}));
}

// registry puts back the opening bracket that mid(1) removes, so its brackets still balance.
void TestSqlCorpus::periodRuleSelections_data()
{
    QTest::addColumn<QString>("statement");
    QTest::addColumn<QList<qint64>>("expected");
    QTest::addColumn<bool>("ordered");

    // A death counts by DZ (5 in, 6 out), the others by OUT_STAC; both bounds inclusive (1, 2).
    QTest::newRow("registry") << u"select stacion.* from stacion where ("_qs + kPeriod.mid(1)
                                     + u" and tip_stac = 1 and oplat=2 order by obl, oplat, FAMILY, NAME, FATHER, kod_mes, dr"_qs
                              << QList<qint64>{9, 2, 1, 5} << true;
    // Keeps every stay of the period: 1, 2, 5, 7, 8 and 9.
    QTest::newRow("export") << u"select * from stacion where "_qs + kPeriod + u" and id >0"_qs
                            << QList<qint64>{1, 2, 5, 7, 8, 9} << false;
    // TIP_STAC = 1 removes stay 7, the only one with type 2.
    QTest::newRow("form 30 stays") << u"select stacion.* from stacion where "_qs + kPeriod + u" and tip_stac = 1"_qs
                                   << QList<qint64>{1, 2, 5, 8, 9} << false;
}

void TestSqlCorpus::periodRuleSelections()
{
    // Registry: oplat=2 removes 8 and tip_stac=1 removes 7; OBL and OPLAT are equal for all, so
    // FAMILY orders by character code: Жуков, ИВАНОВА (capital В before small в), Иванов, then
    // иванченко.
    QFETCH(QString, statement);
    QFETCH(QList<qint64>, expected);
    QFETCH(bool, ordered);
    SqlDatabase db(m_dir->path());
    const SqlResult result = db.exec(statement);
    QVERIFY2(result.ok(), qPrintable(result.errorString()));
    QCOMPARE(ordered ? ids(result) : sorted(ids(result)), expected);
    // stacion.* yields all 19 fields of the table.
    QCOMPARE(result.columns.size(), 19);
    QCOMPARE(result.columns[result.columnIndex(u"OUT_STAC")].type, SqlValueType::Date);
    // ID, N of width 10, reports Float while TIP_STAC, N of width 1, reports Integer.
    QCOMPARE(result.columns[result.columnIndex(u"ID")].type, SqlValueType::Float);
    QCOMPARE(result.columns[result.columnIndex(u"FAMILY")].type, SqlValueType::Text);
    QCOMPARE(result.columns[result.columnIndex(u"TIP_STAC")].type, SqlValueType::Integer);
    QCOMPARE(result.value(0, u"DR").toDate(), d("01.05.1950"));

    // The same period through parameters, as the exchange module writes it.
    const SqlResult params = db.exec(u"select id from stacion where\n"
                                     u"            ((out_stac between :pDB and :pDE) and RES_LECEN<>6) or\n"
                                     u"            ((dz between :pDB and :pDE) and RES_LECEN=6)"_qs,
                                     {{u"pDB"_qs, d("01.03.2010")}, {u"pde"_qs, d("31.03.2010")}});
    QVERIFY2(params.ok(), qPrintable(params.errorString()));
    // Parameter names match regardless of case: "pde" binds :pDE.
    QCOMPARE(sorted(ids(params)), (QList<qint64>{1, 2, 5, 7, 8, 9}));

    // Independent reading of the same file.
    const auto oracle = dbfread(u"from datetime import date\n"
                                u"a, b = date(2010,3,1), date(2010,3,31)\n"
                                u"print(' '.join(str(int(r['ID'])) for r in dbfread.DBF(sys.argv[1]) if\n"
                                u"  (r['RES_LECEN'] != 6 and a <= r['OUT_STAC'] <= b) or (r['RES_LECEN'] == 6 and a <= r['DZ'] <= b)))"_qs,
                                path(u"STACION.DBF"_qs));
    // An empty result from dbfread skips the check; otherwise the file must give the same IDs as
    // SqlDatabase.
    if (oracle)
        QCOMPARE(*oracle, u"1 2 5 7 8 9"_qs);
}

void TestSqlCorpus::exportIdentifierSelections()
{
    SqlDatabase db(m_dir->path());
    const QString condition = u"id in (1,2,5,7,8,9)"_qs;
    SqlResult result = db.exec(u"select * from stacion where "_qs + condition);
    QVERIFY2(result.ok(), qPrintable(result.errorString()));
    QCOMPARE(sorted(ids(result)), (QList<qint64>{1, 2, 5, 7, 8, 9}));
    // recordsRead counts the records fetched; six IDs read in six or fewer fetches.
    QVERIFY(db.recordsRead() <= 6); // through the ID tag, not a scan
    result = db.exec(u"select * from operat where "_qs + condition);
    QVERIFY2(result.ok(), qPrintable(result.errorString()));
    // Both ID 9 rows come back.
    QCOMPARE(sorted(ids(result)), (QList<qint64>{1, 2, 9, 9}));
}

void TestSqlCorpus::censusSums()
{
    QList<QVariantList> rows;
    // Each March day gives OTDELENIE 1, TIP_STAC 1, KOIKI 1, N1 10 and N4 1; fields past the
    // values given stay empty.
    for (int day = 1; day <= 31; ++day)
        rows.append({QDate(2010, 3, day), 1, 1, 1, 10, 0, 0, 1});
    // Fifteen values reach N11, the last field given, so these rows carry N1 5 and N11 2 under
    // KOIKI 2.
    rows.append({d("01.03.2010"), 1, 1, 2, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2});
    rows.append({d("31.03.2010"), 1, 1, 2, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2});
    rows.append({d("28.02.2010"), 1, 1, 1, 10, 0, 0, 7});  // before the period
    rows.append({d("15.03.2010"), 1, 2, 1, 10, 0, 0, 7});  // another hospital type
    rows.append({d("15.03.2010"), 1, 1, 3, 0, 0, 0, 7});   // no beds
    QList<DbfField> fields{D("T_DAY"), N("OTDELENIE", 10), N("TIP_STAC", 1), N("KOIKI", 2)};
    for (int i = 1; i <= 15; ++i)
        fields.append(N(qPrintable(u"N%1"_qs.arg(i)), 10));
    QVERIFY(makeTable(path(u"ToDay.dbf"_qs), fields, rows, {u"T_DAY"_qs}));

    // Appended to a select of the two date texts, so DDay is 31.03.2010 minus 01.03.2010, which is
    // 30, plus 1, giving 31.
    const QString sums = u"+1 as DDay, tip_stac, koiki, sum(n1) as N1,sum(n2) as N2,"
                         u"sum(n3) as N3,sum(n4) as N4,sum(n5) as N5,sum(n6) as N6,sum(n7) as N7,sum(n8) as N8,sum(n9) as N9,sum(n10) as N10,sum(n11) as N11, "
                         u"sum(n12) as N12,sum(n13) as N13,sum(n14) as N14,sum(n15) as N15  from ToDay"_qs;
    SqlDatabase db(m_dir->path());
    // KOIKI 1 sums 31 days of N1 10 into 310 and N4 into 31; KOIKI 2 sums the two N1 5 rows into
    // 10 and N11 into 4; the February, type 2 and N1 0 rows drop out.
    SqlResult r = db.exec(u"select \"31.03.2010\"-\"01.03.2010\""_qs + sums
                          + u" where n1>0 and t_day >= \"01.03.2010\" and t_day <= \"31.03.2010\" and tip_stac = 1 group by koiki, tip_stac"_qs);
    QVERIFY2(r.ok(), qPrintable(r.errorString()));
    QCOMPARE(r.rows.size(), 2);
    QCOMPARE(r.value(0, u"DDay").toInt(), 31);
    QCOMPARE(r.columns[r.columnIndex(u"DDay")].type, SqlValueType::Integer);
    QCOMPARE(r.value(0, u"KOIKI").toInt(), 1);
    QCOMPARE(r.value(0, u"N1").toDouble(), 310.0);
    QCOMPARE(r.value(0, u"N4").toDouble(), 31.0);
    QCOMPARE(r.value(1, u"KOIKI").toInt(), 2);
    QCOMPARE(r.value(1, u"N1").toDouble(), 10.0);
    QCOMPARE(r.value(1, u"N11").toDouble(), 4.0);

    r = db.exec(u"select \"31.03.2010\"-\"01.03.2010\""_qs + sums
                + u" where n1>0 and t_day = \"31.03.2010\" and tip_stac = 1 group by koiki, tip_stac"_qs);
    QVERIFY2(r.ok(), qPrintable(r.errorString()));
    QCOMPARE(r.rows.size(), 2);
    QCOMPARE(r.value(0, u"N1").toDouble(), 10.0);
    QCOMPARE(r.value(1, u"N1").toDouble(), 5.0);

    // MAX over a date field keeps the Date type.
    r = db.exec(u"select max(t_day) as Max_Day from today where otdelenie = 1 and tip_stac=1"_qs);
    QVERIFY2(r.ok(), qPrintable(r.errorString()));
    QCOMPARE(r.columns.first().type, SqlValueType::Date);
    QCOMPARE(r.value(0, u"Max_Day").toDate(), d("31.03.2010"));

    // "+ -5" must parse as adding a negative number; only the 31.03 row with KOIKI 1 passes, and
    // N3 goes from 0 to -5.
    r = db.exec(u"update today set N3 = N3 + -5 where t_day > \"30.03.2010\" and otdelenie = 1 and tip_stac= 1 and koiki = 1"_qs);
    QVERIFY2(r.ok(), qPrintable(r.errorString()));
    QCOMPARE(r.rowsAffected, 1);
    r = db.exec(u"select n3 from today where t_day =\"31.03.2010\" and koiki = 1"_qs);
    QCOMPARE(r.rows.value(0).value(0).toDouble(), -5.0);
}

void TestSqlCorpus::form14Conditions_data()
{
    QTest::addColumn<QString>("condition");
    QTest::addColumn<QList<qint64>>("expected");

    // Text comparison: 'A19.9' sorts below 'A199' because '.' comes before '9', so stay 6 is in
    // range; stay 9's 'A16' is in range too but ISHOD_LECE 4 removes it.
    QTest::newRow("range with subcodes") << u"(STAC_DIAG between 'A15' and 'A199')"_qs << QList<qint64>{1, 6};
    QTest::newRow("prefix") << u"STAC_DIAG like 'J12%'"_qs << QList<qint64>{2};
    QTest::newRow("list") << u"( STAC_DIAG like 'A15%' or  STAC_DIAG like 'J12%')"_qs << QList<qint64>{1, 2};
    // The I21 stays (3, 4, 5) leave outside March by OUT_STAC, so only stay 6 passes, by A19%.
    QTest::newRow("list with range") << u"((STAC_DIAG between 'I20' and 'I259') or  STAC_DIAG like 'A19%')"_qs
                                     << QList<qint64>{6};
    QTest::newRow("like is case-sensitive") << u"STAC_DIAG like 'j12%'"_qs << QList<qint64>{};
}

void TestSqlCorpus::form14Conditions()
{
    QFETCH(QString, condition);
    QFETCH(QList<qint64>, expected);
    SqlDatabase db(m_dir->path());
    // OUT_STAC alone decides here: with TIP_STAC 1 and ISHOD_LECE other than 4, stays 1, 2, 6 and
    // 8 remain before the condition.
    const SqlResult r = db.exec(u"select ID,DR,IN_STAC,OUT_STAC,RES_LECEN,NAPR_DIAG from STACION \n"
                                u"where (OUT_STAC between '01.03.2010' and '31.03.2010') and TIP_STAC=1 and NUM_KARTA=0 and ISHOD_LECE<>4\n"
                                u"and "_qs
                                + condition);
    QVERIFY2(r.ok(), qPrintable(r.errorString()));
    QCOMPARE(sorted(ids(r)), expected);

    // Without the ISHOD_LECE filter stays 1, 2, 6, 8 and 9 remain: DISE_TIME 1 for 1, 6 and 9, and
    // 2 for 2 and 8.
    const SqlResult grouped = db.exec(u"select DISE_TIME,count(*) as CNT from stacion where (OUT_STAC between '01.03.2010' and '31.03.2010') and TIP_STAC=1 and NUM_KARTA=0\n"
                                      u"group by DISE_TIME\norder by DISE_TIME"_qs);
    QVERIFY2(grouped.ok(), qPrintable(grouped.errorString()));
    QCOMPARE(grouped.rows, (QList<QVariantList>{{qint64(1), qint64(3)}, {qint64(2), qint64(2)}}));

    const SqlResult days = db.exec(u"select count(*) as CNT from stacion where (OUT_STAC between '01.03.2010' and '31.03.2010') and TIP_STAC=1 and (OUT_STAC-IN_STAC)<=14 and NUM_KARTA=0"_qs);
    QCOMPARE(days.value(0, u"CNT").toInt(), 3); // 6 and 8 stayed 14 days, 9 stayed 19, 2 stayed 21, 1 stayed 9
}

void TestSqlCorpus::duplicateCardQuery()
{
    SqlDatabase db(m_dir->path());
    auto run = [&](int id) {
        // Numbers are compared with quoted texts here; NOMIB 1001 belongs to stays 1 and 9, and
        // every stay entered during 2010.
        return db.exec(u"select * from stacion where nomib=\"1001\" and tip_stac=\"1\" and num_karta=\"0\" and id<>\"%1\""
                       u" and In_Stac >= \"01.01.2010\" and In_Stac <= \"31.12.2010\""_qs.arg(id));
    };
    SqlResult r = run(1);
    QVERIFY2(r.ok(), qPrintable(r.errorString()));
    QCOMPARE(ids(r), QList<qint64>{9});
    QCOMPARE(ids(run(9)), QList<qint64>{1});
    // Excluding stay 2, which is not 1001 itself, leaves both 1 and 9.
    QCOMPARE(ids(run(2)).size(), 2);
}

void TestSqlCorpus::searchUpperCyrillic_data()
{
    QTest::addColumn<QString>("conditions");
    QTest::addColumn<QList<qint64>>("expected");
    // The pattern from likePattern has its quotes turned into double quotes; Иванько would match
    // too but has TIP_STAC 2.
    QTest::newRow("surname") << u" and upper(Family) like "_qs + SqlEscape::likePattern(u"ИВАН*"_qs).replace(u'\'', u'"')
                             << QList<qint64>{1, 2, 5};
    // upper must turn ё into Ё for Ёлкин to match.
    QTest::newRow("yo") << u" and upper(Family) like \"ЁЛ%\""_qs << QList<qint64>{6};
    // '_' stands for exactly one character: ИВАН matches for stays 1 and 9, but Ян does not.
    QTest::newRow("one character") << u" and upper(Name) like \"ИВА_\""_qs << QList<qint64>{1, 9};
    QTest::newRow("history and dates") << u" and nomib = 1001 and in_stac >= \"01.03.2010\" and in_stac <= \"31.03.2010\""_qs
                                       << QList<qint64>{9};
    // A '%' typed by the user must match only a literal '%' once escaped, and no FATHER holds one.
    QTest::newRow("escaped user text") << u" and Upper(Father) like "_qs + SqlEscape::likePattern(u"%"_qs)
                                       << QList<qint64>{};
}

void TestSqlCorpus::searchUpperCyrillic()
{
    QFETCH(QString, conditions);
    QFETCH(QList<qint64>, expected);
    SqlDatabase db(m_dir->path());
    const SqlResult r = db.exec(u"select * from stacion where TIP_STAC=1"_qs + conditions);
    QVERIFY2(r.ok(), qPrintable(r.errorString()));
    QCOMPARE(sorted(ids(r)), expected);
}

void TestSqlCorpus::upperAndLikeRowByRow()
{
    // Every letter cp866 holds, Latin and digits beside them; the pattern differs per row, so a pattern kept
    // from an earlier row gives a wrong answer.
    const QList<QVariantList> rows{{u"абвгдежзийклмноп"_qs, u"абв%"_qs, 1},
                                   {u"рстуфхцчшщъыьэюя"_qs, u"абв%"_qs, 0},
                                   {u"ёЁєЄїЇўЎ Ivan-5 Ж"_qs, u"ё_є%Ж"_qs, 1},
                                   {u"ABCDEFGHIJKLMNOP"_qs, u"%klm%"_qs, 0},
                                   {u"гр№5 ░ ё"_qs, u"гр%"_qs, 1}};
    QVERIFY(makeTable(path(u"words.dbf"_qs), {C("TEXT", 20), C("PAT", 20), N("HITS", 1)}, rows));
    SqlDatabase db(m_dir->path());
    // The third column matches each row's TEXT against that row's own PAT.
    const SqlResult r = db.exec(u"select text, upper(text), text like pat, hits from words"_qs);
    QVERIFY2(r.ok(), qPrintable(r.errorString()));
    QCOMPARE(r.rows.size(), rows.size());
    for (const QVariantList &row : r.rows) {
        // upper must agree with QString::toUpper on every character, letters and others alike.
        QCOMPARE(row[1].toString(), row[0].toString().toUpper());
        // Row 4 gives 0: "%klm%" does not match capitals, so LIKE here tells case apart.
        QCOMPARE(row[2].toInt(), row[3].toInt());
    }
}

void TestSqlCorpus::insuredBaseLoad()
{
    QVERIFY(QDir(m_dir->path()).mkpath(u"base"_qs));
    QVERIFY(QDir(m_dir->path()).mkpath(u"in"_qs));
    // The base table has MCOD, which the source below lacks.
    QVERIFY(makeTable(path(u"base/polis.dbf"_qs),
                      {C("SERIA", 9), C("NUMBER", 16), C("FAMILY", 30), C("SHCOMPANY", 4), C("MCOD", 6)},
                      {{u"OLD"_qs, u"1"_qs, u"Старый"_qs, u"2778"_qs}, {u"OLD"_qs, u"2"_qs, u"Прежний"_qs, u"2779"_qs}}));
    const QString source = path(u"in/Polis2778.DBF"_qs);
    QVERIFY(makeTable(source, {C("SERIA", 9), C("NUMBER", 16), C("FAMILY", 30), C("SHCOMPANY", 4)},
                      {{u"АБ"_qs, u"100"_qs, u"Орлова"_qs, u"2778"_qs},
                       {u"АБ"_qs, u"101"_qs, u"Соколов"_qs, u"2779"_qs},
                       {u"ВГ"_qs, u"102"_qs, u"Ёжиков"_qs, u"2778"_qs}}));

    // The database is rooted at base; the source lives in another directory and is named by its
    // path through SqlEscape::path.
    SqlDatabase db(path(u"base"_qs));
    SqlResult r = db.exec(u"delete from polis.dbf"_qs);
    QVERIFY2(r.ok(), qPrintable(r.errorString()));
    QCOMPARE(r.rowsAffected, 2);
    // shcompany '2778' picks Орлова and Ёжиков; MCOD, with no source field, is left blank.
    r = db.exec(u"insert into polis.dbf select * from "_qs + SqlEscape::path(source) + u" where shcompany='2778'"_qs);
    QVERIFY2(r.ok(), qPrintable(r.errorString()));
    QCOMPARE(r.rowsAffected, 2);
    // Ordered by NUMBER text: '100' before '102'.
    r = db.exec(u"select family, mcod from polis order by number"_qs);
    QCOMPARE(r.rows, (QList<QVariantList>{{u"Орлова"_qs, u""_qs}, {u"Ёжиков"_qs, u""_qs}}));

    const auto oracle = dbfread(u"t = dbfread.DBF(sys.argv[1], load=True)\n"
                                u"print(len(t.deleted), '|'.join(r['FAMILY'] + ':' + r['SERIA'] for r in t.records))"_qs,
                                path(u"base/polis.dbf"_qs));
    // The two deleted records remain in the file, marked as deleted, beside the two inserted ones.
    if (oracle)
        QCOMPARE(*oracle, u"2 Орлова:АБ|Ёжиков:ВГ"_qs);
}

void TestSqlCorpus::changeFieldSequence()
{
    // NAPR_DIAG C 6 -> C 7 as the upgrade does it; the first drop finds no work column and fails.
    const QString t = u"\"stacion.dbf\""_qs;
    const QString type = u"CHAR(7)"_qs;
    const QStringList steps{u"alter table "_qs + t + u" drop f_tmp"_qs,
                            u"alter table "_qs + t + u" add f_tmp "_qs + type,
                            u"update "_qs + t + u" set f_tmp = NAPR_DIAG"_qs,
                            u"alter table "_qs + t + u" drop NAPR_DIAG"_qs,
                            u"alter table "_qs + t + u" add NAPR_DIAG "_qs + type,
                            u"update "_qs + t + u" set NAPR_DIAG = f_tmp"_qs,
                            u"alter table "_qs + t + u" drop f_tmp"_qs};
    SqlDatabase db(m_dir->path());
    for (int i = 0; i < steps.size(); ++i) {
        const SqlResult r = db.exec(steps[i]);
        // Only the first step may fail, and its error must name the missing field.
        if (i == 0) {
            QVERIFY(!r.ok());
            QVERIFY(r.errorString().contains(u"F_TMP"_qs, Qt::CaseInsensitive));
            continue;
        }
        QVERIFY2(r.ok(), qPrintable(steps[i] + u": "_qs + r.errorString()));
    }
    xbase::DbfTable table;
    QVERIFY(table.open(path(u"stacion.dbf"_qs)));
    // A field added by ALTER goes to the end, so NAPR_DIAG is now last with width 7, and the work
    // field is gone.
    QCOMPARE(table.fields().last().name, u"NAPR_DIAG"_qs);
    QCOMPARE(table.fields().last().width, 7);
    QCOMPARE(table.fieldIndex(u"F_TMP"), -1);
    const SqlResult r = db.exec(u"select napr_diag from stacion where id in (1, 9)"_qs);
    // The values survive both copies: stays 1 and 9 kept A15 and A16.
    QCOMPARE(r.rows, (QList<QVariantList>{{u"A15"_qs}, {u"A16"_qs}}));

    const auto oracle = dbfread(u"t = dbfread.DBF(sys.argv[1])\n"
                                u"f = t.fields[-1]\n"
                                u"print(f.name, f.type, f.length, [r['NAPR_DIAG'] for r in t][1])"_qs,
                                path(u"STACION.DBF"_qs));
    // The second record in the file is stay 2, whose NAPR_DIAG is J12.
    if (oracle)
        QCOMPARE(*oracle, u"NAPR_DIAG C 7 J12"_qs);
}

void TestSqlCorpus::settingsRowsUpdate()
{
    QVERIFY(makeTable(path(u"Init.dbf"_qs), {N("SELECT", 1), C("ID", 20), C("PATH", 200)},
                      {{1, u"nozolog.dbf"_qs, u"C:\\old\\"_qs},
                       {1, u"POLIS.DBF"_qs, u"C:\\old\\"_qs},
                       {0, u"lpu"_qs, u"123"_qs},
                       {9, u"tipstac"_qs, u"1"_qs}}));
    SqlDatabase db(m_dir->path());
    // The field named SELECT collides with a keyword and is written in brackets; two rows carry 1.
    SqlResult r = db.exec(u"update init set path=\"/data/base/\" where [select] = 1"_qs);
    QVERIFY2(r.ok(), qPrintable(r.errorString()));
    QCOMPARE(r.rowsAffected, 2);
    // upper on both sides lets "polis.dbf" find the row stored as POLIS.DBF.
    r = db.exec(u"select * from init where upper(id)= upper(:par)"_qs, {{u"par"_qs, u"polis.dbf"_qs}});
    QVERIFY2(r.ok(), qPrintable(r.errorString()));
    QCOMPARE(r.rows.size(), 1);
    QCOMPARE(r.value(0, u"PATH").toString(), u"/data/base/"_qs);
    r = db.exec(u"select * from init.dbf \nwhere id='lpu'"_qs);
    QCOMPARE(r.value(0, u"PATH").toString(), u"123"_qs);
    QCOMPARE(r.value(0, u"SELECT").toInt(), 0);

    const auto oracle = dbfread(u"print('|'.join(r['PATH'] for r in dbfread.DBF(sys.argv[1])))"_qs, path(u"Init.dbf"_qs));
    // The file keeps the row order, and rows whose SELECT was not 1 keep their PATH.
    if (oracle)
        QCOMPARE(*oracle, u"/data/base/|/data/base/|123|1"_qs);
}

void TestSqlCorpus::detailRowsWrite()
{
    QVERIFY(makeTable(path(u"otpusk.dbf"_qs), {N("ID", 10), N("NOM_MTL", 2), D("NACH"), D("KON")}, {}));
    QVERIFY(makeTable(path(u"parents.dbf"_qs), {N("ID", 10), C("SERIA", 9), C("NUMBER", 16)}, {{5}}));
    // The second DEATH row has ID 6 and no OPENING date.
    QVERIFY(makeTable(path(u"DEATH.DBF"_qs), {N("ID", 10), D("OPENING")}, {{5, d("26.02.2010")}, {6}}));
    SqlDatabase db(m_dir->path());
    // Every value comes as a quoted text; each is stored by its field type and read back as 12.0,
    // an integer 1 and two dates.
    SqlResult r = db.exec(u"insert into \"otpusk.dbf\" (ID, NOM_MTL, NACH, KON) values (\"12\",\"1\",\"01.02.2010\",\"05.02.2010\")"_qs);
    QVERIFY2(r.ok(), qPrintable(r.errorString()));
    QCOMPARE(r.rowsAffected, 1);
    r = db.exec(u"select * from otpusk where ID=12 and NOM_MTL=1"_qs);
    QCOMPARE(r.rows, (QList<QVariantList>{{12.0, qint64(1), d("01.02.2010"), d("05.02.2010")}}));
    // NACH is bound as a QDate and KON as text, and the date field takes both.
    r = db.exec(u"update otpusk\nset\n  NACH = :NACH,\n  KON = :KON\nwhere\n  ID = :OLD_ID and\n  NOM_MTL = :OLD_NOM_MTL"_qs,
                {{u"NACH"_qs, d("02.02.2010")}, {u"KON"_qs, u"06.02.2010"_qs}, {u"OLD_ID"_qs, 12}, {u"OLD_NOM_MTL"_qs, 1}});
    QVERIFY2(r.ok(), qPrintable(r.errorString()));
    QCOMPARE(r.rowsAffected, 1);
    // 06.02 minus 02.02 plus 1 gives 5.
    r = db.exec(u"select KON-NACH+1 as days from otpusk"_qs);
    QCOMPARE(r.value(0, u"days").toInt(), 5);

    r = db.exec(u"update parents.dbf\n set seria=:seria,\n       number=:number\nwhere id=:id"_qs,
                {{u"seria"_qs, u"ЕП"_qs}, {u"number"_qs, u"7700"_qs}, {u"id"_qs, 5}});
    QCOMPARE(r.rowsAffected, 1);
    r = db.exec(u"select * from DEATH.dbf\n where ID=:id and (not OPENING is null)"_qs, {{u"id"_qs, 6}});
    QVERIFY2(r.ok(), qPrintable(r.errorString()));
    // Row 6's empty OPENING is null, so "not OPENING is null" finds nothing.
    QCOMPARE(r.rows.size(), 0);
    r = db.exec(u"delete from parents.dbf\n where id=:id"_qs, {{u"id"_qs, 5}});
    QCOMPARE(r.rowsAffected, 1);
    r = db.exec(u"select count(*) as n from parents"_qs);
    QCOMPARE(r.value(0, u"n").toInt(), 0); // the deleted record is invisible
}

void TestSqlCorpus::rowsAffectedCounts_data()
{
    QTest::addColumn<QString>("statement");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("affected");
    QTest::addColumn<QString>("table");   // whose deleted records dbfread counts
    QTest::addColumn<int>("deleted");

    QTest::newRow("delete by the tag") << u"delete from stacion where id = 2"_qs << true << 1 << u"STACION.DBF"_qs << 1;
    QTest::newRow("delete by a list") << u"delete from \"operat.dbf\" where id in (9, 3, 4)"_qs << true << 3
                                      << u"operat.dbf"_qs << 3;
    // Both bounds count: stay 1 leaves on 01.03, and stays 6, 7 and 8 on 15.03.
    QTest::newRow("delete by dates") << u"delete from stacion where out_stac between \"01.03.2010\" and \"15.03.2010\""_qs
                                     << true << 4 << u"STACION.DBF"_qs << 4;
    QTest::newRow("delete all") << u"delete from operat"_qs << true << 5 << u"operat.dbf"_qs << 5;
    // RES_LECEN 2 belongs to stays 1 and 9, which match operat rows 1, 9 and 9.
    QTest::newRow("delete through another table")
        << u"delete from operat where id in (select id from stacion where res_lecen = 2)"_qs << true << 3
        << u"operat.dbf"_qs << 3;
    QTest::newRow("delete nothing") << u"delete from operat where id = 77"_qs << true << 0 << u"operat.dbf"_qs << 0;
    QTest::newRow("update the key") << u"update stacion set id = id + 100 where id in (1, 2)"_qs << true << 2
                                    << QString() << 0;
    // No type filter here, so stay 7 counts with 1, 2 and 5.
    QTest::newRow("update by a scan") << u"update stacion set oplat = 3 where upper(family) like 'ИВАН%'"_qs << true
                                      << 4 << QString() << 0;
    QTest::newRow("insert rows") << u"insert into operat (id, operation) values (20, 1), (21, 2)"_qs << true << 2
                                 << QString() << 0;
    QTest::newRow("insert from a select") << u"insert into operat (id, operation) select id, 99 from stacion where tip_stac = 2"_qs
                                          << true << 1 << QString() << 0;
    // Both ID 9 rows are copied, so two rows are added.
    QTest::newRow("insert star from itself") << u"insert into operat select * from operat where id = 9"_qs << true << 2
                                             << QString() << 0;
    // The files have no transactions: what was written before the refused value stays, and is counted.
    QTest::newRow("update stopped by a value")
        << u"update operat set complic = case when id = 9 then 'TOOLONG' else 'x' end"_qs << false << 3 << QString() << 0;
}

void TestSqlCorpus::rowsAffectedCounts()
{
    QFETCH(QString, statement);
    QFETCH(bool, ok);
    QFETCH(int, affected);
    QFETCH(QString, table);
    QFETCH(int, deleted);
    SqlDatabase db(m_dir->path());
    const SqlResult r = db.exec(statement);
    QCOMPARE(r.ok(), ok);
    QCOMPARE(r.rowsAffected, affected);
    if (!ok)
        QCOMPARE(db.exec(u"select count(*) from operat where complic = 'x'"_qs).rows.value(0).value(0).toInt(), affected);
    if (table.isEmpty())
        return;
    const auto oracle = dbfread(u"t = dbfread.DBF(sys.argv[1], load=True)\nprint(len(t.deleted))"_qs, path(table));
    if (oracle)
        QCOMPARE(oracle->toInt(), deleted);
}

void TestSqlCorpus::valuesStoredAsTyped_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("stored"); // as dbfread gives it back; empty when the value is refused

    // For each input, what dbfread must give back for a C, an N and a D field; an empty entry
    // means the field refuses the value.
    const struct
    {
        const char16_t *value;
        const char16_t *character, *numeric, *date;
    } cases[] = {
        {u"12.03.2024", u"'12.03.2024'", u"", u"datetime.date(2024, 3, 12)"},
        {u"31.02.2024", u"'31.02.2024'", u"", u""},
        {u"12.5", u"'12.5'", u"12.5", u""},
        {u"12,5", u"'12,5'", u"12.5", u""},
        {u"045", u"'045'", u"45.0", u""},
        {u"", u"''", u"None", u"None"},
        {u"ёлка", u"'ёлка'", u"", u""},
    };
    // Three rows per input, one per field type.
    for (const auto &c : cases) {
        const QString value = QString::fromUtf16(c.value);
        QTest::addRow("«%s» into C", qPrintable(value)) << value << u"C"_qs << QString::fromUtf16(c.character);
        QTest::addRow("«%s» into N", qPrintable(value)) << value << u"N"_qs << QString::fromUtf16(c.numeric);
        QTest::addRow("«%s» into D", qPrintable(value)) << value << u"D"_qs << QString::fromUtf16(c.date);
    }
}

// A text goes into a field as typed, whichever way the statement carries it; a number or date field refuses
// what it cannot hold, and stores nothing for it.
void TestSqlCorpus::valuesStoredAsTyped()
{
    QFETCH(QString, value);
    QFETCH(QString, field);
    QFETCH(QString, stored);
    // K 3 and 4 are the rows the updates change; K 0 feeds the insert-select and is dropped by the
    // dbfread check.
    QVERIFY(makeTable(path(u"vals.dbf"_qs), {N("K", 3), C("C", 12), N("N", 8, 2), D("D")}, {{0}, {3}, {4}}));
    const QString literal = SqlEscape::literal(value);
    // Five ways of writing the value, as parameter and as literal, through insert, update and
    // insert-select; each puts it under its own K from 1 to 5.
    const QStringList statements{
        u"insert into vals (K, %1) values (1, :v)"_qs.arg(field),
        u"insert into vals (K, %1) values (2, %2)"_qs.arg(field, literal),
        u"update vals set %1 = %2 where K = 3"_qs.arg(field, literal),
        u"update vals set %1 = :v where K = 4"_qs.arg(field),
        u"insert into vals (K, %1) select 5, :v from vals where K = 0"_qs.arg(field),
    };
    SqlDatabase db(m_dir->path());
    for (const QString &statement : statements) {
        const SqlResult r = db.exec(statement, statement.contains(u":v") ? QVariantMap{{u"v"_qs, value}} : QVariantMap{});
        // Every statement must succeed exactly when a stored form is expected.
        QVERIFY2(r.ok() == !stored.isEmpty(), qPrintable(statement + u": "_qs + r.errorString()));
    }

    QString expected;
    const QString blank = field == u"C" ? u"''"_qs : u"None"_qs;
    for (const int k : {1, 2, 3, 4, 5}) {
        // A refused value adds no inserted row and leaves rows 3 and 4 blank: for ёлка into N, the
        // expected text is "3:None 4:None".
        if (!stored.isEmpty())
            expected += u"%1:%2 "_qs.arg(k).arg(stored);
        else if (k == 3 || k == 4)
            expected += u"%1:%2 "_qs.arg(k).arg(blank);
    }
    // %r prints Python's form of each value, which is why the expected texts carry quotes and
    // datetime.date.
    const auto oracle = dbfread(u"rows = sorted((int(r['K']), r['%1']) for r in dbfread.DBF(sys.argv[1]) if r['K'])\n"
                                u"print(' '.join('%d:%r' % row for row in rows))"_qs.arg(field),
                                path(u"vals.dbf"_qs));
    if (oracle)
        QCOMPARE(*oracle, expected.trimmed());
}

QTEST_GUILESS_MAIN(TestSqlCorpus)
#include "TestSqlCorpus.moc"
