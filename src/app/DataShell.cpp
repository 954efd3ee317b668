/*
 * Implements the shell's data interface on top of db::TData, mostly by forwarding each call and
 * its error text. The Init.dbf table is the shared state: requiredFiles filters it to its SELECT=1
 * rows, and setRequiredFilePath edits one of those rows by position, so it expects that filter to
 * be in place. setAllRequiredFilePaths changes the same rows through SQL instead and then
 * refreshes the table.
 */
#include "DataShell.h"

#include "SqlDatabase.h"
#include "DataSet.h"
#include "Table.h"

bool DataShell::detectSprav()
{
    return m_data.DetectSprav();
}

bool DataShell::isInitOpen() const
{
    return m_data.init()->isActive();
}

QString DataShell::dataDir() const
{
    return m_data.dataDir();
}

bool DataShell::openFileBase(const StatusSink &status)
{
    // The sink is set only for the length of OpenFileBase and reset to empty right after it
    // returns.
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
    // Surrounding spaces are ignored here, so " 3" sets hospital type 3; text that is not a number
    // leaves the hospital type as it was.
    const int number = type.trimmed().toInt(&ok);
    if (ok)
        m_data.setHospitalType(number);
    dataset::Table *stacion = m_data.stacion();
    // The earlier range is dropped before the new one is set, with both bounds equal to the text
    // exactly as passed.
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
    // The error text is copied only on failure and only when a target was given.
    if (!ok && error)
        *error = m_data.errorString();
    return ok;
}

bool DataShell::rebuildIndexes(QString *error)
{
    const bool ok = m_data.rebuildIndexes(true);
    if (!ok && error)
        *error = m_data.errorString();
    return ok;
}

void DataShell::closeCensusQuery()
{
    m_data.dataSet(QStringLiteral("ToDayQuery"))->close();
}

std::vector<ShellData::RequiredFile> DataShell::requiredFiles()
{
    std::vector<RequiredFile> files;
    dataset::Table *init = m_data.init();
    // If Init.dbf is closed, DetectSprav is tried; a false result still continues when Init.dbf
    // opened anyway, for example when only a required file is missing. An empty list comes back
    // only when Init.dbf is still closed.
    if (!init->isActive() && !m_data.DetectSprav() && !init->isActive())
        return files;
    // The filter stays on after this call; setRequiredFilePath checks it and counts rows within
    // it.
    init->setFilter(QStringLiteral("SELECT=1"));
    init->setFiltered(true);
    // The isEmpty check keeps an empty filtered table from yielding one record.
    for (bool more = init->first() && !init->isEmpty(); more; more = init->next())
        files.push_back({init->field(QStringLiteral("ID")).asString(),
                         init->field(QStringLiteral("PATH")).asString()});
    return files;
}

bool DataShell::setRequiredFilePath(int row, const QString &path, QString *error)
{
    dataset::Table *init = m_data.init();
    const auto failed = [&] {
        if (error)
            *error = init->errorString();
        // A refused row keeps what the file holds, not the text of the failed edit.
        if (init->isEditing())
            init->cancel();
        return false;
    };
    // Rows are zero-based and record numbers one-based, so row 0 edits record 1.
    if (!init->isActive() || !init->isFiltered() || !init->setRecNo(row + 1) || !init->edit())
        return failed();
    init->field(QStringLiteral("PATH")).setAsString(path);
    // The edit counts only when both post and flush succeed; otherwise failed() fills the error,
    // cancels a pending edit and makes the result false.
    return (init->post() && init->flushBuffers()) || failed();
}

bool DataShell::setAllRequiredFilePaths(const QString &path, QString *error)
{
    localsql::SqlDatabase sql(m_data.dataDir());
    // The folder goes in as a parameter: a path may hold quotes the statement must not see.
    const auto result = sql.exec(QStringLiteral("update init set path=:path where [select] = 1"),
                                 {{QStringLiteral("path"), path}});
    if (!result.ok()) {
        if (error)
            *error = result.errorString();
        return false;
    }
    // The SQL update bypasses the open table, so it is refreshed to show the new paths.
    m_data.init()->refresh();
    return true;
}
