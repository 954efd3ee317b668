/*
 * Tests two desks working on one data directory: this process opens a copied database, and helper
 * processes started from STAY_LOCK_HELPER act as the other desk. The helpers report progress as
 * lines on their standard output and take input on standard input. The first test has a helper
 * lock a stay and checks that this desk can browse it but not edit it. It then feeds the helper a
 * new family so it posts and exits, after which this desk's edit starts from that change. The
 * second test runs three helpers drawing identifiers alongside this process and checks that none
 * repeats.
 */
#include "StayCardFixture.h"
#include "../widgets/ScriptedDialogs.h"

#include "TStac.h"

#include "DBEdit.h"
#include "MessageService.h"

#include "DataSet.h"
#include "Field.h"
#include "Table.h"

#include <QProcess>
#include <QSet>
#include <QToolButton>

using namespace Qt::Literals::StringLiterals;
using widgets::MessageService;

// Two desks on one data directory: this process and StayLockHelper processes.
class TestStayCardSharing : public QObject
{
    Q_OBJECT

private:
    StayCardFixture m_fixture;

    // Reads exactly one line per call, waiting up to 60 s for each chunk of output; it returns
    // false on a timeout. On a different line it logs what the helper said, so a failed check
    // shows the helper's own words.
    static bool waitForLine(QProcess &process, const QString &expected)
    {
        while (!process.canReadLine())
            if (!process.waitForReadyRead(60000))
                return false;
        const QString line = QString::fromUtf8(process.readLine()).trimmed();
        if (line != expected)
            qWarning("helper said: %s", qPrintable(line));
        return line == expected;
    }

private Q_SLOTS:
    // Prepared once; each test then works on its own copy from m_fixture.copy(), so the tests
    // never share files.
    void initTestCase() { QVERIFY(m_fixture.prepare()); }
    void init() { startScriptedTest(); }
    void cleanup() { endScriptedTest(); }

    // A card the other desk is editing can be browsed here; typing into it is refused with a message and loses
    // nothing, and once the other desk has saved, its change is what this desk edits.
    void aCardEditedElsewhereIsReadOnlyHere()
    {
        const auto dir = m_fixture.copy();
        db::TData data(dir->path());
        data.DataModuleCreate();
        QVERIFY(data.OpenFileBase());
        data.setHospitalType(1);
        staycard::TStac window(data);
        window.show();
        dataset::Table *stays = data.stacion();
        QVERIFY(stays->next());
        // The id is read through asFloat and cast; it is what the helper is told to lock and what
        // the final queries select by.
        const qint64 id = qint64(stays->fieldByName(u"ID"_s)->asFloat());
        const QString family = stays->fieldByName(u"FAMILY"_s)->asString().trimmed();

        QProcess other;
        // The arguments are the data directory, the mode "lock" and the stay id. Waiting for
        // "locked" makes sure the lock is held before this desk touches the record.
        other.start(QStringLiteral(STAY_LOCK_HELPER), {dir->path(), u"lock"_s, QString::number(id)});
        QVERIFY(waitForLine(other, u"locked"_s));

        // Browsing it and its neighbours works.
        window.bPriorClick();
        // Stepping back and forward again must end on the locked stay with its fields unchanged,
        // so moving over a locked record works.
        window.bNextClick();
        QCOMPARE(qint64(stays->fieldByName(u"ID"_s)->asFloat()), id);
        QCOMPARE(stays->fieldByName(u"FAMILY"_s)->asString().trimmed(), family);

        auto *edit = window.findChild<widgets::DBEdit *>(u"DBEdit1"_s);
        edit->setFocus();
        edit->setCursorPosition(0);
        // Exactly one message is expected, and it is answered in advance with Ok, because an
        // unscripted dialog fails the test.
        MessageService::setNextAnswer(QMessageBox::Ok);
        // The keystroke would land in the first field. Refusing it must leave the dataset out of
        // Edit, the text as it was, and Save disabled.
        QTest::keyClick(edit, Qt::Key_Z);
        QVERIFY(!stays->isEditing());
        QCOMPARE(edit->text().trimmed(), family);
        QVERIFY(!window.findChild<QToolButton *>(u"bSave"_s)->isEnabled());
        QCOMPARE(MessageService::shownMessages().size(), size_t(1));
        QVERIFY2(MessageService::shownMessages().front().text.contains(u"редактируется на другом рабочем месте"_s),
                 qPrintable(MessageService::shownMessages().front().text));

        // The line becomes the family the helper posts; closing its input lets it finish, and an
        // exit code of 0 means its post succeeded.
        other.write("Другая\n");
        other.closeWriteChannel();
        QVERIFY(waitForLine(other, u"posted"_s));
        QVERIFY(other.waitForFinished(60000));
        QCOMPARE(other.exitCode(), 0);

        // Now free: editing reads the other desk's change first, and this desk's own change goes on top.
        QVERIFY(stays->edit());
        QCOMPARE(stays->fieldByName(u"FAMILY"_s)->asString().trimmed(), u"Другая"_s);
        stays->fieldByName(u"NAME"_s)->setAsString(u"Здешняя"_s);
        window.bSaveClick();
        // Both values are read straight from the database by a separate query, so the saved row
        // carries both desks' changes.
        const QVariantMap params{{u"id"_s, id}};
        QCOMPARE(StayCardFixture::scalar(dir->path(), u"select family from stacion where id=:id"_s, params)
                     .toString()
                     .trimmed(),
                 u"Другая"_s);
        QCOMPARE(StayCardFixture::scalar(dir->path(), u"select name from stacion where id=:id"_s, params)
                     .toString()
                     .trimmed(),
                 u"Здешняя"_s);
    }

