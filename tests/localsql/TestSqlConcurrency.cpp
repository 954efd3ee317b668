// Several medarok-cli processes writing one directory at once: nothing a statement acknowledged is lost.
#include "SqlFixture.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <vector>

using namespace sqlfixture;

namespace {

// Runs its statements one after another in fresh `medarok-cli sql` processes; several loops run side by side.
class CliLoop
{
public:
    CliLoop(QString cli, QString dir, QStringList statements)
        : m_cli(std::move(cli)), m_dir(std::move(dir)), m_statements(std::move(statements))
    {
    }

    // Starts the next statement when the last one has ended; false once all have run.
    bool poll()
    {
        if (m_process && m_process->state() != QProcess::NotRunning && !m_process->waitForFinished(5))
            return true;
        if (m_process) {
            m_exitCodes.append(m_process->exitStatus() == QProcess::NormalExit ? m_process->exitCode() : -1);
            if (m_exitCodes.last() != 0)
                m_errors.append(QString::fromUtf8(m_process->readAllStandardError()).trimmed());
            m_process.reset();
        }
        if (m_exitCodes.size() == m_statements.size())
            return false;
        m_process = std::make_unique<QProcess>();
        m_process->start(m_cli, {u"sql"_qs, m_dir, m_statements.at(m_exitCodes.size())});
        return true;
    }
    const QList<int> &exitCodes() const { return m_exitCodes; }
    const QStringList &errors() const { return m_errors; }

private:
    QString m_cli;
    QString m_dir;
    QStringList m_statements;
    std::unique_ptr<QProcess> m_process;
    QList<int> m_exitCodes;
    QStringList m_errors;
};

void runSideBySide(std::vector<std::unique_ptr<CliLoop>> &loops)
{
    QElapsedTimer timer;
    timer.start();
    for (bool busy = true; busy && timer.elapsed() < 240000;) {
        busy = false;
        for (auto &loop : loops)
            busy = loop->poll() || busy;
    }
}

} // namespace

class TestSqlConcurrency : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void restructureLosesNoWriterRow();
    void concurrentUpdatesAllCount_data();
    void concurrentUpdatesAllCount();
    void rowsAStatementDoesNotChangeStayFree();
    void statementsOverManyRowsLoseNoUpdate();

private:
    QString m_cli;
};

void TestSqlConcurrency::initTestCase()
{
    m_cli = QStringLiteral(MEDAROK_BINARY_DIR "/src/cli/medarok-cli");
    if (!QFileInfo::exists(m_cli))
        QSKIP("medarok-cli is not built in this configuration");
}

// Writers insert and update while another process adds and drops a field over and over: every insert and
// update that exited 0 is in the table afterwards, and the unique tag holds every row.
void TestSqlConcurrency::restructureLosesNoWriterRow()
{
    QTemporaryDir dir;
    QList<QVariantList> rows;
    for (int id = 1; id <= 40; ++id)
        rows.append({id, u"A"_qs, 0});
    QVERIFY(makeTable(dir.filePath(u"STACION.DBF"_qs), {N("ID", 10), C("WHO", 1), N("NOMIB", 6)}, rows, {u"!ID"_qs}));

    std::vector<std::unique_ptr<CliLoop>> loops;
    const int writers = 3;
    const int each = 25;
    for (int w = 0; w < writers; ++w) {
        QStringList statements;
        for (int i = 0; i < each; ++i) {
            const int id = 1000 * (w + 1) + i;
            statements.append(u"insert into STACION (ID, WHO) values (%1, 'W')"_qs.arg(id));
            // Each writer owns rows w+1, w+4, …: its updates never meet another writer's.
            statements.append(u"update STACION set NOMIB = %1 where ID = %2"_qs.arg(i + 1).arg(w + 1 + 3 * (i % 13)));
        }
        loops.push_back(std::make_unique<CliLoop>(m_cli, dir.path(), statements));
    }
    QStringList restructures;
    for (int i = 0; i < 8; ++i)
        restructures << u"alter table STACION add ZZ0 char(3)"_qs << u"alter table STACION drop ZZ0"_qs;
    loops.push_back(std::make_unique<CliLoop>(m_cli, dir.path(), restructures));
    runSideBySide(loops);

    int restructured = 0;
    for (int code : loops.back()->exitCodes())
        restructured += code == 0;
    QVERIFY2(restructured > 0, qPrintable(loops.back()->errors().join(u" / "_qs)));

    xbase::DbfTable table;
    QVERIFY(table.open(dir.filePath(u"STACION.DBF"_qs), xbase::DbfOpenMode::ReadOnly).ok());
    QHash<qint64, qint64> nomib;
    const QList<qint64> live = table.liveRecords().value();
    for (qint64 recno : live) {
        const xbase::DbfRecord record = table.readRecord(recno).value();
        QVERIFY2(!nomib.contains(record.value(u"ID").toLongLong()), "a row appears twice");
        nomib.insert(record.value(u"ID").toLongLong(), record.value(u"NOMIB").toLongLong());
    }
    QCOMPARE(table.tagRecords(u"ID").value().size(), nomib.size());
    for (int w = 0; w < writers; ++w) {
        const QList<int> &codes = loops[size_t(w)]->exitCodes();
        QCOMPARE(codes.size(), 2 * each);
        QHash<qint64, qint64> lastAcknowledged;
        for (int i = 0; i < each; ++i) {
            const bool cleanExits = (codes[2 * i] == 0 || codes[2 * i] == 3) && (codes[2 * i + 1] == 0 || codes[2 * i + 1] == 3);
            QVERIFY2(cleanExits, qPrintable(loops[size_t(w)]->errors().join(u" / "_qs)));
            if (codes[2 * i] == 0)
                QVERIFY2(nomib.contains(1000 * (w + 1) + i), qPrintable(u"acknowledged insert %1 is lost"_qs.arg(i)));
            if (codes[2 * i + 1] == 0)
                lastAcknowledged[w + 1 + 3 * (i % 13)] = i + 1;
        }
        // A failed update may still have written (the engine has no transactions), so only rows whose last
        // update was acknowledged are compared.
        for (auto it = lastAcknowledged.cbegin(); it != lastAcknowledged.cend(); ++it) {
            bool laterFailed = false;
            for (int i = it.value(); i < each; ++i)
                laterFailed = laterFailed || (w + 1 + 3 * (i % 13) == it.key() && codes[2 * i + 1] != 0);
            if (!laterFailed)
                QCOMPARE(nomib.value(it.key()), it.value());
        }
    }
}

