/*
 * Generates the demo's insured persons and hospital stays with one seeded random generator. load
 * reads name lists, localities and reference tables from the sources and builds the diagnoses,
 * insurers, holidays and standards of care that the draws choose from. writePolis then makes the
 * persons, writes them to the policy base and keeps them in memory. writeStays draws a person and
 * a standard for each stay and writes the stay and its sheet, plus an operation, a death record or
 * a parent where the stay calls for one. The calls must come in that order, since each uses what
 * the previous one stored; a seed reproduces its output only while the draws keep their order, so
 * adding or moving a bounded call changes every later person and stay.
 */
#include "DemoPeople.h"

#include "DbfTable.h"
#include "SharedHelpers.h"
#include "Sootw.h"
#include "TableLayouts.h"

#include <QFile>

#include <algorithm>

namespace db {

using xbase::DbfOpenMode;
using xbase::DbfRecord;
using xbase::DbfTable;

namespace {

// Persons are made as of the first day stays begin on.
const QDate kFirstAdmission(2026, 1, 9);

// The hospital type a standard of care is for, by its first digit; 0 when the demo does not use it. The demo
// institution is a central district hospital: its 24-hour stays follow the standards of level 3.
int typeOfStandard(const QString &code)
{
    // Standards are grouped by the first character of their code: "3..." gives type 1 and "7..."
    // gives type 2. Any other first character, or an empty code, gives 0, and loadStandards skips
    // that standard.
    switch (code.isEmpty() ? 0 : code.at(0).unicode()) {
    case u'3':
        return 1;
    case u'7':
        return 2;
    case u'6':
        return 3;
    case u'8':
        return 4;
    default:
        return 0;
    }
}

// Who may lie on a bed profile: children's beds (24-hour 60-62, day 75, home 83), maternity beds (39-41),
// women's beds (38-41, day 74 and 94), adults on the rest.
struct Ages
{
    int min = 18;
    int max = 150;
    bool womenOnly = false;
};

// For example, profile 60 gives ages 0 to 17; profile 40 gives 18 to 45 and women only; profile 38
// keeps 18 to 150 but women only; profile 10 allows any adult.
Ages agesOfProfile(int profile)
{
    Ages ages;
    if ((profile >= 60 && profile <= 62) || profile == 75 || profile == 83)
        ages = {0, 17};
    else if (profile >= 39 && profile <= 41)
        ages = {18, 45};
    ages.womenOnly = (profile >= 38 && profile <= 41) || profile == 74 || profile == 94;
    return ages;
}

// A social status that fits the age the card check reads: a preschool child, a pupil, or a grown-up's.
QString sociumForAge(int age, QRandomGenerator &random)
{
    // Children under 7, children from 7 to 17 and persons of 60 and over get fixed codes. Only the
    // other adults take a draw from the generator, choosing among six codes.
    if (age < 7)
        return QStringLiteral("08");
    if (age < 18)
        return QStringLiteral("05");
    if (age >= 60)
        return QStringLiteral("09");
    static const QStringList adults = {QStringLiteral("00"), QStringLiteral("01"), QStringLiteral("02"),
                                       QStringLiteral("04"), QStringLiteral("06"), QStringLiteral("10")};
    return adults.at(int(random.bounded(quint32(adults.size()))));
}

bool fail(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

// Opens a table created by the demo for appending in bulk, failing with the engine's text.
bool openForAppend(DbfTable &table, const QString &path, QString *error)
{
    // The table must already exist. It is opened exclusively and stays in bulk mode until finish
    // is called on it.
    if (const auto opened = table.open(path, DbfOpenMode::Exclusive); !opened)
        return fail(error, opened.errorString());
    if (const auto bulk = table.beginBulkAppend(); !bulk)
        return fail(error, bulk.errorString());
    return true;
}

// Ends the bulk (the indexes catch up) and puts the table on the disk.
bool finish(DbfTable &table, QString *error)
{
    if (const auto ended = table.endBulkAppend(); !ended)
        return fail(error, ended.errorString());
    if (const auto flushed = table.flush(); !flushed)
        return fail(error, flushed.errorString());
    return true;
}

// Says how far a long loop has come, ten times over its course.
void report(const DemoPeople::Progress &progress, const QString &what, int done, int total)
{
    // total / 10 is the step: with 2,000 persons a line is sent at 0, 200, ..., 1,800. Loops of
    // fewer than 10 steps report nothing, which also keeps the divisor from being zero.
    if (progress && total >= 10 && done % (total / 10) == 0)
        progress(QStringLiteral("%1: %2 из %3").arg(what).arg(done).arg(total));
}

// Field numbers of one table, found once for each name the code writes (a literal keeps its address):
// every person and stay sets dozens of fields.
class FieldNumbers
{
public:
    // The record is a blank one, used only to look up field numbers by name.
    explicit FieldNumbers(const DbfTable &table) : m_record(table.newRecord()) {}
    int operator[](const char16_t *name)
    {
        // The cache key is the literal's address, so the same text written at two places may be
        // looked up twice; each lookup still gives the right number. A name the record lacks is
        // cached as a negative number.
        auto found = m_numbers.constFind(name);
        if (found == m_numbers.cend())
            found = m_numbers.insert(name, m_record.indexOf(QStringView(name)));
        return *found;
    }

private:
    DbfRecord m_record;
    QHash<const char16_t *, int> m_numbers;
};

bool set(DbfRecord &record, FieldNumbers &numbers, const char16_t *field, const QVariant &value, QString *error)
{
    const int number = numbers[field];
    // A negative number falls back to setting by name, so an unknown field fails with the engine's
    // own message, prefixed by the field name.
    if (const auto done = number < 0 ? record.setValue(QString::fromUtf16(field), value) : record.setValue(number, value);
        !done)
        return fail(error, QString::fromUtf16(field) + QStringLiteral(": ") + done.errorString());
    return true;
}

bool append(DbfTable &table, const DbfRecord &record, QString *error)
{
    if (const auto done = table.appendRecord(record); !done)
        return fail(error, done.errorString());
    return true;
}

} // namespace

DemoPeople::DemoPeople(const QDir &sources, quint32 seed) : m_sources(sources), m_random(seed)
{
}

bool DemoPeople::loadTable(const QString &file, CsvTable *out, QString *error)
{
    // The name is tried as a name filter in the sources directory. The first match is opened, or
    // the name as given when nothing matches, so a failed open reports that name.
    const QStringList matches = m_sources.entryList({file}, QDir::Files);
    QFile f(m_sources.filePath(matches.isEmpty() ? file : matches.first()));
    if (!f.open(QIODevice::ReadOnly))
        return fail(error, QStringLiteral("Нет файла демонстрационных данных ") + f.fileName());
    QString why;
    if (!CsvTable::parse(QString::fromUtf8(f.readAll()), out, &why))
        return fail(error, f.fileName() + QStringLiteral(": ") + why);
    return true;
}

bool DemoPeople::loadList(const QString &file, QStringList *out, QString *error)
{
    CsvTable table;
    if (!loadTable(file, &table, error))
        return false;
    // Only the first column counts, and rows whose first cell is blank are dropped. A list left
    // empty fails, since pick needs at least one entry to draw from.
    for (const auto &row : table.rows)
        if (!row.isEmpty() && !row.first().trimmed().isEmpty())
            out->append(row.first().trimmed());
    if (out->isEmpty())
        return fail(error, file + QStringLiteral(": пустой список"));
    return true;
}

QStringList DemoPeople::column(const CsvTable &table, const QString &field) const
{
    QStringList values;
    int index = -1;
    // Header names are matched ignoring case, and if two match, the last one wins. A missing
    // column gives an empty list, which the callers check.
    for (int i = 0; i < table.fields.size(); ++i)
        if (table.fields[i].name.compare(field, Qt::CaseInsensitive) == 0)
            index = i;
    if (index < 0)
        return values;
    // Every row must reach the chosen column; the values are trimmed.
    for (const auto &row : table.rows)
        values << row[index].trimmed();
    return values;
}

bool DemoPeople::load(QString *error)
{
    const struct
    {
        const char16_t *file;
        QStringList *list;
    } lists[] = {{u"names/male_names.csv", &m_maleNames},
                 {u"names/female_names.csv", &m_femaleNames},
                 {u"names/male_patronymics.csv", &m_malePatronymics},
                 {u"names/female_patronymics.csv", &m_femalePatronymics},
                 {u"names/streets.csv", &m_streets}};
    for (const auto &l : lists)
        if (!loadList(QString::fromUtf16(l.file), l.list, error))
            return false;

    CsvTable surnames, localities;
    if (!loadTable(QStringLiteral("names/surnames.csv"), &surnames, error) ||
        !loadTable(QStringLiteral("names/localities.csv"), &localities, error))
        return false;
    // Male and female surnames come from the same rows, so index i gives the two forms of one
    // surname. The size check keeps makePerson's shared index in range for both lists.
    m_surnames = column(surnames, QStringLiteral("MALE"));
    m_femaleSurnames = column(surnames, QStringLiteral("FEMALE"));
    if (m_surnames.isEmpty() || m_surnames.size() != m_femaleSurnames.size())
        return fail(error, QStringLiteral("names/surnames.csv: нужны столбцы MALE и FEMALE"));
    const QStringList puncts = column(localities, QStringLiteral("PUNCT"));
    const QStringList districts = column(localities, QStringLiteral("RAION"));
    const QStringList towns = column(localities, QStringLiteral("G_S"));
    // A locality needs both a PUNCT and a RAION value. G_S equal to "1" marks a town; any other
    // value, including a missing one, does not.
    for (int i = 0; i < puncts.size(); ++i)
        if (!puncts[i].isEmpty() && !districts.value(i).isEmpty())
            m_localities.append({puncts[i], districts[i], towns.value(i) == u"1"});
    if (m_localities.isEmpty())
        return fail(error, QStringLiteral("names/localities.csv: нужны столбцы PUNCT, RAION и G_S"));

    CsvTable company, nozolog, nastr, oper, mes, travma, holiday;
    if (!loadTable(QStringLiteral("company.csv"), &company, error) ||
        !loadTable(QStringLiteral("nozolog.csv"), &nozolog, error) ||
        !loadTable(QStringLiteral("nastr.csv"), &nastr, error) ||
        !loadTable(QStringLiteral("LST_OPER.csv"), &oper, error) ||
        !loadTable(QStringLiteral("MES.csv"), &mes, error) ||
        !loadTable(QStringLiteral("TRAVMA.csv"), &travma, error) ||
        !loadTable(QStringLiteral("holiday.csv"), &holiday, error))
        return false;
    const QStringList codes = column(company, QStringLiteral("SHCOMPANY"));
    const QStringList terrs = column(company, QStringLiteral("TERR"));
    // Every insurer's territory is kept for the stays' POL_OBL, but only insurers of territory
    // 1137 can be drawn for a person.
    for (int i = 0; i < codes.size(); ++i) {
        m_companyTerr.insert(codes[i], terrs.value(i));
        if (terrs.value(i) == u"1137")
            m_companies << codes[i];
    }
    const QStringList dx = column(nozolog, QStringLiteral("CODE"));
    const QStringList men = column(nozolog, QStringLiteral("M"));
    const QStringList women = column(nozolog, QStringLiteral("F"));
    const QStringList adults = column(nozolog, QStringLiteral("OMS_VZ"));
    const QStringList children = column(nozolog, QStringLiteral("OMS_D"));
    // Diagnosis codes shorter than three characters are left out, and each flag is true only for a
    // "+" in its column.
    for (int i = 0; i < dx.size(); ++i)
        if (dx[i].size() >= 3)
            m_diagnoses.append({dx[i], men.value(i) == u"+", women.value(i) == u"+", adults.value(i) == u"+",
                                children.value(i) == u"+"});
    const QStringList days = column(holiday, QStringLiteral("DATA"));
    const QStringList kinds = column(holiday, QStringLiteral("IDENT"));
    // A missing IDENT reads as 0.
    for (int i = 0; i < days.size(); ++i)
        m_holidays.append(Holiday::fromText(days[i], kinds.value(i).toInt()));
    m_operations = column(oper, QStringLiteral("ID"));
    m_injuries = column(travma, QStringLiteral("ID"));
    if (m_companies.isEmpty() || m_diagnoses.isEmpty() || m_injuries.isEmpty())
        return fail(error, QStringLiteral("Демонстрационные справочники неполны: нужны страховщики территории 1137, "
                                          "диагнозы и виды травм"));
    // Standards are built last because they refer to diagnoses by their index in m_diagnoses.
    return loadStandards(mes, nastr, error);
}

bool DemoPeople::loadStandards(const CsvTable &mes, const CsvTable &nastr, QString *error)
{
    // Maps a bed profile to the first department nastr lists for it; later rows for the same
    // profile are ignored.
    QHash<int, int> departmentOf;
    const QStringList nastrDepartments = column(nastr, QStringLiteral("ID_OTDEL"));
    const QStringList nastrProfiles = column(nastr, QStringLiteral("ID_KOIKI"));
    for (int i = 0; i < nastrDepartments.size(); ++i)
        if (!departmentOf.contains(nastrProfiles.value(i).toInt()))
            departmentOf.insert(nastrProfiles.value(i).toInt(), nastrDepartments[i].toInt());

    const QStringList codes = column(mes, QStringLiteral("KOD"));
    const QStringList lists = column(mes, QStringLiteral("NOZOLOG"));
    const QStringList terms = column(mes, QStringLiteral("SROK"));
    for (int i = 0; i < codes.size(); ++i) {
        Standard standard;
        standard.code = codes[i];
        standard.type = typeOfStandard(standard.code);
        if (standard.type == 0)
            continue;
        // The profile is the second and third characters of the code: "312..." gives 12.
        standard.profile = standard.code.mid(1, 2).toInt();
        // Only type 1 standards look up a department, and they are dropped when nastr lists none
        // for their profile.
        if (standard.type == 1) {
            standard.department = departmentOf.value(standard.profile);
            if (standard.department == 0)
                continue;
        }
        // A missing or zero SROK counts as one day.
        standard.days = std::max(1, terms.value(i).toInt());
        const Ages ages = agesOfProfile(standard.profile);
        standard.minAge = ages.min;
        standard.maxAge = ages.max;
        standard.womenOnly = ages.womenOnly;
        // A standard whose maximum age is under 18 is for children and takes diagnoses marked for
        // children; every other standard takes those marked for adults.
        const bool forChildren = standard.maxAge < 18;
        // A diagnosis is kept only where Sootw accepts the standard's NOZOLOG text with its code,
        // and a standard left with none is dropped.
        for (int d = 0; d < m_diagnoses.size(); ++d)
            if ((forChildren ? m_diagnoses[d].children : m_diagnoses[d].adults) &&
                Sootw(lists.value(i), m_diagnoses[d].code))
                standard.diagnoses.append(d);
        if (!standard.diagnoses.isEmpty())
            m_standards.append(standard);
    }
    // Each stay type from 1 to 4 needs at least one standard, because writeStays draws all four
    // types and treat picks among the standards of the drawn type.
    for (int type = 1; type <= 4; ++type)
        if (std::none_of(m_standards.cbegin(), m_standards.cend(),
                         [type](const Standard &s) { return s.type == type; }))
            return fail(error,
                        QStringLiteral("Демонстрационные справочники неполны: нет МЭС с диагнозами для стационара "
                                       "типа %1")
                            .arg(type));
    return true;
}

DemoPeople::Treatment DemoPeople::treat(int type, const QDate &in)
{
    // The pointers address elements of m_standards, which does not change while treat runs.
    QList<const Standard *> ofType;
    for (const Standard &s : m_standards)
        if (s.type == type)
            ofType.append(&s);
    // Every standard has someone among thousands of persons: a thousand draws do not miss but by a fault.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        // Each attempt draws a standard and then a person. An attempt is lost when the person's
        // age is outside the standard's range, when a man meets a women-only standard, or when no
        // diagnosis fits the person's sex; an empty Treatment makes writeStays fail.
        const Standard &standard = *ofType.at(int(m_random.bounded(quint32(ofType.size()))));
        const Person &person = m_persons.at(int(m_random.bounded(quint32(m_persons.size()))));
        const int age = platform::Age(person.birthday, in);
        if (age < standard.minAge || age > standard.maxAge || (standard.womenOnly && person.male))
            continue;
        QStringList allowed;
        for (int d : standard.diagnoses)
            if (person.male ? m_diagnoses[d].men : m_diagnoses[d].women)
                allowed.append(m_diagnoses[d].code);
        // The result points into m_persons and m_standards, so it is valid only while those lists
        // are unchanged.
        if (!allowed.isEmpty())
            return {&person, &standard, pick(allowed)};
    }
    return {};
}

QDate DemoPeople::workingDayFrom(QDate date, int step) const
{
    // Moves by step days (forward for 1, back for -1) while Free_Day reports the date as free; a
    // working day comes back unchanged.
    while (Free_Day(date, m_holidays))
        date = date.addDays(step);
    return date;
}

const QString &DemoPeople::pick(const QStringList &list)
{
    // Callers pass non-empty lists: load fails on empty name, patronymic, street and insurer
    // lists.
    return list.at(int(m_random.bounded(quint32(list.size()))));
}

DemoPeople::Person DemoPeople::makePerson()
{
    Person p;
    // Sex is drawn first, then the surname index, names, birthday, locality, street, house, flat
    // and insurer; this order is part of what a seed reproduces.
    p.male = m_random.bounded(2) == 0;
    const int surname = int(m_random.bounded(quint32(m_surnames.size())));
    p.family = p.male ? m_surnames[surname] : m_femaleSurnames[surname];
    p.name = pick(p.male ? m_maleNames : m_femaleNames);
    p.father = pick(p.male ? m_malePatronymics : m_femalePatronymics);
    // The birthday is drawn within 95 × 365 days after the base date in the code.
    p.birthday = QDate(1930, 1, 1).addDays(m_random.bounded(365 * 95));
    const Locality &home = m_localities.at(int(m_random.bounded(quint32(m_localities.size()))));
    p.town = home.town;
    p.city = home.punct;
    p.district = home.district;
    p.street = pick(m_streets);
    // House numbers run from 1 to 120 and flat numbers from 1 to 200.
    p.house = 1 + int(m_random.bounded(120));
    p.flat = 1 + int(m_random.bounded(200));
    p.company = pick(m_companies);
    // Social status follows the age on the first admission day.
    p.socium = sociumForAge(platform::Age(p.birthday, kFirstAdmission), m_random);
    return p;
}

bool DemoPeople::writePolis(const QString &path, int count, const Progress &progress, QString *error)
{
    const QStringList specs = {
        QStringLiteral("SERIA:C:9"),     QStringLiteral("NUMBER:C:16"),   QStringLiteral("NUMBERA:C:10"),
        QStringLiteral("FAMILY:C:30"),   QStringLiteral("NAME:C:15"),     QStringLiteral("FATHER:C:20"),
        QStringLiteral("SEX:C:1"),       QStringLiteral("BIRTHDAY:C:10"), QStringLiteral("SOCIUM:C:2"),
        QStringLiteral("POSTIND:C:6"),   QStringLiteral("REPUBLIC:C:20"), QStringLiteral("REGION:C:30"),
        QStringLiteral("DISTRICT:C:20"), QStringLiteral("CITY:C:30"),     QStringLiteral("STREET:C:30"),
        QStringLiteral("HOUSE:C:4"),     QStringLiteral("COURP:C:2"),     QStringLiteral("FLAT:C:4"),
        QStringLiteral("NUMCONTR:C:7"),  QStringLiteral("PLACE:C:3"),     QStringLiteral("SECTION:C:2"),
        QStringLiteral("COMPANY:C:2"),   QStringLiteral("DISPANZER:C:18"), QStringLiteral("GOR:C:1"),
        QStringLiteral("DATEUP:D"),      QStringLiteral("SHCOMPANY:C:4"), QStringLiteral("GIVE:C:1"),
        QStringLiteral("TYPE_POLIS:N:1"), QStringLiteral("MCOD:C:6"),     QStringLiteral("DATE_PRIK:D")};
    QFile::remove(path);
    // The policy base takes its field list from these specs, each naming a field, its type and,
    // where given, its width.
    if (const auto created = DbfTable::create(path, fieldsFromSpecs(specs)); !created)
        return fail(error, created.errorString());
    DbfTable table;
    if (!openForAppend(table, path, error))
        return false;
    FieldNumbers rn(table);
    // The person list is rebuilt on each call, so writeStays draws from the persons of the last
    // base written.
    m_persons.clear();
    m_persons.reserve(count);
    for (int i = 0; i < count; ++i) {
        report(progress, QStringLiteral("Застрахованные"), i, count);
        Person p = makePerson();
        // Old-style policies have a series; newer single-number ones do not. Both fill the widths the policy
        // lookup aligns them in (series 6, number 16), so that the stay card finds every person.
        const bool single = m_random.bounded(3) == 0;
        // One policy in three is single-number, with no series and TYPE_POLIS 3. The others get
        // TYPE_POLIS 1 and a series of "50" plus four zero-padded digits, six characters in all.
        p.seria = single ? QString() : QStringLiteral("50%1").arg(m_random.bounded(10000), 4, 10, QChar(u'0'));
        // The number is a two-character prefix and 14 digits derived from the row. i = 3 gives
        // 23757, padded to "00000000023757", so a policy with a series gets "4000000000023757", 16
        // characters, the width of NUMBER.
        p.number = (single ? QStringLiteral("50") : QStringLiteral("40")) +
                   QStringLiteral("%1").arg(qint64(i) * 7919 % 100000000000000LL, 14, 10, QChar(u'0'));
        DbfRecord r = table.newRecord();
        // The base stores names upper-cased and the birthday as dd.MM.yyyy text; the stay table
        // later gets the names as drawn and the birthday as a date.
        if (!set(r, rn, u"SERIA", p.seria, error) || !set(r, rn, u"NUMBER", p.number, error) ||
            !set(r, rn, u"FAMILY", p.family.toUpper(), error) || !set(r, rn, u"NAME", p.name.toUpper(), error) ||
            !set(r, rn, u"FATHER", p.father.toUpper(), error) ||
            !set(r, rn, u"SEX", p.male ? QStringLiteral("М") : QStringLiteral("Ж"), error) ||
            !set(r, rn, u"BIRTHDAY", p.birthday.toString(QStringLiteral("dd.MM.yyyy")), error) ||
            !set(r, rn, u"SOCIUM", p.socium, error) || !set(r, rn, u"DISTRICT", p.district, error) ||
            !set(r, rn, u"CITY", p.city, error) || !set(r, rn, u"STREET", p.street, error) ||
            !set(r, rn, u"HOUSE", QString::number(p.house), error) ||
            !set(r, rn, u"FLAT", QString::number(p.flat), error) ||
            !set(r, rn, u"GOR", p.town ? QStringLiteral("1") : QStringLiteral("2"), error) ||
            !set(r, rn, u"SHCOMPANY", p.company, error) || !set(r, rn, u"TYPE_POLIS", single ? 3 : 1, error) ||
            !set(r, rn, u"DATEUP", QDate(2026, 1, 15), error) || !append(table, r, error))
            return false;
        // A person is kept only after their record was appended, so m_persons matches the base row
        // for row.
        m_persons.append(p);
    }
    // Ends bulk mode and flushes; the caller builds the .ntx indexes afterwards.
    return finish(table, error);
}

bool DemoPeople::writeStays(const QString &dataDir, const QString &lpuCode, int count, qint64 *lastId,
                            const Progress &progress, QString *error)
{
    const QDir dir(dataDir);
    DbfTable stacion, operat, death, mtl, parents;
    // The five tables must already exist, created empty by the caller, and they all stay in bulk
    // mode until the loop ends.
    if (!openForAppend(stacion, dir.filePath(stacionLayout().fileName), error) ||
        !openForAppend(operat, dir.filePath(operatLayout().fileName), error) ||
        !openForAppend(death, dir.filePath(deathLayout().fileName), error) ||
        !openForAppend(mtl, dir.filePath(mtlLayout().fileName), error) ||
        !openForAppend(parents, dir.filePath(parentsLayout().fileName), error))
        return false;
    if (m_persons.isEmpty())
        return fail(error, QStringLiteral("Сначала нужна база застрахованных"));
    // One field-number cache per table, since each table has its own fields.
    FieldNumbers rn(stacion), sn(mtl), on(operat), dn(death), pn(parents);
    qint64 id = 0;
    for (int i = 0; i < count; ++i) {
        report(progress, QStringLiteral("Случаи лечения"), i, count);
        const int roll = int(m_random.bounded(100));
        // A roll of 0–69 gives type 1 (70 in 100), 70–84 gives type 2, 85–89 gives type 3 and
        // 90–99 gives type 4.
        const int type = roll < 70 ? 1 : roll < 85 ? 2 : roll < 90 ? 3 : 4;
        // Day and home hospitals neither admit nor discharge on a day off.
        const auto settle = [&](const QDate &date, int step) { return type == 1 ? date : workingDayFrom(date, step); };
        // Admission falls within 300 days of the first admission day; for types 2 to 4 it moves
        // forward to a working day.
        const QDate in = settle(kFirstAdmission.addDays(m_random.bounded(300)), 1);
        const Treatment treatment = treat(type, in);
        if (!treatment.person)
            return fail(error, QStringLiteral("Нет застрахованного, подходящего под МЭС стационара типа %1").arg(type));
        const Person &p = *treatment.person;
        const Standard &standard = *treatment.standard;
        // Not longer than its standard, so that the card shows no overrun.
        const int shortest = std::max(1, standard.days / 2);
        // The first guess at the length lies between half the standard's days and all of them.
        // days = 7 gives shortest 3 and a discharge 3 to 7 days after admission, moved back to a
        // working day for types 2 to 4.
        QDate out = settle(in.addDays(shortest + m_random.bounded(standard.days - shortest + 1)), -1);
        const auto dayCount = [&](const QDate &to) {
            return wholeDays(
                Day_Kalc(QStringLiteral("12:00"), QStringLiteral("09:30"), to, in, 1, type, type, m_holidays));
        };
        // The day count comes from Day_Kalc, made whole by wholeDays. The discharge steps back a
        // day at a time (and past days off for types 2 to 4) until the count fits the standard or
        // the discharge reaches the admission.
        while (out > in && dayCount(out) > standard.days)
            out = settle(out.addDays(-1), -1);
        // Only 24-hour stays can end in death, about one in 50; such a stay gets result 6 and a
        // death record below.
        const bool died = type == 1 && m_random.bounded(50) == 0;
        // One stay in five is paid by another payer than the fund (budget, paid services, voluntary insurance,
        // other, in turn); decided without a draw, so the rest of the directory is as before.
        const int payer = i % 5 == 4 ? 2 + (i / 5) % 4 : 1;
        // Traced through the payer rule above: i = 4 gives payer 2, i = 9 gives 3, i = 14 gives 4,
        // i = 19 gives 5 and i = 24 gives 2 again; all other stays get payer 1.
        const QString &diagnosis = treatment.diagnosis;
        // Only diagnoses starting with S get an injury type, drawn from the TRAVMA IDs; for the
        // others TRAVMA is set to an empty value.
        const QVariant injury = diagnosis.startsWith(u'S') ? QVariant(pick(m_injuries).toInt()) : QVariant();
        // IDs run from 1 with no gaps and tie the stay to its sheet, operation, death and parent
        // records.
        ++id;
        DbfRecord r = stacion.newRecord();
        // NAPRAVLEN is 1 for 24-hour stays and -1 for the other types.
        const QVariant minusOne = type == 1 ? QVariant() : QVariant(-1);
        const bool ok =
            set(r, rn, u"ID", id, error) && set(r, rn, u"TIP_STAC", type, error) &&
            set(r, rn, u"FAMILY", p.family, error) && set(r, rn, u"NAME", p.name, error) &&
            set(r, rn, u"FATHER", p.father, error) && set(r, rn, u"POL", p.male ? 1 : 2, error) &&
            set(r, rn, u"DR", p.birthday, error) && set(r, rn, u"OBL", 1137, error) &&
            set(r, rn, u"RAION", p.district, error) && set(r, rn, u"PUNCT", p.city, error) &&
            set(r, rn, u"STRIT", p.street, error) && set(r, rn, u"HOUSE", QString::number(p.house), error) &&
            set(r, rn, u"FLAT", QString::number(p.flat), error) && set(r, rn, u"G_S", p.town ? 1 : 2, error) &&
            set(r, rn, u"DOKUMENT", 14, error) && set(r, rn, u"POLIS", p.company, error) &&
            set(r, rn, u"OPLAT", payer, error) && set(r, rn, u"SOCIUM", p.socium, error) &&
            set(r, rn, u"INTOXICAT", 0, error) && set(r, rn, u"OTDELENIE", standard.department, error) &&
            set(r, rn, u"PROFILE", standard.profile, error) &&
            set(r, rn, u"NAPRAVLEN", type == 1 ? QVariant(1) : minusOne, error) &&
            set(r, rn, u"EMERGENCY", 1 + int(m_random.bounded(2)), error) && set(r, rn, u"DISE_TIME", 1, error) &&
            set(r, rn, u"IN_STAC", in, error) && set(r, rn, u"IN_STAC_T", QStringLiteral("09:30"), error) &&
            set(r, rn, u"OUT_STAC", out, error) && set(r, rn, u"OUT_STAC_T", QStringLiteral("12:00"), error) &&
            set(r, rn, u"PROF_DIAG", 0, error) && set(r, rn, u"FIRST", 1, error) &&
            set(r, rn, u"RW_RESULT", 2, error) && set(r, rn, u"AIDS_RESUL", 2, error) &&
            set(r, rn, u"KOD_MES", standard.code.toDouble(), error) && set(r, rn, u"TRAVMA", injury, error) &&
            set(r, rn, u"RES_LECEN", died ? 6 : 1 + int(m_random.bounded(3)), error) &&
            set(r, rn, u"ISHOD_LECE", died ? 1 : 1, error) && set(r, rn, u"SOOTVTSTV", 1, error) &&
            set(r, rn, u"BL1_FIRST", 1, error) && set(r, rn, u"BL1_POL", 2, error) &&
            set(r, rn, u"FIO", QStringLiteral("Смирнова Е.В."), error) && set(r, rn, u"DATA_ZAPOL", out, error) &&
            set(r, rn, u"DZ", out, error) && set(r, rn, u"POL_OBL", m_companyTerr.value(p.company), error) &&
            set(r, rn, u"KOD_LPU", lpuCode, error) && set(r, rn, u"NUM_KARTA", 0, error) &&
            set(r, rn, u"STAC_DIAG", diagnosis, error) && set(r, rn, u"NAPR_DIAG", diagnosis, error) &&
            set(r, rn, u"NOMIB", qint64(260000 + i), error) && set(r, rn, u"NUMBER", p.number, error) &&
            set(r, rn, u"SERIA", p.seria, error) && set(r, rn, u"CONSENT", QStringLiteral("1"), error) &&
            set(r, rn, u"F_OKSM", QStringLiteral("643"), error) && set(r, rn, u"F_DELEGAT", 0, error) &&
            set(r, rn, u"VOV", p.socium == u"11" ? 1 : 0, error) && set(r, rn, u"DATE_E", QDate(9999, 12, 31), error) &&
            append(stacion, r, error);
        if (!ok)
            return false;

        // Every stay gets exactly one sheet with the same ID, dates, standard, diagnosis and
        // payer.
        DbfRecord sheet = mtl.newRecord();
        if (!set(sheet, sn, u"ID", id, error) || !set(sheet, sn, u"KURACIA", 1, error) ||
            !set(sheet, sn, u"START", in, error) || !set(sheet, sn, u"END", out, error) ||
            !set(sheet, sn, u"NOM_MTL", 1, error) || !set(sheet, sn, u"KOD_MES", standard.code.toDouble(), error) ||
            !set(sheet, sn, u"STAC_DIAG", diagnosis, error) || !set(sheet, sn, u"INTENSIV", 0, error) ||
            !set(sheet, sn, u"INTERRUPT", 0, error) || !set(sheet, sn, u"OPLAT", payer, error) ||
            !set(sheet, sn, u"EXTREN", 0, error) || !set(sheet, sn, u"APPEND", 0, error) ||
            !set(sheet, sn, u"APP_KD", 0, error) || !append(mtl, sheet, error))
            return false;
        // About one 24-hour stay in five gets an operation on the day after admission. The draw is
        // taken only for type 1 stays when operations are loaded, so it does not shift the draws
        // of other stays.
        if (type == 1 && !m_operations.isEmpty() && m_random.bounded(5) == 0) {
            DbfRecord op = operat.newRecord();
            if (!set(op, on, u"ID", id, error) || !set(op, on, u"OPERATION", pick(m_operations).toInt(), error) ||
                !set(op, on, u"DATA_OPER", in.addDays(1), error) || !set(op, on, u"TIME_OPER", QStringLiteral("10:00"), error) ||
                !set(op, on, u"FIO", QStringLiteral("Кузнецов А.П."), error) || !set(op, on, u"APP_ENDOK", 0, error) ||
                !set(op, on, u"APP_LASER", 0, error) || !set(op, on, u"APP_KRIOG", 0, error) || !append(operat, op, error))
                return false;
        }
        if (died) {
            DbfRecord d = death.newRecord();
            if (!set(d, dn, u"ID", id, error) || !set(d, dn, u"OSN_DISEAS", diagnosis, error) ||
                !append(death, d, error))
                return false;
        }
        // A patient under 18 on the admission day gets a parent record with the patient's surname
        // and a drawn female name and patronymic.
        if (platform::Age(p.birthday, in) < 18) {
            DbfRecord rep = parents.newRecord();
            if (!set(rep, pn, u"ID", id, error) || !set(rep, pn, u"FAMILY", p.family, error) ||
                !set(rep, pn, u"NAME", pick(m_femaleNames), error) || !set(rep, pn, u"FATHER", pick(m_femalePatronymics), error) ||
                !set(rep, pn, u"OBL", QStringLiteral("1137"), error) || !append(parents, rep, error))
                return false;
        }
    }
    *lastId = id;
    // The tables are finished only after every stay is in, so each table's indexes catch up once,
    // at the end.
    for (DbfTable *t : {&stacion, &operat, &death, &mtl, &parents})
        if (!finish(*t, error))
            return false;
    return true;
}

} // namespace db
