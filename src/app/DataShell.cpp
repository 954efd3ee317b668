#include "DataShell.h"

#include "DbfTable.h"
#include "SqlDatabase.h"

bool DataShell::detectSprav()
{
    return m_data.DetectSprav();
}

bool DataShell::openFileBase(const StatusSink &status)
{
    m_data.setStatusSink(status);
    const bool ok = m_data.OpenFileBase();
    m_data.setStatusSink({});
    return ok;
}

QString DataShell::errorString() const
{
    return m_data.errorString();
}

bool DataShell::isStayTableOpen() const
{
    return m_data.isOpen(QStringLiteral("Stacion"));
}

void DataShell::setStayTypeRange(const QString &type)
{
    m_visibleStays.clear();
    xbase::DbfTable *stacion = m_data.table(QStringLiteral("Stacion"));
    bool ok = false;
    const int value = type.toInt(&ok);
    if (!stacion || !ok)
        return;
    if (const auto rows = stacion->tagRecords(u"TIP_STAC", xbase::DbfKeyRange::equal(value)); rows)
        m_visibleStays = rows.value();
}

QString DataShell::savedHospitalType()
{
    return m_data.initValue(QStringLiteral("tipstac"), true);
}

bool DataShell::storeHospitalType(const QString &type)
{
    return m_data.storeHospitalType(type);
}

QString DataShell::institutionName()
{
    return m_data.institutionName();
}

bool DataShell::reindex(QString *error)
{
    const bool ok = m_data.reindex();
    if (!ok && error)
        *error = m_data.errorString();
    return ok;
}

QList<db::TData::InitRow> DataShell::requiredRows() const
{
    QList<db::TData::InitRow> rows;
    for (const auto &row : m_data.initRows())
        if (row.select == 1)
            rows.append(row);
    return rows;
}

std::vector<ShellData::RequiredFile> DataShell::requiredFiles()
{
    std::vector<RequiredFile> files;
    for (const auto &row : requiredRows())
        files.push_back({row.id, row.path});
    return files;
}

bool DataShell::setRequiredFilePath(int row, const QString &path)
{
    const auto rows = requiredRows();
    return row >= 0 && row < rows.size() && m_data.setInitPath(rows[row].recno, path);
}

bool DataShell::setAllRequiredFilePaths(const QString &path)
{
    localsql::SqlDatabase sql(m_data.dataDir());
    // The folder goes in as a parameter: a path may hold quotes the statement must not see.
    const auto result = sql.exec(QStringLiteral("update init set path=:path where [select] = 1"),
                                 {{QStringLiteral("path"), path}});
    return result.ok();
}
