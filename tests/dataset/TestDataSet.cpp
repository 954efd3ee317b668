/*
 * Tests the states, cursor, event order and field rules of a data set using a memory table from
 * the fixture. Before each test, `init` builds a fresh table with the five fixture rows, opens it
 * on the first row, and only then starts logging events. The logs therefore begin clean, and the
 * rows sit in fixture order: IDs 3, 1, 5, 2, 4. The checks then compare exact event sequences,
 * record numbers and error strings. The last tests cover a `DataSource` that relays state and
 * field changes to controls.
 */
#include "DataSetFixture.h"
#include "DataSource.h"

#include <QSignalSpy>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace dataset;

// States, the order of events and the cursor of a data set, on a memory table.
class TestDataSet : public QObject
{
    Q_OBJECT

private:
    QStringList m_log;
    // Rebuilt in every `init`, so no test sees another test's edits or handlers.
    std::unique_ptr<MemTable> m_table;

    MemTable &table() { return *m_table; }
    Field *f(const QString &name) { return m_table->fieldByName(name); }

private Q_SLOTS:
    void init()
    {
        m_log.clear();
        m_table = std::make_unique<MemTable>(fixture::stayFields());
        // Opening and filling happen before events are recorded, so the fill's own events never
        // reach `m_log`.
        QVERIFY(m_table->open());
        fixture::fillStays(*m_table);
        QVERIFY(m_table->first());
        fixture::recordEvents(*m_table, &m_log);
    }

    void openFiresAfterScrollOnlyWithRows()
    {
        // A set without rows opens with bof and eof both true, record number -1, and no
        // AfterScroll. A set with rows adds AfterScroll and lands on the first row.
        MemTable empty(fixture::stayFields());
        QStringList log;
        fixture::recordEvents(empty, &log);
        QVERIFY(empty.open());
        QCOMPARE(log, QStringList({u"BeforeOpen"_s, u"AfterOpen"_s}));
        QVERIFY(empty.isEmpty() && empty.bof() && empty.eof());
        QCOMPARE(empty.recNo(), -1);
        log.clear();
        empty.close();
        QCOMPARE(log, QStringList({u"BeforeClose"_s, u"AfterClose"_s}));

        table().close();
        m_log.clear();
        QVERIFY(table().open());
        QCOMPARE(m_log, QStringList({u"BeforeOpen"_s, u"AfterOpen"_s, u"AfterScroll"_s}));
        QVERIFY(table().bof() && !table().eof());
        QCOMPARE(table().recordCount(), 5);
    }

    void appendPostOrder()
    {
        QVERIFY(table().append());
        QCOMPARE(table().state(), DataSetState::Insert);
        // Append scrolls to the new row and fills it between BeforeInsert and AfterInsert. The row
        // does not count as modified until a field is set.
        QCOMPARE(m_log, QStringList({u"BeforeInsert"_s, u"BeforeScroll"_s, u"OnNewRecord"_s, u"AfterInsert"_s,
                                     u"AfterScroll"_s}));
        QVERIFY(!table().isModified());
        QVERIFY(f(u"ID"_s)->setValue(9));
        QVERIFY(table().isModified());
        m_log.clear();
        QVERIFY(table().post());
        QCOMPARE(m_log, QStringList({u"BeforePost"_s, u"AfterPost"_s}));
        QCOMPARE(table().state(), DataSetState::Browse);
        QCOMPARE(table().recordCount(), 6);
        QCOMPARE(f(u"ID"_s)->asInteger(), 9); // the cursor stays on the posted row
    }

    void editCancelDeleteOrder()
    {
        QVERIFY(table().edit());
        QCOMPARE(m_log, QStringList({u"BeforeEdit"_s, u"AfterEdit"_s}));
        QVERIFY(f(u"FAMILY"_s)->setAsString(u"Смирнов"_s));
        m_log.clear();
        QVERIFY(table().cancel());
        QCOMPARE(m_log, QStringList({u"BeforeCancel"_s, u"AfterCancel"_s}));
        QCOMPARE(f(u"FAMILY"_s)->asString(), u"Иванов"_s);

        m_log.clear();
        // Moves from row 1 (ID 3) to row 2 (ID 1), then deletes it. The delete fires its own pair
        // of scroll events around the removal.
        QVERIFY(table().next());
        QVERIFY(table().deleteRecord());
        QCOMPARE(m_log, QStringList({u"BeforeScroll"_s, u"AfterScroll"_s, u"BeforeDelete"_s, u"BeforeScroll"_s,
                                     u"AfterDelete"_s, u"AfterScroll"_s}));
        QCOMPARE(table().recordCount(), 4);
        QCOMPARE(f(u"ID"_s)->asInteger(), 5); // the next row takes the deleted one's place
    }

