#pragma once

#include <QString>

namespace db {
class TData;
}

namespace refs {

// The departments and their bed profiles as the institution window keeps them (OTDEL.DBF, nastr.dbf).

// Drops the departments left without a name; false with the reason.
bool removeNamelessDepartments(db::TData &data, QString *error);

// Gives the current department the bed profile `profile` (a TIP of lst_koiki.DBF) and marks it as having one.
// Nothing happens (true) when the department has no name. False with the reason when a row could not be written.
bool addBedProfile(db::TData &data, int profile, QString *error);

// The current department's trimmed name; empty when there is none.
QString currentDepartmentName(db::TData &data);

} // namespace refs
