/*
 * Tests how the stay card identifies a patient and a representative from the insured-persons base.
 * The pure functions turn the base's text into policy keys, insurer codes and birth dates, look a
 * person up by policy and copy the person into the stay. Other tests cover the representative
 * check and the dialogs for the document, representative, insurer and card search. Most tests
 * build a Desk, which copies the prepared fixture, swaps in a small polis.dbf with its two indexes
 * and opens a data module on the copy. Dialogs are built on that module and driven by direct calls
 * or scripted keys, with message answers queued through MessageService. init and cleanup bracket
 * every test with the scripted-test calls.
 */
#include "StayCardFixture.h"
#include "../widgets/ScriptedDialogs.h"
#include "../widgets/WidgetInput.h"

#include "CardSearch.h"
#include "PatientLookup.h"
#include "RepresentativeCheck.h"
#include "TFind_Dlg.h"
#include "Tkontr.h"
#include "TNewRec.h"
#include "TStac.h"
#include "TSelectPolis.h"
#include "TfmParents.h"

#include "LayoutKeyFilter.h"
#include "MessageService.h"

#include "DataSet.h"
#include "Field.h"
#include "Query.h"
#include "Table.h"

#include <DbfField.h>
#include <DbfRawFile.h>
#include <DbfRecord.h>
#include <DbfTable.h>
#include <FileNames.h>

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QTableWidget>
#include <QKeyEvent>

#include <algorithm>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

using namespace Qt::Literals::StringLiterals;
using namespace staycard;
using widgets::MessageService;

namespace {

// A person of the small insured-persons base, with SERIA and NUMBER as the base stores them.
struct Person
{
    // Texts are kept as the base stores them. gor defaults to "1"; a found person's G_S follows
    // it.
    QString seria, number, family, name, father, sex, birthday, shcompany;
    QString gor = u"1"_s;
};

// Replaces the demo's insured-persons base by `people`, right-aligned as the loaded bases keep them, with both
// of its indexes; SERIA is `seriaWidth` wide.
bool writePolis(const QString &dir, const QList<Person> &people, int seriaWidth)
{
    // Deletes any existing polis.dbf, creates it with the fields below and fills it. Values are
    // stored as given, so the padding in kPeople is what the base holds. Only SERIA's width
    // varies.
    const QString bases = dir + u"/bases/"_s;
    QFile::remove(bases + u"polis.dbf"_s);
    using xbase::DbfField;
    const QList<DbfField> fields = {DbfField::character(u"SERIA"_s, seriaWidth), DbfField::character(u"NUMBER"_s, 16),
                                    DbfField::character(u"FAMILY"_s, 30),        DbfField::character(u"NAME"_s, 15),
                                    DbfField::character(u"FATHER"_s, 20),        DbfField::character(u"SEX"_s, 1),
                                    DbfField::character(u"BIRTHDAY"_s, 10),      DbfField::character(u"DISTRICT"_s, 20),
                                    DbfField::character(u"CITY"_s, 30),          DbfField::character(u"STREET"_s, 30),
                                    DbfField::character(u"HOUSE"_s, 7),          DbfField::character(u"COURP"_s, 3),
                                    DbfField::character(u"FLAT"_s, 5),           DbfField::character(u"GOR"_s, 1),
                                    DbfField::character(u"SOCIUM"_s, 2),         DbfField::character(u"SHCOMPANY"_s, 4),
                                    DbfField::numeric(u"TYPE_POLIS"_s, 1)};
    if (!xbase::DbfTable::create(bases + u"polis.dbf"_s, fields))
        return false;
    xbase::DbfTable table;
    if (!table.open(bases + u"polis.dbf"_s, xbase::DbfOpenMode::Exclusive))
        return false;
    for (const Person &p : people) {
        xbase::DbfRecord r = table.newRecord();
        // Address, social status and TYPE_POLIS 3 are the same for everyone; the other texts come
        // from the Person.
        const QList<std::pair<QStringView, QVariant>> values = {
            {u"SERIA", p.seria},          {u"NUMBER", p.number},      {u"FAMILY", p.family}, {u"NAME", p.name},
            {u"FATHER", p.father},        {u"SEX", p.sex},            {u"BIRTHDAY", p.birthday},
            {u"DISTRICT", u"Заречный"_s}, {u"CITY", u"Заречье"_s},    {u"STREET", u"Луговая"_s},
            {u"HOUSE", u"12"_s},          {u"COURP", u"2"_s},         {u"FLAT", u"7"_s},     {u"GOR", p.gor},
            {u"SOCIUM", u"05"_s},         {u"SHCOMPANY", p.shcompany}, {u"TYPE_POLIS", 3}};
        // Any refused value or failed append returns false, and Desk then reports the base as not
        // opened.
        for (const auto &[field, value] : values)
            if (!r.setValue(field, value))
                return false;
        if (!table.appendRecord(r))
            return false;
    }
    table.close();
    // Both NTX indexes are rebuilt on the new file: the policy index on SERIA+NUMBER and the name
    // index on FAMILY+NAME+FATHER. A policy lookup key must match SERIA and NUMBER run together as
    // stored.
    return xbase::Sost_clipper_index(bases + u"Polis.ntx"_s, bases + u"polis.dbf"_s, u"Seria+Number"_s) &&
           xbase::Sost_clipper_index(bases + u"polis_fio.ntx"_s, bases + u"polis.dbf"_s, u"Family+Name+Father"_s);
}

// Series are right-aligned in six characters and numbers in sixteen. The rows differ in what the
// lookup and copy rules read: a missing series, blank birth day or month, blank sex and father, an
// impossible birth date with GOR "2", insurer codes 00 to 05 and one of four digits, and two
// representatives, one with letters in its birth date.
const QList<Person> kPeople = {
    {u"    AB"_s, u"      1234567890"_s, u"ИВАНОВ"_s, u"ПЁТР"_s, u"СЕРГЕЕВИЧ"_s, u"М"_s, u"15.04.1970"_s, u"01"_s},
    {u""_s, u"5012345678901234"_s, u"ПЕТРОВА"_s, u"АННА"_s, u"ИВАНОВНА"_s, u"Ж"_s, u"  .  .1985"_s, u"2778"_s},
    {u"     C"_s, u"             777"_s, u"СИДОРОВ"_s, u"ОЛЕГ"_s, u""_s, u""_s, u"  .03.1990"_s, u"05"_s},
    {u"     D"_s, u"             888"_s, u"КУЗНЕЦОВ"_s, u"ИЛЬЯ"_s, u""_s, u"М"_s, u"31.02.1980"_s, u"00"_s, u"2"_s},
    // Representatives' policies, the numbers right-aligned in the field like every other.
    {u"    РП"_s, u"          654321"_s, u"ОРЛОВА"_s, u"МАРИЯ"_s, u"ПАВЛОВНА"_s, u"Ж"_s, u"  .  .1960"_s, u"02"_s},
    {u"    РХ"_s, u"          999999"_s, u"ОРЛОВ"_s, u"ИВАН"_s, u""_s, u"М"_s, u"1x.05.1961"_s, u"02"_s},
};

// The data module opened on a copy of the demo directory with the small base, its SERIA `seriaWidth` wide; with
// no width, on the demo's own base.
struct Desk
{
    // Default width 6; std::nullopt keeps the demo's base as it is. If writing fails, OpenFileBase
    // is never called and `opened` stays false.
    explicit Desk(const StayCardFixture &fixture, std::optional<int> seriaWidth = 6) : dir(fixture.copy())
    {
        written = !seriaWidth || writePolis(dir->path(), kPeople, *seriaWidth);
        data = std::make_unique<db::TData>(dir->path());
        data->DataModuleCreate();
        opened = written && data->OpenFileBase();
    }
    dataset::Table &stays() const { return *data->stacion(); }
    dataset::Field *field(const QString &name) const { return stays().fieldByName(name); }
    // FindPacient fills the current stay from the Polis table, using Company for the insurers;
    // `local` is passed through unchanged.
    bool findPacient(bool local) const
    {
        return FindPacient(stays(), *data->table(u"Polis"_s), *data->dataSet(u"Company"_s), local);
    }

