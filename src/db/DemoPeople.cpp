#include "DemoPeople.h"

#include "DbfTable.h"
#include "TableLayouts.h"

#include <QFile>

namespace db {

using xbase::DbfOpenMode;
using xbase::DbfRecord;
using xbase::DbfTable;

namespace {

bool fail(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

// Opens a table created by the demo for appending in bulk, failing with the engine's text.
bool openForAppend(DbfTable &table, const QString &path, QString *error)
{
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
    if (progress && total >= 10 && done % (total / 10) == 0)
        progress(QStringLiteral("%1: %2 из %3").arg(what).arg(done).arg(total));
}

// Field numbers of one table, found once for each name the code writes (a literal keeps its address):
// every person and stay sets dozens of fields.
class FieldNumbers
{
public:
    explicit FieldNumbers(const DbfTable &table) : m_record(table.newRecord()) {}
    int operator[](const char16_t *name)
    {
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
    for (int i = 0; i < table.fields.size(); ++i)
        if (table.fields[i].name.compare(field, Qt::CaseInsensitive) == 0)
            index = i;
    if (index < 0)
        return values;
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
                 {u"names/streets.csv", &m_streets},
                 {u"names/localities.csv", &m_cities}};
    for (const auto &l : lists)
        if (!loadList(QString::fromUtf16(l.file), l.list, error))
            return false;

    CsvTable surnames;
    if (!loadTable(QStringLiteral("names/surnames.csv"), &surnames, error))
        return false;
    m_surnames = column(surnames, QStringLiteral("MALE"));
    m_femaleSurnames = column(surnames, QStringLiteral("FEMALE"));
    if (m_surnames.isEmpty() || m_surnames.size() != m_femaleSurnames.size())
        return fail(error, QStringLiteral("names/surnames.csv: нужны столбцы MALE и FEMALE"));

    CsvTable company, nozolog, otdel, nastr, oper, mes;
    if (!loadTable(QStringLiteral("company.csv"), &company, error) ||
        !loadTable(QStringLiteral("nozolog.csv"), &nozolog, error) ||
        !loadTable(QStringLiteral("OTDEL.csv"), &otdel, error) || !loadTable(QStringLiteral("nastr.csv"), &nastr, error) ||
        !loadTable(QStringLiteral("LST_OPER.csv"), &oper, error) || !loadTable(QStringLiteral("MES.csv"), &mes, error))
        return false;
    const QStringList codes = column(company, QStringLiteral("SHCOMPANY"));
    const QStringList terrs = column(company, QStringLiteral("TERR"));
    for (int i = 0; i < codes.size(); ++i) {
        m_companyTerr.insert(codes[i], terrs.value(i));
        if (terrs.value(i) == u"1137")
            m_companies << codes[i];
    }
    const QStringList dx = column(nozolog, QStringLiteral("CODE"));
    const QStringList men = column(nozolog, QStringLiteral("M"));
    const QStringList women = column(nozolog, QStringLiteral("F"));
    for (int i = 0; i < dx.size(); ++i)
        if (dx[i].size() >= 3)
            m_diagnoses.append({dx[i], men.value(i), women.value(i)});
    m_departments = column(otdel, QStringLiteral("TIP"));
    const QStringList nastrDep = column(nastr, QStringLiteral("ID_OTDEL"));
    const QStringList nastrProfile = column(nastr, QStringLiteral("ID_KOIKI"));
    for (int i = 0; i < nastrDep.size(); ++i)
        m_profilesOfDepartment[nastrDep[i]].append(nastrProfile.value(i));
    m_operations = column(oper, QStringLiteral("ID"));
    m_mes = column(mes, QStringLiteral("KOD"));
    if (m_companies.isEmpty() || m_diagnoses.isEmpty() || m_departments.isEmpty() || m_mes.isEmpty())
        return fail(error, QStringLiteral("Демонстрационные справочники неполны: нужны страховщики территории 1137, "
                                          "диагнозы, отделения и МЭС"));
    return true;
}

const QString &DemoPeople::pick(const QStringList &list)
{
    return list.at(int(m_random.bounded(quint32(list.size()))));
}

DemoPeople::Person DemoPeople::makePerson()
{
    Person p;
    p.male = m_random.bounded(2) == 0;
    const int surname = int(m_random.bounded(quint32(m_surnames.size())));
    p.family = p.male ? m_surnames[surname] : m_femaleSurnames[surname];
    p.name = pick(p.male ? m_maleNames : m_femaleNames);
    p.father = pick(p.male ? m_malePatronymics : m_femalePatronymics);
    p.birthday = QDate(1930, 1, 1).addDays(m_random.bounded(365 * 95));
    p.town = m_random.bounded(10) < 7;
    p.city = pick(m_cities);
    p.street = pick(m_streets);
    p.house = 1 + int(m_random.bounded(120));
    p.flat = 1 + int(m_random.bounded(200));
    p.company = pick(m_companies);
    static const QStringList socium = {QStringLiteral("01"), QStringLiteral("02"), QStringLiteral("05"),
                                       QStringLiteral("06"), QStringLiteral("09"), QStringLiteral("10")};
    p.socium = pick(socium);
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
    if (const auto created = DbfTable::create(path, fieldsFromSpecs(specs)); !created)
        return fail(error, created.errorString());
    DbfTable table;
    if (!openForAppend(table, path, error))
        return false;
    FieldNumbers rn(table);
    m_persons.clear();
    m_persons.reserve(count);
    for (int i = 0; i < count; ++i) {
        report(progress, QStringLiteral("Застрахованные"), i, count);
        Person p = makePerson();
        // Old-style policies have a series; newer single-number ones do not.
        const bool single = m_random.bounded(3) == 0;
        p.seria = single ? QString() : QStringLiteral("50%1").arg(m_random.bounded(100), 2, 10, QChar(u'0'));
        p.number = single ? QStringLiteral("50%1").arg(qint64(1000000000000LL) + i * 7919LL % 100000000000LL, 14, 10, QChar(u'0'))
                          : QStringLiteral("%1").arg(100000 + i, 6, 10, QChar(u'0'));
        DbfRecord r = table.newRecord();
        if (!set(r, rn, u"SERIA", p.seria, error) || !set(r, rn, u"NUMBER", p.number, error) ||
            !set(r, rn, u"FAMILY", p.family.toUpper(), error) || !set(r, rn, u"NAME", p.name.toUpper(), error) ||
            !set(r, rn, u"FATHER", p.father.toUpper(), error) ||
            !set(r, rn, u"SEX", p.male ? QStringLiteral("М") : QStringLiteral("Ж"), error) ||
            !set(r, rn, u"BIRTHDAY", p.birthday.toString(QStringLiteral("dd.MM.yyyy")), error) ||
            !set(r, rn, u"SOCIUM", p.socium, error) || !set(r, rn, u"CITY", p.city, error) ||
            !set(r, rn, u"STREET", p.street, error) || !set(r, rn, u"HOUSE", QString::number(p.house), error) ||
            !set(r, rn, u"FLAT", QString::number(p.flat), error) ||
            !set(r, rn, u"GOR", p.town ? QStringLiteral("1") : QStringLiteral("2"), error) ||
            !set(r, rn, u"SHCOMPANY", p.company, error) || !set(r, rn, u"TYPE_POLIS", single ? 3 : 1, error) ||
            !set(r, rn, u"DATEUP", QDate(2026, 1, 15), error) || !append(table, r, error))
            return false;
        m_persons.append(p);
    }
    return finish(table, error);
}

bool DemoPeople::writeStays(const QString &dataDir, const QString &lpuCode, int count, qint64 *lastId,
                            const Progress &progress, QString *error)
{
    const QDir dir(dataDir);
    DbfTable stacion, operat, death, mtl, parents;
    if (!openForAppend(stacion, dir.filePath(stacionLayout().fileName), error) ||
        !openForAppend(operat, dir.filePath(operatLayout().fileName), error) ||
        !openForAppend(death, dir.filePath(deathLayout().fileName), error) ||
        !openForAppend(mtl, dir.filePath(mtlLayout().fileName), error) ||
        !openForAppend(parents, dir.filePath(parentsLayout().fileName), error))
        return false;
    if (m_persons.isEmpty())
        return fail(error, QStringLiteral("Сначала нужна база застрахованных"));
    FieldNumbers rn(stacion), sn(mtl), on(operat), dn(death), pn(parents);
    const QDate first(2026, 1, 9);
    qint64 id = 0;
    for (int i = 0; i < count; ++i) {
        report(progress, QStringLiteral("Случаи лечения"), i, count);
        const Person &p = m_persons.at(int(m_random.bounded(quint32(m_persons.size()))));
        const int roll = int(m_random.bounded(100));
        const int type = roll < 70 ? 1 : roll < 85 ? 2 : roll < 90 ? 3 : 4;
        const QDate in = first.addDays(m_random.bounded(320));
        const QDate out = in.addDays(type == 1 ? 2 + m_random.bounded(18) : 5 + m_random.bounded(10));
        const bool died = type == 1 && m_random.bounded(50) == 0;
        QStringList dx;
        do {
            const auto &d = m_diagnoses.at(int(m_random.bounded(quint32(m_diagnoses.size()))));
            if ((p.male && d.value(1) == u"+") || (!p.male && d.value(2) == u"+"))
                dx = d;
        } while (dx.isEmpty());
        const QString department = pick(m_departments);
        const QStringList profiles = m_profilesOfDepartment.value(department);
        ++id;
        DbfRecord r = stacion.newRecord();
        const QVariant minusOne = type == 1 ? QVariant() : QVariant(-1);
        const bool ok =
            set(r, rn, u"ID", id, error) && set(r, rn, u"TIP_STAC", type, error) && set(r, rn, u"FAMILY", p.family, error) &&
            set(r, rn, u"NAME", p.name, error) && set(r, rn, u"FATHER", p.father, error) &&
            set(r, rn, u"POL", p.male ? 1 : 2, error) && set(r, rn, u"DR", p.birthday, error) && set(r, rn, u"OBL", 1137, error) &&
            set(r, rn, u"PUNCT", p.city, error) && set(r, rn, u"STRIT", p.street, error) &&
            set(r, rn, u"HOUSE", QString::number(p.house), error) && set(r, rn, u"FLAT", QString::number(p.flat), error) &&
            set(r, rn, u"G_S", p.town ? 1 : 2, error) && set(r, rn, u"DOKUMENT", 14, error) &&
            set(r, rn, u"POLIS", p.company, error) && set(r, rn, u"OPLAT", 1, error) && set(r, rn, u"SOCIUM", p.socium, error) &&
            set(r, rn, u"INTOXICAT", 0, error) &&
            set(r, rn, u"OTDELENIE", type == 1 ? QVariant(department.toInt()) : minusOne, error) &&
            set(r, rn, u"PROFILE", type == 1 && !profiles.isEmpty() ? QVariant(profiles.first().toInt()) : minusOne,
                error) &&
            set(r, rn, u"NAPRAVLEN", type == 1 ? QVariant(1) : minusOne, error) &&
            set(r, rn, u"EMERGENCY", 1 + int(m_random.bounded(2)), error) && set(r, rn, u"DISE_TIME", 1, error) &&
            set(r, rn, u"IN_STAC", in, error) && set(r, rn, u"IN_STAC_T", QStringLiteral("09:30"), error) &&
            set(r, rn, u"OUT_STAC", out, error) && set(r, rn, u"OUT_STAC_T", QStringLiteral("12:00"), error) &&
            set(r, rn, u"PROF_DIAG", 0, error) && set(r, rn, u"FIRST", 1, error) && set(r, rn, u"RW_RESULT", 2, error) &&
            set(r, rn, u"AIDS_RESUL", 2, error) && set(r, rn, u"KOD_MES", pick(m_mes).toDouble(), error) &&
            set(r, rn, u"RES_LECEN", died ? 6 : 1 + int(m_random.bounded(3)), error) &&
            set(r, rn, u"ISHOD_LECE", died ? 1 : 1, error) && set(r, rn, u"SOOTVTSTV", 1, error) &&
            set(r, rn, u"BL1_FIRST", 1, error) && set(r, rn, u"BL1_POL", 2, error) &&
            set(r, rn, u"FIO", QStringLiteral("Смирнова Е.В."), error) && set(r, rn, u"DATA_ZAPOL", out, error) &&
            set(r, rn, u"DZ", out, error) && set(r, rn, u"POL_OBL", m_companyTerr.value(p.company), error) &&
            set(r, rn, u"KOD_LPU", lpuCode, error) && set(r, rn, u"NUM_KARTA", 0, error) &&
            set(r, rn, u"STAC_DIAG", dx.first(), error) && set(r, rn, u"NAPR_DIAG", dx.first(), error) &&
            set(r, rn, u"NOMIB", qint64(260000 + i), error) && set(r, rn, u"NUMBER", p.number, error) &&
            set(r, rn, u"SERIA", p.seria, error) && set(r, rn, u"CONSENT", QStringLiteral("1"), error) &&
            set(r, rn, u"F_OKSM", QStringLiteral("643"), error) && set(r, rn, u"F_DELEGAT", 0, error) &&
            set(r, rn, u"VOV", p.socium == u"11" ? 1 : 0, error) && set(r, rn, u"DATE_E", QDate(9999, 12, 31), error) &&
            append(stacion, r, error);
        if (!ok)
            return false;

        DbfRecord sheet = mtl.newRecord();
        if (!set(sheet, sn, u"ID", id, error) || !set(sheet, sn, u"KURACIA", 1, error) || !set(sheet, sn, u"START", in, error) ||
            !set(sheet, sn, u"END", out, error) || !set(sheet, sn, u"NOM_MTL", 1, error) ||
            !set(sheet, sn, u"KOD_MES", pick(m_mes).toDouble(), error) || !set(sheet, sn, u"STAC_DIAG", dx.first(), error) ||
            !set(sheet, sn, u"INTENSIV", 0, error) || !set(sheet, sn, u"INTERRUPT", 0, error) ||
            !set(sheet, sn, u"OPLAT", 1, error) || !set(sheet, sn, u"EXTREN", 0, error) || !set(sheet, sn, u"APPEND", 0, error) ||
            !set(sheet, sn, u"APP_KD", 0, error) || !append(mtl, sheet, error))
            return false;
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
            if (!set(d, dn, u"ID", id, error) || !set(d, dn, u"OSN_DISEAS", dx.first(), error) || !append(death, d, error))
                return false;
        }
        if (p.birthday.daysTo(in) < 18 * 365) {
            DbfRecord rep = parents.newRecord();
            if (!set(rep, pn, u"ID", id, error) || !set(rep, pn, u"FAMILY", p.family, error) ||
                !set(rep, pn, u"NAME", pick(m_femaleNames), error) || !set(rep, pn, u"FATHER", pick(m_femalePatronymics), error) ||
                !set(rep, pn, u"OBL", QStringLiteral("1137"), error) || !append(parents, rep, error))
                return false;
        }
    }
    *lastId = id;
    for (DbfTable *t : {&stacion, &operat, &death, &mtl, &parents})
        if (!finish(*t, error))
            return false;
    return true;
}

} // namespace db
