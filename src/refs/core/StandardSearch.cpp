/*
 * Scans the MES data set row by row for a standard whose NOZOLOG list holds the code, tested with
 * db::Sootw.
 */
#include "StandardSearch.h"

#include "DataSet.h"
#include "Field.h"
#include "Sootw.h"

using namespace Qt::Literals::StringLiterals;

namespace refs {

bool findStandard(dataset::DataSet &mes, const QString &code, bool fromNext)
{
    if (!mes.isActive() || mes.isEmpty())
        return false;
    const QString wanted = code.trimmed();
    // The grid follows only the row found, not every row passed.
    mes.disableControls();
    bool found = false;
    // With fromNext the scan starts after the current row; next() returning false at the last row
    // ends the loop.
    for (bool more = fromNext ? mes.next() : mes.first(); more; more = mes.next()) {
        if (db::Sootw(mes.field(u"NOZOLOG"_s).asString(), wanted)) {
            found = true;
            break;
        }
    }
    // The return to the first row happens before controls are enabled again, so the grid shows
    // that row.
    if (!found)
        mes.first();
    mes.enableControls();
    return found;
}

} // namespace refs
