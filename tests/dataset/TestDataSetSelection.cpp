/*
 * Tests how a MemTable built from the shared stay fields picks and finds rows. Before every slot,
 * init builds a new table with two indexes and fills it with the five stays. Each slot then
 * changes the order, narrows it with ranges and filters, or moves the cursor with findKey,
 * findNearest and locate. Later slots link a second table as a detail or a lookup source, to check
 * how a change in one data set shows in the other. Results are compared as ID lists from
 * fixture::ids, so they follow whatever order is current.
 */
#include "DataSetFixture.h"
#include "DataSource.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace dataset;

// Which rows a data set shows and finds: orders, ranges, filters, locate, seeks, master-detail and lookups.
class TestDataSetSelection : public QObject
{
    Q_OBJECT

private:
    // Rebuilt by init before every slot, so no slot sees the edits, ranges or filters of another.
    std::unique_ptr<MemTable> m_table;

    MemTable &table() { return *m_table; }
    // Reads ID on the current row; the slots use it to see where a search left the cursor.
    int id() { return m_table->fieldByName(u"ID"_s)->asInteger(); }

private Q_SLOTS:
    void init()
    {
        m_table = std::make_unique<MemTable>(fixture::stayFields());
        // Both indexes are declared before open; the slots later select them by name through
        // setIndexName.
        m_table->addIndex(u"TIP_STAC"_s, u"TIP_STAC"_s);
        m_table->addIndex(u"ID"_s, u"ID"_s);
        QVERIFY(m_table->open());
        fixture::fillStays(*m_table);
    }

    void orderAndRange()
    {
        QVERIFY(table().setIndexName(u"ID"_s));
        QCOMPARE(fixture::ids(table()), QList<int>({1, 2, 3, 4, 5}));
        QVERIFY(table().setIndexName(u"TIP_STAC"_s));
        QCOMPARE(fixture::ids(table()), QList<int>({3, 5, 1, 2, 4})); // ties keep their physical order

        // The log records the scroll events, which shows that setRange moves the cursor once.
        QStringList log;
        fixture::recordEvents(table(), &log);
        // On the TIP_STAC order both bounds are 2, so only rows whose key is exactly 2 stay
        // visible.
        QVERIFY(table().setRange({2}, {2}));
        QCOMPARE(log, QStringList({u"BeforeScroll"_s, u"AfterScroll"_s})); // a range lands on its first row
        QCOMPARE(fixture::ids(table()), QList<int>({1, 2}));
        QCOMPARE(table().recordCount(), 2);

        // A row posted outside the range leaves the view.
        QVERIFY(table().edit());
        // The cursor is on ID 1, the first row of the range. Changing its key to 3 and posting
        // moves it outside 2..2, so only ID 2 is left.
        QVERIFY(table().fieldByName(u"TIP_STAC"_s)->setValue(3));
        QVERIFY(table().post());
        QCOMPARE(fixture::ids(table()), QList<int>({2}));
        QVERIFY(table().setRange({u"5"_s}, {u"5"_s})); // a type no stay has: nothing visible
        QVERIFY(table().isEmpty());
        QVERIFY(table().cancelRange());
        // cancelRange brings back all five rows, including the one edited out of the range.
        QCOMPARE(table().recordCount(), 5);
        // An unknown index name is refused with false.
        QVERIFY(!table().setIndexName(u"NOSUCH"_s));
    }

    void seekOnCurrentOrder()
    {
        QVERIFY(table().setIndexName(u"ID"_s));
        // findKey looks for an exact key on the index that is current, here ID.
        QVERIFY(table().findKey({4}));
        QCOMPARE(id(), 4);
        // A key that is absent returns false and leaves the cursor on ID 4.
        QVERIFY(!table().findKey({9}));
        QCOMPARE(id(), 4);
        // No row has the key 2.5, so findNearest stops on the next key above it, ID 3.
        QVERIFY(table().findNearest({2.5}));
        QCOMPARE(id(), 3);
    }

