#pragma once

#include "BedDays.h"
#include "DataFile.h"
#include "LocalSqlRunner.h"
#include "StayCardView.h"

#include <QDate>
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

class CensusView;
class Icd10Index;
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
    // The insured-persons base opened again with its two indexes, after a load replaced its files.
    bool reopenInsuredBase();
    void DataModuleDestroy();
    // "Переиндексирование базы данных": the five main tables are closed, their indexes rebuilt, and reopened.
    bool reindex();
    // The five main tables closed and their indexes rebuilt, nothing reopened; false with errorString(). The
    // plain rebuild stops at the first failure. The repair of a directory that did not open goes on past
    // failures and lets go of an index file that cannot be read at all, for the opening to build anew.
    bool rebuildIndexes(bool repair);

    // Every Init.dbf row with SELECT 1 names a file that is found; false with errorString() naming the files
    // not found, or why Init.dbf cannot be read.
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
    // The stay card registers itself while it exists (null when it closes); the census window likewise.
    void setStayCardView(StayCardView *view) { m_view = view; }
    StayCardView *stayCardView() const { return m_view; }
    void setCensusView(CensusView *view) { m_census = view; }
    // Messages of the record rules (the rejected birth date); the program shows them in a message box.
    using MessageSink = std::function<void(const QString &)>;
    void setMessageSink(MessageSink sink) { m_message = std::move(sink); }
    // The current hospital type ("1".."4") that new stays take; the main window keeps it here.
    void setHospitalType(int type) { m_hospitalType = type; }
    int hospitalType() const { return m_hospitalType; }

    // Record rules, attached to the tables when the module is created; public so that windows and dialogs
    // can run them where they run them too.
    void StacionNewRecord();
    void StacionAfterEdit();
    bool StacionBeforePost();
    void StacionAfterScroll();
    bool StacionDRValidate(const QDate &date);
    void StacionPOLISChange();
    // `fromSocium`: the change came from the SOCIUM field itself (only then the child status is offered).
    void StacionSOCIUMChange(bool fromSocium = true);
    void StacionDOKUMENTChange();
    void StacSourceDataChange();
    // MES duration warning of the current stay: empty, or "Срок лечения превышает срок лечения по МЭС на N дн.".
    QString mesDurationWarning();
    // ICD-10 code as typed → its name, an error text or empty (sex test only while the stay is edited).
    QString MKB_Find(const QString &code);
    // The "Проведено дней" text of the current stay.
    QString stayDayCountText() const;
    // Narrows `Koika` to the bed profiles the department OTDELENIE of `row` (a stay or a sheet) may hold, and
    // gives `row` the first of them as PROFILE when its own is not among them (0 when none is).
    void FiltrOtdel(dataset::DataSet &row);
    // holiday.DBF as loaded at the opening.
    const Holidays &holidays() const { return m_holidays; }
    void OperatAfterEdit();
    void DeathAfterEdit();
    void OperatCalcFields(dataset::DataSet &operat);
    void Query_StacCalcFields(dataset::DataSet &stays);
    void ToDayQueryCalcFields(dataset::DataSet &census);
    void ToDayQueryAfterEdit();
    void Oper_fromCalcFields(dataset::DataSet &stays);
    void OtdelNewRecord(dataset::DataSet &otdel);
    void OtdelBeforeDelete(dataset::DataSet &otdel);
    void OtdelCalcFields(dataset::DataSet &otdel);
    void KoikaCalcFields(dataset::DataSet &koika);
    // Adds TYPE_POLIS to polis.dbf in `directory` when it lacks it; false with errorString() on failure.
    bool PolisBeforeOpen(const QString &directory);
    // The ICD-10 order CODEIND, built when the ICD-10 table opens.
    const Icd10Index &icd10() const { return *m_icd10; }
    // F_STATUS derived from a social status (SOCIUM).
    static int statusFromSocium(const QString &socium);
    // The identification strip of the current stay.
    IdentificationState identificationState();
    // The status-bar text of the current stay's birth, admission and discharge dates.
    QString stayDatesText() const;
    // The document dialog refreshes its document fields when DOKUMENT changes.
    void setDocumentChangeHandler(std::function<void()> handler) { m_documentChanged = std::move(handler); }

    // The home region's towns and districts of raion.dbf as the opening read them; empty without the file or when
    // it could not be read (the opening then says so on the status line and goes on).
    const QStringList &homeDistricts() const { return m_homeDistricts; }
    // Reads the home region's district list again (sprav/raion.dbf; none when it is absent).
    void loadHomeDistricts();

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
    void attachRules();
    void attachStacionFieldRules();
    bool loadHolidays();
    // Fills `Koika` with the 24-hour bed profiles of lst_koiki.DBF.
    bool loadBedProfiles();
    // Day count of a stay as a currency value (whole days times 10,000).
    qint64 stayDayCount(const dataset::DataSet &stay) const;
    void enableStaySave();
    dataset::Table *addTable(const QString &name, const QString &file, const QString &index = {});
    dataset::Query *addQuery(const QString &name, const QStringList &lines);
    dataset::MemTable *addMemTable(const QString &name);
    bool openIn(const QString &name, const QString &directory);
    bool openInitIfClosed();
    bool attachPolisIndexes(const QString &dir);
    bool discardUnreadableIndex(const QString &table);
    bool reconcileCounter(const QString &maxQuery);
    // The "recno" row of Init.dbf in edit state: locked, its values read after the lock. 0 when there is
    // no such row, -1 on failure.
    int editCounterRow();
    void status(const QString &text);
    // Shows what the openings and statements of this process mended on the status line.
    void reportRepairs();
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
    StayCardView *m_view = nullptr;
    CensusView *m_census = nullptr;
    MessageSink m_message;
    std::function<void()> m_documentChanged;
    std::unique_ptr<Icd10Index> m_icd10;
    Holidays m_holidays;
    QStringList m_homeDistricts;
    int m_hospitalType = 1;
};

} // namespace db
