// The dbf virtual tables: index lookups, write-through, refused values and error reports.
#include "SqlDatabase.h"
#include "SqlFixture.h"

#include <DbfRawFile.h>

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace localsql;
using namespace sqlfixture;

// Fixture for the dbf virtual tables: initTestCase builds big.dbf, pers.dbf and stay.dbf once in a
// temporary directory. Each test opens its own SqlDatabase on that directory and reaches tables by
// base name. Some tests create further files beside them.
class TestDbfModule : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void indexAnswersConstraints_data();
    void indexAnswersConstraints();
    void joinedKeyAnswersEqualities_data();
    void joinedKeyAnswersEqualities();
    void indexSeesWritesOfTheStatement();
    void refusesValuesThatDoNotFit_data();
    void refusesValuesThatDoNotFit();
    void reportsErrors_data();
    void reportsErrors();
    void logicalFields();
    void otherWritersAreSeen();
    void clipperIndexesFollowWrites();

private:
    // Every table file must sit in m_dir, because SqlDatabase is opened on m_dir.path() and finds
    // tables there by base name.
    QString path(const QString &name) const { return m_dir.filePath(name); }
    QTemporaryDir m_dir;
    // Rows in big.dbf. The read bounds in indexAnswersConstraints_data are small next to this
    // count, so a plan that falls back to a full scan fails them clearly.
    static constexpr int kBig = 20000;
    // Rows in pers.dbf. The tag lookups in joinedKeyAnswersEqualities_data are bounded well below
    // this count.
    static constexpr int kPersons = 8000;
};

// The last argument of makeTable lists ID, T_DAY and CODE but not GRP. The "no tag: scan" row
// relies on grp constraints having to read all kBig records.
void TestDbfModule::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QList<QVariantList> rows;
    rows.reserve(kBig);
    for (int i = 1; i <= kBig; ++i)
        rows.append({i, QDate(2010, 1, 1).addDays(i % 365), u"K%1"_qs.arg(i % 100, 2, 10, QChar(u'0')), i % 7});
    QVERIFY(makeTable(path(u"big.dbf"_qs), {N("ID", 10), D("T_DAY"), C("CODE", 4), N("GRP", 2)}, rows,
                      {u"ID"_qs, u"T_DAY"_qs, u"CODE"_qs}));

    // Insured persons keyed on series and number joined; series of different lengths share leading letters,
    // so a key not padded to the field's width finds the wrong persons.
    QList<QVariantList> persons;
    const QStringList series{u"A"_qs, u"AB"_qs, u"ЖК"_qs, u"ЖКЛ"_qs};
    // Because 4 divides 1000, the series index i % 4 follows from the number i % 1000. Each
    // (series, number) pair therefore holds exactly kPersons / 1000 = 8 records, and number 8
    // always goes with series A.
    for (int i = 1; i <= kPersons; ++i)
        persons.append({series[i % 4], QString::number(i % 1000), i});
    QVERIFY(makeTable(path(u"pers.dbf"_qs), {C("SERIA", 6), C("NUMBER", 10), N("ID", 10)}, persons));
    xbase::DbfTable pers;
    // The SN tag is added after makeTable has written the file, with the table opened exclusively.
    // Its key joins SERIA and NUMBER, padded to their widths.
    QVERIFY(pers.open(path(u"pers.dbf"_qs), xbase::DbfOpenMode::Exclusive));
    QVERIFY(pers.addTag(u"SN"_qs, u"SERIA+NUMBER"_qs));
    QList<QVariantList> stays;
    for (int i = 1; i <= 40; ++i)
        stays.append({series[i % 4], QString::number(i * 37 % 1000)});
    // A 41st stay whose series Z matches no person, so the join must also handle lookups that find
    // nothing.
    stays.append({u"Z"_qs, u"1"_qs});
    QVERIFY(makeTable(path(u"stay.dbf"_qs), {C("SERIA", 6), C("NUMBER", 10)}, stays));
}

