/*
 * Tests Table over real DBF files in a temporary directory. Before every slot, init deletes
 * STACION and OPERAT with their MDX files. It then recreates them with the tags ID and TIP_STAC,
 * and OPERAT over ID. Slots open the stays through openStays and change rows through the data-set
 * interface. They check the result by opening the file again, or by reading it with the Python
 * dbfread package as a view apart from this library. Further slots cover how blank stored values
 * read as null, a range on a stored tag with a linked detail table, and failed opens and read-only
 * tables.
 */
#include "DataSource.h"
#include "Table.h"

#include <DbfTable.h>

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace dataset;

// DBF tables as data sets: what a post writes to the file, ranges on a production tag, detail tables.
class TestTable : public QObject
{
    Q_OBJECT

private:
    // One directory serves every slot, which is why init removes the files before it creates them.
    QTemporaryDir m_dir;

    // The expression defaults to the tag's name; tag(u"OPERAT"_s, u"ID"_s) gives a tag named
    // OPERAT over ID.
    static xbase::DbfTagInfo tag(const QString &name, const QString &expression = {})
    {
        xbase::DbfTagInfo info;
        info.name = name;
        info.expression = expression.isEmpty() ? name : expression;
        return info;
    }

    void createStays()
    {
        using xbase::DbfField;
        QVERIFY(xbase::DbfTable::create(m_dir.filePath(u"STACION.DBF"_s),
                                        {DbfField::numeric(u"ID"_s, 10), DbfField::numeric(u"TIP_STAC"_s, 1),
                                         DbfField::character(u"FAMILY"_s, 20), DbfField::date(u"DR"_s),
                                         DbfField::character(u"STAC_DIAG"_s, 7)},
                                        {tag(u"ID"_s), tag(u"TIP_STAC"_s)})
                    .ok());
        QVERIFY(xbase::DbfTable::create(m_dir.filePath(u"OPERAT.DBF"_s),
                                        {DbfField::numeric(u"ID"_s, 10), DbfField::numeric(u"OPERATION"_s, 4)},
                                        {tag(u"OPERAT"_s, u"ID"_s)})
                    .ok());
    }

    void openStays(Table &table)
    {
        table.setDatabaseName(m_dir.path() + u"\\"_s); // stored directories may end with a backslash
        table.setTableName(u"stacion"_s);
        QVERIFY2(table.open(), qPrintable(table.errorString()));
    }

