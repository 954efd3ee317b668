/*
 * Keeps the institution's departments in the Otdel data set and their bed profiles in Nastr, both
 * reached through TData. It can drop nameless departments with a direct SQL delete on the shared
 * Nast_Query statement, read the current department's name, and append a bed-profile row after
 * marking the department. Each failure goes through failWith.
 */
#include "Departments.h"

#include "DataSet.h"
#include "Field.h"
#include "Query.h"
#include "TData.h"

using namespace Qt::Literals::StringLiterals;

namespace refs {

namespace {

// The data set's reason is copied before any pending edit is cancelled, so the set is not left in
// edit mode. The result is always false so callers can return it directly.
bool failWith(dataset::DataSet &ds, QString *error)
{
    *error = ds.errorString();
    if (ds.isEditing())
        ds.cancel();
    return false;
}

} // namespace

bool removeNamelessDepartments(db::TData &data, QString *error)
{
    dataset::Query *statement = data.query(u"Nast_Query"_s);
    dataset::DataSet *departments = data.dataSet(u"Otdel"_s);
    // A name being typed is the department's too.
    if (departments->isEditing() && !departments->post())
        return failWith(*departments, error);
    // The shared statement's own SQL is saved and put back after the delete, whether it ran or
    // not, so other users of Nast_Query find their text unchanged.
    const QString kept = statement->sql();
    statement->setSql(u"delete from otdel where TIP>0 and Trim(NAME)=\"\""_s);
    const bool ran = statement->execSql();
    const qint64 removed = statement->rowsAffected();
    if (!ran)
        *error = statement->errorString();
    statement->setSql(kept);
    // The data set is refreshed only when rows were actually removed; a delete that touched
    // nothing leaves it as it is.
    if (ran && removed > 0 && !departments->refresh())
        return failWith(*departments, error);
    return ran;
}

QString currentDepartmentName(db::TData &data)
{
    dataset::DataSet *departments = data.dataSet(u"Otdel"_s);
    if (!departments->isActive() || departments->isEmpty())
        return {};
    return departments->field(u"NAME"_s).asString().trimmed();
}

bool addBedProfile(db::TData &data, int profile, QString *error)
{
    if (currentDepartmentName(data).isEmpty())
        return true;
    dataset::DataSet *departments = data.dataSet(u"Otdel"_s);
    if (!departments->field(u"DETECT"_s).asBoolean()) {
        if (!departments->edit() || !departments->field(u"DETECT"_s).setAsBoolean(true) || !departments->post())
            return failWith(*departments, error);
    }
    dataset::DataSet *profiles = data.dataSet(u"Nastr"_s);
    // Both data sets are flushed after the append so the new profile and the DETECT mark are
    // written together; a failure at any step reports the Nastr data set's reason.
    if (!profiles->append() || !profiles->field(u"ID_KOIKI"_s).setAsInteger(profile) || !profiles->post() ||
        !profiles->flushBuffers() || !departments->flushBuffers())
        return failWith(*profiles, error);
    return true;
}

} // namespace refs
