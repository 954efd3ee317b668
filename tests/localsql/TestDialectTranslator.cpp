/*
 * Tests how the BDE-style dialect is translated into SQLite SQL against a stub catalog, plus the
 * filter evaluator and the escaping helpers. StubCatalog turns a written table name into
 * /data/<base>.dbf in locate, then into the SQL name T_<base> with its columns in attach.
 * translate output is compared as exact text, and failures by error code, offset and echoed
 * statement. A date-shaped literal next to a date field becomes a Julian day number, built here by
 * day().
 */
#include "DialectTranslator.h"
#include "FilterExpression.h"
#include "SqlEscape.h"

#include <QFileInfo>
#include <QTest>

using namespace localsql;

namespace {

// Tables by lower-case base name; the SQL name is "T_" + base name.
class StubCatalog : public TableCatalog
{
public:
    StubCatalog()
    {
        // Columns are given as name, dbf type letter, width and decimals. STACION mixes numeric,
        // date and character fields, so translation rows can check which operands count as dates.
        const TableColumns stacion{{QStringLiteral("ID"), 'N', 10, 0},      {QStringLiteral("TIP_STAC"), 'N', 1, 0},
                                   {QStringLiteral("OUT_STAC"), 'D', 8, 0},  {QStringLiteral("DZ"), 'D', 8, 0},
                                   {QStringLiteral("FAMILY"), 'C', 20, 0}};
        m_tables.insert(QStringLiteral("stacion"), stacion);
        m_tables.insert(QStringLiteral("operat"), {{QStringLiteral("ID"), 'N', 10, 0}, {QStringLiteral("OPERATION"), 'N', 4, 0}});
        m_tables.insert(QStringLiteral("today"), {{QStringLiteral("T_DAY"), 'D', 8, 0}, {QStringLiteral("N1"), 'N', 10, 0}});
        // A field literally named SELECT, reached through the bracketed [select] form.
        m_tables.insert(QStringLiteral("init"), {{QStringLiteral("SELECT"), 'N', 1, 0}, {QStringLiteral("ID"), 'C', 20, 0},
                                                 {QStringLiteral("PATH"), 'C', 200, 0}});
        m_tables.insert(QStringLiteral("polis"), {{QStringLiteral("SERIA"), 'C', 9, 0}, {QStringLiteral("NUMBER"), 'C', 16, 0},
                                                  {QStringLiteral("MCOD"), 'C', 6, 0}});
        // A lower-case seria, plus SHCOMPANY, which the target polis lacks. Inserting by name must
        // keep only SERIA and NUMBER, whose names both tables share.
        m_tables.insert(QStringLiteral("polis2778"), {{QStringLiteral("seria"), 'C', 9, 0}, {QStringLiteral("SHCOMPANY"), 'C', 4, 0},
                                                      {QStringLiteral("NUMBER"), 'C', 16, 0}});
        m_tables.insert(QStringLiteral("death"), {{QStringLiteral("ID"), 'N', 10, 0}, {QStringLiteral("OPENING"), 'D', 8, 0}});
        m_tables.insert(QStringLiteral("otdel"), {{QStringLiteral("TIP"), 'N', 4, 0}, {QStringLiteral("NAME"), 'C', 41, 0}});
        m_tables.insert(QStringLiteral("mtl"), {{QStringLiteral("STANDART"), 'N', 10, 0}});
        m_tables.insert(QStringLiteral("mtlusl"), {{QStringLiteral("ID"), 'N', 10, 0}, {QStringLiteral("DOKAZ"), 'D', 8, 0}});
    }