    // `dir` is declared before `data`, so the data module is destroyed first and its directory
    // after it.
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<db::TData> data;
    bool written = false;
    bool opened = false;
};

// Renames the first and the last stay of the 24-hour hospital to "Тестова Алёна" and "Тестовая"; their IDs.
QList<qint64> namedStays(Desk &desk)
{
    dataset::Table &stays = desk.stays();
    QList<qint64> ids;
    // Walks the stay table in its own order until a move fails or the end is reached, collecting
    // the IDs of hospital type 1.
    for (bool ok = stays.first(); ok && !stays.eof(); ok = stays.next())
        if (stays.fieldByName(u"TIP_STAC"_s)->asInteger() == 1)
            ids << qint64(stays.fieldByName(u"ID"_s)->asFloat());
    // Fewer than two such stays, or a failed locate, edit or post, gives an empty list, which the
    // search test rejects by its size.
    if (ids.size() < 2)
        return {};
    const QList<qint64> named = {ids.first(), ids.last()};
    // "Тестова" is also the start of "Тестовая", so one pattern can match either or both.
    const QString families[] = {u"Тестова"_s, u"Тестовая"_s};
    for (int i = 0; i < 2; ++i) {
        if (!stays.locate(u"ID"_s, {named[i]}) || !stays.edit())
            return {};
        stays.fieldByName(u"FAMILY"_s)->setAsString(families[i]);
        stays.fieldByName(u"NAME"_s)->setAsString(i == 0 ? u"Алёна"_s : u"Ольга"_s);
        if (!stays.post())
            return {};
    }
    // The renames are flushed to the files.
    stays.flushBuffers();
    return named;
}

} // namespace

class TestPatientIdentity : public QObject
{
    Q_OBJECT

private:
    StayCardFixture m_fixture;

private Q_SLOTS:
    // The fixture is prepared once; each Desk copies it.
    void initTestCase() { QVERIFY(m_fixture.prepare()); }

    void init() { startScriptedTest(); }
    void cleanup() { endScriptedTest(); }

    void keysAndCodes()
    {
        // The series is trimmed and right-aligned in six characters, the number trimmed and
        // right-aligned in the given width: " AB " and " 1234567890" become "    AB" and "
        // 1234567890". A longer series keeps its first six characters; an empty one becomes six
        // blanks.
        QCOMPARE(policyKey(u" AB "_s, u" 1234567890"_s, 16), u"    AB      1234567890"_s);
        QCOMPARE(policyKey(u"ABCDEFGH"_s, u"77"_s, 10), u"ABCDEF        77"_s);
        QCOMPARE(policyKey(QString(), u"5012345678901234"_s, 16), u"      5012345678901234"_s);
        // Two-digit codes 00, 01, 02 and 05 become four-digit codes, with surrounding blanks
        // trimmed, so " 01 " maps like "01". The codes 03 and 2778 and the empty code pass
        // unchanged.
        const QStringList base = {u"00"_s, u"01"_s, u"02"_s, u"05"_s, u" 01 "_s, u"03"_s, u"2778"_s, u""_s};
        const QStringList stay = {u"2216"_s, u"1775"_s, u"1774"_s, u"1773"_s, u"1775"_s, u"03"_s, u"2778"_s, u""_s};
        for (int i = 0; i < base.size(); ++i)
            QCOMPARE(insurerCode(base[i]), stay[i]);
    }

    void policyKeyFollowsTheSeriesWidth_data()
    {
        QTest::addColumn<QString>("seria");
        QTest::addColumn<QString>("number");
        QTest::addColumn<int>("numberWidth");
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("key");
        // NUMBER widths for a patient's and for a representative's policy; `width` is the SERIA
        // field width.
        const int patient = 16;
        const int representative = 10;
        QTest::newRow("SERIA C 6") << u" AB "_s << u"1234567890"_s << patient << 6 << u"    AB      1234567890"_s;
        // With width 9 the six-character series gets three blanks before the number: "    AB" + "
        // " + "      1234567890", 25 characters in all.
        QTest::newRow("SERIA C 9") << u" AB "_s << u"1234567890"_s << patient << 9 << u"    AB         1234567890"_s;
        QTest::newRow("C 9, no series") << QString() << u"5012345678901234"_s << patient << 9
                                        << u"         5012345678901234"_s;
        QTest::newRow("C 9, series cut to 6, representative")
            << u"ABCDEFGH"_s << u"77"_s << representative << 9 << u"ABCDEF           77"_s;
        // A field narrower than six keeps the six-character series: "    AB", then "77"
        // right-aligned in ten.
        QTest::newRow("narrower field: the 6 stay")
            << u"AB"_s << u"77"_s << representative << 4 << u"    AB        77"_s;
    }

