/*
 * Builds the fund's export archive for a period. It selects the stays whose out_stac falls in the
 * period, or whose dz does when RES_LECEN is 6, filtered by insurer and identification. It then
 * copies the matching rows of each table in kTables into fresh DBF files in a temporary work
 * folder. Finally it packs these, with the reference files, into a zip in the data directory that
 * may be split into parts. run drives exportInto, which checks m_cancel between steps and inside
 * every SQL callback. requestCancel sets that flag and also stops the archiver. The status and
 * gauge callbacks report the current step and a position.
 */
#include "FundExport.h"

#include "DbfTable.h"
#include "ExportInsurers.h"
#include "FileNames.h"
#include "HomeTerritory.h"
#include "IdentificationStamp.h"
#include "PlatformInfo.h"
#include "SqlDatabase.h"
#include "SqlEscape.h"
#include "XbaseErrorText.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cmath>
#include <filesystem>
#include <system_error>

using namespace Qt::Literals::StringLiterals;

namespace exchange {

struct FundExport::Table
{
    const char16_t *source;    // the data directory's table
    const char16_t *entry;     // the copy's name, as the archive carries it
    const char16_t *selecting; // status texts of the three steps; no selection text: the stays' selection is reused
    const char16_t *structure;
    const char16_t *copying;
    bool census; // selected by the period's days, not by the stays
};

namespace {

// In the order they are copied and packed.
const FundExport::Table kTables[] = {
    {u"STACION.DBF", u"stacion.dbf", nullptr, u"Создание структуры Stacion", u"Выгрузка данных Stacion", false},
    {u"OPERAT.DBF", u"operat.dbf", u"Выборка данных из Operat", u"Создание структуры Operat", u"Выгрузка данных operat",
     false},
    {u"DEATH.DBF", u"death.dbf", u"Выборка данных из Death", u"Создание структуры Death", u"Выгрузка данных Death",
     false},
    {u"parents.dbf", u"Parents.dbf", u"Выборка данных из Parents", u"Создание структуры Parents",
     u"Выгрузка данных Parents", false},
    {u"ToDay.dbf", u"today.dbf", u"Выборка данных из ToDay", u"Создание структуры ToDay", u"Выгрузка данных ToDay",
     true},
    {u"MTL.DBF", u"mtl.dbf", u"Выборка данных из MTL", u"Создание структуры MTL", u"Выгрузка данных MTL", false},
    {u"mtlusl.dbf", u"mtlusl.dbf", u"Выборка данных из MTL на услугу", u"Создание структуры MTL на услугу",
     u"Выгрузка данных MTL на услугу", false},
    {u"Otpusk.dbf", u"otpusk.dbf", u"Выборка данных из otpusk", u"Создание структуры otpusk", u"Выгрузка данных otpusk",
     false},
};
// Ties the table list to TableCount, which the gauge counts the tables against before adding the
// packing percent.
static_assert(std::size(kTables) == FundExport::TableCount);

// Packed as they are, from the data directory.
const char16_t *const kBooks[] = {u"init.dbf", u"sprav/Nastr.DBF", u"sprav/Nastr.MDX", u"sprav/Otdel.DBF",
                                  u"sprav/Otdel.MDX"};

// The job's working folder: the prefix, the process number, a unique ending.
const QString kWorkFolderPrefix = u"medarok-export-"_s;

// How many appended rows pass between two looks at the cancel flag.
constexpr int kCancelGrain = 256;

QString fromUtf16(const char16_t *text)
{
    return text ? QString::fromUtf16(text) : QString();
}

QString dataFile(const QString &dataDir, const QString &name)
{
    return xbase::FileNames::resolve(QDir(dataDir).filePath(name));
}

// An export killed before it could clean up left its copies of patient data behind; nobody will come back for
// them once its process is gone.
void removeAbandonedWorkFolders()
{
    // The captured number is the process ID the folder was named with. Only folders whose process
    // platform::processGone reports as gone are removed, so a running export keeps its folder.
    static const QRegularExpression workFolder(u"^"_s + QRegularExpression::escape(kWorkFolderPrefix) + u"(\\d+)-"_s);
    const QDir temp(QDir::tempPath());
    for (const QString &name : temp.entryList({kWorkFolderPrefix + u'*'}, QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QRegularExpressionMatch match = workFolder.match(name);
        if (match.hasMatch() && platform::processGone(match.captured(1).toLongLong()))
            QDir(temp.filePath(name)).removeRecursively();
    }
}

} // namespace

QString FundExport::badPeriodMessage()
{
    return u"Даты для выгрузки указаны неправильно\n\rНачальная дата не может быть более конечной даты!"_s;
}

QString FundExport::emptyMessage()
{
    return u"Отсутствуют данные для выгрузки"_s;
}

QString FundExport::cancelledMessage()
{
    return u"Операция выгрузки отменена пользователем!"_s;
}

QString FundExport::archiveName(const QString &institutionCode, const QDate &from, const QDate &to)
{
    QString code = u"000"_s;
    if (!institutionCode.isNull()) {
        bool ok = false;
        const double value = institutionCode.trimmed().toDouble(&ok);
        // Text that is not a number, an infinity or a magnitude over 1e15 gives an empty name,
        // which run then reports as an error.
        if (!ok || !std::isfinite(value) || std::fabs(value) > 1e15)
            return {};
        // Halves go to the even neighbour (banker's rounding), as the stored codes have always been read.
        const qint64 whole = qint64(std::nearbyint(value));
        // The magnitude is padded to three digits and the sign is put back in front. So '7' gives
        // 007, '2.5' gives 002 and '-12' gives -012, followed by the two ddMMyy dates.
        code = QString::number(whole < 0 ? -whole : whole).rightJustified(3, u'0');
        if (whole < 0)
            code.prepend(u'-');
    }
    return u"st_"_s + code + from.toString(u"ddMMyy"_s) + to.toString(u"ddMMyy"_s) + u".zip"_s;
}

FundExport::FundExport(FundExportRequest request)
    : m_request(std::move(request)), m_archivePath([this] {
          const QString name = archiveName(m_request.institutionCode, m_request.from, m_request.to);
          return name.isEmpty() ? QString() : QDir(m_request.dataDir).filePath(name);
      }()),
      m_zip(m_archivePath)
{
}

bool FundExport::copyArchive(const QStringList &parts, const QString &target, QString *error)
{
    // naming is used only for its part-naming rule, so the target's parts get the same names the
    // archiver would give them.
    const archive::ZipWriter naming(target);
    const int count = int(parts.size());
    QStringList written;
    const auto undo = [&](const QString &why) {
        for (const QString &done : std::as_const(written))
            QFile::remove(done);
        *error = why;
        return false;
    };
    for (int i = 0; i < count; ++i) {
        const QString to = naming.partPath(i + 1, count);
        // A part whose target is the same file stops the whole copy, and the parts already copied
        // are removed.
        if (QFileInfo(parts.at(i)) == QFileInfo(to))
            return undo(u"Файл нельзя скопировать сам в себя: %1"_s.arg(QDir::toNativeSeparators(to)));
        // Copied beside the target first, so that a failed copy leaves an older file of that name as it was.
        const QString temporary = to + u".~copy"_s;
        QFile::remove(temporary);
        QFile source(parts.at(i));
        if (!source.copy(temporary))
            return undo(source.errorString());
        // Unlike QFile::rename, this replaces an existing file in one step.
        std::error_code failed;
        std::filesystem::rename(QFile::encodeName(temporary).toStdString(), QFile::encodeName(to).toStdString(),
                                failed);
        if (failed) {
            QFile::remove(temporary);
            return undo(QString::fromLocal8Bit(failed.message()));
        }
        // undo removes only targets that were fully replaced. By then these have overwritten any
        // older files of the same names.
        written.append(to);
    }
    // Parts of an older, longer archive of the target's name would make it unreadable.
    for (int number = count; QFile::exists(naming.partPath(number, number + 1)); ++number)
        QFile::remove(naming.partPath(number, number + 1));
    return true;
}

void FundExport::requestCancel()
{
    // Every step polls the flag. The archiver is told directly, so a packing already under way
    // stops without waiting for a check.
    m_cancel = true;
    m_zip.requestStop();
}

FundExport::Outcome FundExport::run()
{
    // The results of an earlier run are cleared but m_cancel is not, so a cancel already requested
    // ends this run at its first check.
    m_error.clear();
    m_parts.clear();
    m_ids.clear();
    m_tablesDone = 0;
    gauge(0);
    if (m_request.to < m_request.from) {
        m_error = badPeriodMessage();
        return Outcome::BadPeriod;
    }
    if (m_archivePath.isEmpty())
        return fail(u"Код ЛПУ в Init.dbf не является числом: «%1»"_s.arg(m_request.institutionCode.trimmed()));

    // Leftovers of dead exports are swept away before this job's folder is made. The folder name
    // carries this process's ID, so a later sweep can tell whether the folder is orphaned.
    removeAbandonedWorkFolders();
    QTemporaryDir work(QDir(QDir::tempPath())
                           .filePath(u"%1%2-XXXXXX"_s.arg(kWorkFolderPrefix).arg(QCoreApplication::applicationPid())));
    if (!work.isValid())
        return fail(u"Не удалось создать временную папку для выгрузки: %1"_s.arg(work.errorString()));
    const Outcome outcome = exportInto(work.path());
    // A cancel from any step is reported with one fixed message.
    if (outcome == Outcome::Cancelled)
        m_error = cancelledMessage();
    status({});
    // The work folder is removed whatever the outcome. A removal failure only turns Done into
    // Failed, because every other outcome already has its own message.
    if (!work.remove() && outcome == Outcome::Done) {
        return fail(u"Архив %1 создан, но не удалось удалить временную папку %2 с копиями таблиц"_s.arg(
            QDir::toNativeSeparators(m_archivePath), QDir::toNativeSeparators(work.path())));
    }
    return outcome;
}

FundExport::Outcome FundExport::exportInto(const QString &workDir)
{
    const QString from = localsql::SqlEscape::date(m_request.from);
    const QString to = localsql::SqlEscape::date(m_request.to);
    // Both bounds are inclusive. The stay's id must also be positive.
    QString condition = u" ((out_stac >= "_s + from + u" and out_stac <= "_s + to + u" and RES_LECEN <> 6)"_s +
                        u" or (dz >=  "_s + from + u" and dz<= "_s + to + u" and RES_LECEN = 6)) and id >0"_s;
    if (!resolveInsurer(&condition))
        return Outcome::Failed;

    if (m_cancel)
        return Outcome::Cancelled;
    status(u"Выборка данных из Stacion"_s);
    if (!selectStays(condition))
        return m_cancel ? Outcome::Cancelled : Outcome::Failed;
    // If no stay is selected, the job ends as Empty before any table file or archive is touched.
    if (m_ids.isEmpty()) {
        m_error = emptyMessage();
        return Outcome::Empty;
    }

    QStringList idTexts;
    idTexts.reserve(m_ids.size());
    for (const qint64 id : std::as_const(m_ids))
        idTexts.append(QString::number(id));
    // Dependent tables are selected by the stays' IDs written out in full, for example 'id in (5,
    // 9, 12)'. The census table is selected instead by its t_day falling within the period.
    const QString byStay = u"id in ("_s + idTexts.join(u", "_s) + u')';
    const QString byDay = u"t_day >="_s + from + u" and t_day <= "_s + to;

    QStringList files;
    for (const Table &table : kTables) {
        if (m_cancel)
            return Outcome::Cancelled;
        // A false return counts as Cancelled when the flag is set, because copyTable returns false
        // on a cancel without setting an error.
        if (!copyTable(table, table.census ? byDay : byStay, workDir, &files))
            return m_cancel ? Outcome::Cancelled : Outcome::Failed;
        gauge(++m_tablesDone);
    }
    // Reference files are added by path from the data directory, without being copied.
    for (const char16_t *book : kBooks)
        files.append(dataFile(m_request.dataDir, fromUtf16(book)));

    if (m_cancel)
        return Outcome::Cancelled;
    // The old archive is removed only after every table is copied, so a job that fails before
    // packing leaves the previous archive in place.
    removeArchive();
    status(u"Упаковка файлов в архив"_s);
    if (!pack(files))
        return m_cancel ? Outcome::Cancelled : Outcome::Failed;
    return Outcome::Done;
}

bool FundExport::resolveInsurer(QString *condition)
{
    const QString home = QString::fromUtf16(db::kHomeTerritory);
    // All adds no condition. OutOfRegion keeps stays whose POL_OBL differs from the home code. One
    // loads company.dbf to find the chosen insurer.
    switch (m_request.insurers) {
    case FundExportRequest::Insurers::All:
        return true;
    case FundExportRequest::Insurers::OutOfRegion:
        *condition += u" and POL_OBL<>"_s + home;
        return true;
    case FundExportRequest::Insurers::One:
        break;
    }
    ExportInsurers insurers;
    if (!insurers.load(m_request.companyFile)) {
        fail(insurers.errorString());
        return false;
    }
    if (const ExportInsurers::Insurer *insurer = insurers.find(m_request.insurerName))
        *condition += u" and POLIS="_s + localsql::SqlEscape::literal(insurer->code);
    else
        *condition += u" and POL_OBL="_s + home;
    return true;
}

bool FundExport::selectStays(const QString &condition)
{
    localsql::SqlDatabase sql(m_request.dataDir);
    const QString home = QString::fromUtf16(db::kHomeTerritory);
    const IdentificationFilter filter = m_request.identification;
    const localsql::SqlResult result = sql.exec(
        u"select ID, MCOD, POLIS, POL_OBL, HASH from stacion where"_s + condition, {}, [&](const QVariantList &row) {
            const QString id = db::stayIdText(row.at(0).toDouble());
            const QString mcod = row.at(1).toString().trimmed();
            const QString hash = row.at(4).toString().trimmed();
            // A stay counts as identified when its HASH matches either the stamp made with its
            // policy, or the stamp made without one when its POL_OBL is not the home code.
            const bool byPolicy = db::identificationStamp(id, mcod, row.at(2).toString()) == hash;
            const bool byOrganisation =
                db::identificationStamp(id, mcod, {}) == hash && row.at(3).toString().trimmed() != home;
            const bool identified = byPolicy || byOrganisation;
            // All keeps every stay. Identified keeps the identified stays, and any other filter
            // keeps the unidentified ones.
            if (filter == IdentificationFilter::All || (filter == IdentificationFilter::Identified) == identified)
                m_ids.append(id.toLongLong());
            // The callback returns the negation of m_cancel, so a cancel reaches the query row by
            // row.
            return !m_cancel;
        });
    if (!result.ok()) {
        fail(result.errorString());
        return false;
    }
    // The flag is checked again, because a query cut short by a cancel still reports ok.
    return !m_cancel;
}

bool FundExport::copyTable(const Table &table, const QString &where, const QString &workDir, QStringList *files)
{
    const QString source = dataFile(m_request.dataDir, fromUtf16(table.source));
    if (table.selecting)
        status(fromUtf16(table.selecting));
    // All the selected rows are held in memory before the copy file is created.
    QList<QVariantList> rows;
    localsql::SqlDatabase sql(m_request.dataDir);
    const localsql::SqlResult result =
        sql.exec(u"select * from "_s + localsql::SqlEscape::path(source) + u" where "_s + where, {},
                 [&](const QVariantList &row) {
                     rows.append(row);
                     return !m_cancel;
                 });
    if (!result.ok()) {
        fail(result.errorString());
        return false;
    }
    if (m_cancel)
        return false;

    status(fromUtf16(table.structure));
    const QString target = QDir(workDir).filePath(fromUtf16(table.entry));
    {
        xbase::DbfTable original;
        // The original is opened read-only, only so its structure can be copied, and it is closed
        // when this block ends.
        xbase::XbaseStatus done = original.open(source, xbase::DbfOpenMode::ReadOnly);
        if (done)
            done = original.copyStructure(target);
        if (!done) {
            fail(xbase::userErrorText(done.error(), QDir::toNativeSeparators(done ? target : source)));
            return false;
        }
    }

    status(fromUtf16(table.copying));
    xbase::DbfTable copy;
    const auto copyFailed = [&](const xbase::XbaseError &error) {
        fail(xbase::userErrorText(error, QDir::toNativeSeparators(target)));
        return false;
    };
    if (const xbase::XbaseStatus opened = copy.open(target, xbase::DbfOpenMode::Exclusive); !opened)
        return copyFailed(opened.error());
    if (const xbase::XbaseStatus bulk = copy.beginBulkAppend(); !bulk)
        return copyFailed(bulk.error());
    // Each result column is matched by name to a field of the copy. A column the copy lacks gets
    // -1, and its values are dropped.
    QList<int> fieldOf;
    for (const localsql::SqlResultColumn &column : result.columns)
        fieldOf.append(copy.fieldIndex(column.name));
    for (qsizetype r = 0; r < rows.size(); ++r) {
        // The flag is checked only at rows 0, 256, 512 and so on, which keeps the check off most
        // appends.
        if (r % kCancelGrain == 0 && m_cancel)
            return false;
        xbase::DbfRecord record = copy.newRecord();
        const QVariantList &row = rows.at(r);
        for (qsizetype c = 0; c < row.size() && c < fieldOf.size(); ++c) {
            if (fieldOf.at(c) < 0)
                continue;
            if (const xbase::XbaseStatus set = record.setValue(fieldOf.at(c), row.at(c)); !set)
                return copyFailed(set.error());
        }
        if (const auto appended = copy.appendRecord(record); !appended)
            return copyFailed(appended.error());
    }
    if (const xbase::XbaseStatus ended = copy.endBulkAppend(); !ended)
        return copyFailed(ended.error());
    // Only a table file written to the end is added to the list to be packed.
    copy.close();
    files->append(target);
    return true;
}

bool FundExport::pack(const QStringList &files)
{
    // The gauge runs from 0 to TableCount over the tables, then shows TableCount plus the packing
    // percent. With eight tables, an archive packed halfway shows 58.
    m_zip.setPartSize(m_request.partSize);
    m_zip.setCompressionLevel(6);
    m_zip.setProgressHandler([this](int percent) {
        // A cancel that came just as the packing began reaches the archiver here.
        if (m_cancel)
            m_zip.requestStop();
        gauge(TableCount + percent);
    });
    m_packing = true;
    const bool packed = m_zip.write(files);
    m_packing = false;
    if (!packed) {
        // A stop caused by a cancel leaves m_error empty here, and run sets the cancel message
        // afterwards.
        if (!m_cancel)
            fail(m_zip.errorString());
        return false;
    }
    // The paths of the written parts are kept for the caller.
    m_parts = m_zip.partPaths();
    return true;
}

// An older archive of the same name goes before the packing starts, parts and all.
void FundExport::removeArchive() const
{
    // The single-file name is removed first, then the non-final part names numbered from 1 until
    // one is missing.
    QFile::remove(m_archivePath);
    for (int number = 1;; ++number) {
        const QString part = m_zip.partPath(number, number + 1);
        if (!QFile::exists(part))
            break;
        QFile::remove(part);
    }
}

void FundExport::status(const QString &text)
{
    if (m_status)
        m_status(text);
}

void FundExport::gauge(int position)
{
    if (m_gauge)
        m_gauge(position);
}

FundExport::Outcome FundExport::fail(const QString &error)
{
    m_error = error;
    return Outcome::Failed;
}

} // namespace exchange