void TestDbfModule::joinedKeyAnswersEqualities_data()
{
    QTest::addColumn<QString>("statement");
    QTest::addColumn<int>("maxRead");
    QTest::addColumn<bool>("found");

    // Each person number repeats kPersons / 1000 times, once per fourth series.
    QTest::newRow("both fields") << u"select id from pers where seria = 'A' and number = '8'"_qs << 10 << true;
    QTest::newRow("fields in the other order") << u"select id from pers where number = '14' and seria = 'ЖК'"_qs << 10 << true;
    QTest::newRow("leading field only") << u"select id from pers where seria = 'AB'"_qs << kPersons / 4 << true;
    QTest::newRow("Cyrillic leading field") << u"select id from pers where seria = 'ЖКЛ'"_qs << kPersons / 4 << true;
    // Numbers are stored as i % 1000, never 1000, so the tag lookup reads nothing.
    QTest::newRow("no such key") << u"select id from pers where seria = 'A' and number = '1000'"_qs << 0 << false;
    // 'ABCDEFG' has seven characters, but SERIA is six wide. No stored key can equal it, and no
    // record may be read.
    QTest::newRow("longer than the field") << u"select id from pers where seria = 'ABCDEFG' and number = '1'"_qs << 0 << false;
    // A number compared with the text field NUMBER cannot use the tag, so the bound allows reading
    // every person.
    QTest::newRow("number for a text field: scan") << u"select id from pers where seria = 'A' and number = 8"_qs
                                                    << kPersons << true;
    // Bound: 41 stay records, plus one tag lookup per stay returning up to 8 persons each, gives
    // 41 + 41 * 8 = 369 reads.
    QTest::newRow("join") << u"select s.seria, s.number, p.id from stay s, pers p "
                             u"where s.seria = p.seria and s.number = p.number"_qs
                          << 41 + 41 * kPersons / 1000 << true;
    // No tag serves the number alone: the statement hashes one table once instead of scanning it per row.
    QTest::newRow("join on a field without a tag") << u"select s.seria, s.number, p.id from stay s, pers p "
                                                      u"where s.number = p.number"_qs
                                                   << 2 * kPersons + 500 << true;
    // Without any tag a constant is compared with the stored bytes during the scan.
    QTest::newRow("scan: text field") << u"select seria, number from stay where seria = 'ЖК'"_qs << 41 << true;
    // A constant with a trailing blank is expected to match no record, although A is stored.
    QTest::newRow("scan: trailing blank") << u"select seria, number from stay where seria = 'A '"_qs << 41 << false;
    // The euro sign has no cp866 code, so the constant can equal no stored bytes, and the bound
    // demands zero reads.
    QTest::newRow("scan: outside cp866") << u"select seria, number from stay where seria = '€'"_qs << 0 << false;
    // Stay 1 has number 37 (1 * 37 % 1000), so comparing the number 37 with the text field still
    // finds it.
    QTest::newRow("scan: number for text") << u"select seria, number from stay where number = 37"_qs << 41 << true;
}

// Runs the statement and checks its read count against maxRead. It then runs a rewritten statement
// whose constraints the table cannot use, and requires the same rows from both.
void TestDbfModule::joinedKeyAnswersEqualities()
{
    QFETCH(QString, statement);
    QFETCH(int, maxRead);
    QFETCH(bool, found);
    SqlDatabase db(m_dir.path());
    SqlResult r = db.exec(statement);
    QVERIFY2(r.ok(), qPrintable(r.errorString()));
    QVERIFY2(db.recordsRead() <= maxRead, qPrintable(QString::number(db.recordsRead())));
    // The same rows as comparing every record: unary + keeps SQLite from offering the fields to the table, and
    // takes their text affinity, which a number compared with a text field needs.
    QString scanned = statement;
    // Quotes bare integers after "= ", so "number = 8" becomes "number = '8'" and both sides
    // compare as text.
    scanned.replace(QRegularExpression(u"= (\\d+)\\b"_qs), u"= '\\1'"_qs);
    // Only the spaced forms are touched: " seria =" matches the unqualified field but not "s.seria
    // =". The join fields are covered by the "p.seria" and "= p.number" replacements.
    scanned.replace(u"p.seria"_qs, u"+p.seria"_qs).replace(u"= p.number"_qs, u"= +p.number"_qs).replace(u" seria ="_qs, u" +seria ="_qs)
        .replace(u" number ="_qs, u" +number ="_qs);
    const SqlResult scan = db.exec(scanned);
    QVERIFY2(scan.ok(), qPrintable(scan.errorString()));
    // Both results are ordered by their last column, read as a number, so plans that return rows
    // in different orders still compare equal. That column is ID for pers queries and NUMBER or
    // SERIA text for stay queries.
    auto sorted = [](QList<QVariantList> rows) {
        std::sort(rows.begin(), rows.end(), [](const QVariantList &a, const QVariantList &b) {
            return a.last().toDouble() < b.last().toDouble();
        });
        return rows;
    };
    QCOMPARE(sorted(r.rows), sorted(scan.rows));
    // The comparison above cannot tell an empty result from a full one, so found pins down that
    // rows exist.
    QCOMPARE(!r.rows.isEmpty(), found);
}