    // Desks taking identifiers at the same time never get the same one, and the counter ends on the last.
    void identifiersAreNeverGivenTwice()
    {
        const auto dir = m_fixture.copy();
        db::TData data(dir->path());
        data.DataModuleCreate();
        QVERIFY(data.OpenFileBase());
        // The counter is read before any desk draws, so every identifier handed out must come
        // after it.
        const qint64 start = data.initValue(u"recno"_s).toLongLong();

        constexpr int kDesks = 3;
        constexpr int kEach = 15;
        std::vector<std::unique_ptr<QProcess>> desks;
        for (int i = 0; i < kDesks; ++i) {
            desks.push_back(std::make_unique<QProcess>());
            // All three helpers run while this process draws its own kEach ids, so the draws
            // overlap.
            desks.back()->start(QStringLiteral(STAY_LOCK_HELPER), {dir->path(), u"ids"_s, QString::number(kEach)});
        }
        QList<qint64> ids;
        for (int i = 0; i < kEach; ++i) {
            // A non-positive id means the draw failed; errorString says why.
            const qint64 id = data.nextStayId();
            QVERIFY2(id > 0, qPrintable(data.errorString()));
            ids << id;
        }
        for (auto &desk : desks) {
            QVERIFY(desk->waitForFinished(120000));
            QCOMPARE(desk->exitCode(), 0);
            // Each helper prints one id per line, and blank lines are skipped.
            for (const QByteArray &line : desk->readAllStandardOutput().split('\n'))
                if (!line.trimmed().isEmpty())
                    ids << line.trimmed().toLongLong();
        }
        // 4 desks × 15 ids = 60 identifiers in all.
        QCOMPARE(ids.size(), (kDesks + 1) * kEach);
        const QSet<qint64> distinct(ids.cbegin(), ids.cend());
        QCOMPARE(distinct.size(), ids.size());
        // With start at 100 and 60 ids, the largest must be 160, and the counter stored as text in
        // init's 'recno' row must also read 160.
        QCOMPARE(*std::max_element(ids.cbegin(), ids.cend()), start + ids.size());
        QCOMPARE(StayCardFixture::scalar(dir->path(), u"select path from init where id='recno'"_s)
                     .toString()
                     .trimmed()
                     .toLongLong(),
                 start + ids.size());
    }
};

QTEST_MAIN(TestStayCardSharing)
#include "TestStayCardSharing.moc"
