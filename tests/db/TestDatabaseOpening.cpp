/*
 * Drives db::TData against demo directories that db::DemoData writes into temporary folders. It
 * then checks what DetectSprav, OpenFileBase, reindex and rebuildIndexes leave behind in the
 * tables, the Init counter, the index files and the error text. Most tests first alter the
 * directory (older layout, a half-run local-SQL sequence, patched record bytes, deleted or
 * truncated files, or a second DbfTable holding a table) and only then open it. The anonymous
 * helpers edit tables directly through DbfTable, so each TData built afterwards sees the edited
 * files. Results are cross-checked with DbfCheck, ShowDBFFile, raw header bytes, local SQL and,
 * when python3 has dbfread, an independent reader.
 */
#include "DemoData.h"
#include "TData.h"

#include "DbfCheck.h"
#include "DbfRawFile.h"
#include "DbfTable.h"
#include "Field.h"
#include "FileNames.h"
#include "Query.h"
#include "SqlDatabase.h"
#include "Table.h"

#include "../xbase/XbaseTestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using xbase::DbfOpenMode;
using xbase::DbfTable;

namespace {

// Joins a file name onto the directory and passes it through xbase::FileNames::resolve; the tests
// spell table files both as STACION.DBF and stacion.dbf and build table paths through this helper.
QString pathOf(const QString &dir, const QString &file)
{
    return xbase::FileNames::resolve(QDir(dir).filePath(file));
}

// Appends one row to a table of the directory, values by field name.
void appendRow(const QString &path, const QVariantMap &values)
{
    // Opens the table on its own, apart from any TData, so the row is on disk before a TData is
    // constructed. A failing QVERIFY here returns from this helper only, while QTest still records
    // the calling test as failed.
    DbfTable table;
    QVERIFY2(table.open(path), qPrintable(path));
    auto record = table.newRecord();
    // Each key must name a field of the table; the failing key is printed when setValue refuses
    // it.
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        QVERIFY2(record.setValue(it.key(), it.value()), qPrintable(it.key()));
    QVERIFY(table.appendRecord(record));
}

// Rewrites the PATH column of the Init.dbf row whose trimmed ID equals id. The tests keep the stay
// counter under the ID recno and table directories under a table's file name. Records are numbered
// from 1, so the scan runs up to recordCount inclusive; only the first matching row is changed,
// and QFAIL reports a missing one.
void setInit(const QString &dir, const QString &id, const QString &path)
{
    DbfTable init;
    QVERIFY(init.open(pathOf(dir, QStringLiteral("Init.dbf"))));
    for (qint64 recno = 1; recno <= init.recordCount(); ++recno) {
        auto record = init.readRecord(recno).value();
        if (record.value(u"ID").toString().trimmed() == id) {
            QVERIFY(record.setValue(u"PATH", path));
            QVERIFY(init.writeRecord(recno, record));
            return;
        }
    }
    QFAIL("no such Init row");
}

// Returns field names in header order, or an empty list when the table cannot be opened read-only,
// so callers fail on their membership or order checks rather than here.
QStringList fieldNames(const QString &path)
{
    DbfTable table;
    if (!table.open(path, DbfOpenMode::ReadOnly))
        return {};
    QStringList names;
    for (const auto &f : table.fields())
        names << f.name;
    return names;
}

} // namespace