    void filters_data()
    {
        // No index is chosen in these rows, so the expected IDs follow the table's natural order,
        // which the empty filter shows as 3, 1, 5, 2, 4.
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QList<int>>("expected");
        QTest::newRow("text equal") << u"POL_OBL='1137'"_s << QList<int>({3, 1, 2, 4});
        // A number compared with the text field matches the same rows as the quoted form.
        QTest::newRow("number to text") << u"POL_OBL=1137"_s << QList<int>({3, 1, 2, 4});
        QTest::newRow("not equal") << u"POL_OBL <> '1137'"_s << QList<int>({5});
        // An empty literal matches rows whose hash is blank.
        QTest::newRow("blank is empty") << u"hash=''"_s << QList<int>({3, 5});
        QTest::newRow("case counts") << u"FAMILY='иванова'"_s << QList<int>({2});
        // Field names match in any case, while the numbers are compared as numbers.
        QTest::newRow("number order") << u"tip_stac>1 and ID<4"_s << QList<int>({1, 2});
        // A constant may stand on the left of the comparison.
        QTest::newRow("constant first") << u"2 < ID"_s << QList<int>({3, 5, 4});
        QTest::newRow("date") << u"DR >= '01.01.1980'"_s << QList<int>({1, 5, 4});
        QTest::newRow("not") << u"not (tip_stac=1)"_s << QList<int>({1, 2, 4});
        QTest::newRow("identification")
            << u"((pol_obl='1137') and((hash='') or (tip_stac>1 and mcod=''))) or (hash='X')"_s
            << QList<int>({3, 1, 4});
        QTest::newRow("logical-looking text") << u"tip_stac=0"_s << QList<int>({});
        // An empty text sets no condition, so all five rows stay.
        QTest::newRow("empty") << u""_s << QList<int>({3, 1, 5, 2, 4});
    }

    void filters()
    {
        QFETCH(QString, filter);
        QFETCH(QList<int>, expected);
        QVERIFY(table().setFilter(filter));
        QCOMPARE(table().recordCount(), 5); // text alone changes nothing
        // QVERIFY2 prints errorString, so a filter that fails to parse shows its reason.
        QVERIFY2(table().setFiltered(true), qPrintable(table().errorString()));
        QCOMPARE(fixture::ids(table()), expected);
        // Switching the filter off brings back every row, while the text stays set.
        QVERIFY(table().setFiltered(false));
        QCOMPARE(table().recordCount(), 5);
    }

    void filterErrorsAndRecordHandler()
    {
        // An unknown field is refused, and the error text names it.
        QVERIFY(!table().setFilter(u"NOSUCH='1'"_s));
        QVERIFY(table().errorString().contains(u"NOSUCH"_s));
        // A doubled operator and an unclosed quote fail in the same way.
        QVERIFY(!table().setFilter(u"ID = = 1"_s));
        QVERIFY(!table().setFilter(u"FAMILY='open"_s));
        // A refused text is not stored, so the filter stays empty, as it was after init.
        QCOMPARE(table().filter(), QString());

        // A row must pass both the handler and the text. ID 4's family Ким has three letters, so
        // with tip_stac=2 the handler drops it and only 1 and 2 remain.
        table().events().onFilterRecord = [](DataSet &set) {
            return set.fieldByName(u"FAMILY"_s)->asString().size() > 3;
        };
        QVERIFY(table().setFilter(u"tip_stac=1"_s));
        QVERIFY(table().setFiltered(true));
        QCOMPARE(fixture::ids(table()), QList<int>({3, 5}));
        QVERIFY(table().setFilter(u"tip_stac=2"_s)); // a new text applies at once while filtered
        QCOMPARE(fixture::ids(table()), QList<int>({1, 2}));
    }

    void logicalFieldFilter()
    {
        // This table of its own holds true, false and a null in its Boolean field.
        MemTable departments(
            {FieldDef::data(u"DETECT"_s, FieldType::Boolean, 1), FieldDef::data(u"TIP"_s, FieldType::SmallInt, 4)});
        QVERIFY(departments.open());
        QVERIFY(departments.appendRecord({true, 1}));
        QVERIFY(departments.appendRecord({false, 2}));
        QVERIFY(departments.appendRecord({QVariant(), 3}));
        // Filtering is switched on before any text is set, so each setFilter in the loop applies
        // at once.
        QVERIFY(departments.setFiltered(true));
        // Both spellings of the literal keep only the true row: the false row and the null row
        // fail to match.
        for (const QString &text : {u"detect='true'"_s, u"DETECT='True'"_s}) {
            QVERIFY2(departments.setFilter(text), qPrintable(departments.errorString()));
            QCOMPARE(departments.recordCount(), 1);
            QCOMPARE(departments.fieldByName(u"TIP"_s)->asInteger(), 1);
        }
    }