void TestDbfModule::indexAnswersConstraints_data()
{
    QTest::addColumn<QString>("where");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("maxRead");
    QTest::addColumn<QVariantMap>("parameters");

    // 30000 is beyond kBig, so three keys hit and three records are read.
    QTest::newRow("IN on the tag") << u"id in (5, 100, 19999, 30000)"_qs << 3 << 3 << QVariantMap();
    // Double-quoted text is a string literal in this dialect; "7" and "8" still reach the ID tag
    // as keys.
    QTest::newRow("IN of quoted numbers") << u"id in (\"7\", \"8\")"_qs << 2 << 2 << QVariantMap();
    // The export's long lists: near keys are looked up together, the records between them dropped again.
    QStringList nearKeys;
    for (int id = 1000; id < 1400; id += 3)
        nearKeys.append(QString::number(id));
    // The step-3 keys 1000..1399 give 134 ids. Adding 5000 and 5001 makes 136 rows. 90000 is
    // absent, and the repeated 1000 counts once. Reading the span 1000..1399 costs 400 records
    // plus 2, which gives the bound of 402.
    nearKeys << u"5000"_qs << u"5001"_qs << u"90000"_qs << u"1000"_qs;
    QTest::newRow("long IN of near keys") << u"id in (%1)"_qs.arg(nearKeys.join(u", ")) << 136 << 402 << QVariantMap();
    QTest::newRow("equal") << u"id = 4242"_qs << 1 << 1 << QVariantMap();
    QTest::newRow("range") << u"id > 100 and id <= 150"_qs << 50 << 50 << QVariantMap();
    // Day offsets 0 and 1 occur for i = 365, 730, … (54 ids) and i = 1, 366, … (55 ids), which is
    // 109 rows. 2 * 20000 / 365 + 1 = 110, within the one-row tolerance of the test.
    QTest::newRow("date range") << u"t_day between \"01.01.2010\" and \"02.01.2010\""_qs << 2 * kBig / 365 + 1 << 120 << QVariantMap();
    QTest::newRow("date range from text parameters")
        << u"t_day between :a and :b"_qs << 2 * kBig / 365 + 1 << 120
        << QVariantMap{{u"a"_qs, u"01.01.2010"_qs}, {u"b"_qs, u"02.01.2010"_qs}};
    QTest::newRow("text equal") << u"code = 'K07'"_qs << kBig / 100 << kBig / 100 << QVariantMap();
    QTest::newRow("no tag: scan") << u"grp = 3"_qs << kBig / 7 << kBig << QVariantMap();
    // NOCASE differs from the collation the CODE tag is compared with, so all kBig records are
    // read. K07 still yields 200 rows.
    QTest::newRow("text equal, other collation: scan") << u"code = 'k07' collate nocase"_qs << kBig / 100 << kBig << QVariantMap();
    // 'x' is not a number, so no ID can equal it, and the lookup must not read a record.
    QTest::newRow("equal to a non-number") << u"id = 'x'"_qs << 0 << 0 << QVariantMap();
}