void TestSqlConcurrency::concurrentUpdatesAllCount_data()
{
    QTest::addColumn<QString>("where");
    QTest::newRow("row found through its tag") << u"ID = 1"_qs;
    QTest::newRow("row found by a scan") << u"WHO = 'X'"_qs;
    QTest::newRow("row chosen by SQLite among all") << u"(ID < 1) or (WHO = 'X')"_qs;
}

// Four processes raise one number at once: it ends equal to the statements that exited 0.
void TestSqlConcurrency::concurrentUpdatesAllCount()
{
    QFETCH(QString, where);
    QTemporaryDir dir;
    QList<QVariantList> rows;
    for (int id = 1; id <= 30; ++id)
        rows.append({id, id == 1 ? u"X"_qs : u"A"_qs, 0});
    QVERIFY(makeTable(dir.filePath(u"STACION.DBF"_qs), {N("ID", 10), C("WHO", 1), N("NOMIB", 6)}, rows, {u"!ID"_qs}));

    std::vector<std::unique_ptr<CliLoop>> loops;
    for (int w = 0; w < 4; ++w)
        loops.push_back(std::make_unique<CliLoop>(
            m_cli, dir.path(), QStringList(20, u"update STACION set NOMIB = NOMIB + 1 where "_qs + where)));
    runSideBySide(loops);

    int acknowledged = 0;
    for (const auto &loop : loops) {
        QCOMPARE(loop->exitCodes().size(), 20);
        for (int code : loop->exitCodes())
            acknowledged += code == 0;
    }
    QVERIFY(acknowledged > 0);
    xbase::DbfTable table;
    QVERIFY(table.open(dir.filePath(u"STACION.DBF"_qs), xbase::DbfOpenMode::ReadOnly).ok());
    QCOMPARE(table.readRecord(1).value().value(u"NOMIB").toLongLong(), qint64(acknowledged));
}

