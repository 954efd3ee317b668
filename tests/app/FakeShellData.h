/*
 * Stands in for the data module in app tests: public fields set beforehand decide each override's
 * answer, and counters and lists record what the code under test called. State is shared between
 * calls: openFileBase() copies opens into stayOpen, which isStayTableOpen() then reports.
 */
#pragma once

#include "ShellData.h"

// A data module whose answers the test sets and whose calls the test reads back.
class FakeShellData : public ShellData
{
public:
    // detectSprav() answers true only while initOpen is also true.
    bool sprav = true;
    bool opens = true;
    QString error = QStringLiteral("Table is locked");
    bool stayOpen = true;
    QString savedType = QStringLiteral("1");
    // When false, storeHospitalType() fails and adds nothing to storedTypes.
    bool hasSelect9 = true;
    QString name;
    bool reindexOk = true;
    std::vector<RequiredFile> files;

    QStringList ranges;      // every range set on the stay table
    QStringList storedTypes; // every type stored on close
    QStringList statuses;
    int openCalls = 0;

    bool initOpen = true;
    QString directory = QStringLiteral("/data/");
    bool rebuildOk = true;
    int rebuildCalls = 0;
    int reindexCalls = 0;
    QString writeError; // when set, storing a path fails with it

    bool detectSprav() override { return sprav && initOpen; }
    bool isInitOpen() const override { return initOpen; }
    QString dataDir() const override { return directory; }
    bool openFileBase(const StatusSink &status) override
    {
        ++openCalls;
        status(QStringLiteral("Открытие справочных файлов"));
        stayOpen = opens;
        return opens;
    }
    QString errorString() const override { return error; }
    bool isStayTableOpen() const override { return stayOpen; }
    void setStayTypeRange(const QString &type) override { ranges << type; }
    QString savedHospitalType() override { return savedType; }
    bool storeHospitalType(const QString &type) override
    {
        if (!hasSelect9)
            return false;
        storedTypes << type;
        return true;
    }
    QString institutionName() override { return name; }
    bool reindex(QString *err) override
    {
        ++reindexCalls;
        // The error text is written only on failure and only when the caller passed somewhere to
        // put it.
        if (!reindexOk && err)
            *err = error;
        return reindexOk;
    }
    bool rebuildIndexes(QString *err) override
    {
        ++rebuildCalls;
        if (!rebuildOk && err)
            *err = error;
        return rebuildOk;
    }
    int censusCloses = 0;
    void closeCensusQuery() override { ++censusCloses; }
    std::vector<RequiredFile> requiredFiles() override { return files; }
    bool setRequiredFilePath(int row, const QString &path, QString *err) override
    {
        // A non-empty writeError fails before any path changes, so files stays as it was.
        if (!writeError.isEmpty())
            return *err = writeError, false;
        // row must index an existing entry of files; it is not checked.
        files[size_t(row)].path = path;
        return true;
    }
    bool setAllRequiredFilePaths(const QString &path, QString *err) override
    {
        if (!writeError.isEmpty())
            return *err = writeError, false;
        // Every entry gets the same path, whatever it held before.
        for (auto &f : files)
            f.path = path;
        return true;
    }
};
