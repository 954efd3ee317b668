/*
 * Binds a data set to one DBF file. The constructor installs a DbfRecordSource and keeps a
 * non-owning pointer to it, and the setters record the directory, name and open mode. openSource()
 * pushes these into the source just before the generic open runs.
 */
#include "Table.h"

#include "DbfRecordSource.h"

#include <FileNames.h>

#include <QFileInfo>

using namespace Qt::Literals::StringLiterals;

namespace dataset {

Table::Table(QObject *parent) : DataSet(parent)
{
    auto source = std::make_unique<DbfRecordSource>();
    m_dbf = source.get();
    setRecordSource(std::move(source));
}

void Table::setDatabaseName(const QString &directory)
{
    // Each setter closes first, because path and mode are read only in openSource(); a change
    // takes effect on the next open.
    close();
    m_databaseName = directory;
}

void Table::setTableName(const QString &name)
{
    close();
    m_tableName = name;
}

QString Table::filePath() const
{
    QString name = m_tableName;
    // For example, "patients" becomes "patients.dbf", while "patients.txt" keeps its own suffix.
    if (QFileInfo(name).suffix().isEmpty())
        name += u".dbf"_s;
    if (m_databaseName.isEmpty())
        return name;
    QString directory = m_databaseName;
    if (!directory.endsWith(u'/') && !directory.endsWith(u'\\'))
        directory += u'/';
    return xbase::FileNames::join(directory, name);
}

void Table::setExclusive(bool exclusive)
{
    close();
    m_exclusive = exclusive;
}

void Table::setReadOnly(bool readOnly)
{
    close();
    m_readOnly = readOnly;
}

xbase::DbfTable &Table::dbfTable()
{
    return m_dbf->table();
}

bool Table::openSource()
{
    m_dbf->setPath(filePath());
    // Exclusive takes precedence over read-only, so setting both gives an exclusive open.
    m_dbf->setOpenMode(m_exclusive  ? xbase::DbfOpenMode::Exclusive
                       : m_readOnly ? xbase::DbfOpenMode::ReadOnly
                                    : xbase::DbfOpenMode::Shared);
    return DataSet::openSource();
}

} // namespace dataset