    // Rows as dbfread sees them: "ID|TIP_STAC|FAMILY|STAC_DIAG" per live record, deleted ones skipped.
    QStringList readWithDbfread(const QString &file)
    {
        // If python3 is missing, the function returns one marker row, so the comparison fails with
        // a readable message.
        if (!QFile::exists(u"/usr/bin/python3"_s))
            return {u"<no python3>"_s};
        QProcess python;
        python.start(u"/usr/bin/python3"_s,
                     {u"-c"_s,
                      u"import sys\n"
                      "from dbfread import DBF\n"
                      "for r in DBF(sys.argv[1], encoding='cp866'):\n"
                      "    print('%s|%s|%s|%s' % (int(r['ID']), r['TIP_STAC'], r['FAMILY'], r['STAC_DIAG']))\n"_s,
                      file});
        // waitForFinished with no argument waits up to 30 seconds.
        python.waitForFinished();
        // On a nonzero exit, for example when dbfread is not installed, the error output is
        // returned as the only row.
        if (python.exitCode() != 0)
            return {QString::fromUtf8(python.readAllStandardError())};
        // SkipEmptyParts drops the empty piece after the final line break.
        return QString::fromUtf8(python.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    }

private Q_SLOTS:
    void init()
    {
        QVERIFY(m_dir.isValid());
        QFile::remove(m_dir.filePath(u"STACION.DBF"_s));
        QFile::remove(m_dir.filePath(u"STACION.MDX"_s));
        QFile::remove(m_dir.filePath(u"OPERAT.DBF"_s));
        QFile::remove(m_dir.filePath(u"OPERAT.MDX"_s));
        createStays();
    }

    void postsReachTheFile()
    {
        {
            // The inner scope closes this table before the file is read from outside.
            Table stays;
            openStays(stays);
            // The numeric field of width 10 maps to Float, and the one of width 1 maps to
            // SmallInt.
            QCOMPARE(stays.fieldByName(u"ID"_s)->type(), FieldType::Float);
            QCOMPARE(stays.fieldByName(u"TIP_STAC"_s)->type(), FieldType::SmallInt);
            QCOMPARE(stays.fieldByName(u"STAC_DIAG"_s)->size(), 7);
            QVERIFY(stays.appendRecord({1, 1, u"Иванов"_s, QDate(1950, 5, 1), u"I20.0"_s}));
            QVERIFY(stays.appendRecord({2, 2, u"Петрова"_s, QDate(1980, 1, 2), u"J18"_s}));
            QVERIFY(stays.appendRecord({3, 1, u"Сидоров"_s, QVariant(), QVariant()}));
            QVERIFY(stays.locate(u"ID"_s, {2}));
            QVERIFY(stays.edit());
            QVERIFY(stays.fieldByName(u"FAMILY"_s)->setAsString(u"Петрова-Зуева"_s));
            QVERIFY(stays.post());
            QVERIFY(stays.locate(u"ID"_s, {3}));
            QVERIFY(stays.deleteRecord());
            QVERIFY(stays.flushBuffers());

            // A value the field cannot hold fails the post and keeps the row in edit.
            QVERIFY(stays.first());
            QVERIFY(stays.edit());
            // 12345678901 has 11 digits, one more than the field's width of 10.
            QVERIFY(stays.fieldByName(u"ID"_s)->setValue(12345678901.0));
            QVERIFY(!stays.post());
            QVERIFY(!stays.errorString().isEmpty());
            QCOMPARE(stays.state(), DataSetState::Edit);
            QVERIFY(stays.cancel());
        }
        // dbfread no longer sees deleted ID 3, and it sees ID 2's new family.
        QCOMPARE(readWithDbfread(m_dir.filePath(u"STACION.DBF"_s)),
                 QStringList({u"1|1|Иванов|I20.0"_s, u"2|2|Петрова-Зуева|J18"_s}));

        Table again;
        openStays(again);
        QCOMPARE(again.recordCount(), 2);
        QVERIFY(again.locate(u"FAMILY"_s, {u"иванов"_s}, LocateOption::CaseInsensitive));
        // A date is read back as text in the form dd.MM.yyyy.
        QCOMPARE(again.fieldByName(u"DR"_s)->asString(), u"01.05.1950"_s);
        QCOMPARE(again.fieldByName(u"STAC_DIAG"_s)->asString(), u"I20.0"_s); // trailing blanks removed
    }

    // Rules test character fields for null; a stored blank one is null, a blank number or date too, a zero is not.
    void blankStoredValuesAreNull()
    {
        Table stays;
        openStays(stays);
        // The first row stores a zero ID, a family of spaces and no date.
        QVERIFY(stays.appendRecord({0, 1, u"   "_s, QVariant(), u"I20.0"_s}));
        QVERIFY(stays.appendRecord({QVariant(), 1, QVariant(), QDate(1950, 5, 1), QVariant()}));
        QVERIFY(stays.flushBuffers());
        stays.close();
        openStays(stays);
        QVERIFY(stays.first());
        // A stored zero is a value, not null.
        QVERIFY(!stays.fieldByName(u"ID"_s)->isNull());
        // The three spaces were stored blank, so they read as null.
        QVERIFY(stays.fieldByName(u"FAMILY"_s)->isNull());
        QVERIFY(stays.fieldByName(u"DR"_s)->isNull());
        QVERIFY(!stays.fieldByName(u"STAC_DIAG"_s)->isNull());
        QVERIFY(stays.next());
        // A number left blank reads as null.
        QVERIFY(stays.fieldByName(u"ID"_s)->isNull());
        QVERIFY(stays.fieldByName(u"FAMILY"_s)->isNull());
        QVERIFY(stays.fieldByName(u"STAC_DIAG"_s)->isNull());
        QVERIFY(!stays.fieldByName(u"DR"_s)->isNull());
        // Typed blanks are null as well, before and after the post.
        QVERIFY(stays.edit());
        QVERIFY(stays.fieldByName(u"STAC_DIAG"_s)->setAsString(u"  "_s));
        QVERIFY(stays.fieldByName(u"STAC_DIAG"_s)->isNull());
        QVERIFY(stays.post());
        QVERIFY(stays.fieldByName(u"STAC_DIAG"_s)->isNull());
    }

    void rangeOnProductionTagAndDetail()
    {
        Table stays;
        openStays(stays);
        // TIP_STAC is id % 3 + 1. For example, 1 % 3 + 1 = 2 and 4 % 3 + 1 = 2, so only IDs 1 and
        // 4 get the key 2.
        for (int id = 1; id <= 6; ++id)
            QVERIFY(stays.appendRecord({id, id % 3 + 1, u"Пациент %1"_s.arg(id)}));
        QVERIFY(stays.setIndexName(u"TIP_STAC"_s));
        // The bounds are given as text for the numeric tag.
        QVERIFY(stays.setRange({u"2"_s}, {u"2"_s}));
        QList<int> ids;
        for (stays.first(); !stays.eof(); stays.next())
            ids.append(stays.fieldByName(u"ID"_s)->asInteger());
        QCOMPARE(ids, QList<int>({1, 4}));

        Table operations;
        operations.setDatabaseName(m_dir.path());
        // Here the table name includes its extension, unlike the name openStays uses.
        operations.setTableName(u"OPERAT.DBF"_s);
        QVERIFY(operations.open());
        QVERIFY(operations.setIndexName(u"OPERAT"_s));
        DataSource source(&stays);
        operations.setMasterSource(&source, u"ID"_s);
        QVERIFY(stays.first());
        // Stay 1 has no operations yet.
        QVERIFY(operations.isEmpty());
        QVERIFY(operations.append());
        QCOMPARE(operations.fieldByName(u"ID"_s)->asInteger(), 1);
        QVERIFY(operations.fieldByName(u"OPERATION"_s)->setValue(77));
        QVERIFY(stays.next()); // posts the operation of stay 1
        QVERIFY(operations.isEmpty());
        // Back on stay 1, the posted operation 77 shows.
        QVERIFY(stays.prior());
        QCOMPARE(operations.recordCount(), 1);
        QCOMPARE(operations.fieldByName(u"OPERATION"_s)->asInteger(), 77);

        // A new row posted into the range takes its place in key order.
        QVERIFY(stays.append());
        QVERIFY(stays.fieldByName(u"ID"_s)->setValue(10));
        QVERIFY(stays.fieldByName(u"TIP_STAC"_s)->setValue(2));
        QVERIFY(stays.post());
        // The new row, with key 2, enters the range. All three rows share that key, and the new
        // row comes after 1 and 4, so recNo is 3.
        QCOMPARE(stays.recordCount(), 3);
        QCOMPARE(stays.recNo(), 3);
    }

    void openFailures()
    {
        Table missing;
        missing.setDatabaseName(m_dir.path());
        missing.setTableName(u"NOSUCH"_s);
        // A missing file fails to open, sets an error and leaves the table inactive.
        QVERIFY(!missing.open());
        QVERIFY(!missing.errorString().isEmpty());
        QVERIFY(!missing.isActive());

        Table stays;
        // Read-only is set before open, and it makes the open table refuse append.
        stays.setReadOnly(true);
        openStays(stays);
        QVERIFY(!stays.append());
        QVERIFY(!stays.canModify());
    }
};

QTEST_GUILESS_MAIN(TestTable)
#include "TestTable.moc"
