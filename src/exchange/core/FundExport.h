#pragma once

#include "FundExportRequest.h"

#include "ZipWriter.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

namespace exchange {

// The export archive for the fund: the stays of a period (and their operations, deaths, representatives,
// sheets, services and leaves), the census days of the period, copied with their tables' structures and
// packed with Init.dbf and the department and settings books into "st_<code><ddmmyy><ddmmyy>.zip" in the
// data directory, in parts of at most the request's part size.
//
// The copies are made in a working folder of the job's own under the system's temporary directory, which
// goes when the job ends, however it ends: it holds patient data. One that a killed export left behind goes at the
// next export on the machine, once its process is gone. run() may be called on any thread;
// requestCancel() from any other.
class FundExport
{
public:
    enum class Outcome {
        Done,
        BadPeriod, // the last day lies before the first; nothing done
        Empty,     // no stay of the period passes; nothing written
        Cancelled, // nothing packed, no archive left
        Failed,    // errorString() says why; no archive left
    };

    // The gauge runs from 0 to GaugeMaximum: one unit for each table copied, then the packing percentage.
    static constexpr int TableCount = 8;
    static constexpr int GaugeMaximum = TableCount + 100;

    static QString badPeriodMessage();
    static QString emptyMessage();
    static QString cancelledMessage();

    // "st_" + institution code + first day "ddmmyy" + last day "ddmmyy" + ".zip"; the code is the Init.dbf
    // value rounded to a whole number, written with at least three digits ("000" without one). Null when the
    // stored code is not a number.
    static QString archiveName(const QString &institutionCode, const QDate &from, const QDate &to);

    // Copies a finished archive to `target` (its .zip), its other parts beside it named after it (NAME.z01, …),
    // each replacing a file of that name; what a failed copy had written is removed again.
    static bool copyArchive(const QStringList &parts, const QString &target, QString *error);

    explicit FundExport(FundExportRequest request);

    // What the job is doing, for the status line; an empty text when it ends.
    void setStatusHandler(std::function<void(const QString &)> handler) { m_status = std::move(handler); }
    // The gauge position, 0 to GaugeMaximum.
    void setGaugeHandler(std::function<void(int)> handler) { m_gauge = std::move(handler); }

    // Runs the export; a job runs once, and a cancel asked before it starts counts.
    Outcome run();
    // The steps not started yet are skipped and a packing under way stops within a moment.
    void requestCancel();
    bool cancelRequested() const { return m_cancel; }
    // True while the archive is being packed.
    bool packing() const { return m_packing; }

    const FundExportRequest &request() const { return m_request; }
    // Data directory + archive name; empty when the institution code is not a number.
    QString archivePath() const { return m_archivePath; }
    // The files of the finished archive, NAME.z01 … NAME.zip.
    QStringList partPaths() const { return m_parts; }
    // Why the job failed, or the message of its other endings.
    QString errorString() const { return m_error; }
    // Identifiers of the stays exported, in the order the selection gave them.
    const QList<qint64> &stayIds() const { return m_ids; }

    // One of the tables copied (in FundExport.cpp).
    struct Table;

private:
    Outcome exportInto(const QString &workDir);
    bool selectStays(const QString &condition);
    bool resolveInsurer(QString *condition);
    bool copyTable(const Table &table, const QString &where, const QString &workDir, QStringList *files);
    bool pack(const QStringList &files);
    void removeArchive() const;
    void status(const QString &text);
    void gauge(int position);
    Outcome fail(const QString &error);

    FundExportRequest m_request;
    std::function<void(const QString &)> m_status;
    std::function<void(int)> m_gauge;
    std::atomic<bool> m_cancel{false};
    std::atomic<bool> m_packing{false};
    QString m_archivePath;
    archive::ZipWriter m_zip;
    QStringList m_parts;
    QString m_error;
    QList<qint64> m_ids;
    int m_tablesDone = 0;
};

} // namespace exchange
