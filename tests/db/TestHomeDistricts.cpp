/*
 * Tests how the home-district list is read from raion.dbf, alone and while the data module opens a
 * demo base. The helper below builds a raion.dbf with chosen rows, some stored as deleted, and the
 * loader is expected to keep file order, trim names and skip deleted or blank rows. A missing file
 * gives an empty list with no error. A damaged file, or one without the loader's field, gives an
 * error that names the file. The demo base must yield 26 names, which an outside Python reader of
 * the same file confirms, and a damaged list must leave the base open with a status message.
 */
#include "DemoData.h"
#include "HomeDistricts.h"
#include "TData.h"

#include "DbfTable.h"
#include "FileNames.h"
#include "Table.h"

#include "../xbase/XbaseTestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

// raion.dbf in `dir` with these rows; a row whose name starts with "-" is stored deleted, without the "-".
bool writeDistricts(const QString &dir, const QStringList &rows)
{
    // Created in lower case; the damaged-file test writes "RAION.DBF" instead, and the loader's
    // error names whichever spelling is on disk.
    const QString path = QDir(dir).filePath(u"raion.dbf"_s);
    // Uses the loader's own field list, so the table has the NAME field that the rows below fill.
    if (!xbase::DbfTable::create(path, db::homeDistrictFields()))
        return false;
    xbase::DbfTable table;
    if (!table.open(path, xbase::DbfOpenMode::Exclusive))
        return false;
    for (const QString &row : rows) {
        auto record = table.newRecord();
        // A leading "-" is stripped before storing, so "-Упразднённый" is written as
        // "Упразднённый" and then flagged deleted.
        if (!record.setValue(u"NAME", row.startsWith(u'-') ? row.mid(1) : row))
            return false;
        record.setDeleted(row.startsWith(u'-'));
        if (!table.appendRecord(record))
            return false;
    }
    // Any failed step returns false, and the test then stops at its QVERIFY without loading
    // anything.
    return bool(table.flush());
}

} // namespace