void TestDbfModule::indexAnswersConstraints()
{
    QFETCH(QString, where);
    QFETCH(int, rows);
    QFETCH(int, maxRead);
    QFETCH(QVariantMap, parameters);
    SqlDatabase db(m_dir.path());
    const SqlResult r = db.exec(u"select * from big where "_qs + where, parameters);
    QVERIFY2(r.ok(), qPrintable(r.errorString()));
    // One row of slack covers expected counts that are estimates, such as 110 against the 109
    // dates in the date range.
    QVERIFY2(qAbs(r.rows.size() - rows) <= 1, qPrintable(QString::number(r.rows.size())));
    QVERIFY2(db.recordsRead() <= maxRead, qPrintable(QString::number(db.recordsRead())));
    // Whatever the way, the rows are those of a full scan.
    const SqlResult scan = db.exec(u"select * from big where grp >= 0 and ("_qs + where + u")"_qs, parameters);
    QCOMPARE(r.rows.size(), scan.rows.size());
}

void TestDbfModule::indexSeesWritesOfTheStatement()
{
    QVERIFY(makeTable(path(u"small.dbf"_qs), {N("ID", 10), C("NAME", 10)}, {{1, u"a"_qs}, {2, u"b"_qs}, {3, u"c"_qs}},
                      {u"ID"_qs}));
    SqlDatabase db(m_dir.path());
    // The update changes the tagged field itself. The next two selects show that the tag moved the
    // record from key 2 to key 20 within the same database.
    QCOMPARE(db.exec(u"update small set id = 20 where id = 2"_qs).rowsAffected, 1);
    QCOMPARE(db.exec(u"select name from small where id = 20"_qs).rows, (QList<QVariantList>{{u"b"_qs}}));
    QCOMPARE(db.exec(u"select name from small where id = 2"_qs).rows.size(), 0);
    QCOMPARE(db.exec(u"delete from small where id in (1, 3)"_qs).rowsAffected, 2);
    // Only record 2, now id 20, remains after deleting ids 1 and 3.
    QCOMPARE(db.exec(u"select id from small"_qs).rows, (QList<QVariantList>{{20.0}}));
    QCOMPARE(db.exec(u"insert into small (id, name) values (5, 'e')"_qs).rowsAffected, 1);
    // Three records existed and two were deleted, yet the insert gets record number 4, so deleted
    // records keep their numbers.
    QCOMPARE(db.exec(u"select rowid, name from small where id = 5"_qs).rows,
             (QList<QVariantList>{{qint64(4), u"e"_qs}})); // rowid is the record number
}

void TestDbfModule::refusesValuesThatDoNotFit_data()
{
    QTest::addColumn<QString>("statement");
    // Eleven characters for a C(10) field.
    QTest::newRow("text too long") << u"update fit set name = 'ABCDEFGHIJK' where id = 1"_qs;
    // 123 needs three digits, but SMALL is N(2).
    QTest::newRow("too many digits") << u"update fit set small = 123 where id = 1"_qs;
    QTest::newRow("not a number") << u"update fit set small = 'x' where id = 1"_qs;
    QTest::newRow("not a date") << u"update fit set day = 'soon' where id = 1"_qs;
    QTest::newRow("insert too long") << u"insert into fit (id, name) values (2, 'ABCDEFGHIJK')"_qs;
    // The euro sign has no cp866 code, so it cannot be written to NAME.
    QTest::newRow("character outside cp866") << u"update fit set name = '€' where id = 1"_qs;
}

void TestDbfModule::refusesValuesThatDoNotFit()
{
    QFETCH(QString, statement);
    // Rebuilt for each row, so no earlier row can leave changes behind. A partly applied write
    // would show up in the final comparison.
    QFile::remove(path(u"fit.dbf"_qs));
    QVERIFY(makeTable(path(u"fit.dbf"_qs), {N("ID", 10), C("NAME", 10), N("SMALL", 2), D("DAY")},
                      {{1, u"kept"_qs, 7, d("01.02.2010")}}));
    SqlDatabase db(m_dir.path());
    const SqlResult r = db.exec(statement);
    QVERIFY(!r.ok());
    QCOMPARE(r.error.code, SqlErrorCode::BadValue);
    QCOMPARE(r.error.statement, statement);
    const SqlResult after = db.exec(u"select * from fit"_qs);
    // The only record must be exactly as created, so a refused value writes nothing.
    QCOMPARE(after.rows, (QList<QVariantList>{{1.0, u"kept"_qs, qint64(7), d("01.02.2010")}}));
}

