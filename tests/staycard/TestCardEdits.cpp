/*
 * Exercises the staycard functions that number and date care and service sheets, remove the death
 * row and clear co-morbidity actions, all on a data module with no window. initTestCase prepares
 * the fixture once. init copies it into a fresh temporary directory and opens a TData there, so
 * each test, and each data row, writes to its own copy. cleanup drops the data module before its
 * directory.
 */
#include "StayCardFixture.h"

#include "CardEdits.h"

#include "Table.h"

using namespace Qt::Literals::StringLiterals;

// The card's rules that write fields and rows, run on the data module alone: no window, no screen.
class TestCardEdits : public QObject
{
    Q_OBJECT

    StayCardFixture m_fixture;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<db::TData> m_data;

    dataset::DataSet &stays() const { return *m_data->stacion(); }
    dataset::DataSet &set(const QString &name) const { return *m_data->dataSet(name); }

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_fixture.prepare()); }
    void init()
    {
        // A new copy for every test and data row, so deleted sheets or posted rows never reach the
        // next one.
        m_dir = m_fixture.copy();
        m_data = std::make_unique<db::TData>(m_dir->path());
        m_data->DataModuleCreate();
        QVERIFY(m_data->OpenFileBase());
    }
    void cleanup()
    {
        m_data.reset();
        m_dir.reset();
    }

    // Care sheets follow one another from admission on; a service sheet spans the stay; numbers follow the
    // largest given.
    void sheetsAreNumberedAndDated()
    {
        dataset::DataSet &sheets = set(u"MTL"_s);
        // With no sheet left, numbering starts from nothing and the first sheet gets number 1.
        while (!sheets.isEmpty())
            QVERIFY(sheets.deleteRecord());
        QVERIFY(stays().edit());
        const QDate in(2024, 3, 1);
        const QDate out(2024, 3, 20);
        QVERIFY(stays().field(u"IN_STAC"_s).setAsDate(in));
        QVERIFY(stays().field(u"OUT_STAC"_s).setAsDate(out));
        QVERIFY(stays().post());
        // The stay's ID, read after posting, is the link every new sheet must carry.
        const QVariant id = stays().field(u"ID"_s).value();

        QString error;
        QVERIFY2(staycard::appendCareSheet(sheets, stays(), &error), qPrintable(error));
        QCOMPARE(sheets.field(u"START"_s).asDate(), in);
        QCOMPARE(sheets.field(u"NOM_MTL"_s).asInteger(), 1);
        QCOMPARE(sheets.field(u"ID"_s).value(), id);
        // The first sheet now ends five days after admission and is renumbered 7.
        QVERIFY(sheets.field(u"END"_s).setAsDate(in.addDays(5)));
        QVERIFY(sheets.field(u"NOM_MTL"_s).setAsInteger(7)); // as a removed sheet in the middle leaves it
        QVERIFY(sheets.post());

        // The next care sheet starts where the last one ended, five days after admission, and
        // takes 7 + 1 = 8.
        QVERIFY2(staycard::appendCareSheet(sheets, stays(), &error), qPrintable(error));
        QCOMPARE(sheets.field(u"START"_s).asDate(), in.addDays(5));
        QCOMPARE(sheets.field(u"NOM_MTL"_s).asInteger(), 8);
        QCOMPARE(sheets.field(u"VIDMTL"_s).asInteger(), staycard::kSheetCare);
        QVERIFY(sheets.post());

        // A service sheet spans admission to discharge whatever the care sheets hold, and takes 8
        // + 1 = 9, the number lastSheetNumber then reports.
        QVERIFY2(staycard::appendServiceSheet(sheets, stays(), &error), qPrintable(error));
        QCOMPARE(sheets.field(u"VIDMTL"_s).asInteger(), staycard::kSheetService);
        QCOMPARE(sheets.field(u"NOM_MTL"_s).asInteger(), 9);
        QCOMPARE(sheets.field(u"START"_s).asDate(), in);
        QCOMPARE(sheets.field(u"END"_s).asDate(), out);
        QVERIFY(sheets.post());
        QCOMPARE(staycard::lastSheetNumber(sheets), 9);
    }

    // A three-character main disease removes the death row. "I2 " keeps it because its trailing
    // blank does not count, and so does an empty disease.
    void deathRowGoesWithAMainDisease_data()
    {
        QTest::addColumn<QString>("disease");
        QTest::addColumn<bool>("removed");
        QTest::newRow("a code") << u"I21"_s << true;
        QTest::newRow("two characters") << u"I2 "_s << false;
        QTest::newRow("none") << QString() << false;
    }
    void deathRowGoesWithAMainDisease()
    {
        QFETCH(QString, disease);
        QFETCH(bool, removed);
        dataset::DataSet &death = set(u"Death"_s);
        // The copy may or may not hold a death row: one is created for the current stay when there
        // is none, otherwise the existing one is edited.
        if (death.isEmpty()) {
            QVERIFY(death.append());
            death.field(u"ID"_s).setValue(stays().field(u"ID"_s).value());
        } else {
            QVERIFY(death.edit());
        }
        QVERIFY(death.field(u"OSN_DISEAS"_s).setAsString(disease));
        QVERIFY(death.post());
        QString error;
        // removeDeathRow succeeds whether or not it removes the row; only isEmpty shows which
        // happened.
        QVERIFY2(staycard::removeDeathRow(death, &error), qPrintable(error));
        QCOMPARE(death.isEmpty(), removed);
    }

    // A co-morbidity code shorter than three characters has no medical actions; only a stay being edited loses
    // them.
    void coMorbidityActionsGoWithTheCode_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("entered");
        QTest::newRow("code") << u"J45"_s << true;
        // Blanks inside the code do not count: " J 4 5" is taken as the three characters J45.
        QTest::newRow("code with spaces") << u" J 4 5"_s << true;
        QTest::newRow("two characters") << u"J4 "_s << false;
        QTest::newRow("blank") << u"   "_s << false;
    }
    void coMorbidityActionsGoWithTheCode()
    {
        QFETCH(QString, code);
        QFETCH(bool, entered);
        QCOMPARE(staycard::coMorbidityCodeEntered(code), entered);
    }
    // Called with 2, clearCoMorbidityActions zeroes ACCOMP_L2 only while the stay is being edited;
    // on a posted stay the 5 stays.
    void coMorbidityActionsClearOnlyInEdit()
    {
        QVERIFY(stays().edit());
        QVERIFY(stays().field(u"ACCOMP_L2"_s).setAsInteger(5));
        QVERIFY(stays().post());
        staycard::clearCoMorbidityActions(stays(), 2);
        QCOMPARE(stays().field(u"ACCOMP_L2"_s).asInteger(), 5);
        QVERIFY(stays().edit());
        staycard::clearCoMorbidityActions(stays(), 2);
        QCOMPARE(stays().field(u"ACCOMP_L2"_s).asInteger(), 0);
    }
};

// No GUI application is created: only the data module is used.
QTEST_GUILESS_MAIN(TestCardEdits)
#include "TestCardEdits.moc"