    void locate_data()
    {
        QTest::addColumn<QString>("fields");
        QTest::addColumn<QVariantList>("values");
        QTest::addColumn<int>("options");
        QTest::addColumn<int>("expected"); // 0: not found
        // The options are stored as plain ints to suit the int column, and locate turns them back
        // into LocateOptions.
        const int ci = int(LocateOption::CaseInsensitive), partial = int(LocateOption::PartialKey);
        QTest::newRow("exact") << u"FAMILY"_s << QVariantList{u"Ким"_s} << 0 << 4;
        QTest::newRow("case differs") << u"FAMILY"_s << QVariantList{u"Иванова"_s} << 0 << 0;
        QTest::newRow("case-insensitive") << u"FAMILY"_s << QVariantList{u"ИВАНОВА"_s} << ci << 2;
        // The match is found although the cursor stands on the last row. In natural order ID 3
        // comes before ID 2, and the prefix finds 3.
        QTest::newRow("partial") << u"FAMILY"_s << QVariantList{u"Ив"_s} << partial << 3;
        QTest::newRow("partial, any case") << u"family"_s << QVariantList{u"ива"_s} << (ci | partial) << 3;
        QTest::newRow("not partial") << u"FAMILY"_s << QVariantList{u"Ив"_s} << 0 << 0;
        // The text "5" matches the numeric ID.
        QTest::newRow("number as text") << u"ID"_s << QVariantList{u"5"_s} << 0 << 5;
        // Field names are separated by semicolons, and the values follow in the same order.
        QTest::newRow("two fields") << u"TIP_STAC;POL_OBL"_s << QVariantList{2, u"1137"_s} << 0 << 1;
        QTest::newRow("date") << u"DR"_s << QVariantList{QDate(1990, 9, 5)} << 0 << 4;
    }

    void locate()
    {
        QFETCH(QString, fields);
        QFETCH(QVariantList, values);
        QFETCH(int, options);
        QFETCH(int, expected);
        // The search starts from the last row, ID 4, so a failed search can be told apart from one
        // that moved.
        QVERIFY(table().last());
        const bool found = table().locate(fields, values, LocateOptions(options));
        QCOMPARE(found, expected != 0);
        QCOMPARE(id(), expected ? expected : 4); // a failed search stays put
        if (found)
            QVERIFY(!table().eof() && !table().bof());
    }

    void locateFailsOnUnknownField()
    {
        // An unknown field returns false and also sets an error text.
        QVERIFY(!table().locate(u"NOSUCH"_s, {1}));
        QVERIFY(!table().errorString().isEmpty());
    }

    void masterDetail()
    {
        MemTable operations(
            {FieldDef::data(u"ID"_s, FieldType::Float, 10), FieldDef::data(u"OPERATION"_s, FieldType::SmallInt, 4)});
        // The master link looks up the detail rows through this index over ID.
        operations.addIndex(u"OPERAT"_s, u"ID"_s);
        QVERIFY(operations.open());
        // Stay 3 has two operations and stays 1 and 5 have one each; stay 2 has none.
        for (const auto &[stay, code] : QList<QPair<int, int>>{{3, 10}, {1, 11}, {3, 12}, {5, 13}})
            QVERIFY(operations.appendRecord({stay, code}));
        QVERIFY(operations.setIndexName(u"OPERAT"_s));
        DataSource stays(&table());
        // The detail then shows only the rows whose ID equals the ID on the master's current row.
        operations.setMasterSource(&stays, u"ID"_s);

        // codes() walks the detail from its first row, so it moves the detail's cursor.
        auto codes = [&operations] {
            QList<int> result;
            for (operations.first(); !operations.eof(); operations.next())
                result.append(operations.fieldByName(u"OPERATION"_s)->asInteger());
            return result;
        };
        // The master's first row in natural order is ID 3, with operations 10 and 12.
        QVERIFY(table().first());
        QCOMPARE(codes(), QList<int>({10, 12}));
        QVERIFY(table().next());
        QCOMPARE(codes(), QList<int>({11}));
        // Stay 2 has no operations, so the detail is empty.
        QVERIFY(table().locate(u"ID"_s, {2}));
        QVERIFY(operations.isEmpty());

        // A new detail row belongs to the current master row.
        QVERIFY(operations.append());
        // append fills the link field from the master's current ID, 2.
        QCOMPARE(operations.fieldByName(u"ID"_s)->asInteger(), 2);
        QVERIFY(operations.fieldByName(u"OPERATION"_s)->setValue(14));
        // Moving the master posts the detail's pending row first.
        QVERIFY(table().first());
        QCOMPARE(codes(), QList<int>({10, 12}));
        QVERIFY(table().locate(u"ID"_s, {2}));
        QCOMPARE(codes(), QList<int>({14}));

        // A master being inserted has no details yet; its new key brings them in.
        QVERIFY(table().append());
        QVERIFY(operations.isEmpty());
        QVERIFY(table().fieldByName(u"ID"_s)->setValue(5));
        // Setting the master's new ID to 5 brings in stay 5's operation before any post.
        QCOMPARE(codes(), QList<int>({13}));
        // cancel drops the master row, so no stay 5 is duplicated.
        QVERIFY(table().cancel());

        // With the master's controls disabled the detail waits for enableControls.
        QVERIFY(table().first());
        // While controls are disabled, the detail keeps ID 3's rows even after the master moves to
        // ID 1.
        table().disableControls();
        QVERIFY(table().next());
        QCOMPARE(codes(), QList<int>({10, 12}));
        table().enableControls();
        QCOMPARE(codes(), QList<int>({11}));
    }

