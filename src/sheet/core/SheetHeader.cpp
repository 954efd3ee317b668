/*
 * Joins the trimmed FAMILY, NAME and FATHER of the current stay record with single blanks; an
 * empty part still keeps its blank.
 */
#include "SheetHeader.h"

#include "DataSet.h"
#include "Field.h"

#include <QStringList>

using namespace Qt::Literals::StringLiterals;

namespace sheet {

QString patientName(const dataset::DataSet &stay)
{
    QStringList parts;
    for (const QString &name : {u"FAMILY"_s, u"NAME"_s, u"FATHER"_s})
        parts << stay.field(name).asString().trimmed();
    return parts.join(u' ');
}

} // namespace sheet