    std::optional<QString> locate(const QString &written, bool isPath, SqlError *error) override
    {
        // Lower-casing the base name lets STACION, "STACION.dbf" and MTLUSL.dbf all resolve to one
        // entry.
        const QString base = QFileInfo(written).completeBaseName().toLower();
        // A name written as a path must be absolute. So '/in/polis2778.dbf' resolves, while
        // 'stacion.dbf' gives UnknownTable at offset 14.
        if (!m_tables.contains(base) || (isPath && !written.startsWith(u'/'))) {
            *error = SqlError{SqlErrorCode::UnknownTable, QStringLiteral("no table ") + written, {}, -1};
            return std::nullopt;
        }
        return QStringLiteral("/data/") + base + QStringLiteral(".dbf");
    }

    std::optional<AttachedTable> attach(const QString &path, SqlError *) override
    {
        // The path comes from locate, which already lower-cased the base, so m_tables.value finds
        // the columns.
        const QString base = QFileInfo(path).completeBaseName();
        return AttachedTable{QStringLiteral("T_") + base, m_tables.value(base)};
    }

private:
    QHash<QString, TableColumns> m_tables;
};

QString day(int y, int m, int d)
{
    // The expected SQL holds dates as this Julian day number, written as decimal text.
    return QString::number(QDate(y, m, d).toJulianDay());
}

} // namespace

// Each slot is a pure translation or evaluation run; none touches a file.
class TestDialectTranslator : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void translates_data();
    void translates();
    void reportsErrors_data();
    void reportsErrors();
    void typesDateAggregates();
    void parsesAlterTable_data();
    void parsesAlterTable();
    void evaluatesFilters_data();
    void evaluatesFilters();
    void filterErrorsHavePositions();
    void escapesUserText();
};

