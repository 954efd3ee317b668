#pragma once

#include "DataFile.h"
#include "LocalSqlRunner.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace dataset {
class DataSet;
class DataSource;
class MemTable;
class Query;
class Table;
} // namespace dataset

namespace db {

class TDM;

// The main data module: every table, query and memory table of the program for the whole run. It opens the
// data directory, the reference directory and the external bases, brings older tables to the current
// layout, and keeps the stay-ID counter above every identifier in use.
class TData : public QObject
{
    Q_OBJECT

public:
    using StatusSink = std::function<void(const QString &)>;

    explicit TData(QString dataDir, QObject *parent = nullptr);
    ~TData() override;

    QString dataDir() const { return m_dataDir; }
    QString spravDir() const;
    QString omsDir() const;
    QString errorString() const { return m_error; }
    void setStatusSink(StatusSink sink) { m_status = std::move(sink); }

    void DataModuleCreate();
    // The external bases named in Init.dbf, then OpenBaza; false with errorString() on the first failure,
    // leaving the tables opened before it usable.
    bool OpenFileBase();
    bool OpenBaza();
    void DataModuleDestroy();
    // "Переиндексирование базы данных": the five main tables are closed, their indexes rebuilt, and reopened.
    bool reindex();

    // Every Init.dbf row with SELECT 1 names a file that is found.
    bool DetectSprav();
    // PATH of the row found through Query2 (ID without regard to case), trimmed; a null text when none.
    QString initValueAnyCase(const QString &id);
    // PATH of the row whose trimmed ID is exactly `id`; a null text when none.
    QString initValue(const QString &id);
    // Writes the hospital type into the first SELECT 9 row; false when there is none.
    bool storeHospitalType(const QString &type);
    // Raises the "recno" counter of Init.dbf to `maxId` when it is lower.
    bool raiseCounter(qint64 maxId);
    // The next stay identifier: the "recno" counter of Init.dbf plus one, stored back before it is given
    // out. Read and raised under the counter row's lock, so two desks never get the same number. 0 when
    // Init.dbf has no "recno" row (the card's ID then stays empty); -1 on failure, with errorString().
    qint64 nextStayId();
    QString institutionName();
    // The directory of an external base as Init.dbf names it.
    QString baseDirectory(const QString &file);

    bool stayWindowOpen() const { return m_stayWindow; }
    void setStayWindowOpen(bool open) { m_stayWindow = open; }

    // The module's components by their names ("Stacion", "Query2", "Koika", …).
    dataset::DataSet *dataSet(const QString &name) const;
    dataset::Table *table(const QString &name) const;
    dataset::Query *query(const QString &name) const;
    dataset::MemTable *memTable(const QString &name) const;
    dataset::DataSource *source(const QString &name) const;
    QStringList dataSetNames() const;
    QStringList openDataSets() const;

    dataset::Table *stacion() const { return table(QStringLiteral("Stacion")); }
    dataset::Table *init() const { return table(QStringLiteral("Init")); }
    DataFile *settings() const { return m_settings.get(); }
    // The second data module, which the opening points at its directories.
    void setExchangeModule(TDM *dm) { m_dm = dm; }

private:
    void createComponents();
    dataset::Table *addTable(const QString &name, const QString &file, const QString &index = {});
    dataset::Query *addQuery(const QString &name, const QStringList &lines);
    dataset::MemTable *addMemTable(const QString &name);
    bool openIn(const QString &name, const QString &directory);
    bool openInitIfClosed();
    bool reconcileCounter(const QString &maxQuery);
    // The "recno" row of Init.dbf in edit state: locked, its values read after the lock. 0 when there is
    // no such row, -1 on failure.
    int editCounterRow();
    void status(const QString &text);
    bool fail(const QString &text);

    QString m_dataDir;
    QString m_error;
    StatusSink m_status;
    LocalSqlRunner m_sql;
    QHash<QString, dataset::DataSet *> m_dataSets;
    QHash<QString, dataset::DataSource *> m_sources;
    QStringList m_order;
    std::unique_ptr<DataFile> m_settings;
    bool m_stayWindow = false;
    TDM *m_dm = nullptr;
};

} // namespace db
