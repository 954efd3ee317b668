/*
 * Builds a data directory of empty stay, operation, death and census DBF tables for
 * statistical-form tests, with a sprav folder of reference tables, and appends rows to them.
 * Reference tables are written from CSV text that CsvTable parses. The add methods start from
 * default fields, apply the caller's fields over them, and append one record through append.
 * Nothing throws: each failure goes to fail, which keeps only the first message in m_error.
 */
#include "StatFormFixture.h"

#include "CsvTable.h"
#include "DemoForm14Template.h"
#include "TableLayouts.h"

#include "DbfTable.h"
#include "FileNames.h"

#include <QDir>
#include <QFile>

using namespace Qt::StringLiterals;

namespace {

QString demoSource(const QString &name)
{
    // A file under data/demo of the source tree, whose path is fixed at compile time by
    // MEDAROK_SOURCE_DIR.
    return QStringLiteral(MEDAROK_SOURCE_DIR "/data/demo/") + name;
}

QString readText(const QString &path)
{
    QFile file(path);
    // Returns an empty string when the file cannot be opened.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

StatFormFixture::StatFormFixture(const QString &dir) : m_dir(dir)
{
    QDir(dir).mkpath(u"sprav"_s);
    for (const db::TableLayout &layout : {db::stacionLayout(), db::operatLayout(), db::deathLayout(), db::todayLayout()})
        if (const auto created = xbase::DbfTable::create(QDir(dir).filePath(layout.fileName), layout.fields, layout.tags);
            !created)
            fail(created.errorString());
    // A holiday table with a single row, "01.01".
    writeSpravTable(u"holiday.DBF"_s, u"DATA:C:5,IDENT:N:1:0\n01.01,1\n"_s);
}

void StatFormFixture::fail(const QString &text)
{
    // Later errors are dropped, so the kept message points at the first cause.
    if (m_error.isEmpty())
        m_error = text;
}

// Removes any existing file first, so writing a table again replaces it. Empty CSV cells are left
// unset, N fields get doubles and other fields strings, and cells beyond the field list are
// ignored.
void StatFormFixture::writeSpravTable(const QString &file, const QString &csv)
{
    db::CsvTable table;
    QString why;
    if (!db::CsvTable::parse(csv, &table, &why))
        return fail(file + u": "_s + why);
    const QString path = QDir(spravDir()).filePath(file);
    QFile::remove(path);
    if (const auto created = xbase::DbfTable::create(path, table.fields); !created)
        return fail(created.errorString());
    for (const QStringList &row : table.rows) {
        QVariantMap fields;
        for (int i = 0; i < row.size() && i < table.fields.size(); ++i)
            if (!row[i].isEmpty())
                fields.insert(table.fields[i].name, table.fields[i].type == 'N' ? QVariant(row[i].toDouble()) : QVariant(row[i]));
        append(u"sprav/"_s + file, fields);
    }
}

void StatFormFixture::useDemoDefinitions()
{
    // The four definition tables come from the demo CSVs, and F14.xlsx is written from the demo
    // template's CSV.
    for (const QString &name : {u"Forms"_s, u"strings"_s, u"zapoln"_s, u"F4000"_s})
        writeSpravTable(name + u".dbf"_s, readText(demoSource(name + u".csv"_s)));
    QString error;
    if (!db::writeForm14Template(demoSource(u"templates/F14.csv"_s), QDir(spravDir()).filePath(u"F14.xlsx"_s), &error))
        fail(error);
}

void StatFormFixture::append(const QString &file, const QVariantMap &fields)
{
    xbase::DbfTable table;
    // The path is taken relative to the fixture's directory and resolved by FileNames::resolve.
    // The first field that cannot be set ends the call without appending the record.
    if (const auto opened = table.open(xbase::FileNames::resolve(QDir(m_dir).filePath(file))); !opened)
        return fail(opened.errorString());
    auto record = table.newRecord();
    for (auto it = fields.cbegin(); it != fields.cend(); ++it)
        if (const auto set = record.setValue(it.key(), it.value()); !set)
            return fail(file + u": "_s + it.key() + u": "_s + set.errorString());
    if (const auto appended = table.appendRecord(record); !appended)
        fail(appended.errorString());
}

qint64 StatFormFixture::addStay(const QVariantMap &fields)
{
    // IDs come from m_lastId, so stays get 1, 2, 3 and so on unless fields supply an ID. Even
    // then, m_lastId still advances and the caller's ID is returned.
    QVariantMap stay = {{u"ID"_s, ++m_lastId},       {u"TIP_STAC"_s, 1},           {u"POL"_s, 1},
                        {u"DR"_s, QDate(1980, 5, 10)}, {u"IN_STAC"_s, QDate(2025, 1, 10)}, {u"OUT_STAC"_s, QDate(2025, 1, 20)},
                        {u"RES_LECEN"_s, 1},         {u"ISHOD_LECE"_s, 1},        {u"NUM_KARTA"_s, 0},
                        {u"STAC_DIAG"_s, u"I10"_s},  {u"PROFILE"_s, 1},           {u"G_S"_s, 1}};
    for (auto it = fields.cbegin(); it != fields.cend(); ++it)
        stay.insert(it.key(), it.value());
    // A death with no DZ of its own gets DZ equal to OUT_STAC.
    if (stay.value(u"RES_LECEN"_s).toInt() == 6 && !fields.contains(u"DZ"_s))
        stay.insert(u"DZ"_s, stay.value(u"OUT_STAC"_s));
    append(u"STACION.DBF"_s, stay);
    return stay.value(u"ID"_s).toLongLong();
}

void StatFormFixture::addOperation(qint64 id, int operation, const QString &complication)
{
    QVariantMap row = {{u"ID"_s, id}, {u"OPERATION"_s, operation}};
    // COMPLIC is written only when a complication is given.
    if (!complication.isEmpty())
        row.insert(u"COMPLIC"_s, complication);
    append(u"OPERAT.DBF"_s, row);
}

void StatFormFixture::addDeath(qint64 id, const QDate &opening)
{
    QVariantMap row = {{u"ID"_s, id}};
    // OPENING is written only for a valid date.
    if (opening.isValid())
        row.insert(u"OPENING"_s, opening);
    append(u"DEATH.DBF"_s, row);
}

void StatFormFixture::addCensus(const QVariantMap &fields)
{
    // Defaults to one bed in department 1 of the 24-hour type. Caller fields replace these
    // defaults.
    QVariantMap row = {{u"OTDELENIE"_s, 1}, {u"TIP_STAC"_s, 1}, {u"KOIKI"_s, 1}};
    for (auto it = fields.cbegin(); it != fields.cend(); ++it)
        row.insert(it.key(), it.value());
    append(u"ToDay.dbf"_s, row);
}