    void deleteLastRowKeepsCursorOnNewLast()
    {
        // The last row is ID 4. Once it is deleted, ID 2 is last and the cursor stays on it, not
        // past the end. Deleting from an empty set fails and sets an error.
        QVERIFY(table().last());
        QVERIFY(table().deleteRecord());
        QCOMPARE(f(u"ID"_s)->asInteger(), 2);
        QVERIFY(!table().eof());
        while (!table().isEmpty())
            QVERIFY(table().deleteRecord());
        QVERIFY(table().bof() && table().eof());
        QVERIFY(!table().deleteRecord());
        QVERIFY(!table().errorString().isEmpty());
    }

    void navigationFlags()
    {
        QVERIFY(table().bof());
        QCOMPARE(table().recNo(), 1);
        // `moveBy` returns the rows actually moved. From row 4 of 5, a request for 10 moves 1;
        // from row 5, a request for -10 moves -4.
        QCOMPARE(table().moveBy(3), 3);
        QCOMPARE(table().recNo(), 4);
        QCOMPARE(table().moveBy(10), 1); // stops on the last row
        QVERIFY(table().eof());
        m_log.clear();
        QVERIFY(!table().next());
        QCOMPARE(m_log, QStringList({u"BeforeScroll"_s})); // nothing left to scroll to
        QVERIFY(table().first());
        QVERIFY(!table().prior());
        QVERIFY(table().bof() && !table().eof());
        QVERIFY(table().last());
        QVERIFY(table().eof() && !table().bof());
        QCOMPARE(table().moveBy(-10), -4);
        QVERIFY(table().bof());
        QVERIFY(table().setRecNo(3));
        // Row 3 holds ID 5 in fixture order. Row 6 does not exist among the five rows.
        QCOMPARE(f(u"ID"_s)->asInteger(), 5);
        QVERIFY(!table().setRecNo(6));
    }

    void bookmarksSurviveOtherRowsChanging()
    {
        // Row 4 is ID 2. After row 1 is deleted, the bookmark still reaches ID 2 although that row
        // is now row 3. Deleting the row itself invalidates the bookmark.
        QVERIFY(table().setRecNo(4));
        const Bookmark mark = table().bookmark();
        QVERIFY(table().first());
        QVERIFY(table().deleteRecord());
        QVERIFY(table().bookmarkValid(mark));
        QVERIFY(table().gotoBookmark(mark));
        QCOMPARE(f(u"ID"_s)->asInteger(), 2);
        QVERIFY(table().deleteRecord());
        QVERIFY(!table().bookmarkValid(mark));
        QVERIFY(!table().gotoBookmark(mark));
    }

    // Moving away from an edited row posts it; an untouched new row is dropped instead.
    void scrollPostsOrDropsPendingRow()
    {
        QVERIFY(table().edit());
        QVERIFY(f(u"FAMILY"_s)->setAsString(u"Смирнов"_s));
        m_log.clear();
        QVERIFY(table().next());
        QCOMPARE(m_log, QStringList({u"BeforePost"_s, u"AfterPost"_s, u"BeforeScroll"_s, u"AfterScroll"_s}));
        QVERIFY(table().first());
        QCOMPARE(f(u"FAMILY"_s)->asString(), u"Смирнов"_s);

        QVERIFY(table().append());
        m_log.clear();
        QVERIFY(table().first());
        // The untouched appended row is cancelled, not posted, so the count stays 5.
        QCOMPARE(m_log, QStringList({u"BeforeCancel"_s, u"AfterCancel"_s, u"BeforeScroll"_s, u"AfterScroll"_s}));
        QCOMPARE(table().recordCount(), 5);
    }

