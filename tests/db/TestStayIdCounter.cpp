// The stay-ID counter of Init.dbf taken by several processes at once: the test runs itself again with
// "--helper DIR COUNT" as the other desks.
#include "TData.h"
#include "TableLayouts.h"

#include "DbfTable.h"

#include "../xbase/XbaseTestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <memory>
#include <vector>

using xbase::DbfTable;

namespace {

// Takes COUNT numbers and prints each; a failure prints "error" and its text.
int runHelper(const QStringList &args)
{
    db::TData data(args.value(0));
    for (int i = 0; i < args.value(1).toInt(); ++i) {
        const qint64 id = data.nextStayId();
        if (id <= 0) {
            std::printf("error %s\n", qPrintable(data.errorString()));
            return 3;
        }
        std::printf("%lld\n", static_cast<long long>(id));
    }
    std::fflush(stdout);
    return 0;
}

void makeInit(const QString &dir, const QList<std::pair<QString, QString>> &rows)
{
    const db::TableLayout layout = db::initLayout();
    const QString path = QDir(dir).filePath(layout.fileName);
    QVERIFY(DbfTable::create(path, layout.fields).ok());
    DbfTable init;
    QVERIFY(init.open(path).ok());
    for (const auto &[id, value] : rows) {
        auto record = init.newRecord();
        QVERIFY(record.setValue(u"ID", id).ok());
        QVERIFY(record.setValue(u"PATH", value).ok());
        QVERIFY(init.appendRecord(record).ok());
    }
}

QString counter(const QString &dir)
{
    DbfTable init;
    if (!init.open(QDir(dir).filePath(u"Init.dbf"_qs), xbase::DbfOpenMode::ReadOnly))
        return {};
    for (qint64 recno = 1; recno <= init.recordCount(); ++recno) {
        const auto record = init.readRecord(recno).value();
        if (record.value(u"ID").toString().trimmed() == u"recno")
            return record.value(u"PATH").toString().trimmed();
    }
    return {};
}

} // namespace

class TestStayIdCounter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Four desks take numbers at once: no number is given twice and the counter stands at the last one.
    void desksNeverShareANumber()
    {
        QTemporaryDir dir;
        makeInit(dir.path(), {{u"lpu"_qs, u"1"_qs}, {u"recno"_qs, u"100"_qs}});
        const int desks = 4;
        const int each = 40;
        std::vector<std::unique_ptr<xbasetest::HelperProcess>> helpers;
        for (int i = 0; i < desks; ++i)
            helpers.push_back(std::make_unique<xbasetest::HelperProcess>(
                QStringList{dir.path(), QString::number(each)}));
        QSet<qint64> given;
        for (auto &helper : helpers) {
            for (int i = 0; i < each; ++i) {
                const QByteArray line = helper->nextLine(60000);
                bool number = false;
                const qint64 id = line.toLongLong(&number);
                QVERIFY2(number, line.constData());
                QVERIFY2(!given.contains(id), qPrintable(u"%1 given twice"_qs.arg(id)));
                given.insert(id);
            }
            QVERIFY(helper->finish());
        }
        QCOMPARE(given.size(), desks * each);
        QCOMPARE(*std::min_element(given.cbegin(), given.cend()), 101);
        QCOMPARE(counter(dir.path()), QString::number(100 + desks * each));
    }

    // The opening's reconciliation and the stay card meet on the same row: the counter never goes down.
    void raiseNeverLowers_data()
    {
        QTest::addColumn<qint64>("maxId");
        QTest::addColumn<QString>("expected");
        QTest::newRow("higher identifier in use") << qint64(120) << u"120"_qs;
        QTest::newRow("counter already above") << qint64(90) << u"100"_qs;
    }
    void raiseNeverLowers()
    {
        QFETCH(qint64, maxId);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        makeInit(dir.path(), {{u"recno"_qs, u"100"_qs}});
        db::TData data(dir.path());
        QVERIFY(data.raiseCounter(maxId));
        QCOMPARE(counter(dir.path()), expected);
        QCOMPARE(data.nextStayId(), expected.toLongLong() + 1);
        QCOMPARE(counter(dir.path()), QString::number(expected.toLongLong() + 1));
    }

    // A damaged counter must not hand out an identifier again; it is refused and left for the user to mend.
    void damagedCounterRefused()
    {
        QTemporaryDir dir;
        makeInit(dir.path(), {{u"recno"_qs, u"12a"_qs}});
        db::TData data(dir.path());
        QCOMPARE(data.nextStayId(), -1);
        QVERIFY(data.errorString().contains(u"recno"_qs));
        QCOMPARE(counter(dir.path()), u"12a"_qs);
    }

    void withoutCounterRowNoNumber()
    {
        QTemporaryDir dir;
        makeInit(dir.path(), {{u"lpu"_qs, u"1"_qs}});
        db::TData data(dir.path());
        QCOMPARE(data.nextStayId(), 0);
        QVERIFY(data.raiseCounter(500));
        QCOMPARE(counter(dir.path()), QString());
    }
};

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc > 1 && qstrcmp(argv[1], "--helper") == 0)
        return runHelper(app.arguments().mid(2));
    TestStayIdCounter test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "TestStayIdCounter.moc"
