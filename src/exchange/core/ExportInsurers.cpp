/*
 * Reads company.dbf through the local SQL engine. It keeps, in result order, the name and short
 * code of each row whose trimmed TERR equals the home territory code. The window lists these names
 * followed by a fixed out-of-region entry, and the export looks an insurer up by its name.
 */
#include "ExportInsurers.h"

#include "HomeTerritory.h"
#include "SqlDatabase.h"
#include "SqlEscape.h"

#include <QFileInfo>

using namespace Qt::Literals::StringLiterals;

namespace exchange {

QString ExportInsurers::outOfRegionItem()
{
    return u"ИНОГОРОДНЕЕ НАСЕЛЕНИЕ"_s;
}

bool ExportInsurers::load(const QString &companyFile)
{
    // Both are cleared first, so a failed load leaves an empty list.
    m_insurers.clear();
    m_error.clear();
    localsql::SqlDatabase sql(QFileInfo(companyFile).absolutePath());
    const localsql::SqlResult result =
        sql.exec(u"select COMPANY, SHCOMPANY, TERR from "_s + localsql::SqlEscape::path(companyFile));
    if (!result.ok()) {
        m_error = result.errorString();
        return false;
    }
    for (const QVariantList &row : result.rows) {
        if (row.at(2).toString().trimmed() == QStringView(db::kHomeTerritory))
            m_insurers.append({row.at(0).toString().trimmed(), row.at(1).toString().trimmed()});
    }
    return true;
}

QStringList ExportInsurers::items() const
{
    QStringList names;
    for (const Insurer &insurer : m_insurers)
        names.append(insurer.name);
    names.append(outOfRegionItem());
    return names;
}

const ExportInsurers::Insurer *ExportInsurers::find(const QString &name) const
{
    for (const Insurer &insurer : m_insurers) {
        // Only the searched name is trimmed, and the comparison is case-sensitive. The first match
        // wins, so a repeated name resolves to the earlier row.
        if (insurer.name == name.trimmed())
            return &insurer;
    }
    return nullptr;
}

} // namespace exchange