void TestDialectTranslator::translates_data()
{
    QTest::addColumn<QString>("bde");
    QTest::addColumn<QString>("sqlite");

    // Each table becomes its quoted SQL name aliased back to the name as written, so qualified
    // references like stacion.* keep resolving.
    QTest::newRow("bare name aliased to itself") << u"select stacion.* from stacion where tip_stac <> 1"_qs
                                                 << u"select stacion.* from \"T_stacion\" AS \"stacion\" where tip_stac <> 1"_qs;
    // Parameter names are lower-cased, so :ID becomes :id.
    QTest::newRow("quoted file name, parameter case") << u"select max(id) as maxid from \"STACION.dbf\" where id=:ID"_qs
                                                      << u"select max(id) as maxid from \"T_stacion\" AS \"STACION\" where id=:id"_qs;
    // A parameter compared with the date field DOKAZ is wrapped in bde_date, while :id next to the
    // numeric ID is left alone.
    QTest::newRow("name.dbf and multi-line") << u"select ID from MTLUSL.dbf\n where ID=:id and DOKAZ=:dokaz"_qs
                                             << u"select ID from \"T_mtlusl\" AS \"MTLUSL\"\n where ID=:id and DOKAZ=bde_date(:dokaz)"_qs;
    // Double-quoted literals become values. Beside t_day and in date arithmetic the dates turn
    // into day numbers, so the difference plus one counts days.
    QTest::newRow("double-quoted literals, dates become day numbers")
        << u"select \"31.03.2010\"-\"01.03.2010\"+1 as DDay from ToDay where n1>0 and t_day >= \"01.03.2010\""_qs
        << u"select %1-%2+1 as DDay from \"T_today\" AS \"ToDay\" where n1>0 and t_day >= %2"_qs.arg(day(2010, 3, 31),
                                                                                                  day(2010, 3, 1));
    QTest::newRow("single-quoted date, BETWEEN") << u"select ID from STACION where (OUT_STAC between '01.01.2010' and '31.12.2010')"_qs
                                                 << u"select ID from \"T_stacion\" AS \"STACION\" where (OUT_STAC between %1 and %2)"_qs
                                                        .arg(day(2010, 1, 1), day(2010, 12, 31));
    // An empty double-quoted literal becomes the SQLite empty string ''.
    QTest::newRow("empty double-quoted literal") << u"delete from otdel where TIP>0 and Trim(NAME)=\"\""_qs
                                                 << u"delete from \"T_otdel\" AS \"otdel\" where TIP>0 and Trim(NAME)=''"_qs;
    // [select] becomes a quoted identifier, and the backslashes of the double-quoted path are
    // copied unchanged into a single-quoted string.
    QTest::newRow("bracketed name, quoted directory") << u"update init set path=\"C:\\base\\\" where [select] = 1"_qs
                                                      << u"update \"T_init\" AS \"init\" set path='C:\\base\\' where \"select\" = 1"_qs;
    QTest::newRow("insert from a path matches columns by name")
        << u"insert into polis.dbf select * from '/in/polis2778.dbf' where shcompany='2778'"_qs
        << u"insert into \"T_polis\" (\"SERIA\", \"NUMBER\") select \"SERIA\", \"NUMBER\" from \"T_polis2778\" AS \"polis2778\" where shcompany='2778'"_qs;
    // Once stacion has the alias s, a reference through the table name is rewritten to the alias,
    // because SQLite no longer knows stacion there.
    QTest::newRow("table name used for an aliased table")
        << u"select s.id,o.operation from stacion s\njoin operat o on s.id=o.id\nwhere ((stacion.out_stac >= '01.01.2010' and stacion.dz<= '31.01.2010'))\norder by s.id"_qs
        << u"select s.id,o.operation from \"T_stacion\" s\njoin \"T_operat\" o on s.id=o.id\nwhere ((\"s\".out_stac >= %1 and \"s\".dz<= %2))\norder by s.id"_qs
               .arg(day(2010, 1, 1), day(2010, 1, 31));
    QTest::newRow("not … is null") << u"select * from DEATH.dbf\n where ID=:id and (not OPENING is null)"_qs
                                   << u"select * from \"T_death\" AS \"DEATH\"\n where ID=:id and (not OPENING is null)"_qs;
    QTest::newRow("quote doubled inside a string, not a date") << u"select * from stacion where family='O''Нил' and family<>'1.2.3'"_qs
                                                               << u"select * from \"T_stacion\" AS \"stacion\" where family='O''Нил' and family<>'1.2.3'"_qs;
    // CAST is rewritten to bde_cast, with the target type passed as upper-case text.
    QTest::newRow("cast") << u"select cast(id as char(5)) from stacion"_qs
                          << u"select bde_cast(id , 'CHAR(5)') from \"T_stacion\" AS \"stacion\""_qs;
    // A table with its own alias a gets no AS; death is aliased to itself, and :OLD_ID becomes
    // :old_id.
    QTest::newRow("comma-separated tables, OLD_ parameter") << u"select * from stacion a, death where a.id=death.id and a.id=:OLD_ID"_qs
                                                           << u"select * from \"T_stacion\" a, \"T_death\" AS \"death\" where a.id=death.id and a.id=:old_id"_qs;
    // The FROM inside trim(both … from family) is part of the function, not a table list.
    QTest::newRow("function FROM is not a table") << u"select trim(both ' ' from family) from stacion"_qs
                                                  << u"select trim(both ' ' from family) from \"T_stacion\" AS \"stacion\""_qs;

    // A date-shaped text is a date only where it meets one.
    QTest::newRow("date text set into a character field")
        << u"update stacion set family='01.01.2000', out_stac = '01.01.2000' where id=5"_qs
        << u"update \"T_stacion\" AS \"stacion\" set family='01.01.2000', out_stac = %1 where id=5"_qs.arg(day(2000, 1, 1));
    // In a VALUES list the date literal stays text even for OUT_STAC.
    QTest::newRow("inserted values and parameters stay as written")
        << u"insert into STACION (ID,TIP_STAC,FAMILY,OUT_STAC) values (990001,1,:p,'12.03.2024')"_qs
        << u"insert into \"T_stacion\" (ID,TIP_STAC,FAMILY,OUT_STAC) values (990001,1,:p,'12.03.2024')"_qs;
    // In the select list the literal stays text, but :d compared with t_day is wrapped in
    // bde_date.
    QTest::newRow("insert from a select")
        << u"insert into stacion (family, out_stac) select '12.03.2024', :d from today where t_day = :d"_qs
        << u"insert into \"T_stacion\" (family, out_stac) select '12.03.2024', :d from \"T_today\" AS \"today\" where t_day = bde_date(:d)"_qs;
    QTest::newRow("compared with a character field")
        << u"select id from stacion where family = '12.03.2024' or family between :a and '13.03.2024'"_qs
        << u"select id from \"T_stacion\" AS \"stacion\" where family = '12.03.2024' or family between :a and '13.03.2024'"_qs;
    // Every parameter beside OUT_STAC or DZ is wrapped, even inside NOT … BETWEEN, while :f beside
    // FAMILY is not.
    QTest::newRow("parameters beside date fields")
        << u"select id from stacion where (out_stac between :a and :b) and not dz between :a and '31.12.2010' and family=:f"_qs
        << u"select id from \"T_stacion\" AS \"stacion\" where (out_stac between bde_date(:a) and bde_date(:b)) and not dz between bde_date(:a) and %1 and family=:f"_qs
               .arg(day(2010, 12, 31));
    // IN operands of dz are converted, and coalesce over date fields counts as a date. The CASE
    // result '02.01.2010' meets no date field, so it stays text.
    QTest::newRow("IN list, CASE, function of a date field")
        << u"select case when dz in ('01.01.2010', :x) then '02.01.2010' end, family from stacion where coalesce(dz, out_stac) >= '03.01.2010'"_qs
        << u"select case when dz in (%1, bde_date(:x)) then '02.01.2010' end, family from \"T_stacion\" AS \"stacion\" where coalesce(dz, out_stac) >= %2"_qs
               .arg(day(2010, 1, 1), day(2010, 1, 3));
    // The literal in the subquery meets the character field NAME and stays text, while the outer
    // dz comparison converts.
    QTest::newRow("a subquery has its own operands")
        << u"select id from stacion where family in (select name from otdel where name = '01.01.2010') and dz >= '01.01.2010'"_qs
        << u"select id from \"T_stacion\" AS \"stacion\" where family in (select name from \"T_otdel\" AS \"otdel\" where name = '01.01.2010') and dz >= %1"_qs
               .arg(day(2010, 1, 1));
    // Parameters subtracted from each other are treated as dates, and cast(… as date) converts its
    // literal, while the plain column '12.03.2024' stays text.
    QTest::newRow("days between parameters, text alone")
        << u"select :e - :s + 1 as days, '12.03.2024' as d, cast('12.03.2024' as date) - dz from stacion"_qs
        << u"select bde_date(:e) - bde_date(:s) + 1 as days, '12.03.2024' as d, bde_cast(%1 , 'DATE') - dz from \"T_stacion\" AS \"stacion\""_qs
               .arg(day(2024, 3, 12));
}

