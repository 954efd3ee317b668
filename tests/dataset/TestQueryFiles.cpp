/*
 * Tests Query over a directory of DBF files. Each slot writes a new Otpusk.dbf with four rows into
 * a temporary directory. It then opens queries whose database name is that directory and whose SQL
 * names the table otpusk. storedStarts reads the file back through a separate Query, so the checks
 * see what reached the disk rather than what sits in the cache of the query under test. The slots
 * cover parsing and binding parameters, taking parameters from a master row through a DataSource,
 * applying cached updates through an UpdateSql statement, and cache changes that are cancelled or
 * cannot be stored.
 */
#include "DataSource.h"
#include "MemTable.h"
#include "Query.h"

#include <DbfTable.h>

#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace dataset;

// Queries over DBF files through local SQL: parameters, a master row, cached updates and their statement.
class TestQueryFiles : public QObject
{
    Q_OBJECT

private:
    // Replaced by init, so every slot starts from the same four rows and leaves nothing behind.
    std::unique_ptr<QTemporaryDir> m_dir;

    // Leaves of sheets: (ID, NOM_MTL, NACH, KON).
    void createLeaves()
    {
        using xbase::DbfField;
        const QString path = m_dir->filePath(u"Otpusk.dbf"_s);
        QVERIFY(xbase::DbfTable::create(path, {DbfField::numeric(u"ID"_s, 10), DbfField::numeric(u"NOM_MTL"_s, 2),
                                               DbfField::date(u"NACH"_s), DbfField::date(u"KON"_s)})
                    .ok());
        xbase::DbfTable table;
        QVERIFY(table.open(path).ok());
        // ID 7 has two rows with NOM_MTL 1 and one row with NOM_MTL 2; ID 8 has one row.
        const QList<QVariantList> rows = {{7, 1, QDate(2024, 3, 1), QDate(2024, 3, 2)},
                                          {7, 1, QDate(2024, 3, 5), QDate(2024, 3, 6)},
                                          {7, 2, QDate(2024, 3, 9), QDate(2024, 3, 9)},
                                          {8, 1, QDate(2024, 4, 1), QDate(2024, 4, 3)}};
        for (const QVariantList &row : rows) {
            xbase::DbfRecord record = table.newRecord();
            // Values are set by position, in the field order passed to create.
            for (int i = 0; i < row.size(); ++i)
                QVERIFY(record.setValue(i, row.at(i)).ok());
            QVERIFY(table.appendRecord(record).ok());
        }
    }

    // The new Query reads from the file, not from another query's cache. If open fails it returns
    // an empty list, which a caller expecting rows will notice.
    QList<QDate> storedStarts(const QString &where)
    {
        Query check;
        check.setDatabaseName(m_dir->path());
        check.setSql(u"select NACH from otpusk where "_s + where + u" order by NACH"_s);
        QList<QDate> result;
        if (!check.open())
            return result;
        for (check.first(); !check.eof(); check.next())
            result.append(check.fieldByName(u"NACH"_s)->asDate());
        return result;
    }

