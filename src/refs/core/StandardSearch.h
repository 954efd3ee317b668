#pragma once

#include <QString>

namespace dataset {
class DataSet;
}

namespace refs {

// The next standard of care whose disease list holds the diagnosis code: from the row after the current one when
// `fromNext` (a repeated search), else from the first row. Found: the data set stays on it. Not found: it goes
// back to the first row and the result is false.
bool findStandard(dataset::DataSet &mes, const QString &code, bool fromNext);

} // namespace refs
