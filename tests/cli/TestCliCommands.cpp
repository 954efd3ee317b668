#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

struct Run
{
    int exitCode = -1;
    QString out;
    QString err;
};

Run cli(const QStringList &args)
{
    QProcess process;
    process.start(QStringLiteral(MEDAROK_BINARY_DIR "/src/cli/medarok-cli"), args);
    Run run;
    if (!process.waitForFinished(300000))
        return run;
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

} // namespace

class TestCliCommands : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void demoThenOpenThenCheck()
    {
        QTemporaryDir dir;
        const QString data = dir.filePath(QStringLiteral("data"));
        Run demo = cli({QStringLiteral("demo"), data});
        QVERIFY2(demo.exitCode == 0, qPrintable(demo.err));
        Run open = cli({QStringLiteral("open"), data});
        QVERIFY2(open.exitCode == 0, qPrintable(open.err));
        QVERIFY(open.out.contains(QStringLiteral("Открытие файла Stacion.dbf")));
        QVERIFY(open.out.contains(QStringLiteral("ЦРБ")));
        Run check = cli({QStringLiteral("check"), data});
        QVERIFY2(check.exitCode == 0, qPrintable(check.out + check.err));

        // An old layout is brought up to date by the opening and then passes the check.
        const QString old = dir.filePath(QStringLiteral("old"));
        QCOMPARE(cli({QStringLiteral("demo"), old, QStringLiteral("--old-layout")}).exitCode, 0);
        Run upgraded = cli({QStringLiteral("open"), old});
        QVERIFY2(upgraded.exitCode == 0, qPrintable(upgraded.err));
        QVERIFY(upgraded.out.contains(QStringLiteral("Восстановление индексов Stacion.dbf")));
        Run recheck = cli({QStringLiteral("check"), old});
        QVERIFY2(recheck.exitCode == 0, qPrintable(recheck.out + recheck.err));
    }

    void openReportsFailure()
    {
        QTemporaryDir dir;
        const QString data = dir.filePath(QStringLiteral("data"));
        QCOMPARE(cli({QStringLiteral("demo"), data}).exitCode, 0);
        QVERIFY(QFile::remove(QDir(data).filePath(QStringLiteral("sprav/Naprav.dbf"))));
        Run open = cli({QStringLiteral("open"), data});
        QCOMPARE(open.exitCode, 1);
        QVERIFY2(open.err.contains(QStringLiteral("Naprav"), Qt::CaseInsensitive), qPrintable(open.err));
        QCOMPARE(cli({QStringLiteral("open"), dir.filePath(QStringLiteral("nowhere"))}).exitCode, 1);

        // A missing required base and a damaged Init.dbf are named, each on one line.
        QVERIFY(QFile::remove(QDir(data).filePath(QStringLiteral("bases/lpu.dbf"))));
        Run noBase = cli({QStringLiteral("open"), data});
        QCOMPARE(noBase.exitCode, 1);
        QVERIFY2(noBase.err.contains(QStringLiteral("lpu.dbf")) && noBase.err.count(u'\n') == 1, qPrintable(noBase.err));
        QVERIFY(QFile::resize(QDir(data).filePath(QStringLiteral("Init.dbf")), 40));
        Run damaged = cli({QStringLiteral("open"), data});
        QCOMPARE(damaged.exitCode, 1);
        QVERIFY2(damaged.err.contains(QStringLiteral("Init.dbf повреждён")) && damaged.err.count(u'\n') == 1,
                 qPrintable(damaged.err));
    }

    void usageErrors_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("no command") << QStringList{} << 2;
        QTest::newRow("unknown command") << QStringList{QStringLiteral("frobnicate")} << 2;
        QTest::newRow("demo without a directory") << QStringList{QStringLiteral("demo")} << 2;
        QTest::newRow("demo with a bad scale") << QStringList{QStringLiteral("demo"), QStringLiteral("/tmp/x"),
                                                              QStringLiteral("--scale"), QStringLiteral("zero")}
                                               << 2;
        QTest::newRow("help") << QStringList{QStringLiteral("--help")} << 0;
    }
    void usageErrors()
    {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QCOMPARE(cli(args).exitCode, exitCode);
    }

    void sheetEval_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("condition") << QStringList{QStringLiteral("AND(A1>=18,A1<60)"), QStringLiteral("A1=45")}
                                   << QStringLiteral("TRUE") << 0;
        QTest::newRow("division by zero") << QStringList{QStringLiteral("1/0")} << QStringLiteral("#DIV/0!") << 0;
        QTest::newRow("broken formula") << QStringList{QStringLiteral("1+")} << QStringLiteral("#NAME?") << 1;
    }
    void sheetEval()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, shown);
        QFETCH(int, exitCode);
        Run run = cli(QStringList{QStringLiteral("sheet-eval")} + args);
        QCOMPARE(run.exitCode, exitCode);
        QCOMPARE(run.out.trimmed(), shown);
    }
};

QTEST_GUILESS_MAIN(TestCliCommands)
#include "TestCliCommands.moc"