    void abortedPostLeavesRowAsItWas()
    {
        // Aborting in BeforePost refuses an empty surname without setting an error string.
        table().events().beforePost = [](DataSet &set) {
            if (set.fieldByName(u"FAMILY"_s)->asString().isEmpty())
                set.abort();
        };
        QVERIFY(table().edit());
        QVERIFY(f(u"FAMILY"_s)->clear());
        QVERIFY(!table().post());
        QVERIFY(table().errorString().isEmpty()); // abandoned silently
        QCOMPARE(table().state(), DataSetState::Edit);
        QVERIFY(f(u"FAMILY"_s)->isNull()); // the typed value stays pending
        QVERIFY(!table().next());          // nor can the cursor leave the row
        QCOMPARE(table().recNo(), 1);
        QVERIFY(table().cancel());
        QCOMPARE(f(u"FAMILY"_s)->asString(), u"Иванов"_s);

        // The appended row has no surname either, so its post is aborted too. The cancel leaves
        // the count at 5.
        QVERIFY(table().append());
        QVERIFY(f(u"ID"_s)->setValue(7));
        QVERIFY(!table().post());
        QVERIFY(table().cancel());
        QCOMPARE(table().recordCount(), 5);
    }

    void newRecordDefaultsAndAbort()
    {
        f(u"TIP_STAC"_s)->setDefaultValue(1);
        table().events().onNewRecord = [](DataSet &set) { set.fieldByName(u"POL_OBL"_s)->setAsString(u"1137"_s); };
        QVERIFY(table().insert());
        QCOMPARE(f(u"TIP_STAC"_s)->asInteger(), 1);
        QCOMPARE(f(u"POL_OBL"_s)->asString(), u"1137"_s);
        // A default value and a value set in OnNewRecord do not mark the row as modified. An
        // unposted inserted row has record number -1.
        QVERIFY(!table().isModified()); // defaults alone do not make the row worth keeping
        QCOMPARE(table().recNo(), -1);
        QVERIFY(table().cancel());

        // Aborting in OnNewRecord makes `append` fail. The set stays in Browse on the row it was
        // on (ID 3).
        table().events().onNewRecord = [](DataSet &set) { set.abort(); };
        QVERIFY(!table().append());
        QCOMPARE(table().state(), DataSetState::Browse);
        QCOMPARE(f(u"ID"_s)->asInteger(), 3);
    }

    void editingRules()
    {
        QVERIFY(!f(u"FAMILY"_s)->setAsString(u"x"_s)); // browse: read only
        QVERIFY(table().errorString().contains(u"not in edit"_s));
        QVERIFY(table().edit());
        // Day 32 and month 13 are refused as a date. 100000 is refused as beyond a small integer.
        QVERIFY(!f(u"DR"_s)->setAsString(u"32.13.2000"_s));
        QVERIFY(!f(u"TIP_STAC"_s)->setValue(100000)); // beyond a small integer
        QVERIFY(f(u"FAMILY"_s)->setAsString(u"Очень-очень-длинная-фамилия"_s));
        QCOMPARE(f(u"FAMILY"_s)->asString().size(), 20); // cut to the field width
        QVERIFY(table().post());
        QVERIFY(!table().post()); // nothing to post in browse
    }

    void requiredFieldBlocksPost()
    {
        // The post must fail with an error naming FAMILY, and the set stays in Insert so the row
        // can still be completed.
        f(u"FAMILY"_s)->setRequired(true);
        QVERIFY(table().append());
        QVERIFY(f(u"ID"_s)->setValue(8));
        QVERIFY(!table().post());
        QVERIFY(table().errorString().contains(u"FAMILY"_s));
        QCOMPARE(table().state(), DataSetState::Insert);
    }

    // The birth-date check: an out-of-range value is refused and the field keeps its previous value.
    void validationRejectsValue()
    {
        int changes = 0;
        // The validator reads the proposed value through the field. The bound is inclusive, so
        // 1900-01-01 passes and 1899-12-31 does not.
        f(u"DR"_s)->setOnValidate([](Field &field) { return field.asDate() >= QDate(1900, 1, 1); });
        f(u"DR"_s)->setOnChange([&changes](Field &) { ++changes; });
        QVERIFY(table().edit());
        QVERIFY(!f(u"DR"_s)->setAsDate(QDate(1899, 12, 31)));
        // A refused value keeps 1950-05-01, fires no change handler and leaves the row unmodified.
        QCOMPARE(f(u"DR"_s)->asDate(), QDate(1950, 5, 1));
        QCOMPARE(changes, 0);
        QVERIFY(!table().isModified());
        QVERIFY(f(u"DR"_s)->setAsDate(QDate(1900, 1, 1)));
        QCOMPARE(changes, 1);
        QVERIFY(table().isModified());
    }

