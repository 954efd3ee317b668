/*
 * Builds the card search's SQL text. It starts with a condition on hospital type and adds one LIKE
 * per filled name, an exact history number and an inclusive admission range. cardSearchPattern
 * turns each typed name into its LIKE pattern, which passes through SqlEscape::literal before it
 * is joined in.
 */
#include "CardSearch.h"

#include "SqlEscape.h"
#include "SqlFunctions.h"

using namespace Qt::Literals::StringLiterals;

namespace staycard {

QString cardSearchPattern(const QString &typed)
{
    QString pattern = typed.trimmed();
    pattern.replace(u'*', u'%').replace(u'?', u'_');
    return localsql::SqlFunctions::upper(pattern);
}

QString cardSearchStatement(int hospitalType, const CardSearchValues &values)
{
    QString sql = u"select * from stacion where TIP_STAC="_s + QString::number(hospitalType);
    const struct
    {
        const QString &typed;
        QStringView condition;
    } names[] = {{values.family, u" and upper(Family) like "},
                 {values.name, u" and upper(Name) like "},
                 {values.father, u" and Upper(Father) like "}};
    for (const auto &n : names)
        if (!n.typed.trimmed().isEmpty())
            sql += n.condition.toString() + localsql::SqlEscape::literal(cardSearchPattern(n.typed));
    // A history number that does not parse as a whole number, such as "12a", adds no condition at
    // all rather than matching nothing.
    bool isNumber = false;
    const qint64 number = values.historyNumber.trimmed().toLongLong(&isNumber);
    if (isNumber)
        sql += u" and nomib = "_s + QString::number(number);
    if (values.admittedFrom.isValid())
        sql += u" and in_stac >= "_s + localsql::SqlEscape::date(values.admittedFrom);
    if (values.admittedTo.isValid())
        sql += u" and in_stac <= "_s + localsql::SqlEscape::date(values.admittedTo);
    return sql;
}

} // namespace staycard
