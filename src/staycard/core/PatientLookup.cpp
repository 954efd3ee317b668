/*
 * Fills a stay card from the insured-persons base by the patient's policy. FindPacient is the
 * entry point: findInsuredPerson seeks the base's "Polis" index with a key policyKey builds for
 * the base's field widths, and copyInsuredPerson maps base fields onto stay fields. When no policy
 * is found, a local patient gets the home territory's uninsured pseudo-insurer from
 * uninsuredInsurer. Field writes go through setField, which passes over a field the data set lacks
 * or refuses.
 */
#include "PatientLookup.h"

#include "DataSet.h"
#include "Field.h"
#include "Table.h"

#include <DbfRecord.h>
#include <DbfTable.h>
#include <SharedHelpers.h>

using namespace Qt::Literals::StringLiterals;

namespace staycard {

namespace {

const QString kPolicyTag = u"Polis"_s;

QString text(const xbase::DbfRecord &record, QStringView field)
{
    return record.value(field).toString();
}

bool setField(dataset::DataSet &stay, const QString &name, const QVariant &value)
{
    dataset::Field *field = stay.findField(name);
    // Every caller ignores this result, so one absent or refused field does not stop the rest of a
    // copy.
    return field && field->setValue(value);
}

} // namespace

QString policyKey(const QString &seria, const QString &number, int numberWidth, int seriaWidth)
{
    // The index key holds the whole SERIA field: a series field wider than 6 has blanks after those 6.
    return platform::PadStr(seria.trimmed(), u" "_s, u'L', 6).leftJustified(seriaWidth) +
           platform::PadStr(number.trimmed(), u" "_s, u'L', numberWidth);
}

QString insurerCode(const QString &shcompany)
{
    static const struct
    {
        QStringView base;
        QStringView stay;
    } rewrites[] = {{u"00", u"2216"}, {u"01", u"1775"}, {u"02", u"1774"}, {u"05", u"1773"}};
    const QString code = shcompany.trimmed();
    for (const auto &r : rewrites)
        if (code == r.base)
            return r.stay.toString();
    // Any other code is kept as the base holds it, only trimmed.
    return code;
}

std::optional<QDate> baseBirthDate(const QString &birthday)
{
    // Padding to 10 keeps the reads below in range for a short text. "  .  .1975" has a blank day
    // and becomes 1 January 1975, while a blank year leaves "01.01." and blanks, which parses as
    // nothing.
    const QString padded = birthday.leftJustified(10);
    const bool whole = !padded.mid(0, 2).trimmed().isEmpty() && !padded.mid(3, 2).trimmed().isEmpty();
    const QString dateText = whole ? birthday.trimmed() : u"01.01."_s + padded.mid(6, 4);
    const QDate date = QDate::fromString(dateText, u"dd.MM.yyyy"_s);
    if (!date.isValid())
        return std::nullopt;
    return date;
}

std::optional<xbase::DbfRecord> findInsuredPerson(dataset::Table &polis, const QString &seria, const QString &number,
                                                  PolicyHolder holder)
{
    if (!polis.isActive())
        return std::nullopt;
    xbase::DbfTable &engine = polis.dbfTable();
    const xbase::DbfField *seriaField = engine.field(u"SERIA");
    const xbase::DbfField *numberField = engine.field(u"NUMBER");
    if (!seriaField || !numberField || !engine.hasTag(kPolicyTag))
        return std::nullopt;
    // A representative's number is keyed in the width of the base's own NUMBER field.
    const int numberWidth = holder == PolicyHolder::Patient ? kPatientNumberWidth : numberField->width;
    const QString key = policyKey(seria, number, numberWidth, seriaField->width);
    const auto recno = engine.seek(kPolicyTag, key, xbase::DbfSeek::Exact);
    // A failed seek, or a record number of zero or less, counts as no such policy; so does a
    // deleted record below.
    if (!recno || recno.value() <= 0)
        return std::nullopt;
    auto record = engine.readRecord(recno.value());
    if (!record || record.value().isDeleted())
        return std::nullopt;
    return record.value();
}

void copyInsuredPerson(const xbase::DbfRecord &person, dataset::DataSet &stay)
{
    const struct
    {
        const char16_t *stay;
        const char16_t *base;
    } copied[] = {{u"FAMILY", u"FAMILY"}, {u"NAME", u"NAME"},   {u"FATHER", u"FATHER"}, {u"RAION", u"DISTRICT"},
                  {u"PUNCT", u"CITY"},    {u"STRIT", u"STREET"}, {u"HOUSE", u"HOUSE"},  {u"COURP", u"COURP"},
                  {u"FLAT", u"FLAT"},     {u"SOCIUM", u"SOCIUM"}};
    for (const auto &c : copied)
        setField(stay, QString::fromUtf16(c.stay), text(person, c.base));
    if (const auto born = baseBirthDate(text(person, u"BIRTHDAY")))
        setField(stay, u"DR"_s, *born);
    setField(stay, u"G_S"_s, text(person, u"GOR").trimmed().toInt());
    setField(stay, u"POLIS"_s, insurerCode(text(person, u"SHCOMPANY")));
    // Only the capital "М" gives 1; any other or blank SEX gives 2.
    setField(stay, u"POL"_s, text(person, u"SEX").trimmed() == u"М" ? 1 : 2);
    // OPLAT is 1 for a policy found in the base, against the 2 FindPacient sets for a local
    // patient without one.
    setField(stay, u"OPLAT"_s, 1);
    setField(stay, u"VPOLIS"_s, person.value(u"TYPE_POLIS"));
}

void copyRepresentative(const xbase::DbfRecord &person, dataset::DataSet &parents)
{
    for (const char16_t *name : {u"FAMILY", u"NAME", u"FATHER"})
        setField(parents, QString::fromUtf16(name), text(person, name));
    // A birth date the base garbles leaves the typed one, as for the patient.
    if (const auto born = baseBirthDate(text(person, u"BIRTHDAY")))
        setField(parents, u"DR"_s, *born);
}

QString uninsuredInsurer(dataset::DataSet &company)
{
    if (!company.isActive())
        return {};
    // The filter text and the on/off flag are saved and then restored in the same order. Filtering
    // is switched off around each filter change.
    const QString filter = company.filter();
    const bool filtered = company.isFiltered();
    company.setFiltered(false);
    company.setFilter(u"TERR="_s + QString::fromUtf16(db::kHomeTerritory));
    company.setFiltered(true);
    QString code;
    if (company.locate(u"COMPANY"_s, {u"Не застрахованное население"_s}, dataset::LocateOption::CaseInsensitive))
        code = company.field(u"SHCOMPANY"_s).asString();
    company.setFiltered(false);
    company.setFilter(filter);
    company.setFiltered(filtered);
    return code;
}

bool FindPacient(dataset::DataSet &stay, dataset::Table &polis, dataset::DataSet &company, bool local)
{
    const QString number = stay.field(u"NUMBER"_s).asString();
    // An empty policy number is not looked up and leaves the stay untouched, yet still counts as
    // success.
    if (number.trimmed().isEmpty())
        return true;
    if (const auto person =
            findInsuredPerson(polis, stay.field(u"SERIA"_s).asString(), number, PolicyHolder::Patient)) {
        if (!stay.isEditing() && !stay.edit())
            return false;
        copyInsuredPerson(*person, stay);
        return true;
    }
    // An out-of-region patient with no policy in the base is left exactly as typed.
    if (!local)
        return true;
    const QString code = uninsuredInsurer(company);
    if (!stay.isEditing() && !stay.edit())
        return false;
    // Without the pseudo-insurer in the book the insurer stays as typed rather than becoming a blank.
    if (!code.isEmpty())
        setField(stay, u"POLIS"_s, code);
    setField(stay, u"OPLAT"_s, 2);
    return true;
}

} // namespace staycard
