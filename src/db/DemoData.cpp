/*
 * Builds a demo data directory from CSV sources. Each source becomes a DBF table in the
 * subdirectory its name selects, with the production tags the reference books need. After the
 * sources come the form 14 template, the district list, empty data tables, the insured persons'
 * base with its two indexes, the stays, the help file and, last, the init table. DemoPeople
 * supplies persons and stays. The init table's counters come from what was written before it (the
 * last stay ID, the largest department TIP, the chosen institution code), so it has to stay last.
 * writeOldLayout runs write and then rewrites four tables and holiday into an older shape; every
 * step stops at the first failure and leaves its text in *error.
 */
#include "DemoData.h"

#include "CsvTable.h"
#include "DbfRawFile.h"
#include "DbfTable.h"
#include "DemoForm14Template.h"
#include "DemoPeople.h"
#include "FileNames.h"
#include "HomeDistricts.h"
#include "TableLayouts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace db {

using xbase::DbfTable;
using xbase::DbfTagInfo;

namespace {

// An empty sourceDir means the CSVs compiled into the program's resources, under ":/demo".
QString sourceDirOf(const DemoData::Options &options)
{
    return options.sourceDir.isEmpty() ? QStringLiteral(":/demo") : options.sourceDir;
}

// Where a source table goes: the external bases, the data directory, the fund's list, or the reference books.
QString targetSubdir(const QString &baseName)
{
    // Names are compared in lower case, so "LPU.csv" and "lpu.csv" go to the same place. For
    // example "polis" gives "bases", "mo" gives "sprav_OMS/xml", mes and reanim give an empty
    // subdirectory (the root itself), and any other name gives "sprav".
    const QString name = baseName.toLower();
    static const QStringList bases = {QStringLiteral("nozolog"), QStringLiteral("company"), QStringLiteral("terr"),
                                      QStringLiteral("lpu"),     QStringLiteral("socium"),  QStringLiteral("koiki"),
                                      QStringLiteral("polis")};
    if (bases.contains(name))
        return QStringLiteral("bases");
    if (name == u"mes" || name == u"reanim")
        return {};
    if (name == u"mo")
        return QStringLiteral("sprav_OMS/xml");
    return QStringLiteral("sprav");
}

// Production tags the reference books are opened on.
QList<DbfTagInfo> tagsOf(const QString &baseName)
{
    // Builds a one-tag list whose key expression is the tag's own name, so each tag indexes the
    // single field it is named after.
    const auto tag = [](const char16_t *name, bool unique = false) {
        DbfTagInfo t;
        t.name = QString::fromUtf16(name);
        t.expression = t.name;
        t.unique = unique;
        return QList<DbfTagInfo>{t};
    };
    const QString name = baseName.toLower();
    // Only anest and mes get unique tags; names not listed here get no tags at all.
    if (name == u"kategory")
        return tag(u"VALUES");
    if (name == u"otdel" || name == u"lst_koiki")
        return tag(u"TIP");
    if (name == u"nastr")
        return tag(u"ID_OTDEL");
    if (name == u"lst_oper" || name == u"compoper" || name == u"travma")
        return tag(u"ID");
    if (name == u"anest")
        return tag(u"ID", true);
    if (name == u"zapoln")
        return tag(u"ID");
    if (name == u"mes")
        return tag(u"KOD", true);
    return {};
}

// Stores the text when the caller gave an error pointer and returns false, so each failing step
// can end with return fail(...).
bool fail(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

bool appendRows(DbfTable &table, const QList<QStringList> &rows, QString *error)
{
    // Cells are matched to fields by position: column i of a row fills field i of the table, in
    // the order the CSV header defined them.
    for (const QStringList &row : rows) {
        auto record = table.newRecord();
        for (int i = 0; i < row.size(); ++i) {
            QVariant value = row[i];
            const auto &field = table.fields()[i];
            // A blank cell leaves the field as newRecord made it, so empty dates, logicals and
            // numbers are not parsed into invalid dates, false or zero.
            if (row[i].trimmed().isEmpty())
                continue;
            if (field.type == 'D')
                value = QDate::fromString(row[i].trimmed(), Qt::ISODate);
            else if (field.type == 'L')
                value = row[i].trimmed().toUpper().startsWith(u'T');
            else if (field.type == 'N')
                value = row[i].trimmed().toDouble();
            // The error is prefixed with the table's file name so the failing source can be found.
            if (const auto set = record.setValue(i, value); !set)
                return fail(error, table.fileName() + QStringLiteral(": ") + set.errorString());
        }
        if (const auto appended = table.appendRecord(record); !appended)
            return fail(error, appended.errorString());
    }
    return true;
}

bool writeTable(const QString &path, const QList<xbase::DbfField> &fields, const QList<DbfTagInfo> &tags,
                const QList<QStringList> &rows, QString *error)
{
    // Any earlier table at the path is deleted first, so running write again replaces it instead
    // of adding to it.
    QFile::remove(path);
    if (const auto created = DbfTable::create(path, fields, tags); !created)
        return fail(error, created.errorString());
    DbfTable table;
    if (const auto opened = table.open(path, xbase::DbfOpenMode::Exclusive); !opened)
        return fail(error, opened.errorString());
    // Rows go in between beginBulkAppend and endBulkAppend, and the tags are brought up to date
    // when the bulk ends. flush follows so the file is complete on disk before the next table is
    // written.
    if (const auto bulk = table.beginBulkAppend(); !bulk)
        return fail(error, bulk.errorString());
    if (!appendRows(table, rows, error))
        return false;
    if (const auto ended = table.endBulkAppend(); !ended)
        return fail(error, ended.errorString());
    if (const auto flushed = table.flush(); !flushed)
        return fail(error, flushed.errorString());
    return true;
}

// The whole source is read as UTF-8 and parsed by CsvTable; a missing file or bad CSV fails with
// the file's name in front.
bool readSource(const QString &path, CsvTable *table, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(error, file.fileName() + QStringLiteral(": ") + file.errorString());
    QString why;
    if (!CsvTable::parse(QString::fromUtf8(file.readAll()), table, &why))
        return fail(error, file.fileName() + QStringLiteral(": ") + why);
    return true;
}

// One row of the init table: its SELECT group, its ID key and its PATH value, written as three
// text columns in that order.
struct InitRow
{
    int select;
    QString id;
    QString path;
};

} // namespace

bool DemoData::write(const QString &directory, const Options &options, const Progress &progress, QString *error)
{
    // Progress is optional; say does nothing when no callback was given.
    const auto say = [&](const QString &text) {
        if (progress)
            progress(text);
    };
    QDir root(directory);
    // mkpath on "." makes the directory itself; the three subdirectories are the ones targetSubdir
    // can return besides the root.
    for (const char16_t *sub : {u".", u"sprav", u"sprav_OMS/xml", u"bases"})
        if (!root.mkpath(QString::fromUtf16(sub)))
            return fail(error, QStringLiteral("Не удалось создать каталог ") + root.filePath(QString::fromUtf16(sub)));

    // Reference books and external bases from their sources.
    const QDir sources(sourceDirOf(options));
    // Sources are taken in name order, so the tables are written in the same order on every run.
    const QStringList csvFiles = sources.entryList({QStringLiteral("*.csv")}, QDir::Files, QDir::Name);
    if (csvFiles.isEmpty())
        return fail(error, QStringLiteral("Нет исходных файлов демонстрационных данных в ") + sources.path());
    QStringList written;
    QList<QStringList> lpuRows;
    int lastDepartment = 0;
    // Each CSV becomes a table of its own base name in its target subdirectory, replacing any
    // table already there.
    for (const QString &csv : csvFiles) {
        CsvTable table;
        if (!readSource(sources.filePath(csv), &table, error))
            return false;
        const QString base = QFileInfo(csv).completeBaseName();
        const QString subdir = targetSubdir(base);
        const QString target = root.filePath((subdir.isEmpty() ? QString() : subdir + u'/') + base + QStringLiteral(".dbf"));
        say(QStringLiteral("Запись ") + QDir(directory).relativeFilePath(target));
        if (!writeTable(target, table.fields, tagsOf(base), table.rows, error))
            return false;
        // written collects lower-case base names so the empty-table pass below skips tables a
        // source already filled.
        written << base.toLower();
        if (base.toLower() == u"lpu")
            lpuRows = table.rows;
        // The next free department number comes from the largest TIP in otdel. With TIP values 1
        // to 12 the init table gets otdel 13. With no TIP field the index equals the field count,
        // no row is that long, lastDepartment stays 0 and otdel becomes 1.
        if (base.toLower() == u"otdel") {
            const int tip = int(std::find_if(table.fields.cbegin(), table.fields.cend(),
                                             [](const auto &f) { return f.name == u"TIP"; }) -
                                table.fields.cbegin());
            for (const auto &row : table.rows)
                if (tip < row.size())
                    lastDepartment = std::max(lastDepartment, row[tip].toInt());
        }
    }

    // The form 14 workbook template of the installation.
    say(QStringLiteral("Запись sprav/F14.xlsx"));
    // The template is built from its own CSV of cells, not through writeTable.
    if (!writeForm14Template(sources.filePath(QStringLiteral("templates/F14.csv")),
                             root.filePath(QStringLiteral("sprav/F14.xlsx")), error))
        return false;

    // The stay card's district list: the towns and districts the persons' localities lie in.
    CsvTable districts;
    if (!readSource(sources.filePath(QStringLiteral("names/districts.csv")), &districts, error))
        return false;
    say(QStringLiteral("Запись sprav/") + QString::fromUtf16(kHomeDistrictsFile));
    // The district list uses the layout homeDistrictFields gives, with no tags.
    if (!writeTable(root.filePath(QStringLiteral("sprav/") + QString::fromUtf16(kHomeDistrictsFile)),
                    homeDistrictFields(), {}, districts.rows, error))
        return false;

    // Tables of the data directory that no source supplies start empty.
    for (const TableLayout &layout : dataDirectoryLayouts()) {
        const QString base = QFileInfo(layout.fileName).completeBaseName().toLower();
        // The init table is skipped here because it is written last, once the counters it holds
        // are known.
        if (written.contains(base) || base == u"init")
            continue;
        // Each of these tables is created empty with its layout's tags. writeStays later opens the
        // stay tables among them for appending, so this pass must run before it.
        if (!writeTable(root.filePath(layout.fileName), layout.fields, layout.tags, {}, error))
            return false;
    }

    // The institution this installation is: the first central district hospital of the list.
    QString lpuCode = lpuRows.isEmpty() ? QStringLiteral("1") : lpuRows.first().first();
    // lpuCode falls back to "1" when lpu.csv gave no rows, and otherwise starts as the first row's
    // first column. The loop then takes the first row whose second column, upper-cased, contains
    // "ЦРБ".
    for (const auto &row : lpuRows)
        if (row.size() > 1 && row[1].toUpper().contains(u"ЦРБ")) {
            lpuCode = row[0];
            break;
        }

    say(QStringLiteral("Запись застрахованных и случаев лечения"));
    DemoPeople people(sources, options.seed);
    if (!people.load(error))
        return false;
    // A scale below 1 counts as 1; scale 3 writes 6,000 persons and 300 stays.
    const int persons = 2000 * std::max(1, options.scale);
    const int stays = 100 * std::max(1, options.scale);
    const QString polis = root.filePath(QStringLiteral("bases/polis.dbf"));
    // writePolis also fills the person list that writeStays draws from, so it must come first.
    if (!people.writePolis(polis, persons, progress, error))
        return false;
    // The base arrives with its indexes, newer than itself, so the first opening need not build them.
    const struct
    {
        const char16_t *file;
        const char16_t *key;
    } indexes[] = {{u"Polis.ntx", u"Seria+Number"}, {u"polis_fio.ntx", u"Family+Name+Father"}};
    // Each .ntx index is built over bases/polis.dbf with its key expression, after the base is
    // complete.
    for (const auto &index : indexes) {
        const QString file = QString::fromUtf16(index.file);
        say(QStringLiteral("Построение индекса ") + file.toLower());
        if (const auto built = xbase::Sost_clipper_index(root.filePath(QStringLiteral("bases/") + file), polis,
                                                         QString::fromUtf16(index.key));
            !built)
            return fail(error, built.errorString());
    }
    // lastId receives the ID of the last stay written, which becomes the init table's recno.
    qint64 lastId = 0;
    if (!people.writeStays(directory, lpuCode, stays, &lastId, progress, error))
        return false;

    const QString bases = QStringLiteral("bases\\");
    // recno holds the last stay ID and otdel the next department number, so records the program
    // adds later continue after the demo's.
    QList<InitRow> init = {{0, QStringLiteral("lpu"), lpuCode.trimmed()},
                           {0, QStringLiteral("recno"), QString::number(lastId)},
                           {0, QStringLiteral("otdel"), QString::number(lastDepartment + 1)},
                           {9, QStringLiteral("tipstac"), QStringLiteral("1")}};
    // Each external base gets a group-1 row whose path is the bases directory, written with a
    // backslash separator.
    for (const char16_t *base : {u"nozolog.dbf", u"company.dbf", u"terr.dbf", u"lpu.dbf", u"socium.dbf",
                                 u"polis.dbf", u"koiki.dbf"})
        init.append({1, QString::fromUtf16(base), bases});
    init.append({3, QStringLiteral("addr"), QStringLiteral("г. Заречный, ул. Больничная, 1")});
    init.append({3, QStringLiteral("tel"), QStringLiteral("84951234567")});
    init.append({3, QStringLiteral("inn"), QStringLiteral("5012345678")});
    init.append({4, QStringLiteral("naim"), QStringLiteral("Территориальный фонд ОМС")});
    init.append({4, QStringLiteral("addr"), QStringLiteral("г. Областной, пр. Ленина, 10")});
    init.append({4, QStringLiteral("tel"), QStringLiteral("84957654321")});
    init.append({4, QStringLiteral("inn"), QStringLiteral("5098765432")});
    QList<QStringList> initRows;
    for (const InitRow &row : init)
        initRows.append({QString::number(row.select), row.id, row.path});
    // The help text the program shows from its data directory.
    const QString help = root.filePath(QStringLiteral("medarok.HLP"));
    // QFile::copy does not overwrite an existing file, hence the remove. setPermissions then gives
    // the owner read-write access and group and others read access, whatever the source's
    // permissions were.
    QFile::remove(help);
    if (!QFile::copy(sources.filePath(QStringLiteral("medarok.HLP")), help))
        return fail(error, QStringLiteral("Не удалось записать ") + help);
    QFile::setPermissions(help, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    // The init table is written without tags, from the rows assembled above.
    const TableLayout initTable = initLayout();
    return writeTable(root.filePath(initTable.fileName), initTable.fields, {}, initRows, error);
}

// Starts from a complete current directory, written without progress, and then takes parts of it
// back to the older shape.
bool DemoData::writeOldLayout(const QString &directory, const Options &options, QString *error)
{
    if (!write(directory, options, {}, error))
        return false;
    // Tables as an older version left them: narrower diagnosis fields, fields that came later missing,
    // the sheet's old columns, the stay table without its index file. The demo rows move over with every
    // value the old field can hold.
    const QDir root(directory);
    // For each old layout, the rows are read from the current table as text, the index file is
    // deleted, and the table is rewritten with the old fields only and no tags.
    for (const TableLayout &old : {oldStacionLayout(), oldMtlLayout(), oldDeathLayout(), oldParentsLayout()}) {
        const QString path = xbase::FileNames::resolve(root.filePath(old.fileName));
        QList<QStringList> rows;
        {
            DbfTable current;
            if (const auto opened = current.open(path, xbase::DbfOpenMode::ReadOnly); !opened)
                return fail(error, opened.errorString());
            // Record numbers start at 1.
            for (qint64 recno = 1; recno <= current.recordCount(); ++recno) {
                const auto record = current.readRecord(recno);
                if (!record)
                    return fail(error, record.errorString());
                QStringList row;
                for (const auto &field : old.fields) {
                    QVariant value = record.value().value(field.name);
                    // STANDART and DIAGNOZ have no field of that name in the current table, so
                    // their values come from KOD_MES and STAC_DIAG.
                    if (field.name == u"STANDART")
                        value = record.value().value(u"KOD_MES");
                    else if (field.name == u"DIAGNOZ")
                        value = record.value().value(u"STAC_DIAG");
                    // Dates become ISO text, which appendRows parses back into a date for a D
                    // field.
                    QString text = value.typeId() == QMetaType::QDate ? value.toDate().toString(Qt::ISODate)
                                                                       : value.toString();
                    // A value the old field cannot hold stays blank.
                    if (!field.encode(value))
                        text.clear();
                    row << text;
                }
                rows << row;
            }
        }
        // The .mdx sibling is deleted so the rewritten table has no index file left from the
        // current layout.
        QFile::remove(xbase::FileNames::sibling(path, QStringLiteral("mdx")));
        if (!writeTable(path, old.fields, {}, rows, error))
            return false;
    }
    // holiday without its IDENT field.
    const QString holiday = root.filePath(QStringLiteral("sprav/holiday.dbf"));
    DbfTable table;
    // When holiday cannot be opened or already lacks IDENT, nothing is changed and the call still
    // succeeds.
    if (const auto opened = table.open(holiday, xbase::DbfOpenMode::Exclusive); opened && table.field(u"IDENT")) {
        if (const auto dropped = table.dropField(u"IDENT"); !dropped)
            return fail(error, dropped.errorString());
    }
    return true;
}

} // namespace db
