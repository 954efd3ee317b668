/*
 * Tests data-aware choice widgets against in-memory tables from WidgetFixture: a radio group,
 * check box, check list box, combo box and lookup combo box. Each test fills a stays table, binds
 * a widget through a DataSource and a data field, and then moves the cursor or clicks. It then
 * checks what the widget shows, what the field holds, and whether the dataset went into Edit.
 * Read-only SharedStays cases check that clicks leave the record in Browse. Lookup tests add a
 * second source and check how keys map to shown names, filtering, keys of different types and
 * multi-column lists.
 */
#include "DBCheckBox.h"
#include "DBCheckListBox.h"
#include "DBComboBox.h"
#include "DBLookupComboBox.h"
#include "DBRadioGroup.h"
#include "MessageService.h"
#include "ScriptedDialogs.h"
#include "WidgetFixture.h"

#include <QAbstractItemView>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

using namespace fixture;
using widgets::DBCheckBox;
using widgets::DBCheckListBox;
using widgets::DBComboBox;
using widgets::DBLookupComboBox;
using widgets::DBRadioGroup;
using widgets::MessageService;

namespace {

// Items and values pair by position: choosing item 0 stores "1" in POL and item 1 stores "2". The
// title's padding is checked later to survive.
void makeSexGroup(DBRadioGroup &group, DataSource *source)
{
    group.setTitle(u"  Пол  "_s);
    group.setItems({u"Мужской"_s, u"Женский"_s});
    group.setValues({u"1"_s, u"2"_s});
    group.setDataSource(source);
    group.setDataField(u"POL"_s);
}

// Clicking half the row height in from the item's left edge, at its vertical centre, hits the
// check indicator rather than the text.
void clickItem(QListWidget &list, int row)
{
    QListWidgetItem *item = list.item(row);
    const QRect rect = list.visualItemRect(item);
    // The check box sits at the left of the item.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, QPoint(rect.left() + rect.height() / 2, rect.center().y()));
}

// The social status of the stays chosen from the book of statuses, as the stay card offers it.
struct SociumLookup
{
    // Members are built in declaration order, so box comes last: it is created after the sources
    // it binds and destroyed before them. The box maps a stay's SOCIUM to the book's NSOCIUM key
    // and shows the book's SOCIUM text.
    explicit SociumLookup(DataSet &stays) : source(&stays), list(&socium)
    {
        fillSocium(socium);
        box.setListSource(&list);
        box.setKeyField(u"NSOCIUM"_s);
        box.setListField(u"SOCIUM"_s);
        box.setDataSource(&source);
        box.setDataField(u"SOCIUM"_s);
    }

    MemTable socium;
    DataSource source;
    DataSource list;
    DBLookupComboBox box;
};

} // namespace