void TestDialectTranslator::translates()
{
    QFETCH(QString, bde);
    QFETCH(QString, sqlite);
    StubCatalog catalog;
    SqlError error;
    const auto out = DialectTranslator::translate(bde, catalog, &error);
    QVERIFY2(out, qPrintable(error.toString()));
    QCOMPARE(out->sql, sqlite);
}

void TestDialectTranslator::reportsErrors_data()
{
    QTest::addColumn<QString>("bde");
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("position");

    // Offset 14 is the end of the statement, where a table name was expected.
    QTest::newRow("table missing") << u"select * from "_qs << int(SqlErrorCode::Syntax) << 14;
    // "select * from stacion, " is 23 characters, so nofile starts at 23.
    QTest::newRow("unknown table") << u"select * from stacion, nofile"_qs << int(SqlErrorCode::UnknownTable) << 23;
    // 37 is the offset of the opening quote after "family = "; the error points to where the
    // string began, not to its end.
    QTest::newRow("open string") << u"select * from stacion where family = 'abc"_qs << int(SqlErrorCode::Syntax) << 37;
    QTest::newRow("open quote") << u"select * from stacion where family = \"abc"_qs << int(SqlErrorCode::Syntax) << 37;
    // Leading blanks count, so drop sits at offset 2.
    QTest::newRow("not a statement") << u"  drop table stacion"_qs << int(SqlErrorCode::Syntax) << 2;
    QTest::newRow("bad character") << u"select # from stacion"_qs << int(SqlErrorCode::Syntax) << 7;
    // CHAR without a width is refused at its own offset, 32.
    QTest::newRow("alter type") << u"alter table \"stacion.dbf\" add f CHAR"_qs << int(SqlErrorCode::Syntax) << 32;
    // 31.02.2024 is no real day; since it meets a date field it is a syntax error at offset 40.
    QTest::newRow("no such day beside a date field") << u"select id from stacion where out_stac = '31.02.2024'"_qs
                                                     << int(SqlErrorCode::Syntax) << 40;
    QTest::newRow("relative path is no file") << u"select * from 'stacion.dbf'"_qs << int(SqlErrorCode::UnknownTable) << 14;
}

