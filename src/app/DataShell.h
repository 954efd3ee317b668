/*
 * Adapts db::TData to ShellData for the main window, the splash and the settings window. Each
 * override delegates to the data module, which the shell holds by reference, so the module must
 * outlive it.
 */
#pragma once

#include "ShellData.h"
#include "TData.h"

// The main window's view of the main data module.
class DataShell : public ShellData
{
public:
    explicit DataShell(db::TData &data) : m_data(data) {}

    bool detectSprav() override;
    bool isInitOpen() const override;
    QString dataDir() const override;
    bool openFileBase(const StatusSink &status) override;
    QString errorString() const override;
    bool isStayTableOpen() const override;
    void setStayTypeRange(const QString &type) override;
    QString savedHospitalType() override;
    bool storeHospitalType(const QString &type) override;
    QString institutionName() override;
    bool reindex(QString *error) override;
    bool rebuildIndexes(QString *error) override;
    void closeCensusQuery() override;
    std::vector<RequiredFile> requiredFiles() override;
    bool setRequiredFilePath(int row, const QString &path, QString *error) override;
    bool setAllRequiredFilePaths(const QString &path, QString *error) override;

private:
    // Not owned; every call of the shell goes here.
    db::TData &m_data;
};