class TestDataChoices : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { startScriptedTest(); }
    void cleanup() { endScriptedTest(); }

    void radioGroupShowsTheStoredValue_data()
    {
        QTest::addColumn<int>("recNo");
        QTest::addColumn<int>("index");
        QTest::newRow("1 is the first item") << 1 << 0;
        QTest::newRow("2 is the second") << 2 << 1;
        // The third stay's POL matches neither "1" nor "2".
        QTest::newRow("a value of no item chooses none") << 3 << -1;
    }
    void radioGroupShowsTheStoredValue()
    {
        QFETCH(int, recNo);
        QFETCH(int, index);
        MemTable stays(stayFields());
        stays.open();
        fillStays(stays);
        DataSource source(&stays);
        DBRadioGroup group;
        makeSexGroup(group, &source);
        stays.setRecNo(recNo);
        QCOMPARE(group.itemIndex(), index);
        for (int i = 0; i < 2; ++i)
            QCOMPARE(group.button(i)->isChecked(), i == index);
        // value() is empty with nothing chosen, otherwise index + 1, because the values are "1"
        // and "2".
        QCOMPARE(group.value(), index < 0 ? QString() : QString::number(index + 1));
    }

    void radioGroupWritesTheChosenValue()
    {
        MemTable stays(stayFields());
        stays.open();
        fillStays(stays);
        DataSource source(&stays);
        DBRadioGroup group;
        makeSexGroup(group, &source);
        group.show();
        QSignalSpy changed(&group, &DBRadioGroup::changed);
        QSignalSpy clicked(&group, &DBRadioGroup::clicked);
        // A click on the second button must put the dataset into Edit and write 2, and each signal
        // fires once.
        QTest::mouseClick(group.button(1), Qt::LeftButton);
        QCOMPARE(stays.state(), DataSetState::Edit);
        QCOMPARE(stays.fieldByName(u"POL"_s)->asInteger(), 2);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(clicked.count(), 1);
        // The choice follows the data, whoever changes it; the window hangs parts of the card on `changed`.
        stays.cancel();
        QCOMPARE(group.itemIndex(), 0);
        QCOMPARE(changed.count(), 2);
        QCOMPARE(clicked.count(), 1);
        QCOMPARE(group.title(), u"  Пол  "_s);
    }

    // With no values set, the item's own text is stored. The first stay's OBL, "1137", selects
    // item 0.
    void radioGroupWithoutValuesStoresItsTexts()
    {
        MemTable stays(stayFields());
        stays.open();
        fillStays(stays);
        DataSource source(&stays);
        DBRadioGroup group;
        group.setItems({u"1137"_s, u"4500"_s});
        group.setDataSource(&source);
        group.setDataField(u"OBL"_s);
        QCOMPARE(group.itemIndex(), 0);
        QVERIFY(group.setItemIndex(1));
        QCOMPARE(stays.fieldByName(u"OBL"_s)->asString().trimmed(), u"4500"_s);
    }

    // With writing turned off, clicks on all three widgets must be refused. The list's 5 is 1 + 4:
    // the first and third items checked, as stored.
    void readOnlyChoicesStayAsStored()
    {
        SharedStays stays;
        stays.open();
        fillStays(stays);
        stays.setWritable(false);
        DataSource source(&stays);
        QWidget window;
        DBRadioGroup group(&window);
        makeSexGroup(group, &source);
        DBCheckBox box(u"Профессиональное заболевание"_s, &window);
        box.setDataSource(&source);
        box.setDataField(u"PROF_DIAG"_s);
        DBCheckListBox list(&window);
        list.setItems({u"Диагностика"_s, u"Консультация"_s, u"Лечение"_s});
        list.setDataSource(&source);
        list.setDataField(u"ACCOMP_L1"_s);
        box.move(0, 100);
        list.move(0, 140);
        list.resize(200, 70);
        window.resize(260, 220);
        // The window is shown so the mouse clicks reach the widgets; saveShot writes a picture
        // only when MEDAROK_SHOTS is set.
        window.show();
        saveShot(&window, u"choices"_s);

        QTest::mouseClick(group.button(1), Qt::LeftButton);
        QTest::mouseClick(&box, Qt::LeftButton);
        clickItem(list, 1);
        QCOMPARE(stays.state(), DataSetState::Browse);
        QCOMPARE(group.itemIndex(), 0);
        QVERIFY(group.button(0)->isChecked());
        QVERIFY(!group.button(1)->isChecked());
        QVERIFY(box.isChecked());
        QCOMPARE(list.bitValue(), 5);
    }

    // Several accepted values are separated by ';' and matched without case, and a click writes
    // the first one. "Y" reads as checked and a click writes "F"; an empty field reads unchecked
    // and a click writes "1".
    void checkBoxValues_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("valueChecked");
        QTest::addColumn<QString>("valueUnchecked");
        QTest::addColumn<bool>("checked");
        QTest::addColumn<QString>("afterClick");
        QTest::newRow("1 checked") << u"1"_s << u"1"_s << u"0"_s << true << u"0"_s;
        QTest::newRow("0 unchecked") << u"0"_s << u"1"_s << u"0"_s << false << u"1"_s;
        QTest::newRow("empty is unchecked") << QString() << u"1"_s << u"0"_s << false << u"1"_s;
        QTest::newRow("second accepted value") << u"Y"_s << u"T;Y"_s << u"F;N"_s << true << u"F"_s;
        QTest::newRow("case ignored") << u"t"_s << u"T;Y"_s << u"F;N"_s << true << u"F"_s;
    }
    void checkBoxValues()
    {
        QFETCH(QString, stored);
        QFETCH(QString, valueChecked);
        QFETCH(QString, valueUnchecked);
        QFETCH(bool, checked);
        QFETCH(QString, afterClick);
        MemTable stays(stayFields());
        stays.open();
        stays.appendRecord({1, u"Иванов"_s, u"1"_s, QVariant(), 1, 1, u"1137"_s, QString(), QString(), stored, 0, 0});
        DataSource source(&stays);
        DBCheckBox box(u"Профессиональное заболевание"_s);
        box.setValueChecked(valueChecked);
        box.setValueUnchecked(valueUnchecked);
        box.setDataSource(&source);
        box.setDataField(u"PROF_DIAG"_s);
        box.show();
        QCOMPARE(box.isChecked(), checked);
        QTest::mouseClick(&box, Qt::LeftButton);
        QCOMPARE(stays.fieldByName(u"PROF_DIAG"_s)->asString(), afterClick);
        QCOMPARE(box.isChecked(), !checked);
        // Cancelling brings back the stored value, and the box follows it.
        stays.cancel();
        QCOMPARE(box.isChecked(), checked);
    }

    // Items carry bits 1, 2 and 4 by position, and the field holds their sum. In the first row, 5
    // (1 + 4) with the middle item checked gives 7; in the second, unchecking the third item gives
    // 5 − 4 = 1.
    void checkListHoldsTheSumOfItsBits_data()
    {
        QTest::addColumn<int>("recNo");
        QTest::addColumn<QList<bool>>("checks");
        QTest::addColumn<int>("toggle");
        QTest::addColumn<int>("stored");
        QTest::newRow("1+4, check 2") << 1 << QList<bool>{true, false, true} << 1 << 7;
        QTest::newRow("1+4, uncheck 4") << 1 << QList<bool>{true, false, true} << 2 << 1;
        QTest::newRow("none, check 1") << 2 << QList<bool>{false, false, false} << 0 << 1;
        QTest::newRow("2 alone, uncheck it") << 3 << QList<bool>{false, true, false} << 1 << 0;
    }
    void checkListHoldsTheSumOfItsBits()
    {
        QFETCH(int, recNo);
        QFETCH(QList<bool>, checks);
        QFETCH(int, toggle);
        QFETCH(int, stored);
        MemTable stays(stayFields());
        stays.open();
        fillStays(stays);
        DataSource source(&stays);
        DBCheckListBox list;
        list.setItems({u"Диагностика"_s, u"Консультация"_s, u"Лечение"_s});
        list.setDataSource(&source);
        list.setDataField(u"ACCOMP_L1"_s);
        list.show();
        stays.setRecNo(recNo);
        for (int i = 0; i < checks.size(); ++i)
            QCOMPARE(list.item(i)->checkState() == Qt::Checked, checks.at(i));
        QSignalSpy clicked(&list, &DBCheckListBox::clicked);
        clickItem(list, toggle);
        QCOMPARE(clicked.count(), 1);
        QCOMPARE(stays.fieldByName(u"ACCOMP_L1"_s)->asInteger(), stored);
        QCOMPARE(list.bitValue(), stored);
    }

    // setBitValue(17) still succeeds, but bit 1 belongs to no item, so only the item with bit 16
    // is checked and bitValue reads back 16.
    void checkListWithOwnBits()
    {
        DBCheckListBox list;
        list.setItems({u"А"_s, u"Б"_s});
        list.setBits({8, 16});
        QVERIFY(list.setBitValue(16 + 1));
        QCOMPARE(list.item(0)->checkState(), Qt::Unchecked);
        QCOMPARE(list.item(1)->checkState(), Qt::Checked);
        QCOMPARE(list.bitValue(), 16);
    }

    // A stored text that is not among the items shows index −1. A non-editable box shows nothing
    // for it; an editable one shows the text itself.
    void fixedListStoresTheChosenText_data()
    {
        QTest::addColumn<bool>("editable");
        QTest::addColumn<int>("recNo");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("shown");
        QTest::newRow("in the list") << false << 1 << 0 << u"Иванов"_s;
        QTest::newRow("not in the list") << false << 2 << -1 << QString();
        QTest::newRow("not in the list, editable") << true << 2 << -1 << u"Петрова"_s;
    }
    void fixedListStoresTheChosenText()
    {
        QFETCH(bool, editable);
        QFETCH(int, recNo);
        QFETCH(int, index);
        QFETCH(QString, shown);
        MemTable stays(stayFields());
        stays.open();
        fillStays(stays);
        DataSource source(&stays);
        DBComboBox box;
        box.setEditable(editable);
        box.setItems({u"Иванов"_s, u"г. Город"_s});
        box.setDataSource(&source);
        box.setDataField(u"FAMILY"_s);
        stays.setRecNo(recNo);
        QCOMPARE(box.currentIndex(), index);
        QCOMPARE(box.currentText(), shown);
        // Binding the box and moving the cursor must not start editing.
        QCOMPARE(stays.state(), DataSetState::Browse);

        box.show();
        box.setFocus();
        // An editable box writes its typed text on losing focus; typeText is used because the text
        // is Cyrillic. A closed non-editable box steps with Down from −1 to 0 or from 0 to 1 and
        // writes the new item's text.
        if (editable) {
            box.lineEdit()->selectAll();
            typeText(&box, u"Район"_s);
            QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
            QApplication::sendEvent(&box, &out);
            QCOMPARE(stays.fieldByName(u"FAMILY"_s)->asString().trimmed(), u"Район"_s);
        } else {
            QTest::keyClick(&box, Qt::Key_Down);
            QCOMPARE(box.currentIndex(), index + 1);
            QCOMPARE(stays.fieldByName(u"FAMILY"_s)->asString().trimmed(), box.currentText());
        }
        QCOMPARE(stays.state(), DataSetState::Edit);
    }

    // The book has three entries. The first stay's key, 3, shows "Пенсионер". The third stay's
    // empty or unknown key gives index −1 and an invalid keyValue, and the book's own cursor stays
    // on record 1.
    void lookupShowsTheNameOfTheStoredKey()
    {
        MemTable stays(stayFields());
        stays.open();
        fillStays(stays);
        SociumLookup lookup(stays);
        MemTable &socium = lookup.socium;
        DBLookupComboBox &box = lookup.box;
        // The drop-down row count is passed on as maxVisibleItems.
        box.setDropDownRows(12);
        QCOMPARE(box.count(), 3);
        QCOMPARE(box.maxVisibleItems(), 12);
        QCOMPARE(box.currentText(), u"Пенсионер"_s);
        QCOMPARE(box.keyValue().toInt(), 3);
        stays.next();
        QCOMPARE(box.currentText(), u"Учащийся"_s);
        // An empty key, or one the book does not have, shows nothing.
        stays.next();
        QCOMPARE(box.currentIndex(), -1);
        QVERIFY(!box.keyValue().isValid());
        QCOMPARE(socium.recNo(), 1); // the book's cursor is not moved by the list
    }

    void lookupWritesTheChosenKeyThenClosesUp()
    {
        MemTable stays(stayFields());
        stays.open();
        fillStays(stays);
        SociumLookup lookup(stays);
        DBLookupComboBox &box = lookup.box;
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));

        QList<int> keysAtCloseUp;
        connect(&box, &DBLookupComboBox::closeUp, this,
                [&] { keysAtCloseUp << stays.fieldByName(u"SOCIUM"_s)->asInteger(); });
        // Row 0 is picked in the open list and accepted with Return. QTRY_COMPARE waits because
        // closing up may come later, and closeUp must see key 1 already written.
        box.showPopup();
        QAbstractItemView *view = box.view();
        view->setCurrentIndex(box.model()->index(0, 0));
        QTest::keyClick(view, Qt::Key_Return);
        QTRY_COMPARE(keysAtCloseUp, QList<int>{1});
        QCOMPARE(stays.state(), DataSetState::Edit);
        QCOMPARE(box.currentText(), u"Работающий"_s);

        // Keys on the closed list step through it and write as well.
        QTest::keyClick(&box, Qt::Key_Down);
        QCOMPARE(stays.fieldByName(u"SOCIUM"_s)->asInteger(), 3);

        // A box disabled or hidden with its list closed closes nothing up.
        box.setEnabled(false);
        box.hide();
        // The short wait lets any pending events arrive, and closeUp must still have fired only
        // once.
        QTest::qWait(20);
        QCOMPARE(keysAtCloseUp, QList<int>{1});
    }

    void lookupFollowsItsBooksFilter()
    {
        MemTable stays(stayFields());
        stays.open();
        fillStays(stays);
        SociumLookup lookup(stays);
        MemTable &socium = lookup.socium;
        DBLookupComboBox &box = lookup.box;
        QCOMPARE(box.currentText(), u"Пенсионер"_s);
        // The filter leaves two entries, neither with key 3, so nothing is shown while the stay
        // keeps 3. Removing the filter shows it again.
        QVERIFY(socium.setFilter(u"KIND='A'"_s));
        QVERIFY(socium.setFiltered(true));
        QCOMPARE(box.count(), 2);
        QCOMPARE(box.currentIndex(), -1); // the stored key is kept, only no longer offered
        QCOMPARE(stays.fieldByName(u"SOCIUM"_s)->asInteger(), 3);
        socium.setFiltered(false);
        QCOMPARE(box.currentText(), u"Пенсионер"_s);
    }

    // Keys are compared by value across types: the stay's character OBL "1137" finds its name.
    // byNumber, with no data source, finds the text key "4500" from the number 4500.
    void lookupKeysMatchAcrossTypes()
    {
        // The territory list is a query giving its code as trimmed text; the stay stores it in a character field.
        MemTable terr(
            {FieldDef::data(u"NAIM"_s, FieldType::String, 40), FieldDef::data(u"KOD_T"_s, FieldType::String, 5)});
        terr.open();
        terr.appendRecord({u"Область"_s, u"1137"_s});
        terr.appendRecord({u"Край"_s, u"4500"_s});
        MemTable stays(stayFields());
        stays.open();
        fillStays(stays);
        DataSource source(&stays);
        DataSource list(&terr);
        DBLookupComboBox box;
        box.setListSource(&list);
        box.setKeyField(u"KOD_T"_s);
        box.setListField(u"NAIM"_s);
        box.setDataSource(&source);
        box.setDataField(u"OBL"_s);
        QCOMPARE(box.currentText(), u"Область"_s);

        // A numeric key matches a text key of the same number.
        DBLookupComboBox byNumber;
        byNumber.setListSource(&list);
        byNumber.setKeyField(u"KOD_T"_s);
        byNumber.setListField(u"NAIM"_s);
        QVERIFY(byNumber.setKeyValue(4500));
        QCOMPARE(byNumber.currentText(), u"Край"_s);
    }

    void lookupShowsSeveralFieldsAsColumns()
    {
        MemTable socium;
        fillSocium(socium);
        DataSource list(&socium);
        DBLookupComboBox box;
        box.setListSource(&list);
        box.setKeyField(u"NSOCIUM"_s);
        // Fields separated by ';' become columns and the list view becomes a table. The first
        // field is the shown text, and row 1, column 1 holds key 3.
        box.setListField(u"SOCIUM;NSOCIUM"_s);
        auto *table = qobject_cast<QTableView *>(box.view());
        QVERIFY(table);
        QCOMPARE(box.model()->columnCount(), 2);
        QCOMPARE(box.model()->index(1, 1).data().toString(), u"3"_s);
        QVERIFY(box.setKeyValue(7));
        QCOMPARE(box.currentText(), u"Учащийся"_s);
    }

    // On a record that cannot be written, the popup does not open and Down changes nothing, so the
    // dataset stays in Browse.
    void lookupOnAReadOnlyRecordOffersNothing()
    {
        SharedStays stays;
        stays.open();
        fillStays(stays);
        stays.setWritable(false);
        SociumLookup lookup(stays);
        DBLookupComboBox &box = lookup.box;
        box.show();
        box.showPopup();
        QVERIFY(!box.view()->isVisible());
        QTest::keyClick(&box, Qt::Key_Down);
        QCOMPARE(box.currentText(), u"Пенсионер"_s);
        QCOMPARE(stays.state(), DataSetState::Browse);
    }
};

QTEST_MAIN(TestDataChoices)
#include "TestDataChoices.moc"
