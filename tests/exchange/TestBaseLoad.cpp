#include "../widgets/ScriptedDialogs.h"
#include "BaseLoad.h"
#include "LoadFixture.h"
#include "TData.h"
#include "TfmLoad.h"
#include "Tkontr.h"

#include <QDir>
#include <QLineEdit>
#include <QProgressBar>
#include <QTest>
#include <QToolButton>

using namespace Qt::Literals::StringLiterals;
using namespace loadfixture;
using exchange::BaseLoad;
using widgets::MessageService;

namespace {

const QStringList kDependents{u"mtl"_s, u"operat"_s, u"mtlusl"_s, u"parents"_s, u"otpusk"_s, u"death"_s};

} // namespace

// The source directory is the export of a copy holding the same stays as this database; the database lost its
// first stays (with their dependent rows), so those are the ones a load brings back.
class TestBaseLoad : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_tmp;
    QString m_dir;
    QString m_source;
    qint64 m_counter = 0;

    qint64 count(const QString &dir, const QString &table, const QString &where = {})
    {
        return scalar(dir, u"select count(*) from "_s + table + (where.isEmpty() ? QString() : u" where "_s + where))
            .toLongLong();
    }

    BaseLoad::Outcome load(QStringList *duplicates = nullptr, qint64 *loaded = nullptr, QString *message = nullptr)
    {
        db::TData data(m_dir);
        BaseLoad job(data);
        const auto outcome = job.run(m_source);
        if (duplicates)
            *duplicates = job.duplicates();
        if (loaded)
            *loaded = job.loadedCount();
        if (message)
            *message = job.message();
        return outcome;
    }

    // Every table of the database, to show that a refused load wrote nothing.
    QList<qint64> counts()
    {
        QList<qint64> list{count(m_dir, u"stacion"_s),
                           scalar(m_dir, u"select path from init where id='recno'"_s).toLongLong()};
        for (const QString &table : kDependents)
            list.append(count(m_dir, table));
        return list;
    }