void TestDbfModule::reportsErrors_data()
{
    QTest::addColumn<QString>("statement");
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("mentions");

    // 14 is the offset of "nofile" after "select * from ".
    QTest::newRow("unknown table") << u"select * from nofile"_qs << int(SqlErrorCode::UnknownTable) << 14
                                   << u"nofile.dbf"_qs;
    // "select * from big where" is 23 characters, then the newline, then " id = ". The second "="
    // falls at offset 30.
    QTest::newRow("syntax from SQLite") << u"select * from big where\n id = = 1"_qs << int(SqlErrorCode::Syntax) << 30
                                        << u"="_qs;
    // Position -1 means reportsErrors does not check the offset for this row.
    QTest::newRow("unknown field") << u"select nosuch from big"_qs << int(SqlErrorCode::UnknownField) << -1 << u"nosuch"_qs;
    // ":id" starts at offset 27, after "select * from big where id=".
    QTest::newRow("missing parameter") << u"select * from big where id=:id"_qs << int(SqlErrorCode::Parameter) << 27
                                       << u":id"_qs;
    // The mention is upper-case while the statement is not. It still passes because the check
    // ignores case.
    QTest::newRow("drop of a missing field") << u"alter table big drop nosuch"_qs << int(SqlErrorCode::UnknownField) << -1
                                             << u"NOSUCH"_qs;
}

void TestDbfModule::reportsErrors()
{
    QFETCH(QString, statement);
    QFETCH(int, code);
    QFETCH(int, position);
    QFETCH(QString, mentions);
    SqlDatabase db(m_dir.path());
    const SqlResult r = db.exec(statement);
    QVERIFY(!r.ok());
    QCOMPARE(int(r.error.code), code);
    if (position >= 0)
        QCOMPARE(r.error.position, position);
    QVERIFY2(r.errorString().contains(mentions, Qt::CaseInsensitive), qPrintable(r.errorString()));
    // Every report must quote the failing statement in full.
    QVERIFY(r.errorString().contains(statement));
    if (code == int(SqlErrorCode::UnknownTable))
        QVERIFY2(r.errorString().contains(QDir::toNativeSeparators(m_dir.path())), qPrintable(r.errorString()));
}

void TestDbfModule::logicalFields()
{
    QVERIFY(makeTable(path(u"OTDEL.DBF"_qs), {L("DETECT"), N("TIP", 4), C("NAME", 41)},
                      {{true, 1, u"Хирургия"_qs}, {false, 2, u"Закрыто"_qs}, {true, 3, u""_qs}}));
    SqlDatabase db(m_dir.path());
    SqlResult r = db.exec(u"select * from otdel where detect='true'"_qs);
    // Both rows stored as true match the text 'true'.
    QCOMPARE(r.rows.size(), 2);
    QCOMPARE(r.columns.first().type, SqlValueType::Boolean);
    QCOMPARE(r.rows.first().first(), QVariant(true));
    r = db.exec(u"delete from otdel where TIP>0 and Trim(NAME)=\"\""_qs);
    QCOMPARE(r.rowsAffected, 1);
    r = db.exec(u"update otdel set detect='True' where tip=2"_qs);
    QCOMPARE(r.rowsAffected, 1);
    // Row 3 is deleted and row 2 is now true, so two rows remain, and 'TRUE' matches regardless of
    // case.
    QCOMPARE(db.exec(u"select count(*) from otdel where detect = 'TRUE'"_qs).rows.first().first().toInt(), 2);
}

void TestDbfModule::otherWritersAreSeen()
{
    QVERIFY(makeTable(path(u"shared.dbf"_qs), {N("ID", 10)}, {{1}}, {u"ID"_qs}));
    SqlDatabase db(m_dir.path());
    QCOMPARE(db.exec(u"select count(*) from shared"_qs).rows.first().first().toInt(), 1);
    {
        xbase::DbfTable other;
        QVERIFY(other.open(path(u"shared.dbf"_qs)));
        xbase::DbfRecord record = other.newRecord();
        QVERIFY(record.setValue(0, 2));
        QVERIFY(other.appendRecord(record));
        // The statement's files are closed between statements: another user may take the table exclusively.
        other.close();
        // The exclusive open can only succeed if the SqlDatabase holds no handle on shared.dbf
        // after its previous statement. The append made through other must still be visible to the
        // next select.
        QVERIFY(other.open(path(u"shared.dbf"_qs), xbase::DbfOpenMode::Exclusive));
    }
    QCOMPARE(db.exec(u"select id from shared where id = 2"_qs).rows.size(), 1);
}