    void lookupFields()
    {
        MemTable territories(
            {FieldDef::data(u"NAIM"_s, FieldType::String, 30), FieldDef::data(u"KOD_T"_s, FieldType::String, 4)});
        QVERIFY(territories.open());
        QVERIFY(territories.appendRecord({u"Свердловская обл."_s, u"1137"_s}));
        QVERIFY(territories.appendRecord({u"Москва"_s, u"4500"_s}));

        MemTable stays(fixture::stayFields());
        // TERR_NAME looks up the territories row whose KOD_T equals this row's POL_OBL and shows
        // its NAIM.
        stays.addField(
            FieldDef::lookup(u"TERR_NAME"_s, FieldType::String, 30, u"POL_OBL"_s, &territories, u"KOD_T"_s, u"NAIM"_s));
        QVERIFY(stays.open());
        fixture::fillStays(stays);
        // Stay 5 carries the code 4500.
        QVERIFY(stays.locate(u"ID"_s, {5}));
        Field *name = stays.fieldByName(u"TERR_NAME"_s);
        QCOMPARE(name->kind(), FieldKind::Lookup);
        QCOMPARE(name->asString(), u"Москва"_s);
        QVERIFY(stays.edit());
        // The lookup is resolved again as soon as POL_OBL changes during the edit.
        QVERIFY(stays.fieldByName(u"POL_OBL"_s)->setAsString(u"1137"_s));
        QCOMPARE(name->asString(), u"Свердловская обл."_s);
        // A code with no territories row makes the lookup field null.
        QVERIFY(stays.fieldByName(u"POL_OBL"_s)->setAsString(u"9999"_s));
        QVERIFY(name->isNull());
        // lookup returns the listed result fields, as a list, for the first row that matches the
        // key.
        QCOMPARE(territories.lookup(u"KOD_T"_s, {u"4500"_s}, u"NAIM;KOD_T"_s),
                 QVariant(QVariantList({u"Москва"_s, u"4500"_s})));
        QCOMPARE(territories.recNo(), 2); // lookups do not move the cursor

        // Lookup fields remember the reference rows until those change.
        QVERIFY(stays.fieldByName(u"POL_OBL"_s)->setAsString(u"4500"_s));
        QCOMPARE(name->asString(), u"Москва"_s);
        QVERIFY(territories.locate(u"KOD_T"_s, {u"4500"_s}));
        QVERIFY(territories.edit());
        QVERIFY(territories.fieldByName(u"NAIM"_s)->setAsString(u"г. Москва"_s));
        QVERIFY(territories.post());
        QVERIFY(territories.appendRecord({u"Дубль"_s, u"4500"_s})); // a later row of the same key is not found
        QVERIFY(territories.appendRecord({u"Калуга"_s, u"1140"_s}));
        QVERIFY(stays.fieldByName(u"POL_OBL"_s)->setAsString(u"4500"_s));
        // The edited name shows, so a change to the reference table renews the row the field had
        // remembered.
        QCOMPARE(name->asString(), u"г. Москва"_s);
        QVERIFY(stays.fieldByName(u"POL_OBL"_s)->setAsString(u"1140"_s));
        QCOMPARE(name->asString(), u"Калуга"_s);
        // The territories cursor is on the last row appended, 1140, so that row is the one
        // deleted, and its code no longer resolves.
        QVERIFY(territories.deleteRecord());
        QVERIFY(stays.fieldByName(u"POL_OBL"_s)->setAsString(u"1140"_s));
        QVERIFY(name->isNull());
        // Once the reference table is closed, no code resolves, even one it held.
        territories.close();
        QVERIFY(stays.fieldByName(u"POL_OBL"_s)->setAsString(u"4500"_s));
        QVERIFY(name->isNull());
    }
};

QTEST_GUILESS_MAIN(TestDataSetSelection)
#include "TestDataSetSelection.moc"