private Q_SLOTS:
    void init()
    {
        QVERIFY(m_tmp.isValid());
        QDir(m_tmp.path()).removeRecursively();
        QDir().mkpath(m_tmp.path());
        QDir().mkpath(m_tmp.filePath(u"data"_s));
        m_dir = demoDirectory(m_tmp.filePath(u"data"_s));
        m_source = m_tmp.filePath(u"export/"_s);
        QDir().mkpath(m_source);
        // The tables with their production indexes, as an unpacked archive holds them.
        for (const QString &file : QDir(m_dir).entryList(QDir::Files)) {
            const QString lower = file.toLower();
            if (lower.startsWith(u"stacion."_s) || kDependents.contains(lower.section(u'.', 0, 0)))
                QVERIFY(QFile::copy(m_dir + file, m_source + lower));
        }
        // Every dependent table has rows of the stays that go.
        for (const QString &table : kDependents) {
            if (count(m_source, table, u"id <= 3"_s) == 0)
                QVERIFY(exec(m_source, u"insert into "_s + table + u" (id) values (2)"_s));
        }
        QVERIFY(exec(m_dir, u"delete from stacion where id <= 3"_s));
        for (const QString &table : kDependents)
            QVERIFY(exec(m_dir, u"delete from "_s + table + u" where id <= 3"_s));
        m_counter = scalar(m_dir, u"select path from init where id='recno'"_s).toLongLong();
        startScriptedTest();
    }
    void cleanup() { endScriptedTest(); }

    // New stays get the next identifiers, their rows follow them; a second load of the same directory adds nothing
    // and lists every stay.
    void loadsMissingStaysOnce()
    {
        const qint64 stays = count(m_source, u"stacion"_s);
        QStringList duplicates;
        qint64 loaded = 0;
        QCOMPARE(load(&duplicates, &loaded), BaseLoad::Outcome::Done);
        QCOMPARE(loaded, 3);
        QCOMPARE(duplicates.size(), stays - 3);
        QCOMPARE(scalar(m_dir, u"select path from init where id='recno'"_s).toLongLong(), m_counter + 3);
        for (qint64 old = 1; old <= 3; ++old) {
            const qint64 fresh = m_counter + old; // file order: stay 1 first
            const QVariantList was =
                select(m_source, u"select family, nomib, dr from stacion where id=:id"_s, {{u"id"_s, old}}).value(0);
            const QVariantList now =
                select(m_dir, u"select family, nomib, dr from stacion where id=:id"_s, {{u"id"_s, fresh}}).value(0);
            QCOMPARE(now, was);
            for (const QString &table : kDependents)
                QCOMPARE(count(m_dir, table, u"id = %1"_s.arg(fresh)), count(m_source, table, u"id = %1"_s.arg(old)));
        }
        const QVariantList first = select(m_source, u"select nomib, family from stacion where id=4"_s).value(0);
        QCOMPARE(duplicates.first(),
                 u" -  № и.б. "_s + first.at(0).toString().trimmed() + u"    "_s + first.at(1).toString().trimmed());

        QCOMPARE(load(&duplicates, &loaded), BaseLoad::Outcome::Done);
        QCOMPARE(loaded, 0);
        QCOMPARE(duplicates.size(), stays);
        QCOMPARE(scalar(m_dir, u"select path from init where id='recno'"_s).toLongLong(), m_counter + 3);
    }

    // A stay whose birth, admission or discharge date is empty is still recognised when it is present already.
    void emptyDatesMatch_data()
    {
        QTest::addColumn<QString>("field");
        QTest::newRow("birth") << u"dr"_s;
        QTest::newRow("admission") << u"in_stac"_s;
        QTest::newRow("discharge") << u"out_stac"_s;
    }
    void emptyDatesMatch()
    {
        QFETCH(QString, field);
        for (const QString &dir : {m_dir, m_source})
            QVERIFY(exec(dir, u"update stacion set "_s + field + u" = null where id = 10"_s));
        qint64 loaded = 0;
        QCOMPARE(load(nullptr, &loaded), BaseLoad::Outcome::Done);
        QCOMPARE(loaded, 3);
        QCOMPARE(count(m_dir, u"stacion"_s, field + u" is null"_s), 1);
    }

    // Refused loads write nothing: a missing file, a file of another structure, a dependent row that does not fit.
    void refusals_data()
    {
        QTest::addColumn<QString>("damage"); // a statement over the source, or a file to remove
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QString>("message");
        QTest::newRow("missing file") << u"rm otpusk.dbf"_s << int(BaseLoad::Outcome::MissingFiles)
                                      << u"отсутствуют необходимые файлы выгрузки"_s;
        QTest::newRow("sheets of another structure")
            << u"alter table mtl drop nom_mtl"_s << int(BaseLoad::Outcome::BadStructure)
            << u"Неверная структура файла mtl.dbf"_s;
        QTest::newRow("a death row that does not fit")
            << u"alter table death drop opening|alter table death add opening char(8)|"
               u"update death set opening = 'xx' where id = 2"_s
            << int(BaseLoad::Outcome::Failed) << u"death.dbf"_s;
    }
    void refusals()
    {
        QFETCH(QString, damage);
        QFETCH(int, outcome);
        QFETCH(QString, message);
        if (damage.startsWith(u"rm "_s)) {
            QVERIFY(QFile::remove(m_source + damage.mid(3)));
        } else {
            for (const QString &statement : damage.split(u'|'))
                QVERIFY(exec(m_source, statement));
        }
        const QList<qint64> before = counts();
        QString said;
        const auto got = load(nullptr, nullptr, &said);
        QVERIFY2(said.contains(message), qPrintable(said));
        QCOMPARE(int(got), outcome);
        if (outcome == int(BaseLoad::Outcome::Failed)) {
            // The stays before the one that failed are in, whole; that one is not, and its identifier is spent.
            QCOMPARE(count(m_dir, u"stacion"_s), before.at(0) + 1);
            QCOMPARE(count(m_dir, u"stacion"_s, u"id = %1"_s.arg(m_counter + 2)), 0);
            for (const QString &table : kDependents)
                QCOMPARE(count(m_dir, table, u"id = %1"_s.arg(m_counter + 2)), 0);
        } else {
            QCOMPARE(counts(), before);
        }
    }

    // The window: a directory chosen by browsing, OK, the list of stays already present.
    void window()
    {
        db::TData data(m_dir);
        exchange::TfmLoad window(data);
        QCOMPARE(window.windowTitle(), u"Загрузка данных"_s);
        auto *dire = window.findChild<QLineEdit *>(u"dire"_s);
        QVERIFY(dire && dire->isReadOnly());
        QCOMPARE(dire->accessibleName(), u"Каталог загрузки:"_s);
        window.BitBtn1Click(); // no directory yet: nothing happens
        MessageService::setNextFileName(m_source);
        window.findChild<QToolButton *>(u"direBrowse"_s)->click();
        if (const QString shots = qEnvironmentVariable("MEDAROK_SHOTS"); !shots.isEmpty()) {
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            window.grab().save(shots + u"/fmLoad.png"_s);
        }
        QStringList listed;
        answerDialog<staycard::Tkontr>(u"Tkontr"_s, u"bReturn"_s,
                                       [&](staycard::Tkontr &results) { listed = results.lines(); });
        window.BitBtn1Click();
        QCOMPARE(window.result(), int(QDialog::Accepted));
        QCOMPARE(count(m_dir, u"stacion"_s, u"id > %1"_s.arg(m_counter)), 3);
        QCOMPARE(listed.mid(0, 3),
                 (QStringList{u"Следующие записи уже присутствуют в базе и "_s, u"не были добавлены: "_s, QString()}));
        QCOMPARE(listed.size(), 3 + count(m_source, u"stacion"_s) - 3);
    }

    // The command prints the list as the window shows it, one stay a line, and exits 0 when everything is present.
    void command()
    {
        CliRun run = runCli({u"load-base"_s, m_dir, m_source});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out.count(u'\n'), count(m_source, u"stacion"_s) - 3);
        run = runCli({u"load-base"_s, m_dir, m_source});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out.count(u'\n'), count(m_source, u"stacion"_s));
        QVERIFY(QFile::remove(m_source + u"death.dbf"_s));
        run = runCli({u"load-base"_s, m_dir, m_source});
        QCOMPARE(run.exitCode, 3);
        QVERIFY(run.err.startsWith(u"load-base: В каталоге "_s));
        QCOMPARE(runCli({u"load-base"_s, m_dir}).exitCode, 2);
    }
};

QTEST_MAIN(TestBaseLoad)
#include "TestBaseLoad.moc"
