/*
 * Lists the active departments from the Otdel table and keeps the department and day chosen last
 * in the "ToDay" section of a settings store. departments() leaves Otdel's cursor where it was;
 * remembered() falls back to today for a missing or invalid day. remember() writes the department
 * first and writes the day only when that succeeds.
 */
#include "CensusChoice.h"

#include "DataFile.h"
#include "TData.h"

#include "Field.h"
#include "Table.h"

using namespace Qt::Literals::StringLiterals;

namespace census {

namespace {

const QString kSection = u"ToDay"_s;
const QString kDepartment = u"Otdel"_s;
const QString kDay = u"Data"_s;

} // namespace

QList<CensusChoice::Department> CensusChoice::departments(db::TData &data)
{
    QList<Department> list;
    dataset::Table *otdel = data.table(u"Otdel"_s);
    // An inactive Otdel table gives an empty list.
    if (!otdel->isActive())
        return list;
    // The department table keeps showing the active departments only, as the data module opened it.
    otdel->setFiltered(true);
    // The cursor goes back to this bookmark, so a view on Otdel keeps its row.
    const dataset::Bookmark current = otdel->bookmark();
    for (bool more = otdel->first() && !otdel->isEmpty(); more; more = otdel->next())
        list.append({otdel->field(u"TIP"_s).asInteger(), otdel->field(u"NAME"_s).asString().trimmed()});
    otdel->gotoBookmark(current);
    return list;
}

CensusChoice CensusChoice::remembered(db::DataFile &store)
{
    CensusChoice choice;
    choice.department = store.ReadString(kSection, kDepartment, u"0"_s).value;
    choice.day = store.ReadDate(kSection, kDay, QDateTime(QDate::currentDate(), QTime())).value.date();
    // A stored value that does not read as a date also gives today.
    if (!choice.day.isValid())
        choice.day = QDate::currentDate();
    return choice;
}

bool CensusChoice::remember(db::DataFile &store, const CensusChoice &choice, QString *error)
{
    auto status = store.WriteString(kSection, kDepartment, choice.department);
    // The day is written only after the department was written without error.
    if (status.ok())
        status = store.WriteDate(kSection, kDay, QDateTime(choice.day, QTime()));
    // The error text is optional; a null pointer only drops it.
    if (!status.ok() && error)
        *error = status.error;
    return status.ok();
}

} // namespace census