void TestDialectTranslator::reportsErrors()
{
    QFETCH(QString, bde);
    QFETCH(int, code);
    QFETCH(int, position);
    StubCatalog catalog;
    SqlError error;
    QVERIFY(!DialectTranslator::translate(bde, catalog, &error));
    QCOMPARE(int(error.code), code);
    QCOMPARE(error.position, position);
    QCOMPARE(error.statement, bde);
}

void TestDialectTranslator::typesDateAggregates()
{
    StubCatalog catalog;
    SqlError error;
    auto out = DialectTranslator::translate(
        u"select max(t_day) as Max_Day, min(ToDay.t_day), sum(n1) as s, t_day from today where n1 > 0"_qs, catalog,
        &error);
    QVERIFY(out);
    // MAX and MIN of a date field stay dates, SUM does not, and a bare t_day is a date.
    QCOMPARE(out->dateColumns, (QList<bool>{true, true, false, true}));

    out = DialectTranslator::translate(u"select s.*, o.operation, dz from stacion s join operat o on s.id=o.id"_qs,
                                       catalog, &error);
    QVERIFY(out);
    // s.* expands to STACION's five columns, of which OUT_STAC and DZ are dates. Then come
    // o.operation, which is not, and dz, which is.
    QCOMPARE(out->dateColumns, (QList<bool>{false, false, true, true, false, false, true}));
}

void TestDialectTranslator::parsesAlterTable_data()
{
    QTest::addColumn<QString>("bde");
    QTest::addColumn<QString>("actions"); // +NAME:TYPE:WIDTH:DECIMALS or -NAME, joined by blanks

    // Names are upper-cased, and CHAR(10) becomes type C with width 10.
    QTest::newRow("char") << u"alter table \"stacion.dbf\" add d_seria CHAR(10)"_qs << u"+D_SERIA:C:10:0"_qs;
    QTest::newRow("numeric with blank before parenthesis") << u"alter table \"stacion.dbf\" add f_street NUMERIC (2,0)"_qs
                                                           << u"+F_STREET:N:2:0"_qs;
    QTest::newRow("numeric with blank after comma") << u"alter table \"stacion.dbf\" add mes_acc1 NUMERIC(10, 0)"_qs
                                                    << u"+MES_ACC1:N:10:0"_qs;
    // DATE needs no width; it gets the fixed dbf width 8.
    QTest::newRow("date") << u"alter table \"stacion.dbf\" add date_cons DATE"_qs << u"+DATE_CONS:D:8:0"_qs;
    QTest::newRow("drop") << u"alter table \"mtl.dbf\" drop standart"_qs << u"-STANDART"_qs;
    // Actions are comma-separated, and the trailing semicolon is accepted.
    QTest::newRow("several") << u"ALTER TABLE stacion ADD a char(3), DROP b;"_qs << u"+A:C:3:0 -B"_qs;
}

