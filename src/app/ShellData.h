#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

// What the main window, the splash and the settings window need of the data module. The data module
// implements it; tests give a scripted one.
class ShellData
{
public:
    struct RequiredFile
    {
        QString id;   // file name, as stored
        QString path; // directories, semicolon-separated, as stored
    };

    using StatusSink = std::function<void(const QString &)>;

    virtual ~ShellData() = default;

    // Every required file of Init.dbf is found; false with errorString() naming what is missing, or why
    // Init.dbf itself cannot be read (then isInitOpen() is false).
    virtual bool detectSprav() = 0;
    virtual bool isInitOpen() const = 0;
    virtual QString dataDir() const = 0;
    // Opens and upgrades the database; false with errorString() when an engine error stopped it.
    virtual bool openFileBase(const StatusSink &status) = 0;
    virtual QString errorString() const = 0;

    virtual bool isStayTableOpen() const = 0;
    virtual void setStayTypeRange(const QString &type) = 0;
    virtual QString savedHospitalType() = 0;                 // PATH of the "tipstac" row, trimmed
    virtual bool storeHospitalType(const QString &type) = 0; // into the first SELECT 9 row; false when none
    virtual QString institutionName() = 0;                   // name of the "lpu" institution, empty if none
    virtual bool reindex(QString *error) = 0;
    // The repair without an opened database: rebuilds what it can, opens nothing; false names what failed.
    virtual bool rebuildIndexes(QString *error) = 0;
    // The census query closes so that the census is opened again for the new hospital type.
    virtual void closeCensusQuery() = 0;

    virtual std::vector<RequiredFile> requiredFiles() = 0;
    virtual bool setRequiredFilePath(int row, const QString &path, QString *error) = 0;
    virtual bool setAllRequiredFilePaths(const QString &path, QString *error) = 0;
};