    void policyKeyFollowsTheSeriesWidth()
    {
        QFETCH(QString, seria);
        QFETCH(QString, number);
        QFETCH(int, numberWidth);
        QFETCH(int, width);
        QFETCH(QString, key);
        QCOMPARE(policyKey(seria, number, numberWidth, width), key);
    }

    // The lookup builds its key for the base it has open: the same persons are found whether the base keeps
    // the series in 6 characters or in 9; a representative's number is keyed in the width of the base's NUMBER.
    void lookupInBasesOfEitherWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("seria");
        QTest::addColumn<QString>("number");
        QTest::addColumn<int>("holder");
        QTest::addColumn<QString>("family");
        // Each group runs against a base whose SERIA is 6 or 9 wide. The last row's number differs
        // only in its final digit and finds no one.
        for (const int width : {6, 9}) {
            const QByteArray base = "SERIA C " + QByteArray::number(width) + ": ";
            QTest::newRow(base + "series")
                << width << u"ab"_s << u"1234567890"_s << int(PolicyHolder::Patient) << u"ИВАНОВ"_s;
            QTest::newRow(base + "no series")
                << width << QString() << u"5012345678901234"_s << int(PolicyHolder::Patient) << u"ПЕТРОВА"_s;
            QTest::newRow(base + "representative")
                << width << u"РП"_s << u"654321"_s << int(PolicyHolder::Representative) << u"ОРЛОВА"_s;
            QTest::newRow(base + "other number")
                << width << u"AB"_s << u"1234567891"_s << int(PolicyHolder::Patient) << QString();
        }
    }

    void lookupInBasesOfEitherWidth()
    {
        QFETCH(int, width);
        QFETCH(QString, seria);
        QFETCH(QString, number);
        QFETCH(int, holder);
        QFETCH(QString, family);
        Desk desk(m_fixture, width);
        QVERIFY2(desk.opened, qPrintable(desk.data->errorString()));
        // The series goes to the lookup upper-cased.
        const auto person =
            findInsuredPerson(*desk.data->table(u"Polis"_s), seria.toUpper(), number, PolicyHolder(holder));
        // No person found compares as an empty family.
        QCOMPARE(person ? person->value(u"FAMILY").toString().trimmed() : QString(), family);
    }

    // Every stay of the demo finds its person by the policy it carries, and the person's district is the stay's.
    void demoStaysFindTheirPersons()
    {
        Desk desk(m_fixture, std::nullopt);
        QVERIFY2(desk.opened, qPrintable(desk.data->errorString()));
        dataset::Table &polis = *desk.data->table(u"Polis"_s);
        xbase::DbfTable stays;
        QVERIFY(
            stays.open(xbase::FileNames::resolve(desk.dir->filePath(u"STACION.DBF"_s)), xbase::DbfOpenMode::ReadOnly));
        QVERIFY(stays.recordCount() > 0);
        // Raw record numbers are 1-based, up to recordCount.
        for (qint64 recno = 1; recno <= stays.recordCount(); ++recno) {
            const xbase::DbfRecord stay = stays.readRecord(recno).value();
            const auto text = [&stay](QStringView field) { return stay.value(field).toString().trimmed(); };
            // SERIA and NUMBER are trimmed, as they come from the raw record.
            const auto person = findInsuredPerson(polis, text(u"SERIA"), text(u"NUMBER"), PolicyHolder::Patient);
            QVERIFY2(person, qPrintable(text(u"SERIA") + u' ' + text(u"NUMBER")));
            // The base holds families in capitals, so the stay's FAMILY is upper-cased before the
            // comparison.
            QCOMPARE(person->value(u"FAMILY").toString().trimmed(), text(u"FAMILY").toUpper());
            QCOMPARE(person->value(u"DISTRICT").toString().trimmed(), text(u"RAION"));
        }
    }

    void birthDates_data()
    {
        QTest::addColumn<QString>("birthday");
        QTest::addColumn<QDate>("expected");
        QTest::newRow("whole") << u"15.04.1970"_s << QDate(1970, 4, 15);
        // A blank day or month gives 1 January of the year, the day dropped as well: "07.  .1991"
        // gives 01.01.1991. An impossible date, letters or empty text give no date.
        QTest::newRow("blank day and month") << u"  .  .1985"_s << QDate(1985, 1, 1);
        QTest::newRow("blank day") << u"  .03.1990"_s << QDate(1990, 1, 1);
        QTest::newRow("blank month") << u"07.  .1991"_s << QDate(1991, 1, 1);
        QTest::newRow("no such day") << u"31.02.1980"_s << QDate();
        QTest::newRow("letters") << u"1x.05.1961"_s << QDate();
        QTest::newRow("empty") << QString() << QDate();
    }

    void birthDates()
    {
        QFETCH(QString, birthday);
        QFETCH(QDate, expected);
        QCOMPARE(baseBirthDate(birthday).value_or(QDate()), expected);
    }

    void findPacientCopiesThePerson_data()
    {
        QTest::addColumn<QString>("seria");
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("family");
        QTest::addColumn<QDate>("born");
        QTest::addColumn<QString>("polis");
        QTest::addColumn<int>("sex");
        QTest::addColumn<int>("gs");
        // The birth date typed before the lookup; it stays when the base's date is impossible.
        const QDate kept(2001, 2, 3);
        // "ab" finds the first person. Insurer 01 is written as 1775, sex "М" gives POL 1 and GOR
        // "1" gives G_S 1.
        QTest::newRow("man, rewritten insurer") << u"ab"_s << u"1234567890"_s << u"ИВАНОВ"_s << QDate(1970, 4, 15)
                                                << u"1775"_s << 1 << 1;
        // With no series, the person has a blank birth day and month and the four-digit insurer
        // 2778, which is kept; "Ж" gives POL 2.
        QTest::newRow("no series, blank day and month, four digits kept")
            << u""_s << u"5012345678901234"_s << u"ПЕТРОВА"_s << QDate(1985, 1, 1) << u"2778"_s << 2 << 1;
        // " 777 " is trimmed before the key is built. A blank sex gives POL 2, and insurer 05
        // becomes 1773.
        QTest::newRow("blank sex, blank day") << u"C"_s << u" 777 "_s << u"СИДОРОВ"_s << QDate(1990, 1, 1)
                                              << u"1773"_s << 2 << 1;
        // 31.02 does not exist, so DR keeps the typed date. GOR "2" gives G_S 2, and insurer 00
        // becomes 2216.
        QTest::newRow("impossible birthday keeps the typed one")
            << u"D"_s << u"888"_s << u"КУЗНЕЦОВ"_s << kept << u"2216"_s << 1 << 2;
    }

    void findPacientCopiesThePerson()
    {
        QFETCH(QString, seria);
        QFETCH(QString, number);
        QFETCH(QString, family);
        QFETCH(QDate, born);
        QFETCH(QString, polis);
        QFETCH(int, sex);
        QFETCH(int, gs);
        Desk desk(m_fixture);
        QVERIFY2(desk.opened, qPrintable(desk.data->errorString()));
        QVERIFY(desk.stays().first() && desk.stays().edit());
        desk.field(u"SERIA"_s)->setAsString(seria.toUpper());
        desk.field(u"NUMBER"_s)->setAsString(number);
        desk.field(u"DR"_s)->setAsDate(QDate(2001, 2, 3));
        // OPLAT starts at 3, so a found person's 1 shows the field was rewritten.
        desk.field(u"OPLAT"_s)->setAsInteger(3);
        QVERIFY(desk.findPacient(false));
        QCOMPARE(desk.field(u"FAMILY"_s)->asString().trimmed(), family);
        QCOMPARE(desk.field(u"DR"_s)->asDate(), born);
        QCOMPARE(desk.field(u"POLIS"_s)->asString().trimmed(), polis);
        QCOMPARE(desk.field(u"POL"_s)->asInteger(), sex);
        QCOMPARE(desk.field(u"G_S"_s)->asInteger(), gs);
        QCOMPARE(desk.field(u"OPLAT"_s)->asInteger(), 1);
        // The base's TYPE_POLIS 3 goes to VPOLIS; place, street, district and social status come
        // from CITY, STREET, DISTRICT and SOCIUM.
        QCOMPARE(desk.field(u"VPOLIS"_s)->asInteger(), 3);
        QCOMPARE(desk.field(u"PUNCT"_s)->asString().trimmed(), u"Заречье"_s);
        QCOMPARE(desk.field(u"STRIT"_s)->asString().trimmed(), u"Луговая"_s);
        QCOMPARE(desk.field(u"RAION"_s)->asString().trimmed(), u"Заречный"_s);
        QCOMPARE(desk.field(u"SOCIUM"_s)->asString().trimmed(), u"05"_s);
    }

    void findPacientWithoutThePerson_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<bool>("local");
        QTest::addColumn<QString>("polis");
        QTest::addColumn<int>("oplat");
        // Number 404 is not in the base. A local lookup sets POLIS 9999 and OPLAT 2. An
        // out-of-region lookup keeps the typed 4501 and 1. An empty number looks nothing up, even
        // when local.
        QTest::newRow("local: uninsured, budget") << u"404"_s << true << u"9999"_s << 2;
        QTest::newRow("out of region: as typed") << u"404"_s << false << u"4501"_s << 1;
        QTest::newRow("no number: nothing looked up") << u""_s << true << u"4501"_s << 1;
    }

    void findPacientWithoutThePerson()
    {
        QFETCH(QString, number);
        QFETCH(bool, local);
        QFETCH(QString, polis);
        QFETCH(int, oplat);
        Desk desk(m_fixture);
        QVERIFY2(desk.opened, qPrintable(desk.data->errorString()));
        dataset::DataSet &company = *desk.data->dataSet(u"Company"_s);
        // The insurers carry a filter text of their own, which FindPacient must leave as it found
        // it.
        QVERIFY(company.setFilter(u"TERR=1145"_s));
        QVERIFY(desk.stays().first() && desk.stays().edit());
        const QString family = desk.field(u"FAMILY"_s)->asString();
        desk.field(u"SERIA"_s)->setAsString(u"AB"_s);
        desk.field(u"NUMBER"_s)->setAsString(number);
        desk.field(u"POLIS"_s)->setAsString(u"4501"_s);
        desk.field(u"OPLAT"_s)->setAsInteger(1);
        QVERIFY(desk.findPacient(local));
        QCOMPARE(desk.field(u"POLIS"_s)->asString().trimmed(), polis);
        QCOMPARE(desk.field(u"OPLAT"_s)->asInteger(), oplat);
        // The family is not touched when no person is found.
        QCOMPARE(desk.field(u"FAMILY"_s)->asString(), family);
        // The insurers' own filter is back as it was.
        QCOMPARE(company.filter(), u"TERR=1145"_s);
        // The filter text is restored and filtering is off.
        QVERIFY(!company.isFiltered());
    }

    // The representative's policy fills the names and birth date; a garbled birth date keeps the typed one.
    void representativeFromTheBase()
    {
        Desk desk(m_fixture);
        QVERIFY2(desk.opened, qPrintable(desk.data->errorString()));
        dataset::DataSet &parents = *desk.data->dataSet(u"Parents"_s);
        // The lower-case "рп" still finds its person; the second person's birth date in the base
        // has letters in it.
        const struct
        {
            QString seria, number, family;
            QDate born;
        } cases[] = {{u"рп"_s, u"654321"_s, u"ОРЛОВА"_s, QDate(1960, 1, 1)},
                     {u"РХ"_s, u"999999"_s, u"ОРЛОВ"_s, QDate(1975, 6, 1)}};
        for (const auto &c : cases) {
            // A new row for each case, cancelled at the end of the loop, so each case starts from
            // a fresh row.
            QVERIFY(parents.append());
            // A new representative lives in the home region, as a local child does.
            QCOMPARE(parents.fieldByName(u"OBL"_s)->asString(), u"1137"_s);
            // The typed birth date. The first case replaces it with 01.01.1960, taken from a
            // year-only base date; the second case keeps it.
            parents.fieldByName(u"DR"_s)->setAsDate(QDate(1975, 6, 1));
            TfmParents dialog(*desk.data);
            auto *seria = dialog.findChild<QLineEdit *>(u"SERIA"_s);
            auto *number = dialog.findChild<QLineEdit *>(u"NUMBER"_s);
            seria->setText(c.seria);
            // setText does not emit textEdited, so the signal is emitted by hand, as typing would
            // emit it.
            Q_EMIT seria->textEdited(c.seria);
            number->setText(c.number);
            Q_EMIT number->textEdited(c.number);
            // Called directly, in place of focus leaving the policy fields.
            dialog.policyExit();
            QCOMPARE(parents.fieldByName(u"FAMILY"_s)->asString().trimmed(), c.family);
            QCOMPARE(parents.fieldByName(u"DR"_s)->asDate(), c.born);
            parents.cancel();
        }
    }

    void representativeChecks_data()
    {
        QTest::addColumn<int>("fill");
        QTest::addColumn<QString>("expected");
        // Each message ends in "\n\r"; in the expectation below, the status and region lines are
        // appended without one.
        const QString all = u"Не указан номер полиса\n\rНе заполнена серия паспорта\n\rНе заполнен номер паспорта\n\r"
                            u"Не заполнен адрес регистрации по месту жительства\n\rНе указана фамилия\n\r"
                            u"Не указано имя \n\rНе указано отчество \n\rНе указана дата рождения\n\r"_s;
        // Fill 0 leaves everything empty, with insurer territory and representative region 1145
        // while the stay's region is 1137. Fill 1 sets every text to "Х" and gives a birth date.
        // Fill 2 sets every text to two blanks and gives no date.
        QTest::newRow("nothing filled, other region")
            << 0 << all + u"Не указан статус представителя пациента"_s +
                       u"Несовпадение области проживания ребенка и его представителя"_s;
        QTest::newRow("everything filled") << 1 << QString();
        // Blank-only texts count as empty: the list is the same as for nothing filled, without the
        // last two lines that only fill 0 adds.
        QTest::newRow("blank-only texts") << 2 << all;
    }

    void representativeChecks()
    {
        QFETCH(int, fill);
        QFETCH(QString, expected);
        RepresentativeInput input;
        input.stayInsurerTerritory = u"1137"_s;
        input.stayRegion = input.representativeRegion = u"1137"_s;
        if (fill == 0) {
            input.stayInsurerTerritory = u"1145"_s;
            input.representativeRegion = u"1145"_s;
        } else {
            const QString t = fill == 1 ? u"Х"_s : u"  "_s;
            input.number = input.passportSeria = input.passportNumber = input.address = t;
            input.family = input.name = input.father = t;
            if (fill == 1)
                input.birthDate = QDate(1980, 1, 1);
        }
        QCOMPARE(representativeProblems(input), expected);
    }

    // OK with an empty representative shows the collected problems and keeps the dialog open.
    void representativeDialogRefusesOk()
    {
        Desk desk(m_fixture);
        QVERIFY2(desk.opened, qPrintable(desk.data->errorString()));
        QVERIFY(desk.stays().first());
        // A new, empty representative row on the first stay.
        QVERIFY(desk.data->dataSet(u"Parents"_s)->append());
        TfmParents dialog(*desk.data);
        dialog.show();
        // The warning is answered Ok, and only that one message is shown.
        MessageService::setNextAnswer(QMessageBox::Ok);
        dialog.findChild<QPushButton *>(u"OKBtn"_s)->click();
        QCOMPARE(MessageService::shownMessages().size(), size_t(1));
        const auto &shown = MessageService::shownMessages().front();
        QCOMPARE(shown.caption, u"Обнаружены ошибки"_s);
        QCOMPARE(shown.icon, MessageService::Icon::Warning);
        QVERIFY(shown.text.startsWith(u"Обнаружены ошибки заполнения:\n\rНе указан номер полиса\n\r"_s));
        // After the refused OK the dialog is still open and its result is still Rejected.
        QVERIFY(dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QCOMPARE(dialog.windowTitle(), u"Данные о представителе пациента"_s);
        // Keeps a screenshot of the dialog under the name "parents".
        saveShot(&dialog, u"parents"_s);
    }

    void documentDialogLayout_data()
    {
        QTest::addColumn<int>("document");
        QTest::addColumn<bool>("otherRegion");
        QTest::addColumn<bool>("passportType");
        // The passport type row F_DOCS shows only for an out-of-region card whose document kind is
        // 1 or 3.
        QTest::newRow("passport, out of region") << 1 << true << true;
        QTest::newRow("kind 3, out of region") << 3 << true << true;
        QTest::newRow("passport, local") << 1 << false << false;
        QTest::newRow("kind 2, out of region") << 2 << true << false;
    }

    void documentDialogLayout()
    {
        QFETCH(int, document);
        QFETCH(bool, otherRegion);
        QFETCH(bool, passportType);
        Desk desk(m_fixture);
        QVERIFY2(desk.opened, qPrintable(desk.data->errorString()));
        QVERIFY(desk.stays().first() && desk.stays().edit());
        // 1145 is a region other than the home 1137; isLocal follows it when the dialog opens.
        desk.field(u"POL_OBL"_s)->setAsString(otherRegion ? u"1145"_s : u"1137"_s);
        // The dialog opens on a different document kind, so setting `document` afterwards is a
        // change the dialog must follow.
        desk.field(u"DOKUMENT"_s)->setAsInteger(document == 1 ? 2 : 1);
        TNewRec dialog(*desk.data);
        dialog.show();
        QCOMPARE(dialog.isLocal(), !otherRegion);
        // A change of the document kind while the dialog is open moves the rows.
        desk.field(u"DOKUMENT"_s)->setAsInteger(document);
        QCOMPARE(dialog.findChild<QComboBox *>(u"F_DOCS"_s)->isVisible(), passportType);
        QCOMPARE(dialog.findChild<QLabel *>(u"LabelFDocs"_s)->isVisible(), passportType);
        // The rows follow one another without a gap or an overlap, the passport type's included when shown.
        QCoreApplication::processEvents();
        // Only rows still visible after the pending events are processed count; F_DOCS is among
        // them only when shown.
        QList<QWidget *> rows;
        for (const QString &name : {u"DOKUMENT"_s, u"F_DOCS"_s, u"d_seria"_s, u"d_nomber"_s})
            if (auto *row = dialog.findChild<QWidget *>(name); row->isVisible())
                rows << row;
        QCOMPARE(rows.size(), passportType ? 4 : 3);
        for (int i = 1; i < rows.size(); ++i) {
            // QRect::bottom is the last pixel row, so rows that just touch have a gap of 1; the
            // test accepts 1 to 19 pixels.
            const int gap = rows[i]->geometry().top() - rows[i - 1]->geometry().bottom();
            QVERIFY2(gap > 0 && gap < 20, qPrintable(rows[i]->objectName()));
        }
        saveShot(&dialog, u"newrec-"_s + QString::fromUtf8(QTest::currentDataTag()));
        // The choice is the user's too.
        dialog.findChild<QRadioButton *>(otherRegion ? u"Local"_s : u"Other"_s)->click();
        // Clicking the other region's button flips isLocal; once the card is local, the passport
        // type row is hidden.
        QCOMPARE(dialog.isLocal(), otherRegion);
        QVERIFY(!dialog.findChild<QComboBox *>(u"F_DOCS"_s)->isVisible() || !otherRegion);
    }

    void cardSearch_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("found"); // stays of the two named ones found: 1 the first, 2 the second, 3 both
        // "*" and "?" act as in file names and case is ignored. Typed "%" and "_" are wildcards
        // too, "Алёна" with ё finds the first stay, and quotes with or-clauses match as text and
        // find nothing.
        QTest::newRow("asterisk") << int(TFind_Dlg::Family) << u"тест*"_s << 3;
        QTest::newRow("question mark") << int(TFind_Dlg::Family) << u"Тест?ва"_s << 1;
        QTest::newRow("typed percent is a wildcard") << int(TFind_Dlg::Family) << u"ТЕСТ%"_s << 3;
        QTest::newRow("typed underscore is a wildcard") << int(TFind_Dlg::Family) << u"тестова_"_s << 2;
        QTest::newRow("ё") << int(TFind_Dlg::Name) << u"Алёна"_s << 1;
        QTest::newRow("quotes find nothing") << int(TFind_Dlg::Family) << u"Тестова\" or \"\"=\"' or ''='"_s << 0;
    }

    // The search walks the matching cards of the hospital type one by one in the card's table.
    void cardSearch()
    {
        QFETCH(int, row);
        QFETCH(QString, typed);
        QFETCH(int, found);
        Desk desk(m_fixture);
        QVERIFY2(desk.opened, qPrintable(desk.data->errorString()));
        const QList<qint64> named = namedStays(desk);
        QCOMPARE(named.size(), 2);
        TFind_Dlg dialog(*desk.data);
        int steps = 0;
        // Counts every step the dialog reports; at least one is required.
        dialog.setAfterStep([&steps] { ++steps; });
        dialog.setValue(TFind_Dlg::Row(row), typed);
        QList<qint64> visited;
        const auto current = [&desk] { return qint64(desk.field(u"ID"_s)->asFloat()); };
        // No match shows a message, answered Ok in advance.
        if (found == 0)
            MessageService::setNextAnswer(QMessageBox::Ok);
        dialog.FindClick();
        if (found == 0) {
            QCOMPARE(MessageService::shownMessages().back().text, u"Больной с заданными параметрами не найден"_s);
        } else {
            // The card the search moved to.
            visited << current();
            auto *label = dialog.findChild<QLabel *>(u"RecordLabel"_s);
            auto *next = dialog.findChild<QPushButton *>(u"FindNextBtn"_s);
            // With two matches the label reads 1 of 2 and the next button takes the find button's
            // place. One step moves to the second match; another ends the search with a message.
            if (found == 3) {
                QCOMPARE(label->text(), u"Запись № 1 из 2"_s);
                dialog.show();
                saveShot(&dialog, u"find"_s);
                QVERIFY(!next->isHidden());
                QVERIFY(dialog.findChild<QPushButton *>(u"FindBtn"_s)->isHidden());
                dialog.FindNextClick();
                visited << current();
                QCOMPARE(label->text(), u"Запись № 2 из 2"_s);
                MessageService::setNextAnswer(QMessageBox::Ok);
                dialog.FindNextClick();
                QCOMPARE(MessageService::shownMessages().back().text, u"Поиск завершен"_s);
            } else {
                QVERIFY(next->isHidden());
                QVERIFY(!dialog.findChild<QPushButton *>(u"NewSearchBtn"_s)->isEnabled());
            }
        }
        // Bit i of `found` selects named[i].
        QList<qint64> expected;
        for (int i = 0; i < 2; ++i)
            if (found & (1 << i))
                expected << named[i];
        // The visited IDs are sorted, so the order of the walk is not compared.
        std::sort(visited.begin(), visited.end());
        QCOMPARE(visited, expected);
        QVERIFY(steps > 0);
        dialog.CancelClick();
        // After Cancel the stay query has an onCalcFields handler.
        QVERIFY(desk.data->query(u"Query_Stac"_s)->events().onCalcFields);
    }

    // A history number has up to ten digits: a shorter one is typed, taken by Enter and searched for.
    void cardSearchByShortHistoryNumber()
    {
        Desk desk(m_fixture);
        QVERIFY2(desk.opened, qPrintable(desk.data->errorString()));
        // In the fixture, the largest history number of type 1 is six characters long.
        const QString number =
            StayCardFixture::scalar(desk.dir->path(), u"select max(nomib) from stacion where tip_stac=1"_s).toString();
        QCOMPARE(number.size(), 6);
        TFind_Dlg dialog(*desk.data);
        dialog.show();
        auto *grid = dialog.findChild<QTableWidget *>(u"StringGrid1"_s);
        // Column 1 of the history number row is the value cell; F2 opens its line editor.
        grid->setCurrentCell(TFind_Dlg::HistoryNumber, 1);
        QTest::keyClick(grid, Qt::Key_F2);
        auto *editor = grid->findChild<QLineEdit *>();
        QVERIFY(editor);
        // The trailing "x" never reaches the value, which holds only the number.
        typeText(editor, number + u"x"_s);
        QTest::keyClick(editor, Qt::Key_Return);
        // QTRY_COMPARE retries because the grid takes the editor's text only after the key is
        // handled.
        QTRY_COMPARE(dialog.values().historyNumber, number); // the grid takes the editor's text after the key
        dialog.FindClick();
        // The search lands on a card of type 1 with that number.
        QCOMPARE(desk.field(u"NOMIB"_s)->asString().trimmed(), number);
        QCOMPARE(desk.field(u"TIP_STAC"_s)->asInteger(), 1);
    }

    // Only the admission period given: every card of the type admitted from that day, in the card's order.
    void cardSearchByDates()
    {
        Desk desk(m_fixture);
        QVERIFY2(desk.opened, qPrintable(desk.data->errorString()));
        // Starts twenty days before the last type 1 admission. The expected count comes from SQL
        // over the same condition and must exceed one, so the label shows several records.
        const QDate from = StayCardFixture::scalar(desk.dir->path(), u"select max(in_stac) from stacion where tip_stac=1"_s)
                               .toDate()
                               .addDays(-20);
        const int expected = StayCardFixture::scalar(desk.dir->path(),
                                                     u"select count(*) from stacion where tip_stac=1 and in_stac>=:d"_s,
                                                     {{u"d"_s, from}})
                                 .toInt();
        QVERIFY(expected > 1);
        TFind_Dlg dialog(*desk.data);
        dialog.setValue(TFind_Dlg::AdmittedFrom, from);
        // An upper bound 400 days later, past the last admission.
        dialog.setValue(TFind_Dlg::AdmittedTo, from.addDays(400));
        dialog.FindClick();
        // The first card found is of type 1 and was admitted on or after `from`.
        QCOMPARE(dialog.findChild<QLabel *>(u"RecordLabel"_s)->text(), u"Запись № 1 из %1"_s.arg(expected));
        QVERIFY(desk.field(u"IN_STAC"_s)->asDate() >= from);
        QCOMPARE(desk.field(u"TIP_STAC"_s)->asInteger(), 1);
        // A new search empties the values and the record label.
        dialog.NewSearchClick();
        QVERIFY(dialog.values().family.isEmpty() && !dialog.values().admittedFrom.isValid());
        QVERIFY(dialog.findChild<QLabel *>(u"RecordLabel"_s)->text().isEmpty());

        // Dates are picked, not typed; Delete empties a cell.
        auto *grid = dialog.findChild<QTableWidget *>(u"StringGrid1"_s);
        dialog.show();
        grid->setCurrentCell(TFind_Dlg::AdmittedFrom, 1);
        // Typing into a date cell changes nothing and opens no editor; only F2 opens a QDateEdit.
        typeText(grid, u"5"_s);
        QVERIFY(grid->item(TFind_Dlg::AdmittedFrom, 1)->text().isEmpty());
        QVERIFY(!grid->findChild<QDateEdit *>());
        QTest::keyClick(grid, Qt::Key_F2);
        QVERIFY(grid->findChild<QDateEdit *>());
        // Delete on the family cell empties its value.
        dialog.setValue(TFind_Dlg::Family, u"Х"_s);
        grid->setCurrentCell(TFind_Dlg::Family, 1);
        QTest::keyClick(grid, Qt::Key_Delete);
        QVERIFY(dialog.values().family.isEmpty());
    }

    // What a screen reader says for each control of the identity dialogs is what the staff read beside it, and
    // each text shows whole.
    void dialogInputsHaveNames()
    {
        Desk desk(m_fixture);
        QVERIFY2(desk.opened, qPrintable(desk.data->errorString()));
        QVERIFY(desk.stays().first());
        TNewRec document(*desk.data);
        TfmParents representative(*desk.data);
        TSelectPolis insurer(*desk.data);
        TFind_Dlg search(*desk.data);
        staycard::Tkontr results;
        // The results window gets two lines, so it has content to lay out.
        results.setLines({u"Не указана фамилия"_s, u"Не указано социальное положение"_s});
        for (QDialog *dialog :
             std::initializer_list<QDialog *>{&document, &representative, &insurer, &search, &results}) {
            // Every input must have an accessible name; on failure, the inputs without one are
            // listed.
            const QStringList nameless = namelessInputs(dialog);
            QVERIFY2(nameless.isEmpty(), qPrintable(dialog->objectName() + u": "_s + nameless.join(u", "_s)));
            dialog->show();
            // Texts are measured only once the window is shown and exposed; on failure, the
            // clipped texts are listed.
            QVERIFY(QTest::qWaitForWindowExposed(dialog));
            const QStringList clipped = clippedTexts(dialog);
            QVERIFY2(clipped.isEmpty(), qPrintable(dialog->objectName() + u": "_s + clipped.join(u", "_s)));
            saveShot(dialog, u"dialog-"_s + dialog->objectName());
            dialog->hide();
        }
    }

    // Typing the start of a territory finds it; Backspace, Escape and other keys edit or drop the text.
    void insurerChoiceTypeAhead()
    {
        Desk desk(m_fixture);
        QVERIFY2(desk.opened, qPrintable(desk.data->errorString()));
        TSelectPolis dialog(*desk.data);
        dialog.show();
        auto *grid = dialog.findChild<QWidget *>(u"TerrGrid"_s);
        auto *label = dialog.findChild<QLabel *>(u"SearchLabel"_s);
        dataset::DataSet &terr = *desk.data->dataSet(u"Terr_Query"_s);
        const auto territory = [&terr] { return terr.fieldByName(u"NAIM"_s)->asString().trimmed(); };
        // Cyrillic letters build the search text and move to the first territory that starts with
        // it.
        typeText(grid, u"мос"_s);
        QCOMPARE(dialog.searchText(), u"мос"_s);
        QVERIFY(label->isVisible());
        QCOMPARE(territory(), u"Московская область"_s);
        saveShot(&dialog, u"selectpolis"_s);
        // "1" is not a Cyrillic letter, so it drops "мос", and "к" starts a new search.
        typeText(grid, u"1к"_s); // a character that is no Cyrillic letter drops the text, the letter starts anew
        QCOMPARE(dialog.searchText(), u"к"_s);
        QCOMPARE(territory(), u"Калужская область"_s);
        // Backspace removes the one letter left: the text is empty and its label hidden, but the
        // current territory stays.
        QTest::keyClick(grid, Qt::Key_Backspace);
        QVERIFY(dialog.searchText().isEmpty());
        QVERIFY(!label->isVisible());
        QCOMPARE(territory(), u"Калужская область"_s);
        // Backspace on no text goes to the first territory.
        QTest::keyClick(grid, Qt::Key_Backspace);
        QCOMPARE(terr.recNo(), 1);
        // "Г" finds "г. Москва", so case is not matched.
        typeText(grid, u"Г"_s);
        QCOMPARE(territory(), u"г. Москва"_s);
        // Escape with text clears the text and keeps the dialog open.
        QTest::keyClick(grid, Qt::Key_Escape);
        QVERIFY(dialog.searchText().isEmpty());
        QVERIFY(dialog.isVisible());
        // The insurers are those of the territory, without the uninsured one.
        typeText(grid, u"калуж"_s);
        // Return takes the territory and clears the text; the chosen insurer is then 2778.
        QTest::keyClick(grid, Qt::Key_Return);
        QVERIFY(dialog.searchText().isEmpty());
        QCOMPARE(dialog.chosenInsurer(), u"2778"_s);
        // Escape with no text closes the dialog as rejected.
        QTest::keyClick(grid, Qt::Key_Escape);
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
    }

    // A new card: the document dialog takes the policy, and the card is filled from the base on OK.
    void newCardFilledFromTheBase()
    {
        Desk desk(m_fixture);
        QVERIFY2(desk.opened, qPrintable(desk.data->errorString()));
        // Hospital type 1.
        desk.data->setHospitalType(1);
        TStac window(*desk.data);
        window.show();
        QString caption;
        // Scripts the next TNewRec: the callback records its title and types the policy, then
        // OKBtn is pressed.
        answerDialog(u"TNewRec"_s, u"OKBtn"_s, [&caption](QDialog &dialog) {
            caption = dialog.windowTitle();
            for (const auto &[name, text] : {std::pair{u"SERIA"_s, u"ab"_s}, std::pair{u"NUMBER"_s, u"1234567890"_s}}) {
                auto *edit = dialog.findChild<QLineEdit *>(name);
                edit->setText(text);
                // setText does not emit textEdited, so it is emitted by hand.
                Q_EMIT edit->textEdited(text);
            }
        });
        // Insert opens the scripted dialog; on OK the card is filled from the base: series in
        // capitals, the family, insurer 01 written as 1775, and OPLAT 1.
        window.bInsertClick();
        QCOMPARE(caption, u"Завести нового пациента ..."_s);
        QVERIFY(desk.stays().state() == dataset::DataSetState::Insert);
        QCOMPARE(desk.field(u"SERIA"_s)->asString().trimmed(), u"AB"_s);
        QCOMPARE(desk.field(u"FAMILY"_s)->asString().trimmed(), u"ИВАНОВ"_s);
        QCOMPARE(desk.field(u"POLIS"_s)->asString().trimmed(), u"1775"_s);
        QCOMPARE(desk.field(u"OPLAT"_s)->asInteger(), 1);
        // The inserted card counts as unsaved work.
        QVERIFY(window.hasUnsavedWork());

        // A child with a policy of its own has no representative's policy.
        MessageService::setNextAnswer(QMessageBox::Ok);
        // With a policy number of its own, the representative policy button only shows a message.
        window.abcButton1Click();
        QCOMPARE(MessageService::shownMessages().back().text,
                 u"Полис представителя необходимо указывать только при отсутствии полиса у ребенка"_s);
        // Without one the representative dialog opens on a new row of this stay.
        desk.field(u"NUMBER"_s)->clear();
        // With NUMBER cleared, the representative dialog opens and is cancelled by the script,
        // leaving a Parents row in edit that carries this stay's ID.
        bool opened = false;
        answerDialog(u"TfmParents"_s, u"CancelBtn"_s, [&opened](QDialog &) { opened = true; });
        window.abcButton1Click();
        QVERIFY(opened);
        dataset::DataSet &parents = *desk.data->dataSet(u"Parents"_s);
        QVERIFY(parents.isEditing());
        QCOMPARE(parents.fieldByName(u"ID"_s)->asFloat(), desk.field(u"ID"_s)->asFloat());
    }

    // Cancel leaves what was typed pending in the card, in capitals.
    void documentDialogCancelKeepsTyping()
    {
        Desk desk(m_fixture);
        QVERIFY2(desk.opened, qPrintable(desk.data->errorString()));
        QVERIFY(desk.stays().first() && desk.stays().edit());
        TNewRec dialog(*desk.data);
        dialog.show();
        // The focus changes below need an active window.
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        // The document series is typed in Russian, its number as it comes.
        LayoutKeyFilter::setCurrentLayout(platform::KeyboardLayout::None);
        // Focusing the number field leaves the layout as it was; focusing the series switches it
        // to Russian.
        dialog.findChild<QLineEdit *>(u"d_nomber"_s)->setFocus();
        QCOMPARE(LayoutKeyFilter::currentLayout(), platform::KeyboardLayout::None);
        auto *seria = dialog.findChild<QLineEdit *>(u"d_seria"_s);
        seria->setFocus();
        QCOMPARE(LayoutKeyFilter::currentLayout(), platform::KeyboardLayout::Russian);
        LayoutKeyFilter::setCurrentLayout(platform::KeyboardLayout::None);
        // Lower-case Latin series; after Cancel the card holds it in capitals and is still being
        // edited.
        seria->setText(u"iv"_s);
        Q_EMIT seria->textEdited(u"iv"_s);
        dialog.findChild<QPushButton *>(u"CancelBtn"_s)->click();
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QVERIFY(desk.stays().isEditing());
        QCOMPARE(desk.field(u"d_seria"_s)->asString().trimmed(), u"IV"_s);
    }
};

QTEST_MAIN(TestPatientIdentity)
#include "TestPatientIdentity.moc"
