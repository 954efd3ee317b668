#include "DataShell.h"

#include "SqlDatabase.h"
#include "DataSet.h"
#include "Table.h"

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
    return m_data.stacion()->isActive();
}

void DataShell::setStayTypeRange(const QString &type)
{
    // New stays take the type the main window shows.
    bool ok = false;
    const int number = type.trimmed().toInt(&ok);
    if (ok)
        m_data.setHospitalType(number);
    dataset::Table *stacion = m_data.stacion();
    stacion->cancelRange();
    stacion->setRange({type}, {type});
}

QString DataShell::savedHospitalType()
{
    return m_data.initValueAnyCase(QStringLiteral("tipstac"));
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

bool DataShell::postStayTables(QString *error)
{
    for (const char16_t *name : {u"Stacion", u"Operat", u"Death"}) {
        dataset::DataSet *table = m_data.dataSet(QString::fromUtf16(name));
        if (!table->isActive())
            continue;
        if ((table->isEditing() && !table->post()) || !table->flushBuffers()) {
            if (error)
                *error = table->errorString();
            return false;
        }
    }
    return true;
}

void DataShell::closeCensusQuery()
{
    m_data.dataSet(QStringLiteral("ToDayQuery"))->close();
}

std::vector<ShellData::RequiredFile> DataShell::requiredFiles()
{
    std::vector<RequiredFile> files;
    dataset::Table *init = m_data.init();
    if (!init->isActive() && !m_data.DetectSprav() && !init->isActive())
        return files;
    init->setFilter(QStringLiteral("SELECT=1"));
    init->setFiltered(true);
    for (bool more = init->first() && !init->isEmpty(); more; more = init->next())
        files.push_back({init->fieldByName(QStringLiteral("ID"))->asString(),
                         init->fieldByName(QStringLiteral("PATH"))->asString()});
    return files;
}

bool DataShell::setRequiredFilePath(int row, const QString &path)
{
    dataset::Table *init = m_data.init();
    if (!init->isActive() || !init->isFiltered() || !init->setRecNo(row + 1))
        return false;
    if (!init->edit())
        return false;
    init->fieldByName(QStringLiteral("PATH"))->setAsString(path);
    return init->post() && init->flushBuffers();
}

bool DataShell::setAllRequiredFilePaths(const QString &path)
{
    localsql::SqlDatabase sql(m_data.dataDir());
    // The folder goes in as a parameter: a path may hold quotes the statement must not see.
    const auto result = sql.exec(QStringLiteral("update init set path=:path where [select] = 1"),
                                 {{QStringLiteral("path"), path}});
    if (result.ok())
        m_data.init()->refresh();
    return result.ok();
}