// A statement that passes every row of a large table and changes one: while it runs, another user's edits of
// other rows are never refused, and every edit is there afterwards.
void TestSqlConcurrency::rowsAStatementDoesNotChangeStayFree()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"STACION.DBF"_qs);
    const qint64 rows = 100000;
    {
        QVERIFY(xbase::DbfTable::create(path, {N("ID", 10), N("NOMIB", 6)}).ok());
        xbase::DbfTable table;
        QVERIFY(table.open(path, xbase::DbfOpenMode::Exclusive).ok());
        QVERIFY(table.beginBulkAppend().ok());
        for (qint64 id = 1; id <= rows; ++id) {
            xbase::DbfRecord record = table.newRecord();
            QVERIFY(record.setValue(0, id).ok());
            QVERIFY(record.setValue(1, 0).ok());
            QVERIFY(table.appendRecord(record).ok());
        }
        QVERIFY(table.endBulkAppend().ok());
    }
    QProcess statement;
    statement.start(m_cli, {u"sql"_qs, dir.path(), u"update STACION set NOMIB = 1 where (ID < 1) or (ID = 7)"_qs});
    QVERIFY(statement.waitForStarted());
    xbase::DbfTable other;
    QVERIFY(other.open(path).ok());
    QList<qint64> edited;
    // Spread over the table, so that some lie behind the statement's position while it runs; at least one edit
    // even if the statement ends first.
    for (qint64 recno = 1000; edited.isEmpty() || (statement.state() != QProcess::NotRunning && edited.size() < 2000);
         recno = 1000 + (recno + 7919) % (rows - 1000)) {
        xbase::DbfRecord record = other.readRecord(recno).value();
        QVERIFY(record.setValue(1, 2).ok());
        const xbase::XbaseStatus written = other.writeRecord(recno, record); // waits for a record lock as usual
        QVERIFY2(written.ok(), qPrintable(written.errorString()));
        edited.append(recno);
    }
    QVERIFY(statement.waitForFinished(120000));
    QVERIFY2(statement.exitCode() == 0, statement.readAllStandardError().constData());
    QCOMPARE(other.readRecord(7).value().value(u"NOMIB").toInt(), 1);
    for (qint64 recno : std::as_const(edited))
        QCOMPARE(other.readRecord(recno).value().value(u"NOMIB").toInt(), 2);
}

// One process raises all rows but the last of a table too large to lock row by row, while others raise single
// rows: every row ends with the many-row statements that exited 0 plus its own. The last row stays locked by
// this process throughout, so those statements cannot take the file lock and go record by record, meeting the
// single rows' changes after they have written part of their rows.
void TestSqlConcurrency::statementsOverManyRowsLoseNoUpdate()
{
    QTemporaryDir dir;
    const int rows = 3000;
    QList<QVariantList> values;
    for (int id = 1; id <= rows; ++id)
        values.append({id, u"A"_qs, 0});
    QVERIFY(makeTable(dir.filePath(u"STACION.DBF"_qs), {N("ID", 10), C("WHO", 1), N("NOMIB", 6)}, values, {u"!ID"_qs}));
    xbase::DbfTable holder;
    QVERIFY(holder.open(dir.filePath(u"STACION.DBF"_qs)).ok());
    QVERIFY(holder.lockRecord(rows).ok());

    std::vector<std::unique_ptr<CliLoop>> loops;
    loops.push_back(std::make_unique<CliLoop>(
        m_cli, dir.path(), QStringList(8, u"update STACION set NOMIB = NOMIB + 1 where ID < %1"_qs.arg(rows))));
    const int singles = 20;
    auto singleRow = [&](int w, int i) { return 1000 * w + 1 + i % 4; };
    for (int w = 1; w <= 2; ++w) {
        QStringList statements;
        for (int i = 0; i < singles; ++i)
            statements.append(u"update STACION set NOMIB = NOMIB + 1 where ID = %1"_qs.arg(singleRow(w, i)));
        loops.push_back(std::make_unique<CliLoop>(m_cli, dir.path(), statements));
    }
    runSideBySide(loops);

    QHash<int, int> expected;
    int whole = 0;
    for (size_t l = 0; l < loops.size(); ++l) {
        const QList<int> &codes = loops[l]->exitCodes();
        for (int i = 0; i < codes.size(); ++i) {
            QVERIFY2(codes[i] == 0 || codes[i] == 3, qPrintable(loops[l]->errors().join(u" / "_qs)));
            if (codes[i] != 0)
                continue;
            if (l == 0)
                ++whole;
            else
                ++expected[singleRow(int(l), i)];
        }
    }
    QVERIFY2(whole > 0, qPrintable(loops[0]->errors().join(u" / "_qs)));
    xbase::DbfTable table;
    QVERIFY(table.open(dir.filePath(u"STACION.DBF"_qs), xbase::DbfOpenMode::ReadOnly).ok());
    for (qint64 recno = 1; recno <= rows; ++recno) {
        const xbase::DbfRecord record = table.readRecord(recno).value();
        const int id = record.value(u"ID").toInt();
        QCOMPARE(record.value(u"NOMIB").toInt(), (id < rows ? whole : 0) + expected.value(id));
    }
}

QTEST_GUILESS_MAIN(TestSqlConcurrency)
#include "TestSqlConcurrency.moc"