// Each slot makes its own QTemporaryDir, so no files pass between tests; the folder is removed
// when the slot returns.
class TestDatabaseOpening : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void demoDirectoryOpens()
    {
        QTemporaryDir dir;
        QString error;
        QVERIFY2(db::DemoData::write(dir.path(), {}, {}, &error), qPrintable(error));

        QStringList statuses;
        db::TData data(dir.path());
        data.setStatusSink([&statuses](const QString &text) { statuses << text; });
        // DetectSprav runs before OpenFileBase; the status texts both calls send are gathered
        // through the sink, and two of them are checked below.
        QVERIFY(data.DetectSprav());
        QVERIFY2(data.OpenFileBase(), qPrintable(data.errorString()));
        QVERIFY(statuses.contains(QStringLiteral("Открытие справочных файлов")));
        QVERIFY(statuses.contains(QStringLiteral("Открытие файла MES.dbf")));
        QVERIFY(data.institutionName().toUpper().contains(QStringLiteral("ЦРБ")));
        // The opening leaves a medarok.ini at the top of the directory.
        QVERIFY(QFile::exists(dir.filePath(QStringLiteral("medarok.ini"))));

        // Every stay of the demo is visible and the counter stands at the last identifier.
        dataset::Table *stacion = data.stacion();
        QVERIFY(stacion->isActive());
        QCOMPARE(stacion->recordCount(), 100);
        // The Init counter is compared as text: 100 stays give the recno value "100".
        QCOMPARE(data.initValue(QStringLiteral("recno")), QStringLiteral("100"));
        // The details follow the current stay.
        QVERIFY(stacion->locate(QStringLiteral("ID"), {1}));
        // With the cursor on stay ID 1, the MTL dataset holds exactly one sheet, and its ID is 1.
        QCOMPARE(data.dataSet(QStringLiteral("MTL"))->recordCount(), 1);
        QCOMPARE(data.dataSet(QStringLiteral("MTL"))->fieldByName(QStringLiteral("ID"))->asInteger(), 1);
        // Only departments with bed profiles are shown.
        QVERIFY(data.table(QStringLiteral("Otdel"))->isFiltered());

        // An independent reader sees the same stays, texts in cp866 decoded.
        if (!xbasetest::pythonHasModule(QStringLiteral("dbfread")))
            QSKIP("python3-dbfread is not installed");
        // QSKIP above ends the test as skipped only after the earlier checks have passed. The
        // script prints three space-separated values: the row count, the smallest TIP_STAC and the
        // FAMILY of the row with ID 1.
        const auto oracle = xbasetest::runPython(
            QStringLiteral("import sys, dbfread\n"
                           "t = dbfread.DBF(sys.argv[1], encoding='cp866')\n"
                           "rows = list(t)\n"
                           "first = [r for r in rows if r['ID'] == 1][0]\n"
                           "print(len(rows), sorted(r['TIP_STAC'] for r in rows)[0], first['FAMILY'])\n"),
            {pathOf(dir.path(), QStringLiteral("STACION.DBF"))});
        QCOMPARE(oracle.exitCode, 0);
        const QStringList parts = QString::fromUtf8(oracle.out).trimmed().split(u' ');
        QCOMPARE(parts.value(0), QStringLiteral("100"));
        // The smallest stay type among all 100 rows must read as 1.
        QCOMPARE(parts.value(1), QStringLiteral("1"));
        // The cursor is placed on ID 1 again, so FAMILY comes from the same record the script
        // picked.
        QVERIFY(stacion->locate(QStringLiteral("ID"), {1}));
        QCOMPARE(parts.value(2), stacion->fieldByName(QStringLiteral("FAMILY"))->asString());
    }

    void oldLayoutIsUpgraded()
    {
        QTemporaryDir dir;
        QString error;
        // The older layout gives NAPR_DIAG the value 6 in ShowDBFFile, and MTL still carries
        // STANDART and DIAGNOZ.
        QVERIFY2(db::DemoData::writeOldLayout(dir.path(), {}, &error), qPrintable(error));
        const QString stacion = pathOf(dir.path(), QStringLiteral("STACION.DBF"));
        const QString mtl = pathOf(dir.path(), QStringLiteral("MTL.DBF"));
        QCOMPARE(xbase::ShowDBFFile(stacion, QStringLiteral("NAPR_DIAG")), 6);
        // Stay 500 holds codes that fill the old widths; its values must survive the widening.
        appendRow(stacion, {{QStringLiteral("ID"), 500}, {QStringLiteral("TIP_STAC"), 1},
                            {QStringLiteral("NAPR_DIAG"), QStringLiteral("A01.1")},
                            {QStringLiteral("NUMBER"), QStringLiteral("1234567890")}});
        // A stay with ID 0 has no identifier; the opening removes it, which the count of 101 below
        // relies on.
        appendRow(stacion, {{QStringLiteral("ID"), 0}, {QStringLiteral("TIP_STAC"), 1}});
        // Sheet 1200 carries the largest identifier in the directory, so the counter check below
        // expects 1200 rather than 500.
        appendRow(mtl, {{QStringLiteral("ID"), 1200}, {QStringLiteral("STANDART"), 123456},
                        {QStringLiteral("DIAGNOZ"), QStringLiteral("I10")}});
        // The counter is set to 100, below both new identifiers, so any rise comes from the
        // opening itself.
        setInit(dir.path(), QStringLiteral("recno"), QStringLiteral("100"));
        // Holiday has no IDENT field before the opening; the upgrade adds it and sets it to 1 in
        // every row.
        QVERIFY(!xbase::FindFieldDBFFile(pathOf(dir.path(), QStringLiteral("sprav/holiday.dbf")), QStringLiteral("IDENT")));

        db::TData data(dir.path());
        QVERIFY2(data.OpenFileBase(), qPrintable(data.errorString()));

        // Widened fields keep their values and move to the end; added fields are there.
        QCOMPARE(xbase::ShowDBFFile(stacion, QStringLiteral("NAPR_DIAG")), 7);
        // After the upgrade ShowDBFFile reports NAPR_DIAG 7, NUMBER 16 (still holding the
        // ten-digit value) and NOMIB 12.
        QCOMPARE(xbase::ShowDBFFile(stacion, QStringLiteral("NUMBER")), 16);
        QCOMPARE(xbase::ShowDBFFile(stacion, QStringLiteral("NOMIB")), 12);
        const QStringList fields = fieldNames(stacion);
        QVERIFY(fields.indexOf(QStringLiteral("NAPR_DIAG")) > fields.indexOf(QStringLiteral("DZ")));
        for (const char *added : {"HASH", "MCOD", "F_PLACEW", "NUM_KARTA", "VOV", "DATE_E"})
            QVERIFY2(fields.contains(QString::fromLatin1(added)), added);
        dataset::Table *stays = data.stacion();
        QCOMPARE(stays->recordCount(), 101); // the demo's stays and ours; the row without an identifier is gone
        QVERIFY(stays->locate(QStringLiteral("ID"), {500}));
        QCOMPARE(stays->fieldByName(QStringLiteral("NAPR_DIAG"))->asString(), QStringLiteral("A01.1"));
        QCOMPARE(stays->fieldByName(QStringLiteral("NUMBER"))->asString(), QStringLiteral("1234567890"));
        // A field added by the upgrade reads 0 in a row written before it existed.
        QCOMPARE(stays->fieldByName(QStringLiteral("NUM_KARTA"))->asInteger(), 0);
        // Header byte 28 is nonzero after the upgrade, so the header names a production index; an
        // older-layout table may have it at zero, as lostProductionIndexIsRebuilt handles.
        QVERIFY(xbase::ReadDBFHeader(stacion).value().at(28) != 0);

        // The sheet's old columns are migrated.
        const QStringList sheet = fieldNames(mtl);
        QVERIFY(!sheet.contains(QStringLiteral("STANDART")));
        QVERIFY(!sheet.contains(QStringLiteral("DIAGNOZ")));
        QVERIFY(sheet.contains(QStringLiteral("END")));
        QCOMPARE(xbase::ShowDBFFile(mtl, QStringLiteral("INTENSIV")), 2);
        QCOMPARE(xbase::ShowDBFFile(mtl, QStringLiteral("STAC_DIAG")), 7);
        DbfTable sheets;
        QVERIFY(sheets.open(mtl, DbfOpenMode::ReadOnly));
        // The appended sheet is the last record, so reading at recordCount reaches it. Its
        // STANDART value now sits in KOD_MES and its DIAGNOZ value in STAC_DIAG.
        const auto ours = sheets.readRecord(sheets.recordCount()).value();
        QCOMPARE(ours.value(u"KOD_MES").toDouble(), 123456.0);
        QCOMPARE(ours.value(u"STAC_DIAG").toString(), QStringLiteral("I10"));

        // The counter rises to the largest identifier of any table; holidays count as public ones.
        QCOMPARE(data.initValue(QStringLiteral("recno")), QStringLiteral("1200"));
        dataset::Table *holiday = data.table(QStringLiteral("Holiday"));
        QVERIFY(holiday->recordCount() > 0);
        // first() and next() return false once past the last row, which ends the loop.
        for (bool more = holiday->first(); more; more = holiday->next())
            QCOMPARE(holiday->fieldByName(QStringLiteral("IDENT"))->asInteger(), 1);

        // The upgraded directory is consistent, and a second start (while the first still runs) leaves its
        // current indexes alone.
        QCOMPARE(xbase::DbfCheck::checkDirectory(dir.path()), QStringList());
        // The MDX is copied byte for byte while data still holds the directory open; a second
        // TData opening the same directory must leave it unchanged.
        const QString mdx = xbase::FileNames::sibling(stacion, QStringLiteral("mdx"));
        QFile before(mdx);
        QVERIFY(before.open(QIODevice::ReadOnly));
        const QByteArray bytes = before.readAll();
        before.close();
        db::TData second(dir.path());
        QVERIFY2(second.OpenFileBase(), qPrintable(second.errorString()));
        QFile after(mdx);
        QVERIFY(after.open(QIODevice::ReadOnly));
        QCOMPARE(after.readAll(), bytes);
    }

    // Index files deleted by hand while the headers still name them: the upgrade statements run all the
    // same and the tags are rebuilt, so the program can start on such a directory.
    void lostProductionIndexIsRebuilt_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<bool>("oldLayout");
        // Four tables, each in both layouts, give eight rows.
        for (const char *table : {"STACION", "PARENTS", "DEATH", "MTL"}) {
            QTest::addRow("%s, old layout", table) << QString::fromLatin1(table) << true;
            QTest::addRow("%s, current layout", table) << QString::fromLatin1(table) << false;
        }
    }
    void lostProductionIndexIsRebuilt()
    {
        QFETCH(QString, table);
        QFETCH(bool, oldLayout);
        QTemporaryDir dir;
        QString error;
        QVERIFY2(oldLayout ? db::DemoData::writeOldLayout(dir.path(), {}, &error)
                           : db::DemoData::write(dir.path(), {}, {}, &error),
                 qPrintable(error));
        const QString dbf = pathOf(dir.path(), table + QStringLiteral(".DBF"));
        // In the old layout a table may have this header byte at zero. Adding an ID tag in
        // exclusive mode sets it, so every row starts from a header that names an MDX.
        if (xbase::ReadDBFHeader(dbf).value().at(28) == 0) { // an old directory indexed by another program
            DbfTable t;
            QVERIFY(t.open(dbf, DbfOpenMode::Exclusive));
            QVERIFY(t.addTag(QStringLiteral("ID"), QStringLiteral("ID")));
        }
        QVERIFY(xbase::ReadDBFHeader(dbf).value().at(28) != 0);
        const QString mdx = xbase::FileNames::sibling(dbf, QStringLiteral("mdx"));
        // The MDX is deleted while header byte 28 still points at it.
        QVERIFY(QFile::remove(mdx));

        db::TData data(dir.path());
        QVERIFY2(data.OpenFileBase(), qPrintable(data.errorString()));
        QVERIFY(QFile::exists(mdx));
        QVERIFY(xbase::ReadDBFHeader(dbf).value().at(28) != 0);
        QCOMPARE(xbase::DbfCheck::checkDirectory(dir.path()), QStringList());
        // Whichever table lost its index, the opening completes and all 100 stays are visible.
        QCOMPARE(data.stacion()->recordCount(), 100);
    }

    // The program stopped in the middle of widening a code: at the next start the change is completed with
    // the values it had put aside, whichever step it had reached, and another field's change is not confused
    // with it.
    void interruptedFieldChangeIsFinished_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("stepsDone");
        // Each stepsDone value stops the five-statement sequence below at a different point, for
        // each of the two fields: ten rows.
        for (int steps = 1; steps <= 5; ++steps) {
            QTest::addRow("NAPR_DIAG after %d steps", steps) << QStringLiteral("NAPR_DIAG") << steps;
            QTest::addRow("COMP1 after %d steps", steps) << QStringLiteral("COMP1") << steps;
        }
    }

    void interruptedFieldChangeIsFinished()
    {
        QFETCH(QString, field);
        QFETCH(int, stepsDone);
        QTemporaryDir dir;
        QString error;
        QVERIFY2(db::DemoData::writeOldLayout(dir.path(), {}, &error), qPrintable(error));
        const QString stacion = pathOf(dir.path(), QStringLiteral("STACION.DBF"));
        // Both fields get a distinct value, so a change applied to the wrong field would show in
        // the comparison below.
        const QVariantMap codes{{QStringLiteral("NAPR_DIAG"), QStringLiteral("A01.1")},
                                {QStringLiteral("COMP1"), QStringLiteral("K35.8")}};
        QVariantMap row = codes;
        row.insert(QStringLiteral("ID"), 500);
        row.insert(QStringLiteral("TIP_STAC"), 1);
        appendRow(stacion, row);

        const QString t = QStringLiteral("\"stacion.dbf\" ");
        // The widening sequence, replayed through local SQL: add F_TMP, copy the field into it,
        // drop the field, add it back as CHAR(7), copy F_TMP back. After three or four steps the
        // value exists only in F_TMP, so the opening has to take it from there.
        const QStringList steps{
            u"alter table "_qs + t + u"add f_tmp CHAR(7)"_qs, u"update "_qs + t + u"set f_tmp = "_qs + field,
            u"alter table "_qs + t + u"drop "_qs + field, u"alter table "_qs + t + u"add "_qs + field + u" CHAR(7)"_qs,
            u"update "_qs + t + u"set "_qs + field + u" = f_tmp"_qs};
        // The SqlDatabase stays in scope while TData opens the same directory, so both are live on
        // these files.
        localsql::SqlDatabase sql(dir.path());
        for (int i = 0; i < stepsDone; ++i) {
            const auto done = sql.exec(steps[i]);
            QVERIFY2(done.ok(), qPrintable(done.errorString()));
        }

        db::TData data(dir.path());
        QVERIFY2(data.OpenFileBase(), qPrintable(data.errorString()));
        // F_TMP is gone whichever step was the last one done.
        QVERIFY(!fieldNames(stacion).contains(QStringLiteral("F_TMP")));
        dataset::Table *stays = data.stacion();
        QVERIFY(stays->locate(QStringLiteral("ID"), {500}));
        // The interrupted field and the other one both end at width 7 and keep their original
        // codes.
        for (auto it = codes.cbegin(); it != codes.cend(); ++it) {
            QCOMPARE(xbase::ShowDBFFile(stacion, it.key()), 7);
            QCOMPARE(stays->fieldByName(it.key())->asString(), it.value().toString());
        }
    }

    // The sheet's old columns are moved by adding the new one, filling it and dropping the old one; cut
    // short after the add or the fill, the next opening completes the move instead of failing on the
    // column that is already there.
    void interruptedSheetMigrationIsFinished_data()
    {
        QTest::addColumn<QStringList>("stepsDone");
        // Cut after the adds: the new columns exist but are empty, and the old ones are still
        // there.
        QTest::newRow("added") << QStringList{u"alter table \"mtl.dbf\" add kod_mes numeric(15,0)"_qs,
                                              u"alter table \"mtl.dbf\" add stac_diag char(6)"_qs};
        // Cut after adds and fills: the values are already copied and only the drops remain.
        QTest::newRow("added and filled") << QStringList{
            u"alter table \"mtl.dbf\" add kod_mes numeric(15,0)"_qs, u"update \"mtl.dbf\" set kod_mes = standart"_qs,
            u"alter table \"mtl.dbf\" add stac_diag char(6)"_qs, u"update \"mtl.dbf\" set stac_diag = diagnoz"_qs};
    }

    void interruptedSheetMigrationIsFinished()
    {
        QFETCH(QStringList, stepsDone);
        QTemporaryDir dir;
        QString error;
        QVERIFY2(db::DemoData::writeOldLayout(dir.path(), {}, &error), qPrintable(error));
        const QString mtl = pathOf(dir.path(), QStringLiteral("MTL.DBF"));
        appendRow(mtl, {{QStringLiteral("ID"), 1200},
                        {QStringLiteral("STANDART"), 123456},
                        {QStringLiteral("DIAGNOZ"), QStringLiteral("I10")}});
        // Replays the start of the migration, so KOD_MES and STAC_DIAG exist beside STANDART and
        // DIAGNOZ when the opening runs.
        localsql::SqlDatabase sql(dir.path());
        for (const QString &step : stepsDone) {
            const auto done = sql.exec(step);
            QVERIFY2(done.ok(), qPrintable(done.errorString()));
        }

        db::TData data(dir.path());
        QVERIFY2(data.OpenFileBase(), qPrintable(data.errorString()));
        const QStringList fields = fieldNames(mtl);
        QVERIFY(!fields.contains(QStringLiteral("STANDART")));
        QVERIFY(!fields.contains(QStringLiteral("DIAGNOZ")));
        DbfTable sheets;
        QVERIFY(sheets.open(mtl, DbfOpenMode::ReadOnly));
        // The added sheet is the last record; its values must reach the new columns whether the
        // fill had run or not.
        const auto ours = sheets.readRecord(sheets.recordCount()).value();
        QCOMPARE(ours.value(u"KOD_MES").toDouble(), 123456.0);
        QCOMPARE(ours.value(u"STAC_DIAG").toString(), QStringLiteral("I10"));
    }

    void counterNeverGoesDown()
    {
        QTemporaryDir dir;
        QString error;
        QVERIFY2(db::DemoData::write(dir.path(), {}, {}, &error), qPrintable(error));
        // 130 is above every demo identifier (the largest stay is 100). The opening raises the
        // counter to the largest identifier, and it must leave a counter that is already higher as
        // it is.
        setInit(dir.path(), QStringLiteral("recno"), QStringLiteral("130"));
        db::TData data(dir.path());
        QVERIFY2(data.OpenFileBase(), qPrintable(data.errorString()));
        QCOMPARE(data.initValue(QStringLiteral("recno")), QStringLiteral("130"));
    }

    void staleIdentTagIsDropped()
    {
        QTemporaryDir dir;
        QString error;
        QVERIFY2(db::DemoData::write(dir.path(), {}, {}, &error), qPrintable(error));
        const QString stacion = pathOf(dir.path(), QStringLiteral("STACION.DBF"));
        {
            DbfTable t;
            QVERIFY(t.open(stacion, DbfOpenMode::Exclusive));
            // Adds a third tag, named IDENT and keyed on FAMILY, beside the two the demo table
            // already carries.
            QVERIFY(t.addTag(QStringLiteral("IDENT"), QStringLiteral("FAMILY")));
            QCOMPARE(t.tagNames().size(), 3);
        }
        db::TData data(dir.path());
        QVERIFY2(data.OpenFileBase(), qPrintable(data.errorString()));
        DbfTable t;
        QVERIFY(t.open(stacion, DbfOpenMode::ReadOnly));
        // Only IDENT is removed; the two original tags remain.
        QCOMPARE(t.tagNames().size(), 2);
        QVERIFY(!t.hasTag(u"IDENT"));
    }

    void insuredIndexesFollowTheBase()
    {
        QTemporaryDir dir;
        QString error;
        QVERIFY2(db::DemoData::write(dir.path(), {}, {}, &error), qPrintable(error));
        {
            db::TData data(dir.path());
            QVERIFY2(data.OpenFileBase(), qPrintable(data.errorString()));
            // The first opening builds the polis_fio tag and the file Polis.ntx under bases/.
            QVERIFY(data.table(QStringLiteral("Polis"))->dbfTable().hasTag(u"polis_fio"));
        }
        const QString ntx = pathOf(dir.path(), QStringLiteral("bases/Polis.ntx"));
        const QString polis = pathOf(dir.path(), QStringLiteral("bases/polis.dbf"));
        QVERIFY(QFile::exists(ntx));

        // Sets a file's modification time; a failing QVERIFY inside the lambda returns from the
        // lambda only.
        const auto stamp = [](const QString &file, const QDateTime &when) {
            QFile f(file);
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.setFileTime(when, QFileDevice::FileModificationTime));
        };
        const QDateTime now = QDateTime::currentDateTime();
        // Index newer than the base: left alone.
        stamp(polis, now.addDays(-2));
        stamp(ntx, now.addDays(-1));
        {
            QStringList statuses;
            db::TData data(dir.path());
            data.setStatusSink([&statuses](const QString &text) { statuses << text; });
            QVERIFY2(data.OpenFileBase(), qPrintable(data.errorString()));
            QVERIFY(!statuses.contains(QStringLiteral("Восстановление индекса polis.ntx...")));
        }
        // The index still carries its stamped date, so it was not rewritten.
        QCOMPARE(QFileInfo(ntx).lastModified().date(), now.addDays(-1).date());
        // Base newer than the index: rebuilt.
        stamp(polis, now.addDays(-1));
        stamp(ntx, now.addDays(-2));
        QStringList statuses;
        db::TData data(dir.path());
        data.setStatusSink([&statuses](const QString &text) { statuses << text; });
        QVERIFY2(data.OpenFileBase(), qPrintable(data.errorString()));
        QVERIFY(statuses.contains(QStringLiteral("Восстановление индекса polis.ntx...")));
        // A rebuilt index carries a modification time within the last minute.
        QVERIFY(QFileInfo(ntx).lastModified() > now.addSecs(-60));
        // A directory written without its closing backslash names the same index: no rebuild at every start.
        setInit(dir.path(), QStringLiteral("polis.dbf"), QStringLiteral("bases"));
        {
            QStringList again;
            db::TData reopened(dir.path());
            reopened.setStatusSink([&again](const QString &text) { again << text; });
            QVERIFY2(reopened.OpenFileBase(), qPrintable(reopened.errorString()));
            QVERIFY(!again.contains(QStringLiteral("Восстановление индекса polis.ntx...")));
        }
        // The rebuilt index finds a person by series and number.
        DbfTable &engine = data.table(QStringLiteral("Polis"))->dbfTable();
        const auto first = engine.readRecord(1).value();
        // The Polis key is SERIA padded to 9 characters followed by NUMBER; a Prefix seek with
        // record 1's values must land on record 1.
        const QString key = first.value(u"SERIA").toString().leftJustified(9) + first.value(u"NUMBER").toString();
        const auto found = engine.seek(u"Polis", key, xbase::DbfSeek::Prefix);
        QVERIFY2(found, qPrintable(found.errorString()));
        QCOMPARE(found.value(), qint64(1));
    }

    void failureStopsTheOpening()
    {
        QTemporaryDir dir;
        QString error;
        QVERIFY2(db::DemoData::write(dir.path(), {}, {}, &error), qPrintable(error));
        // Deleting sprav/OTDEL.DBF makes the opening fail at that table.
        QVERIFY(QFile::remove(pathOf(dir.path(), QStringLiteral("sprav/OTDEL.DBF"))));
        db::TData data(dir.path());
        QVERIFY(!data.OpenFileBase());
        QVERIFY2(data.errorString().contains(QStringLiteral("OTDEL"), Qt::CaseInsensitive), qPrintable(data.errorString()));
        QVERIFY2(data.errorString().contains(QStringLiteral("не найден")), qPrintable(data.errorString()));
        // What opened before the failure stays usable; what comes after is not opened.
        QVERIFY(data.table(QStringLiteral("Naprav"))->isActive());
        QVERIFY(data.table(QStringLiteral("Naprav"))->recordCount() > 0);
        QVERIFY(!data.stacion()->isActive());
    }

    // A stay whose ID cannot be read is neither kept as "no ID" nor deleted: the opening stops and names it.
    void unreadableStayIdStopsTheOpening()
    {
        QTemporaryDir dir;
        QString error;
        QVERIFY2(db::DemoData::write(dir.path(), {}, {}, &error), qPrintable(error));
        const QString stays = pathOf(dir.path(), QStringLiteral("stacion.dbf"));
        // Appends a 101st stay with ID 0, while the byte patch below targets record 5.
        appendRow(stays, {{QStringLiteral("ID"), 0}});
        int idOffset = 0;
        int idWidth = 0;
        xbase::DbfHeader header;
        {
            DbfTable table;
            QVERIFY(table.open(stays, DbfOpenMode::ReadOnly));
            // Offset, width and header are read inside this block so the table is closed before
            // the file is rewritten byte by byte.
            idOffset = table.field(u"ID")->offset;
            idWidth = table.field(u"ID")->width;
            header = table.header();
        }
        QByteArray bytes = xbasetest::readFile(stays);
        // Record 5 starts headerLength + 4 × recordLength bytes into the file, since records count
        // from 1. Its ID bytes become 12a4.x, padded on the left with spaces to the field's width.
        bytes.replace(header.headerLength + 4 * header.recordLength + idOffset, idWidth,
                      QByteArray("12a4.x").rightJustified(idWidth));
        QVERIFY(xbasetest::writeFile(stays, bytes));

        db::TData data(dir.path());
        QVERIFY(!data.OpenFileBase());
        for (const QString &named : {QStringLiteral("stacion.dbf"), QStringLiteral("запись 5"), QStringLiteral("ID"),
                                     QStringLiteral("12a4.x")})
            QVERIFY2(data.errorString().contains(named, Qt::CaseInsensitive), qPrintable(data.errorString()));
        // The failed opening writes nothing: the file's bytes are unchanged.
        QCOMPARE(xbasetest::readFile(stays), bytes);

        // Local SQL will not take it for a null either, and the check names it.
        localsql::SqlDatabase sql(dir.path());
        // The query fails on record 5 rather than counting it as a null ID.
        const auto counted = sql.exec(QStringLiteral("select count(*) from stacion where id is null"));
        QVERIFY(!counted.ok());
        QVERIFY2(counted.errorString().contains(QStringLiteral("record 5: Field ID")), qPrintable(counted.errorString()));
        const QString problems = xbase::DbfCheck::checkTable(stays).join(u'\n');
        QVERIFY2(problems.contains(QStringLiteral("record 5: Field ID: \"12a4.x\" is not a number")),
                 qPrintable(problems));
    }

    // A day that does not exist in one stay leaves the opening (and the upgrade of an older layout) working; a
    // statement that reads it names the record instead of taking it for an empty date.
    void impossibleStayDateKeepsTheOpening_data()
    {
        QTest::addColumn<bool>("oldLayout");
        QTest::newRow("current layout") << false;
        QTest::newRow("older layout, upgraded") << true;
    }
    void impossibleStayDateKeepsTheOpening()
    {
        QFETCH(bool, oldLayout);
        QTemporaryDir dir;
        QString error;
        QVERIFY2(oldLayout ? db::DemoData::writeOldLayout(dir.path(), {}, &error)
                           : db::DemoData::write(dir.path(), {}, {}, &error),
                 qPrintable(error));
        const QString stays = pathOf(dir.path(), QStringLiteral("stacion.dbf"));
        DbfTable table;
        QVERIFY(table.open(stays, DbfOpenMode::ReadOnly));
        // OUT_STAC exists in both layouts; record 5's date is overwritten with 20240231, a 31
        // February.
        const xbase::DbfField *out = table.field(u"OUT_STAC");
        QVERIFY(out);
        const xbase::DbfHeader header = table.header();
        QByteArray bytes = xbasetest::readFile(stays);
        bytes.replace(header.headerLength + 4 * header.recordLength + out->offset, out->width, "20240231");
        // The table is closed before the raw write, so no open handle covers the rewritten file.
        table.close();
        QVERIFY(xbasetest::writeFile(stays, bytes));

        db::TData data(dir.path());
        QVERIFY2(data.OpenFileBase(), qPrintable(data.errorString()));
        // Every stay is still shown: the count equals the header's record count read before the
        // patch.
        QCOMPARE(data.stacion()->recordCount(), int(header.recordCount));

        localsql::SqlDatabase sql(dir.path());
        const auto counted = sql.exec(QStringLiteral("select count(*) from stacion where out_stac is null"));
        QVERIFY(!counted.ok());
        QVERIFY2(counted.errorString().contains(QStringLiteral("record 5: Field OUT_STAC")),
                 qPrintable(counted.errorString()));
        // A statement that does not read OUT_STAC still runs.
        const auto other = sql.exec(QStringLiteral("select count(*) from stacion where id > 0"));
        QVERIFY2(other.ok(), qPrintable(other.errorString()));
    }

    void missingRequiredFile()
    {
        QTemporaryDir dir;
        QString error;
        QVERIFY2(db::DemoData::write(dir.path(), {}, {}, &error), qPrintable(error));
        db::TData data(dir.path());
        // DetectSprav succeeds on the full demo and then fails on the same TData once
        // bases/terr.dbf is gone.
        QVERIFY(data.DetectSprav());
        QVERIFY(QFile::remove(pathOf(dir.path(), QStringLiteral("bases/terr.dbf"))));
        QVERIFY(!data.DetectSprav());
        QVERIFY2(data.errorString().contains(QStringLiteral("terr.dbf")), qPrintable(data.errorString()));
        // Only the missing file is named, not other required ones such as lpu.dbf.
        QVERIFY(!data.errorString().contains(QStringLiteral("lpu.dbf")));
    }

    // Init.dbf cut short or gone: the reason names the file.
    void unreadableInit_data()
    {
        QTest::addColumn<qint64>("size"); // -1: deleted
        QTest::addColumn<QString>("reason");
        QTest::newRow("header cut to 40 bytes") << qint64(40) << QStringLiteral("повреждён");
        QTest::newRow("deleted") << qint64(-1) << QStringLiteral("не найден");
    }
    void unreadableInit()
    {
        QFETCH(qint64, size);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        QString error;
        QVERIFY2(db::DemoData::write(dir.path(), {}, {}, &error), qPrintable(error));
        const QString init = pathOf(dir.path(), QStringLiteral("Init.dbf"));
        // A size of -1 deletes Init.dbf; 40 truncates it inside its header.
        QVERIFY(size < 0 ? QFile::remove(init) : QFile::resize(init, size));
        db::TData data(dir.path());
        QVERIFY(!data.DetectSprav());
        // After the failure the Init dataset is not active.
        QVERIFY(!data.init()->isActive());
        // The reason follows the file name after a single space.
        QVERIFY2(data.errorString().contains(QStringLiteral("Init.dbf ") + reason), qPrintable(data.errorString()));
    }

    void reindexRebuildsAndReopens()
    {
        QTemporaryDir dir;
        QString error;
        QVERIFY2(db::DemoData::write(dir.path(), {}, {}, &error), qPrintable(error));
        db::TData data(dir.path());
        QVERIFY2(data.OpenFileBase(), qPrintable(data.errorString()));
        QVERIFY2(data.reindex(), qPrintable(data.errorString()));
        QVERIFY(data.stacion()->isActive());
        QCOMPARE(data.stacion()->recordCount(), 100);
        // A table another user holds exclusively stops the rebuild with the engine's text.
        data.dataSet(QStringLiteral("Death"))->close();
        DbfTable holder;
        QVERIFY(holder.open(pathOf(dir.path(), QStringLiteral("DEATH.DBF")), DbfOpenMode::Shared));
        QVERIFY(!data.reindex());
        QVERIFY2(data.errorString().contains(QStringLiteral("занята другой программой")), qPrintable(data.errorString()));
    }

    // A damaged index file stops the opening; the repair lets go of it and the next opening builds it anew.
    // A table another user holds is left alone and named.
    void repairAfterDamagedIndex()
    {
        QTemporaryDir dir;
        QString error;
        QVERIFY2(db::DemoData::write(dir.path(), {}, {}, &error), qPrintable(error));
        const QString deathIndex = pathOf(dir.path(), QStringLiteral("DEATH.MDX"));
        // Truncating DEATH.MDX to 700 bytes makes the opening fail with the damaged-file text.
        QVERIFY(QFile::resize(deathIndex, 700));
        db::TData data(dir.path());
        QVERIFY(!data.OpenFileBase());
        QVERIFY2(data.errorString().contains(QStringLiteral("повреждён")), qPrintable(data.errorString()));

        // A copy of OPERAT.MDX, empty if it cannot be read, proves the held table's index is left
        // untouched.
        const QByteArray operatBefore = [&] {
            QFile f(pathOf(dir.path(), QStringLiteral("OPERAT.MDX")));
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();
        {
            DbfTable holder;
            QVERIFY(holder.open(pathOf(dir.path(), QStringLiteral("OPERAT.DBF")), DbfOpenMode::Shared));
            // rebuildIndexes(true) fails on OPERAT.DBF, held shared by another handle, and the
            // error names only that table; DEATH's damaged index is not reported.
            QVERIFY(!data.rebuildIndexes(true));
            QVERIFY2(data.errorString().contains(QStringLiteral("OPERAT.DBF занята другой программой")),
                     qPrintable(data.errorString()));
            QVERIFY(!data.errorString().contains(QStringLiteral("DEATH")));
        }
        QFile operat(pathOf(dir.path(), QStringLiteral("OPERAT.MDX")));
        QVERIFY(operat.open(QIODevice::ReadOnly));
        QCOMPARE(operat.readAll(), operatBefore);

        // With the holder out of scope, a fresh opening rebuilds the Death index and the directory
        // checks clean.
        QVERIFY2(data.OpenFileBase(), qPrintable(data.errorString()));
        QVERIFY(data.dataSet(QStringLiteral("Death"))->isActive());
        QCOMPARE(xbase::DbfCheck::checkDirectory(dir.path()), QStringList());
        QVERIFY(data.stacion()->isActive());
    }
};

// Runs the slots under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestDatabaseOpening)
#include "TestDatabaseOpening.moc"
