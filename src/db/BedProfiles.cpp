/*
 * Builds the bed-profile list and keeps it in step with the department being edited.
 * loadBedProfiles() refills the memory table Koika from the 24-hour-hospital rows of LstKoiki.
 * FiltrOtdel() then filters Koika to the types allowed by the KO flags of the row's department,
 * and resets the row's PROFILE when that profile is no longer offered.
 */
#include "BedProfiles.h"

#include "DataSet.h"
#include "Field.h"
#include "MemTable.h"
#include "TData.h"

using namespace Qt::Literals::StringLiterals;

namespace db {

QString bedProfileFilter(const QString &ko)
{
    QString filter;
    // Positions count from 0 here, so the type number is i + 1; for example, "0110" gives
    // "(tip='2' or tip='3')".
    for (int i = 0; i < ko.size(); ++i) {
        if (ko.at(i) != u'1')
            continue;
        const QString type = QString::number(i + 1);
        filter += filter.isEmpty() ? u"(tip='"_s + type + u"'"_s : u" or tip="_s + u"'"_s + type + u"'"_s;
    }
    return filter.isEmpty() ? u"tip=0"_s : filter + u")"_s;
}

bool TData::loadBedProfiles()
{
    dataset::MemTable *koika = memTable(u"Koika"_s);
    dataset::DataSet *source = dataSet(u"LstKoiki"_s);
    // Koika is opened on first use and emptied on every load, so a reload never duplicates rows; a
    // closed LstKoiki leaves it empty and still counts as success.
    if ((!koika->isActive() && !koika->open()) || !koika->emptyTable())
        return fail(koika->errorString());
    if (!source->isActive())
        return true;
    const QStringList copied = {u"TIP_STAC"_s, u"TIP"_s, u"PROFIL"_s, u"OMS"_s, u"DNEVN"_s};
    // Every early return below re-enables the controls, so bound views are not left disabled.
    koika->disableControls();
    for (bool more = source->first(); more && !source->eof(); more = source->next()) {
        // The profiles of 24-hour beds are the ones departments are configured with.
        if (source->fieldByName(u"TIP_STAC"_s)->asInteger() != 1)
            continue;
        if (!koika->append()) {
            koika->enableControls();
            return fail(koika->errorString());
        }
        for (const QString &name : copied)
            koika->fieldByName(name)->setValue(source->fieldByName(name)->value());
        // TIP is stored trimmed, so the later locate by the trimmed PROFILE can match it.
        koika->fieldByName(u"TIP"_s)->setAsString(source->fieldByName(u"TIP"_s)->asString().trimmed());
        if (!koika->post()) {
            koika->enableControls();
            return fail(koika->errorString());
        }
    }
    koika->first();
    koika->enableControls();
    return true;
}

void TData::FiltrOtdel(dataset::DataSet &row)
{
    dataset::DataSet *koika = dataSet(u"Koika"_s);
    dataset::DataSet *otdel = dataSet(u"Otdel"_s);
    if (!koika->isActive() || !otdel->isActive())
        return;
    koika->disableControls();
    // Both filters are lifted first, because the lookup must see every department; Otdel's filter
    // is restored afterwards only if it was on.
    koika->setFiltered(false);
    const bool departmentsFiltered = otdel->isFiltered();
    otdel->setFiltered(false);
    // The department is found by TIP equal to the row's OTDELENIE; a lookup that gives no KO text
    // yields the filter "tip=0".
    const QVariant ko = otdel->lookup(u"TIP"_s, {row.fieldByName(u"OTDELENIE"_s)->value()}, u"KO"_s);
    koika->setFilter(bedProfileFilter(ko.toString().trimmed()));
    koika->setFiltered(true);
    if (departmentsFiltered)
        otdel->setFiltered(true);
    koika->enableControls();

    const QString profile = row.fieldByName(u"PROFILE"_s)->asString().trimmed();
    // A profile that the filtered list still holds is left unchanged.
    if (koika->locate(u"TIP"_s, {profile}))
        return;
    // Otherwise the row takes the first allowed profile, or "0" when none is allowed; the row is
    // put into edit first, and is left unchanged if edit() fails.
    const QString first = koika->first() && !koika->isEmpty() ? koika->fieldByName(u"TIP"_s)->asString() : u"0"_s;
    if (row.isEditing() || row.edit())
        row.fieldByName(u"PROFILE"_s)->setAsString(first);
}

} // namespace db
