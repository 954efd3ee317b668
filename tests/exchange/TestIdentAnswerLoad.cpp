/*
 * Tests loading an insurance identification answer table into the stays of a demo database. Each
 * test writes a DBF answer file with answerFile, runs IdentAnswerLoad through load, the menu
 * dialog or the command-line tool, and reads the stay columns back with stay. init rebuilds the
 * demo directory before every test: it sets the institution code to 45, gives stays 1 and 2 the
 * hospital types 1 and 4 with the same old policy data, and resets the single parents row, so each
 * test starts from the same state. The scripted message service starts in init and ends in
 * cleanup, so dialog answers a test queues are used up within that test.
 */
#include "../widgets/ScriptedDialogs.h"
#include "IdentAnswerDialog.h"
#include "IdentAnswerLoad.h"
#include "LoadFixture.h"
#include "TDM.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace loadfixture;
using exchange::IdentAnswerLoad;
using widgets::MessageService;

namespace {

// Stay 1 is of hospital type 1, stay 2 of type 4; both start with insurer 2778, series "OLD" and number "111".
constexpr qint64 kStayOfType1 = 1;
constexpr qint64 kStayOfType4 = 2;
// Written into every answer row's MCOD column and part of every MD5 stamp the tests compute, so
// changing it changes all expected hashes.
const QString kMcod = u"450001"_s;

// The part of an answer row a test varies; answerFile fills the other columns with the fixed
// values 1137, NEWS, 999, 3, kMcod and x.
struct AnswerRow
{
    qint64 id;
    QString polis;
    int predstav;
    QString hash;
};

// Column layout of the answer table. answerFile appends values in this same order and removes a
// column by its index here, so a field's position must match the position of its value in the rows
// built there.
QList<xbase::DbfField> answerFields()
{
    QList<xbase::DbfField> fields{
        xbase::DbfField::numeric(u"ID"_s, 10),       xbase::DbfField::character(u"POLIS"_s, 4),
        xbase::DbfField::character(u"POL_OBL"_s, 4), xbase::DbfField::character(u"SERIA"_s, 9),
        xbase::DbfField::character(u"NUMBER"_s, 16), xbase::DbfField::numeric(u"VPOLIS"_s, 1),
        xbase::DbfField::numeric(u"PREDSTAV"_s, 1),  xbase::DbfField::character(u"MCOD"_s, 6),
        xbase::DbfField::character(u"HASH"_s, 32),   xbase::DbfField::character(u"EXTRA"_s, 5)};
    return fields;
}

} // namespace

class TestIdentAnswerLoad : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_tmp;
    QString m_dir;

    // Writes rows into a DBF file with the given name in the temporary directory. When without
    // names a field, that field and the value at the same index in every row are dropped, so the
    // table lacks the column entirely. The loop stops at the first match; an empty or unknown name
    // leaves all ten fields. A write failure aborts the whole run through qFatal rather than
    // failing one test.
    QString answerFile(const QString &name, const QList<AnswerRow> &rows, const QString &without = {})
    {
        const QString path = m_tmp.filePath(name);
        QList<QVariantList> values;
        for (const AnswerRow &r : rows)
            values.append({r.id, r.polis, u"1137"_s, u"NEWS"_s, u"999"_s, 3, r.predstav, kMcod, r.hash, u"x"_s});
        QList<xbase::DbfField> fields = answerFields();
        for (qsizetype i = 0; i < fields.size(); ++i) {
            if (fields.at(i).name != without)
                continue;
            fields.removeAt(i);
            for (QVariantList &v : values)
                v.removeAt(i);
            break;
        }
        if (!writeTable(path, fields, values))
            qFatal("cannot write the answer file");
        return path;
    }

    // Columns come back in the order polis, pol_obl, seria, number, vpolis, mcod, hash, so callers
    // use index 0 for the insurer, 2 for the series, 5 for MCOD and 6 for the hash. An id with no
    // row gives an empty list through value(0).
    QVariantList stay(qint64 id)
    {
        const auto rows = select(m_dir,
                                 u"select polis, pol_obl, seria, number, vpolis, mcod, hash from stacion "
                                 u"where id=:id"_s,
                                 {{u"id"_s, id}});
        return rows.value(0);
    }

    // Each call gets a fresh TDM and job. The message is copied out only when a pointer is passed,
    // because the job ends with this call.
    IdentAnswerLoad::Outcome load(const QString &file, int type, QString *message = nullptr)
    {
        db::TDM dm;
        IdentAnswerLoad job(dm, m_dir);
        const auto outcome = job.run(file, type);
        if (message)
            *message = job.message();
        return outcome;
    }

