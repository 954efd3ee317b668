/*
 * Builds the second data module's queries and tables as children of the module, with their names
 * and fixed texts, and later points them at directories. Only upStac and upStac2 start with empty
 * texts. None of the queries has a directory until setDirectories runs.
 */
#include "TDM.h"

#include "Query.h"
#include "Table.h"

namespace db {

namespace {

// Creates a query owned by `owner`, so it is deleted with it, with its object name and a text
// joined from `lines` with line breaks; an empty list gives an empty text.
dataset::Query *query(QObject *owner, const char16_t *name, const QStringList &lines)
{
    auto *q = new dataset::Query(owner);
    q->setObjectName(QString::fromUtf16(name));
    q->setSql(lines.join(u'\n'));
    return q;
}

} // namespace

TDM::TDM(QObject *parent)
    : QObject(parent),
      m_mtlIdent(query(this, u"MTLIdent",
                       {QStringLiteral("select id from mtl.dbf"), QStringLiteral(" where id=:id and oplat=1")})),
      m_identLpu(query(this, u"identLpu", {QStringLiteral("select * from init.dbf "), QStringLiteral("where id='lpu'")})),
      // Their texts are composed for each answer row.
      m_upStac(query(this, u"upStac", {})), m_upStac2(query(this, u"upStac2", {})),
      m_upPar(query(this, u"upPar",
                    {QStringLiteral("update parents.dbf"), QStringLiteral(" set seria=:seria,"),
                     QStringLiteral("       number=:number"), QStringLiteral("where id=:id")})),
      m_outf(new dataset::Table(this)), m_mo(new dataset::Table(this))
{
    setObjectName(QStringLiteral("DM"));
    m_outf->setObjectName(QStringLiteral("OUTF"));
    m_mo->setObjectName(QStringLiteral("Mo"));
    m_mo->setTableName(QStringLiteral("mo.dbf"));
}

// Mo is closed before its directory changes, so a table already open from a former directory does
// not keep reading those files. The queries are only repointed, and OUTF gets no directory here.
void TDM::setDirectories(const QString &dataDir, const QString &omsDir)
{
    for (dataset::Query *q : {m_mtlIdent, m_identLpu, m_upStac, m_upStac2, m_upPar})
        q->setDatabaseName(dataDir);
    m_mo->close();
    m_mo->setDatabaseName(omsDir);
}

} // namespace db
