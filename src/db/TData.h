#pragma once

#include "DataFile.h"
#include "LocalSqlRunner.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>

namespace xbase {
class DbfTable;
}

namespace db {

// The main data module: opens the data directory, the reference directory and the external bases,
// brings older tables to the current layout, and keeps the tables open for the whole run.
class TData
{
public:
    using StatusSink = std::function<void(const QString &)>;

    explicit TData(QString dataDir);
    ~TData();

    QString dataDir() const { return m_dataDir; }
    QString spravDir() const;
    QString errorString() const { return m_error; }
    void setStatusSink(StatusSink sink) { m_status = std::move(sink); }

    void DataModuleCreate();
    // The external bases named in Init.dbf, then OpenBaza; false with errorString() on the first failure,
    // leaving the tables opened before it usable.
    bool OpenFileBase();
    bool OpenBaza();
    void DataModuleDestroy();
    // Rebuilds the indexes of the five main tables, which are closed meanwhile and reopened after.
    bool reindex();

    // Every Init.dbf row with SELECT 1 names a file that is found.
    bool DetectSprav();

    // Init.dbf rows.
    struct InitRow
    {
        qint64 recno = 0;
        int select = 0;
        QString id;
        QString path;
    };
    QList<InitRow> initRows(QString *error = nullptr) const;
    // PATH of the row whose ID equals `id` (trimmed; without regard to case when `anyCase`), or a null text.
    QString initValue(const QString &id, bool anyCase) const;
    bool setInitPath(qint64 recno, const QString &path);
    // Writes the hospital type into the first SELECT 9 row; false when there is none.
    bool storeHospitalType(const QString &type);

    QString institutionName() const;
    // The directory of an external base as Init.dbf names it.
    QString baseDirectory(const QString &file) const;

    bool isOpen(const QString &table) const;
    xbase::DbfTable *table(const QString &name) const;
    QStringList openTables() const;
    DataFile *settings() const { return m_settings.get(); }

private:
    bool openTable(const QString &name, const QString &directory, const QString &file);
    void close(const QString &name);
    void status(const QString &text);
    bool fail(const QString &text);
    QString initPath() const;

    QString m_dataDir;
    QString m_error;
    StatusSink m_status;
    LocalSqlRunner m_sql;
    std::map<QString, std::unique_ptr<xbase::DbfTable>> m_tables;
    std::unique_ptr<DataFile> m_settings;
    bool m_stayWindow = false;
};

} // namespace db