private Q_SLOTS:
    void init()
    {
        QVERIFY(m_tmp.isValid());
        // Removing and recreating the temporary path gives every test a fresh copy of the demo
        // data, so writes made by an earlier test cannot leak into the next.
        QDir(m_tmp.path()).removeRecursively();
        QDir().mkpath(m_tmp.path());
        m_dir = demoDirectory(m_tmp.path());
        // Institution code 45 is why files named out_045 count as this institution's own while
        // out_046 and out_012 are refused.
        QVERIFY(exec(m_dir, u"update init set path='45' where id='lpu'"_s));
        QVERIFY(exec(m_dir, u"update stacion set tip_stac=1 where id=1"_s));
        QVERIFY(exec(m_dir, u"update stacion set tip_stac=4 where id=2"_s));
        // Both stays start with identical data and an empty hash, so a test can tell that a stay
        // was left untouched from its empty hash column alone.
        QVERIFY(exec(m_dir, u"update stacion set polis='2778', pol_obl='', seria='OLD', number='111', vpolis=1, "
                            u"mcod='', hash='' where id in (1, 2)"_s));
        QVERIFY(exec(m_dir, u"delete from parents"_s));
        // One parents row with series P and number 1 lets rowWrites see whether a representative
        // answer reached it.
        QVERIFY(exec(m_dir, u"insert into parents (id, seria, number) values (1, 'P', '1')"_s));
        startScriptedTest();
    }
    void cleanup() { endScriptedTest(); }

    // The directory part is ignored, and the digits after the first underscore are taken: 045
    // gives 45, and in out_046_045 only 046 counts. A name without an underscore is read from its
    // start. Letters where digits are expected give no code, which the table shows as -1.
    void institutionInFileName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("code"); // -1: none
        QTest::newRow("leading zero") << u"/x/out_045_2026.dbf"_s << 45;
        QTest::newRow("first underscore counts") << u"out_046_045.dbf"_s << 46;
        QTest::newRow("no underscore, digits first") << u"045out.dbf"_s << 45;
        QTest::newRow("no underscore, letters first") << u"outfile.dbf"_s << -1;
        QTest::newRow("letters after underscore") << u"out_abc.dbf"_s << -1;
    }
    void institutionInFileName()
    {
        QFETCH(QString, name);
        QFETCH(int, code);
        const auto found = IdentAnswerLoad::institutionInFileName(name);
        // value_or(-1) turns an empty optional into the -1 the data table uses for no code.
        QCOMPARE(found.value_or(-1), code);
    }

    // Each kind of answer row writes what it should into the stay and nothing else.
    void rowWrites_data()
    {
        QTest::addColumn<qint64>("id");
        QTest::addColumn<QString>("polis");
        QTest::addColumn<int>("predstav");
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("hashOverAnswer"); // else a stamp the fund made over something else
        QTest::addColumn<QString>("expectPolis");
        QTest::addColumn<QString>("expectSeria");
        QTest::addColumn<QString>("expectMcod");
        QTest::addColumn<QString>("expectHashOver"); // the text whose MD5 is stored, or "answer"
        // Insurer 2779 replaces the stay's insurer and series and brings MCOD and the file's hash.
        QTest::newRow("own policy") << kStayOfType1 << u"2779"_s << 0 << 1 << true << u"2779"_s << u"NEWS"_s << kMcod
                                    << u"answer"_s;
        // An empty insurer leaves the policy fields as they were, with MCOD still empty, and only
        // the answer's hash is stored.
        QTest::newRow("empty insurer: only the stamp")
            << kStayOfType1 << QString() << 0 << 1 << true << u"2778"_s << u"OLD"_s << QString() << u"answer"_s;
        // On a type-1 stay, with a hash over the answer's own id, MCOD and 1024, the series and
        // MCOD are taken but insurer 2778 stays. The stored hash is recomputed over "1" + MCOD +
        // "2778", that is the stay id, MCOD and the stay's own insurer.
        QTest::newRow("1024 shown: stamp over the stay's insurer")
            << kStayOfType1 << u"1024"_s << 0 << 1 << true << u"2778"_s << u"NEWS"_s << kMcod
            << u"1"_s + kMcod + u"2778"_s;
        // The same 1024 row, loaded with type 1 against the type-4 stay, keeps the file's hash.
        QTest::newRow("1024 of another type: the fund's stamp")
            << kStayOfType4 << u"1024"_s << 0 << 1 << true << u"2778"_s << u"NEWS"_s << kMcod << u"answer"_s;
        // A hash not made over id, MCOD and 1024 is stored exactly as the file gives it.
        QTest::newRow("1024 stamp not over 1024: the fund's stamp")
            << kStayOfType1 << u"1024"_s << 0 << 1 << false << u"2778"_s << u"NEWS"_s << kMcod << u"answer"_s;
        // With PREDSTAV 1 the series and number go to the parents row instead. The stay still
        // takes insurer 2989 and MCOD.
        QTest::newRow("representative: stay keeps series and number")
            << kStayOfType1 << u"2989"_s << 1 << 1 << true << u"2989"_s << u"OLD"_s << kMcod << u"answer"_s;
    }
    void rowWrites()
    {
        QFETCH(qint64, id);
        QFETCH(QString, polis);
        QFETCH(int, predstav);
        QFETCH(int, type);
        QFETCH(bool, hashOverAnswer);
        QFETCH(QString, expectPolis);
        QFETCH(QString, expectSeria);
        QFETCH(QString, expectMcod);
        QFETCH(QString, expectHashOver);
        // The stamp over the answer is the MD5 of id, MCOD and insurer joined, for example "1" +
        // "450001" + "2779". The other choice is a hash over unrelated text.
        const QString answerHash =
            hashOverAnswer ? md5Upper(QString::number(id) + kMcod + polis) : md5Upper(u"something else"_s);
        const QString file = answerFile(u"out_045_1.dbf"_s, {{id, polis, predstav, answerHash}});
        QString message;
        // Every case expects Done and a count of 1, including rows that change only the hash.
        QCOMPARE(load(file, type, &message), IdentAnswerLoad::Outcome::Done);
        QCOMPARE(message, u"Успешно обновлено 1 записей"_s);
        const QVariantList row = stay(id);
        QCOMPARE(row.at(0).toString().trimmed(), expectPolis);
        QCOMPARE(row.at(2).toString().trimmed(), expectSeria);
        QCOMPARE(row.at(5).toString().trimmed(), expectMcod);
        // "answer" means the stored hash must equal the file's hash; any other text means the MD5
        // of that text.
        QCOMPARE(row.at(6).toString(), expectHashOver == u"answer" ? answerHash : md5Upper(expectHashOver));
        const QVariantList parent = select(m_dir, u"select seria, number from parents where id=1"_s).value(0);
        const bool toParent = predstav != 0;
        // The parents row changes only for a non-zero PREDSTAV; otherwise it keeps P and 1.
        QCOMPARE(parent.at(0).toString().trimmed(), toParent ? u"NEWS"_s : u"P"_s);
        QCOMPARE(parent.at(1).toString().trimmed(), toParent ? u"999"_s : u"1"_s);
        // The other stay is never touched.
        QCOMPARE(stay(id == kStayOfType1 ? kStayOfType4 : kStayOfType1).at(6).toString(), QString());
    }

    // Files that must not change anything, and what the job says of them.
    void refusals_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("without");
        QTest::addColumn<bool>("empty");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QString>("message");
        // Both a different code and a name with no code are reported as a foreign file.
        QTest::newRow("other institution")
            << u"out_046.dbf"_s << QString() << false << int(IdentAnswerLoad::Outcome::ForeignFile)
            << u"Файл ответов не принадлежит текущему ЛПУ!"_s;
        QTest::newRow("name without the code")
            << u"outfile.dbf"_s << QString() << false << int(IdentAnswerLoad::Outcome::ForeignFile)
            << u"Файл ответов не принадлежит текущему ЛПУ!"_s;
        // An empty table is refused with its own outcome and message.
        QTest::newRow("empty") << u"out_045.dbf"_s << QString() << true << int(IdentAnswerLoad::Outcome::EmptyFile)
                               << u"Файл ответов пуст"_s;
        // A missing HASH or PREDSTAV column fails, and the message names the missing field.
        QTest::newRow("no HASH field") << u"out_045.dbf"_s << u"HASH"_s << false
                                       << int(IdentAnswerLoad::Outcome::Failed) << u"нет поля HASH"_s;
        QTest::newRow("no PREDSTAV field") << u"out_045.dbf"_s << u"PREDSTAV"_s << false
                                           << int(IdentAnswerLoad::Outcome::Failed) << u"нет поля PREDSTAV"_s;
    }
    void refusals()
    {
        QFETCH(QString, name);
        QFETCH(QString, without);
        QFETCH(bool, empty);
        QFETCH(int, outcome);
        QFETCH(QString, message);
        QList<AnswerRow> rows;
        // One row per stay, so a partial write before the refusal would show in either stay.
        if (!empty)
            rows = {{kStayOfType1, u"2779"_s, 0, u"H1"_s}, {kStayOfType4, QString(), 0, u"H2"_s}};
        const QString file = answerFile(name, rows, without);
        const QVariantList before = stay(kStayOfType1);
        QString said;
        QCOMPARE(int(load(file, 1, &said)), outcome);
        // contains rather than equality, so extra text around the expected words does not fail the
        // check.
        QVERIFY2(said.contains(message), qPrintable(said));
        // The whole row is compared with its earlier state, so no column of stay 1 may change.
        QCOMPARE(stay(kStayOfType1), before);
        QCOMPARE(stay(kStayOfType4).at(6).toString(), QString());
    }

    // Every row of the file is counted, also one whose stay does not exist; the others are written in file order.
    void countsEveryRow()
    {
        // Stay 1 appears twice, with the missing id 987654 between. The message counts 3 although
        // only two rows reach a stay, and the final hash SECOND shows the later row overwrote the
        // first.
        const QString file = answerFile(u"out_045.dbf"_s, {{kStayOfType1, QString(), 0, u"FIRST"_s},
                                                           {987654, u"2779"_s, 0, u"NOBODY"_s},
                                                           {kStayOfType1, QString(), 0, u"SECOND"_s}});
        QString message;
        QCOMPARE(load(file, 1, &message), IdentAnswerLoad::Outcome::Done);
        QCOMPARE(message, u"Успешно обновлено 3 записей"_s);
        QCOMPARE(stay(kStayOfType1).at(6).toString(), u"SECOND"_s);
    }

    // The menu item: the file chooser, then the job's own message with its caption and icon.
    void menuItem_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<int>("icon");
        QTest::addColumn<bool>("written");
        // A file of institution 45 loads, and its message uses the program caption and an
        // information icon. Code 12 is refused with the caption Ошибка and a critical icon.
        QTest::newRow("done") << u"out_045.dbf"_s << MessageService::programCaption()
                              << int(MessageService::Icon::Information) << true;
        QTest::newRow("foreign") << u"out_012.dbf"_s << u"Ошибка"_s << int(MessageService::Icon::Critical) << false;
    }
    void menuItem()
    {
        QFETCH(QString, name);
        QFETCH(QString, caption);
        QFETCH(int, icon);
        QFETCH(bool, written);
        // The row carries only the hash STAMP and an empty insurer, so success shows in the hash
        // column alone.
        const QString file = answerFile(name, {{kStayOfType1, QString(), 0, u"STAMP"_s}});
        db::TDM dm;
        // The scripted service is cleared, then given the file the chooser returns and the button
        // the message box returns; N26Click must use both.
        MessageService::clearShown();
        MessageService::setNextFileName(file);
        MessageService::setNextAnswer(QMessageBox::Ok);
        // N26Click returns whether the stay was written.
        QCOMPARE(exchange::IdentAnswerDialog::N26Click(nullptr, dm, m_dir, 1), written);
        // Exactly one message is shown per run, whether the load succeeds or is refused.
        QCOMPARE(MessageService::shownMessages().size(), size_t(1));
        QCOMPARE(MessageService::shownMessages().front().caption, caption);
        QCOMPARE(int(MessageService::shownMessages().front().icon), icon);
        QCOMPARE(stay(kStayOfType1).at(6).toString(), written ? u"STAMP"_s : QString());

        // A cancelled chooser does nothing.
        MessageService::setNextFileName(QString());
        // An empty file name stands for a cancelled chooser. No message is added, so the count
        // stays at 1.
        QVERIFY(!exchange::IdentAnswerDialog::N26Click(nullptr, dm, m_dir, 1));
        QCOMPARE(MessageService::shownMessages().size(), size_t(1));
    }

    // The command takes the hospital type stored in Init.dbf unless --type names another.
    void command()
    {
        // A single row for stay 2 with insurer 1024 and a hash over "2" + MCOD + "1024": the case
        // where the hospital type decides whether the hash is recomputed over the stay's insurer
        // 2778.
        const QString file =
            answerFile(u"out_045.dbf"_s, {{kStayOfType4, u"1024"_s, 0, md5Upper(u"2"_s + kMcod + u"1024"_s)}});
        const QString overInsurer = md5Upper(u"2"_s + kMcod + u"2778"_s);
        CliRun run = runCli({u"load-ident"_s, m_dir, file});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out, u"Успешно обновлено 1 записей\n"_s);
        QVERIFY(stay(kStayOfType4).at(6).toString() != overInsurer); // stored type 1 does not show stay 2
        // Setting the tipstac row of init to 4 makes the next run treat stay 2 as its own type, so
        // its hash becomes the MD5 of "2" + MCOD + "2778".
        QVERIFY(exec(m_dir, u"update init set path='4' where id='tipstac'"_s));
        run = runCli({u"load-ident"_s, m_dir, file});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(stay(kStayOfType4).at(6).toString(), overInsurer);
        // The hash is cleared first, so a result other than overInsurer shows that --type 1
        // overrode the stored 4.
        QVERIFY(exec(m_dir, u"update stacion set hash='' where id=2"_s));
        run = runCli({u"load-ident"_s, m_dir, file, u"--type"_s, u"1"_s});
        QCOMPARE(run.exitCode, 0);
        QVERIFY(stay(kStayOfType4).at(6).toString() != overInsurer);

        const QString foreign = answerFile(u"out_046.dbf"_s, {{kStayOfType4, QString(), 0, u"X"_s}});
        run = runCli({u"load-ident"_s, m_dir, foreign});
        // A refused file exits with code 3 and prints the job's message to stderr after the
        // command name.
        QCOMPARE(run.exitCode, 3);
        QCOMPARE(run.err, u"load-ident: Файл ответов не принадлежит текущему ЛПУ!\n"_s);
        // A missing file argument and a --type of 7 are both rejected with exit code 2.
        QCOMPARE(runCli({u"load-ident"_s, m_dir}).exitCode, 2);
        QCOMPARE(runCli({u"load-ident"_s, m_dir, file, u"--type"_s, u"7"_s}).exitCode, 2);
    }
};

// QTEST_MAIN supplies main. The moc include is needed because this .cpp declares a Q_OBJECT class.
QTEST_MAIN(TestIdentAnswerLoad)
#include "TestIdentAnswerLoad.moc"
