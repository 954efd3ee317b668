#pragma once

#include <QString>

namespace dataset {
class DataSet;
}

namespace sheet {

// The patient's name as the sheet windows head it: FAMILY, NAME and FATHER trimmed, joined by single blanks.
QString patientName(const dataset::DataSet &stay);

} // namespace sheet