    static UpdateSql leaveUpdate()
    {
        // The statement of the sheet window, its lines joined with line breaks.
        UpdateSql update;
        // Parameters with the OLD_ prefix pick out the row by the values that were read; the
        // others carry the new values.
        update.modifySql = u"update otpusk\nset\n  NACH = :NACH,\n  KON = :KON\nwhere\n  ID = :OLD_ID and\n"
                           "  NOM_MTL = :OLD_NOM_MTL"_s;
        return update;
    }

private Q_SLOTS:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        createLeaves();
    }

    void parameters()
    {
        Query query;
        query.setDatabaseName(m_dir->path());
        query.setSql(u"select * from otpusk where ID=:id and NOM_MTL=:nom_mtl and KON > \"01.01.2000\""_s);
        // Names are listed in order of appearance and as written; the quoted date is not a
        // parameter.
        QCOMPARE(query.paramNames(), QStringList({u"id"_s, u"nom_mtl"_s}));
        // The name is matched regardless of case, so "ID" sets :id.
        query.setParam(u"ID"_s, 7);
        query.setParam(u"nom_mtl"_s, 1);
        QVERIFY2(query.open(), qPrintable(query.errorString()));
        // Two rows have ID 7 together with NOM_MTL 1.
        QCOMPARE(query.recordCount(), 2);
        QCOMPARE(query.fieldByName(u"NACH"_s)->type(), FieldType::Date);
        QVERIFY(!query.canModify()); // no update statement, no cache: read only
        QVERIFY(!query.edit());

        // A new text keeps the values of parameters it still names.
        query.setSql(u"select * from otpusk where ID=:ID"_s);
        // Changing the text closes the query.
        QVERIFY(!query.isActive());
        QVERIFY(query.open());
        // :ID keeps the 7 set earlier, which selects all three rows of ID 7.
        QCOMPARE(query.recordCount(), 3);

        query.setSql(u"select * from nosuch"_s);
        QVERIFY(!query.open());
        QVERIFY(!query.errorString().isEmpty());

        query.setSql(u"delete from otpusk where ID=:id"_s);
        query.setParam(u"id"_s, 8);
        QVERIFY(!query.open()); // returns no rows
        // execSql runs a statement that returns no rows; storedStarts then confirms that ID 8 is
        // gone from the file.
        QVERIFY2(query.execSql(), qPrintable(query.errorString()));
        QCOMPARE(storedStarts(u"ID=8"_s), QList<QDate>());
    }

    void parametersFromMasterRow()
    {
        MemTable sheets(
            {FieldDef::data(u"ID"_s, FieldType::Float, 10), FieldDef::data(u"NOM_MTL"_s, FieldType::SmallInt, 1)});
        QVERIFY(sheets.open());
        QVERIFY(sheets.appendRecord({7, 2}));
        QVERIFY(sheets.appendRecord({8, 1}));
        DataSource source(&sheets);

        Query leaves;
        leaves.setDatabaseName(m_dir->path());
        leaves.setSql(u"select * from otpusk where ID=:id and NOM_MTL=:nom_mtl"_s);
        // With a data source, the parameters take their values from the master's fields of the
        // same names, ID and NOM_MTL.
        leaves.setDataSource(&source);
        QVERIFY(sheets.first());
        QVERIFY2(leaves.open(), qPrintable(leaves.errorString()));
        // The master row (7, 2) matches only the row that starts on 9 March.
        QCOMPARE(leaves.recordCount(), 1);
        QCOMPARE(leaves.fieldByName(u"NACH"_s)->asDate(), QDate(2024, 3, 9));
        // Moving the master to (8, 1) refreshes the rows with the new parameters.
        QVERIFY(sheets.next());
        QCOMPARE(leaves.recordCount(), 1);
        QCOMPARE(leaves.fieldByName(u"NACH"_s)->asDate(), QDate(2024, 4, 1));
    }

    void cachedUpdatesStoreThroughOldValues()
    {
        Query leaves;
        leaves.setDatabaseName(m_dir->path());
        leaves.setSql(u"select * from otpusk where ID=7 and NOM_MTL=1 order by NACH"_s);
        // With the cache on, posted changes stay in memory until applyUpdates.
        leaves.setCachedUpdates(true);
        leaves.setUpdateSql(leaveUpdate());
        QVERIFY2(leaves.open(), qPrintable(leaves.errorString()));
        QCOMPARE(leaves.recordCount(), 2);
        QVERIFY(!leaves.updatesPending());

        QVERIFY(leaves.last());
        QVERIFY(leaves.edit());
        QVERIFY(leaves.fieldByName(u"NACH"_s)->setAsString(u"04.03.2024"_s));
        QVERIFY(leaves.post());
        QVERIFY(leaves.updatesPending());
        // The file still holds the old start dates after the post.
        QCOMPARE(storedStarts(u"ID=7 and NOM_MTL=1"_s), QList<QDate>({QDate(2024, 3, 1), QDate(2024, 3, 5)}));

        // The update statement matches rows by the values read, so every leave of the sheet gets the
        // last values written: the statement is the program's own.
        QVERIFY2(leaves.applyUpdates(), qPrintable(leaves.errorString()));
        QVERIFY(!leaves.updatesPending());
        // Both rows for ID 7 and NOM_MTL 1 now start on 4 March. The NOM_MTL 2 row is untouched,
        // because the where clause also compares NOM_MTL.
        QCOMPARE(storedStarts(u"ID=7 and NOM_MTL=1"_s), QList<QDate>({QDate(2024, 3, 4), QDate(2024, 3, 4)}));
        QCOMPARE(storedStarts(u"ID=7 and NOM_MTL=2"_s), QList<QDate>({QDate(2024, 3, 9)}));
    }

    void cancelledCacheLeavesFileAlone()
    {
        Query leaves;
        leaves.setDatabaseName(m_dir->path());
        leaves.setSql(u"select * from otpusk where ID=7"_s);
        leaves.setCachedUpdates(true);
        QVERIFY(leaves.open());
        QVERIFY(leaves.canModify()); // a cache can be edited without a statement
        QVERIFY(leaves.first());
        QVERIFY(leaves.deleteRecord());
        QVERIFY(leaves.append());
        QVERIFY(leaves.fieldByName(u"ID"_s)->setValue(7));
        QVERIFY(leaves.post());
        // One row deleted and one appended: 3 − 1 + 1 = 3.
        QCOMPARE(leaves.recordCount(), 3);
        // cancelUpdates drops both changes, so the three rows read from the file return and the
        // first one starts on 1 March again.
        QVERIFY(leaves.cancelUpdates());
        QCOMPARE(leaves.recordCount(), 3);
        QVERIFY(!leaves.updatesPending());
        QVERIFY(leaves.first());
        QCOMPARE(leaves.fieldByName(u"NACH"_s)->asDate(), QDate(2024, 3, 1));

        // Without a delete statement the change cannot be stored: it stays pending.
        QVERIFY(leaves.deleteRecord());
        // With no delete statement, applyUpdates fails, the change stays pending, and the file
        // still has three rows for ID 7.
        QVERIFY(!leaves.applyUpdates());
        QVERIFY(leaves.updatesPending());
        QCOMPARE(storedStarts(u"ID=7"_s).size(), 3);
    }
};

QTEST_GUILESS_MAIN(TestQueryFiles)
#include "TestQueryFiles.moc"