// The insured-persons base keeps its two .ntx files; inserts, updates and deletes through SQL keep them
// agreeing with the records, and a damaged one stops writes rather than being left behind.
void TestDbfModule::clipperIndexesFollowWrites()
{
    const QString polis = path(u"polis.dbf"_qs);
    QVERIFY(makeTable(polis, {C("SERIA", 4), C("NUMBER", 8), C("FAMILY", 12)},
                      {{u"AB"_qs, u"1"_qs, u"Петров"_qs}, {u"AB"_qs, u"2"_qs, u"Иванов"_qs}}));
    // The two .ntx files are built from the table just written. When attached below, their tags
    // are named POLIS and POLIS_FIO.
    QVERIFY(xbase::Sost_clipper_index(path(u"Polis.ntx"_qs), polis, u"Seria+Number"_qs).ok());
    QVERIFY(xbase::Sost_clipper_index(path(u"polis_fio.ntx"_qs), polis, u"Family"_qs).ok());
    SqlDatabase db(m_dir.path());
    // Inserts ids 3..40 with series CD, so the record number equals i.
    for (int i = 3; i <= 40; ++i)
        QVERIFY(db.exec(u"insert into polis (seria, number, family) values ('CD', '%1', 'Сидоров')"_qs.arg(i)).ok());
    QCOMPARE(db.exec(u"update polis set number = '99' where number = '2'"_qs).rowsAffected, 1);
    QCOMPARE(db.exec(u"delete from polis where number = '1'"_qs).rowsAffected, 1);

    xbase::DbfTable table;
    QVERIFY(table.open(polis, xbase::DbfOpenMode::ReadOnly).ok());
    QVERIFY(table.attachNtx(path(u"Polis.ntx"_qs)).ok());
    QVERIFY(table.attachNtx(path(u"polis_fio.ntx"_qs)).ok());
    for (const QString &tag : {u"POLIS"_qs, u"POLIS_FIO"_qs}) {
        QList<qint64> entries;
        QVERIFY(table.walkTag(tag, [&](QByteArrayView, qint64 recno) {
                         entries.append(recno);
                         return true;
                     }).ok());
        // Record 1 is deleted but still counted by recordCount, and each tag has one entry for
        // each of the 40 records.
        QCOMPARE(entries.size(), table.recordCount()); // deleted records keep their keys
    }
    // Keys are SERIA padded to four characters followed by NUMBER. "CD  40" finds record 40, "AB
    // 99" finds record 2 after the update, and "AB  2" no longer exists, so 0 is returned.
    QCOMPARE(table.seek(u"POLIS", u"CD  40"_qs).value(), 40);
    QCOMPARE(table.seek(u"POLIS", u"AB  99"_qs).value(), 2);
    QCOMPARE(table.seek(u"POLIS", u"AB  2"_qs).value(), 0);
    table.close();

    {
        QFile damaged(path(u"polis_fio.ntx"_qs));
        QVERIFY(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Replaces polis_fio.ntx with 100 bytes that are not an index.
        damaged.write(QByteArray(100, 'x'));
    }
    const SqlResult refused = db.exec(u"insert into polis (seria, number) values ('EF', '1')"_qs);
    QVERIFY(!refused.ok());
    QVERIFY(refused.errorString().contains(u"polis_fio"_qs));
    // Still 38 CD records, so the refused insert wrote nothing to the table.
    QCOMPARE(db.exec(u"select count(*) from polis where seria = 'CD'"_qs).rows.first().first().toInt(), 38);
}

QTEST_GUILESS_MAIN(TestDbfModule)
#include "TestDbfModule.moc"