class TestHomeDistricts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void loadsTheList_data()
    {
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QStringList>("expected");
        // Expected order is the file's record order, not sorted, and "  г. Озёрск " reads back as
        // "г. Озёрск".
        QTest::newRow("record order, trimmed")
            << QStringList{u"г. Заречный"_s, u"  г. Озёрск "_s, u"Лесной"_s, u"Березовский"_s}
            << QStringList{u"г. Заречный"_s, u"г. Озёрск"_s, u"Лесной"_s, u"Березовский"_s};
        // Both the deleted row and the all-space row must be dropped, leaving two names.
        QTest::newRow("deleted and blank rows left out")
            << QStringList{u"г. Заречный"_s, u"-Упразднённый"_s, u"   "_s, u"Лесной"_s}
            << QStringList{u"г. Заречный"_s, u"Лесной"_s};
        QTest::newRow("no rows") << QStringList{} << QStringList{};
    }

    void loadsTheList()
    {
        QFETCH(QStringList, rows);
        QFETCH(QStringList, expected);
        QTemporaryDir dir;
        QVERIFY(writeDistricts(dir.path(), rows));
        // The loader takes the directory with a trailing separator.
        const auto loaded = db::loadHomeDistricts(dir.path() + u'/');
        // The result converts to false on failure, and errorString then carries the reason.
        QVERIFY2(loaded, qPrintable(loaded.errorString()));
        QCOMPARE(loaded.value(), expected);
    }

    // Without the file there is no list and nothing wrong; a file that cannot be read is named in the error.
    void missingAndDamagedFiles()
    {
        QTemporaryDir dir;
        const auto missing = db::loadHomeDistricts(dir.path() + u'/');
        QVERIFY2(missing, qPrintable(missing.errorString()));
        QVERIFY(missing.value().isEmpty());

        // Any bytes that are not a table header count as damage here.
        QVERIFY(xbasetest::writeFile(dir.filePath(u"RAION.DBF"_s), QByteArray("not a table at all")));
        const auto damaged = db::loadHomeDistricts(dir.path() + u'/');
        QVERIFY(!damaged);
        QVERIFY2(damaged.errorString().contains(u"RAION.DBF"_s), qPrintable(damaged.errorString()));
        QVERIFY2(damaged.errorString().startsWith(u"Файл "_s), qPrintable(damaged.errorString()));

        QFile::remove(dir.filePath(u"RAION.DBF"_s));
        // A valid table whose only column is RAION, so it opens but lacks NAME; the loader must
        // refuse it too.
        QVERIFY(xbase::DbfTable::create(dir.filePath(u"raion.dbf"_s), {xbase::DbfField::character(u"RAION"_s, 20)}));
        const auto noField = db::loadHomeDistricts(dir.path() + u'/');
        QVERIFY(!noField);
        QVERIFY2(noField.errorString().contains(u"raion.dbf"_s), qPrintable(noField.errorString()));
    }

    // The demo installs its region's two towns and 24 districts; the data module reads them at opening, and
    // another reader of the file sees the same names.
    void demoListIsOpened()
    {
        QTemporaryDir dir;
        QString error;
        QVERIFY2(db::DemoData::write(dir.path(), {}, {}, &error), qPrintable(error));
        db::TData data(dir.path());
        QVERIFY2(data.OpenFileBase(), qPrintable(data.errorString()));
        const QStringList districts = data.homeDistricts();
        // 26 is two towns plus 24 districts, and the two towns must be the first two entries.
        QCOMPARE(districts.size(), 26);
        QVERIFY(districts.at(0).startsWith(u"г. "_s) && districts.at(1).startsWith(u"г. "_s));
        QCOMPARE(std::count_if(districts.cbegin(), districts.cend(),
                               [](const QString &d) { return d.startsWith(u"г. "_s); }),
                 2);

        // QSKIP marks the row skipped, not failed; the checks above have already run by then.
        if (!xbasetest::pythonHasModule(u"dbfread"_s))
            QSKIP("python3-dbfread is not installed");
        // dbfread decodes with cp866 and joins NAME values with "|"; FileNames::resolve finds the
        // file's real case under sprav.
        const auto oracle =
            xbasetest::runPython(u"import sys, dbfread\n"
                                 "print('|'.join(r['NAME'] for r in dbfread.DBF(sys.argv[1], encoding='cp866')))\n"_s,
                                 {xbase::FileNames::resolve(dir.filePath(u"sprav/raion.dbf"_s))});
        QCOMPARE(oracle.exitCode, 0);
        // Compared element by element, so order and spelling must both match the data module's
        // list.
        QCOMPARE(QString::fromUtf8(oracle.out).trimmed().split(u'|'), districts);
    }

    // A list that cannot be read leaves the drop-down empty but the base open, and the user is told why.
    void damagedListDoesNotStopTheOpening()
    {
        QTemporaryDir dir;
        QString error;
        QVERIFY2(db::DemoData::write(dir.path(), {}, {}, &error), qPrintable(error));
        const QString path = xbase::FileNames::resolve(dir.filePath(u"sprav/raion.dbf"_s));
        // 64 bytes of 0xff replace the demo file, so it can no longer be read as a table.
        QVERIFY(xbasetest::writeFile(path, QByteArray(64, '\xff')));
        QStringList statuses;
        db::TData data(dir.path());
        data.setStatusSink([&statuses](const QString &text) { statuses << text; });
        QVERIFY2(data.OpenFileBase(), qPrintable(data.errorString()));
        QVERIFY(data.homeDistricts().isEmpty());
        // The stay table is still active even though the list failed.
        QVERIFY(data.stacion()->isActive());
        QVERIFY2(std::any_of(statuses.cbegin(), statuses.cend(),
                             [](const QString &s) { return s.contains(u"raion.dbf"_s); }),
                 qPrintable(statuses.join(u'\n')));
    }
};

// Runs the tests under a QCoreApplication without a GUI.
QTEST_GUILESS_MAIN(TestHomeDistricts)
#include "TestHomeDistricts.moc"