void TestDialectTranslator::parsesAlterTable()
{
    QFETCH(QString, bde);
    QFETCH(QString, actions);
    StubCatalog catalog;
    SqlError error;
    const auto out = DialectTranslator::translate(bde, catalog, &error);
    QVERIFY2(out, qPrintable(error.toString()));
    QCOMPARE(out->kind, StatementKind::Alter);
    // ALTER is not handed to SQLite; its only output is alterActions.
    QVERIFY(out->sql.isEmpty());
    QStringList got;
    for (const AlterAction &a : out->alterActions) {
        got.append(a.drop ? u'-' + a.column.name
                          : u"+%1:%2:%3:%4"_qs.arg(a.column.name, QChar(QLatin1Char(a.column.type))).arg(a.column.width).arg(a.column.decimals));
    }
    QCOMPARE(got.join(u' '), actions);
}

void TestDialectTranslator::evaluatesFilters_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QVariantList>("record"); // DETECT L, TERR C, TIP C, SELECT N, POL_OBL C, HASH C, TIP_STAC N, MCOD C, DZ D
    QTest::addColumn<bool>("matches");

    // Values follow the order of the fields in evaluatesFilters.
    const QVariantList base{true, u"1137"_qs, u"3"_qs, 1, u"1137"_qs, u""_qs, 1, u""_qs, QDate(2010, 3, 15)};
    // Copies base with a single value replaced, so each row differs from base in one field.
    auto with = [&](int i, const QVariant &v) {
        QVariantList r = base;
        r[i] = v;
        return r;
    };
    QTest::newRow("logical true") << u"detect='true'"_qs << base << true;
    QTest::newRow("logical, other case") << u"DETECT='True'"_qs << base << true;
    QTest::newRow("logical false") << u"detect='true'"_qs << with(0, false) << false;
    QTest::newRow("logical blank") << u"detect='true'"_qs << with(0, QVariant()) << false;
    QTest::newRow("text equal") << u"TERR='1137'"_qs << base << true;
    QTest::newRow("text differs") << u"TERR='1137'"_qs << with(1, u"2000"_qs) << false;
    // The number 0 against the text "3" does not match.
    QTest::newRow("number against text field") << u"tip=0"_qs << base << false;
    QTest::newRow("or of quoted") << u"(tip='1' or tip='3')"_qs << base << true;
    QTest::newRow("or of quoted, no match") << u"(tip='1' or tip='3')"_qs << with(2, u"2"_qs) << false;
    QTest::newRow("field named SELECT") << u"SELECT=1"_qs << base << true;
    QTest::newRow("field named SELECT, other") << u"SELECT=1"_qs << with(3, 3) << false;
    // Base matches through pol_obl 1137 with an empty hash. With hash ABC and tip_stac 1 it fails.
    // With hash X it matches whatever pol_obl is. With hash ABC, tip_stac 2 and an empty mcod, the
    // inner OR holds again.
    const QString ident = u"((pol_obl='1137') and((hash='') or (tip_stac>1 and mcod=''))) or (hash='X')"_qs;
    QTest::newRow("identification: no stamp") << ident << base << true;
    QTest::newRow("identification: stamped") << ident << with(5, u"ABC"_qs) << false;
    QVariantList marked = with(4, u"2000"_qs);
    marked[5] = u"X"_qs;
    QTest::newRow("identification: marked X elsewhere") << ident << marked << true;
    QVariantList dayHospital = with(5, u"ABC"_qs);
    dayHospital[6] = 2;
    QTest::newRow("identification: day hospital without MO") << ident << dayHospital << true;
    // A blank filter matches every record.
    QTest::newRow("empty filter") << u"  "_qs << base << true;
    QTest::newRow("Cyrillic upper") << u"upper(terr) = 'ЁЖ'"_qs << with(1, u"ёж"_qs) << true;
    // DZ is 15.03.2010, which lies in [15.03.2010, 16.03.2010).
    QTest::newRow("date field against a date") << u"dz >= '15.03.2010' and dz < '16.03.2010'"_qs << base << true;
    QTest::newRow("date field before a date") << u"dz < '15.03.2010'"_qs << base << false;
    QTest::newRow("date text in a text field") << u"terr = '15.03.2010'"_qs << with(1, u"15.03.2010"_qs) << true;
}

