#pragma once

#include "DbfField.h"
#include "XbaseResult.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace db {

// The home region's towns ("г. …") and districts that the stay card offers for RAION of a local patient. They
// are data of the installation: raion.dbf in the reference directory, one NAME a row, in the order offered.
inline constexpr char16_t kHomeDistrictsFile[] = u"raion.dbf";
QList<xbase::DbfField> homeDistrictFields();

// The names of raion.dbf in record order, trimmed; deleted and blank rows are left out. A directory without the
// file has no list (an empty one, not an error): the district is then typed by hand. A file that cannot be read
// is an error whose text names it.
xbase::XbaseResult<QStringList> loadHomeDistricts(const QString &spravDir);

} // namespace db
