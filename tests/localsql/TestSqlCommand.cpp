// medarok-cli sql, run as a user runs it.
#include "SqlFixture.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace sqlfixture;

// Runs the built `medarok-cli sql` binary as a separate process over a temporary directory of DBF
// tables, checking its exit code and its printed output or error text.
class TestSqlCommand : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void prints_data();
    void prints();
    void unreadableValuesAreErrors_data();
    void unreadableValuesAreErrors();

private:
    // Path of the executable, set in initTestCase; every test starts it with the subcommand `sql`
    // and the table directory first.
    QString m_cli;
    // Holds the tables for the whole test case and is removed with the test object, so tests see
    // each other's changes to the files.
    QTemporaryDir m_dir;
};

void TestSqlCommand::initTestCase()
{
    // MEDAROK_BINARY_DIR is pasted in at compile time; when the binary is absent, the whole case
    // is skipped, not failed.
    m_cli = QStringLiteral(MEDAROK_BINARY_DIR "/src/cli/medarok-cli");
    if (!QFileInfo::exists(m_cli))
        QSKIP("medarok-cli is not built in this configuration");
    // Record 2's FAMILY holds a comma and double quotes so that CSV quoting is exercised, and
    // record 3 leaves SUMMA unset for the blank-number row.
    QVERIFY(makeTable(m_dir.filePath(u"STACION.DBF"_qs),
                      {N("ID", 10), C("FAMILY", 20), D("OUT_STAC"), N("RES_LECEN", 1), D("DZ"), N("SUMMA", 10, 2)},
                      {{1, u"Иванов"_qs, d("01.03.2010"), 2, d("01.03.2010"), 12.5},
                       {2, u"Пет,ров \"мл\""_qs, d("01.04.2010"), 6, d("31.03.2010"), 3},
                       {3, u"Сидоров"_qs, d("01.04.2010"), 1, d("01.04.2010")}},
                      {u"ID"_qs}));

    // Record 2 holds a day that does not exist, record 3 a number with a letter in it.
    const QString bad = m_dir.filePath(u"bad.dbf"_qs);
    QVERIFY(makeTable(bad, {N("ID", 10), D("DZ"), N("SUMMA", 10, 2)},
                      {{1, d("01.03.2010"), 5}, {2, d("02.03.2010"), 6}, {3, d("03.03.2010"), 7}}));
    QFile file(bad);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    // DBF stores a date as eight characters YYYYMMDD and a number as right-aligned text of the
    // field's width (10, with 2 decimals here), so these byte runs are record 2's DZ and record
    // 3's SUMMA; each replacement keeps the same length, so no record shifts.
    bytes.replace("20100302", "20100231").replace("      7.00", "      7.0x");
    QVERIFY(file.seek(0) && file.write(bytes) == bytes.size());
}

void TestSqlCommand::prints_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out"); // stdout, or the start of stderr when failing

    const QString period = u"select id, family, out_stac, summa from stacion where (out_stac between :a and :b and "
                           u"res_lecen<>6) or (dz between :a and :b and res_lecen=6) order by id"_qs;
    // With a=01.03.2010 and b=31.03.2010, record 1 matches by OUT_STAC, record 2 (RES_LECEN 6) by
    // DZ 31.03, and record 3 falls outside; the CSV doubles the inner quotes, drops trailing zeros
    // (3, not 3.00) and writes dates as dd.MM.yyyy.
    QTest::newRow("csv with parameters") << QStringList{period, u"--param"_qs, u"a=01.03.2010"_qs, u"--param"_qs,
                                                        u"b=31.03.2010"_qs, u"--csv"_qs}
                                         << 0
                                         << u"ID,FAMILY,OUT_STAC,SUMMA\n1,Иванов,01.03.2010,12.5\n"
                                            u"2,\"Пет,ров \"\"мл\"\"\",01.04.2010,3\n"_qs;
    // The `--param=name=value` form splits at the first '='; record 3 has no SUMMA, so an empty
    // line follows the header.
    QTest::newRow("blank number") << QStringList{u"select summa from stacion where id = :id"_qs, u"--param=id=3"_qs,
                                                 u"--csv"_qs}
                                  << 0 << u"SUMMA\n\n"_qs;
    QTest::newRow("table") << QStringList{u"select id, family from stacion where id = 1"_qs} << 0
                           << u"ID | FAMILY\n---+-------\n 1 | Иванов\n(строк: 1)\n"_qs;
    QTest::newRow("rows changed") << QStringList{u"update stacion set summa = 0 where id > 5"_qs} << 0
                                  << u"Изменено записей: 0\n"_qs;
    // Exit code 3 marks a statement that failed while running; the message names the table with
    // ".dbf" added.
    QTest::newRow("unknown table") << QStringList{u"select * from nofile"_qs} << 3
                                   << u"Таблица «nofile.dbf» не найдена"_qs;
    // A --param value without '=' exits with 2 before any statement runs, and the error begins
    // with the subcommand name.
    QTest::newRow("bad param") << QStringList{u"select * from stacion"_qs, u"--param"_qs, u"x"_qs} << 2 << u"sql:"_qs;
}

void TestSqlCommand::prints()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QProcess p;
    p.start(m_cli, QStringList{u"sql"_qs, m_dir.path()} + args);
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitCode(), exitCode);
    // Success compares stdout in full, while failure checks only the start of stderr, so error
    // messages may carry more text after it.
    if (exitCode == 0)
        QCOMPARE(QString::fromUtf8(p.readAllStandardOutput()), out);
    else
        QVERIFY(QString::fromUtf8(p.readAllStandardError()).startsWith(out));
}

void TestSqlCommand::unreadableValuesAreErrors_data()
{
    QTest::addColumn<QString>("statement");
    QTest::addColumn<QString>("mentions"); // the record and the field; empty when the statement does not read them

    QTest::newRow("date shown") << u"select id, dz from bad"_qs << u"record 2: Field DZ"_qs;
    QTest::newRow("date taken for empty") << u"select id from bad where dz is null"_qs << u"record 2: Field DZ"_qs;
    QTest::newRow("date in a period") << u"select id from bad where dz between '01.01.2010' and '31.12.2010'"_qs
                                      << u"record 2: Field DZ"_qs;
    // Reaching record 3's SUMMA ("7.0x") is enough to fail, even though the record would not pass
    // the filter.
    QTest::newRow("number below 1") << u"select id from bad where summa < 1"_qs << u"record 3: Field SUMMA"_qs;
    // Counting with a filter on ID alone never decodes DZ or SUMMA, so the damaged values go
    // unnoticed and the exit is 0.
    QTest::newRow("other fields") << u"select count(*) from bad where id > 0"_qs << QString();
}

// A number or a date that cannot be read stops the statement and is named: it is neither empty nor a value.
void TestSqlCommand::unreadableValuesAreErrors()
{
    QFETCH(QString, statement);
    QFETCH(QString, mentions);
    QProcess p;
    p.start(m_cli, {u"sql"_qs, m_dir.path(), statement});
    QVERIFY(p.waitForFinished(60000));
    const QString err = QString::fromUtf8(p.readAllStandardError());
    if (mentions.isEmpty()) {
        QCOMPARE(p.exitCode(), 0);
        return;
    }
    // The message must name both the file and the record and field, and is printed when the check
    // fails.
    QCOMPARE(p.exitCode(), 3);
    QVERIFY2(err.contains(u"bad.dbf"_qs) && err.contains(mentions), qPrintable(err));
}

QTEST_GUILESS_MAIN(TestSqlCommand)
#include "TestSqlCommand.moc"