    void dataSourceSignals()
    {
        DataSource source(&table());
        QStringList seen;
        connect(&source, &DataSource::stateChanged, this, [&] { seen.append(u"state"_s); });
        connect(&source, &DataSource::updateData, this, [&] { seen.append(u"update"_s); });
        connect(&source, &DataSource::dataChanged, this,
                [&](Field *field) { seen.append(field ? field->fieldName() : u"record"_s); });
        QVERIFY(source.edit()); // a control starting to type
        QVERIFY(f(u"FAMILY"_s)->setAsString(u"Зуев"_s));
        QVERIFY(table().post());
        // The expected sequence: the edit brings the state change and a whole-record change;
        // setting the field brings FAMILY; the post brings update before the state change back and
        // a final whole-record change.
        QCOMPARE(seen, QStringList({u"state"_s, u"record"_s, u"FAMILY"_s, u"update"_s, u"state"_s, u"record"_s}));

        seen.clear();
        source.setAutoEdit(false);
        QVERIFY(!source.edit());
        // While controls are off, nothing is emitted. Turning them back on emits a single state
        // change and a single record change, though the cursor moved and the state changed in
        // between.
        table().disableControls();
        QVERIFY(table().next());
        QVERIFY(table().edit());
        QVERIFY(seen.isEmpty());
        table().enableControls();
        QCOMPARE(seen, QStringList({u"state"_s, u"record"_s}));
    }

    void calculatedFieldsFollowTheRecord()
    {
        MemTable set(fixture::stayFields());
        set.addField(FieldDef::calculated(u"vozr"_s, FieldType::Integer));
        int calls = 0;
        // Age is derived as 2020 minus the birth year, so the first row (born 1950) gives 70.
        set.events().onCalcFields = [&calls](DataSet &ds) {
            ++calls;
            const QDate dr = ds.fieldByName(u"DR"_s)->asDate();
            if (dr.isValid())
                ds.fieldByName(u"vozr"_s)->setValue(2020 - dr.year());
        };
        QVERIFY(set.open());
        fixture::fillStays(set);
        QVERIFY(set.first());
        QCOMPARE(set.fieldByName(u"vozr"_s)->asInteger(), 70);
        // A calculated field accepts a value only from within the calculation handler.
        QVERIFY(!set.fieldByName(u"vozr"_s)->setValue(1)); // written only while calculating
        QVERIFY(set.edit());
        // Controls of the calculated field hear of its change with the field it comes from.
        DataSource source(&set);
        QStringList changed;
        connect(&source, &DataSource::dataChanged, this,
                [&changed](Field *field) { changed << (field ? field->fieldName() : u"*"_s); });
        QVERIFY(set.fieldByName(u"DR"_s)->setAsString(u"01.01.2000"_s));
        QCOMPARE(set.fieldByName(u"vozr"_s)->asInteger(), 20);
        QCOMPARE(changed, QStringList({u"DR"_s, u"vozr"_s}));
        changed.clear();
        // 2020 - 2000 = 20 for both dates, so the age does not change and only DR is reported.
        QVERIFY(set.fieldByName(u"DR"_s)->setAsString(u"02.02.2000"_s)); // same age: only the date changed
        QCOMPARE(changed, QStringList({u"DR"_s}));
        QVERIFY(set.post());
        // Row index 2 (0-based) holds ID 5, born 2001, so its age is 2020 - 2001 = 19. Record
        // number 1 afterwards shows that `valueAt` did not move the cursor.
        QCOMPARE(set.valueAt(2, set.fieldByName(u"vozr"_s)->index()).toInt(), 19); // grid row, no move
        QCOMPARE(set.recNo(), 1);
        QVERIFY(calls > 0);
    }

    // Handlers attached before opening survive a close and reopen.
    void declaredFieldsKeepHandlers()
    {
        MemTable set(fixture::stayFields());
        // The field is declared before opening, and its change handler is attached to that
        // declared field.
        set.addField(FieldDef::data(u"FAMILY"_s, FieldType::String, 20));
        int changes = 0;
        set.findField(u"FAMILY"_s)->setOnChange([&changes](Field &) { ++changes; });
        QVERIFY(set.open());
        QVERIFY(set.append());
        // The lookup by name ignores case: "family" finds FAMILY.
        QVERIFY(set.fieldByName(u"family"_s)->setAsString(u"А"_s));
        QVERIFY(set.post());
        set.close();
        QVERIFY(set.open());
        QVERIFY(set.edit());
        QVERIFY(set.fieldByName(u"FAMILY"_s)->setAsString(u"Б"_s));
        // One change before closing and one after reopening: the handler set before opening is
        // still attached.
        QCOMPARE(changes, 2);
    }
};

QTEST_GUILESS_MAIN(TestDataSet)
#include "TestDataSet.moc"