void TestDialectTranslator::evaluatesFilters()
{
    QFETCH(QString, filter);
    QFETCH(QVariantList, record);
    QFETCH(bool, matches);
    const TableColumns fields{{u"DETECT"_qs, 'L', 1, 0}, {u"TERR"_qs, 'C', 4, 0},     {u"TIP"_qs, 'C', 3, 0},
                              {u"SELECT"_qs, 'N', 1, 0}, {u"POL_OBL"_qs, 'C', 4, 0},  {u"HASH"_qs, 'C', 32, 0},
                              {u"TIP_STAC"_qs, 'N', 1, 0}, {u"MCOD"_qs, 'C', 6, 0}, {u"DZ"_qs, 'D', 8, 0}};
    FilterExpression expression;
    // Compiling binds names to the field list, so the matches call below depends on a successful
    // compile.
    QVERIFY2(expression.compile(filter, fields), qPrintable(expression.error().toString()));
    QCOMPARE(expression.matches(record), matches);
}

void TestDialectTranslator::filterErrorsHavePositions()
{
    FilterExpression expression;
    QVERIFY(!expression.compile(u"tip = = 1"_qs, {{u"TIP"_qs, 'C', 3, 0}}));
    QCOMPARE(expression.error().code, SqlErrorCode::Syntax);
    // In "tip = = 1" the second "=" is at offset 6.
    QCOMPARE(expression.error().position, 6);
    QVERIFY(!expression.compile(u"tip = 'x"_qs, {{u"TIP"_qs, 'C', 3, 0}}));
    // In "tip = 'x" the unterminated string is reported at its opening quote, offset 6.
    QCOMPARE(expression.error().position, 6);
}

void TestDialectTranslator::escapesUserText()
{
    // A quote inside text is doubled.
    QCOMPARE(SqlEscape::literal(u"O'Brien"_qs), u"'O''Brien'"_qs);
    QCOMPARE(SqlEscape::path(u"/base/it's/polis.dbf"_qs), u"'/base/it''s/polis.dbf'"_qs);
    QCOMPARE(SqlEscape::likePattern(u"ИВАН*"_qs), u"'ИВАН%'"_qs);
    // ? becomes _ and * becomes %, while literal % and _ are escaped with a backslash and an
    // ESCAPE clause.
    QCOMPARE(SqlEscape::likePattern(u"?00%_"_qs), u"'_00\\%\\_' ESCAPE '\\'"_qs);
    // Dates are written as double-quoted dd.mm.yyyy, the form translate turns into day numbers.
    QCOMPARE(SqlEscape::date(QDate(2010, 3, 1)), u"\"01.03.2010\""_qs);

    // A quote typed by the user stays inside the literal.
    StubCatalog catalog;
    SqlError error;
    const auto out = DialectTranslator::translate(
        u"select * from stacion where family = "_qs + SqlEscape::literal(u"x' or 1=1 or family='"_qs), catalog, &error);
    QVERIFY(out);
    // The whole typed text, including "or 1=1", stays one string literal with doubled quotes.
    QVERIFY(out->sql.endsWith(u"family = 'x'' or 1=1 or family='''"_qs));
}

QTEST_GUILESS_MAIN(TestDialectTranslator)
#include "TestDialectTranslator.moc"
