/*
 * Checks the data-aware views over an in-memory table. DataSetTableModel exposes a data source's
 * rows and follows its cursor, pending edits, appends, filters, deletes, reopening and a change of
 * data set. DBGrid shows that model under a multi-level title header and ties its current row to
 * the record number. DBCtrlGrid builds its panels from makePanel, shows a window of rows in them
 * and lets only the panel of the current record write. The helpers read each panel's FIO edit to
 * compare what the grid shows and which panels are writable, while QAbstractItemModelTester
 * watches the models for inconsistent signals.
 */
#include "DBCtrlGrid.h"
#include "DBEdit.h"
#include "DBGrid.h"
#include "DataSetTableModel.h"
#include "MessageService.h"
#include "ScriptedDialogs.h"
#include "MultiTitleHeaderView.h"
#include "WidgetFixture.h"

#include <QAbstractItemModelTester>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using namespace fixture;
using widgets::DataSetTableModel;
using widgets::DBCtrlGrid;
using widgets::DBEdit;
using widgets::DBGrid;
using widgets::MessageService;
using widgets::MultiTitleHeaderView;

namespace {

QList<DataSetTableModel::Column> sheetColumns()
{
    // A | splits a title into levels, the part before it being the common upper title; titles
    // without | fill one level. The first two columns share a common title, the next two have
    // none, and FAMILY's stands alone.
    return {{u"DR"_s, u"Медико- технологический лист|с"_s},
            {u"IN_STAC_T"_s, u"Медико- технологический лист|по"_s},
            {u"STAC_DIAG"_s, u"Код медико- страхового заболевания МКБ-10"_s},
            {u"NUM_KARTA"_s, u"Номер"_s},
            {u"FAMILY"_s, u"Больной|Фамилия"_s}};
}

// One operation panel: the surgeon's family name and the card number.
QWidget *makePanel(QWidget *parent)
{
    // Each edit gets only its field and an object name for lookup; the data source comes from the
    // grid the panel is built for.
    auto *panel = new QWidget(parent);
    auto *layout = new QVBoxLayout(panel);
    auto *family = new DBEdit(panel);
    family->setObjectName(u"FIO"_s);
    family->setDataField(u"FAMILY"_s);
    auto *number = new DBEdit(panel);
    number->setObjectName(u"NOMIB"_s);
    number->setDataField(u"NOMIB"_s);
    layout->addWidget(family);
    layout->addWidget(number);
    return panel;
}

DBEdit *familyOf(DBCtrlGrid &grid, int panel)
{
    // Finds the family edit by its object name, so it gives null if the panel lacks an edit named
    // FIO.
    return grid.panel(panel)->findChild<DBEdit *>(u"FIO"_s);
}

QStringList shownFamilies(DBCtrlGrid &grid)
{
    QStringList shown;
    for (int i = 0; i < grid.panelCount(); ++i)
        shown << familyOf(grid, i)->text();
    return shown;
}

QList<bool> writable(DBCtrlGrid &grid)
{
    QList<bool> result;
    for (int i = 0; i < grid.panelCount(); ++i)
        result << !familyOf(grid, i)->QLineEdit::isReadOnly();
    return result;
}

} // namespace

class TestDataGrids : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { startScriptedTest(); }
    void cleanup() { endScriptedTest(); }

    void modelFollowsTheDataSet()
    {
        MemTable stays(stayFields());
        stays.open();
        fillStays(stays);
        DataSource source(&stays);
        DataSetTableModel model;
        // The tester checks every signal the model sends from here on, including those emitted
        // when the source and columns are set.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setDataSource(&source);
        model.setColumns(sheetColumns());
        QCOMPARE(model.rowCount(), 3);
        QCOMPARE(model.columnCount(), 5);
        // Column 0 is DR, shown as day.month.year; the third row has no date and shows empty.
        QCOMPARE(model.index(0, 0).data().toString(), u"01.05.1950"_s);
        QCOMPARE(model.index(2, 0).data().toString(), QString());
        // The number column asks for right alignment.
        QCOMPARE(model.index(1, 3).data(Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignRight, Qt::AlignRight);

        QSignalSpy moved(&model, &DataSetTableModel::currentRowChanged);
        stays.last();
        QCOMPARE(model.currentRow(), 2);
        // currentRowChanged carries the new zero-based row as its first argument.
        QCOMPARE(moved.constLast().at(0).toInt(), 2);

        // Pending values of the edited row show before the post; an appended row shows as the last one.
        stays.edit();
        stays.fieldByName(u"FAMILY"_s)->setAsString(u"Смирнов"_s);
        // The model reads the record being edited, so the name shows before the post.
        QCOMPARE(model.index(2, 4).data().toString(), u"Смирнов"_s);
        stays.post();
        stays.append();
        // The appended record is a fourth row and becomes current; the cancel below removes it
        // again.
        QCOMPARE(model.rowCount(), 4);
        QCOMPARE(model.currentRow(), 3);
        stays.fieldByName(u"FAMILY"_s)->setAsString(u"Новиков"_s);
        QCOMPARE(model.index(3, 4).data().toString(), u"Новиков"_s);
        stays.cancel();
        QCOMPARE(model.rowCount(), 3);

        // setFilter and setFiltered both report success, and the filter leaves one of the three
        // rows.
        QVERIFY(stays.setFilter(u"POL=1"_s));
        QVERIFY(stays.setFiltered(true));
        QCOMPARE(model.rowCount(), 1);
        stays.setFiltered(false);
        stays.first();
        // Deleting the first record leaves two, and the former second row becomes row 0.
        QVERIFY(stays.deleteRecord());
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(model.index(0, 4).data().toString(), u"Петрова"_s);
        stays.close();
        QCOMPARE(model.rowCount(), 0);
        QVERIFY(stays.open());
        // Reopening shows the rows again with the cursor on the first.
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(model.currentRow(), 0);

        // A disabled source shows nothing; another data set behind the source shows its rows.
        source.setEnabled(false);
        QCOMPARE(model.rowCount(), 0);
        source.setEnabled(true);
        QCOMPARE(model.rowCount(), 2);
        MemTable others(stayFields());
        others.open();
        fillStays(others, 5);
        // Changing the data set behind the same source repopulates the model with the five rows of
        // the other table.
        source.setDataSet(&others);
        QCOMPARE(model.rowCount(), 5);
        QCOMPARE(model.index(4, 4).data().toString(), u"Ли"_s);
    }

    void commonTitlesSpanTheirColumns()
    {
        MemTable stays(stayFields());
        stays.open();
        fillStays(stays);
        DataSource source(&stays);
        DBGrid grid;
        grid.setDataSource(&source);
        grid.setColumns(sheetColumns());
        MultiTitleHeaderView *header = grid.titleHeader();
        // Two levels because some titles have a common part.
        QCOMPARE(header->levelCount(), 2);
        QCOMPARE(header->levels(0), (QStringList{u"Медико- технологический лист"_s, u"с"_s}));
        // span(column, level) gives the first and last column covered by that column's title at
        // that level: the common title over columns 0 and 1.
        QCOMPARE(header->span(0, 0), std::make_pair(0, 1));
        QCOMPARE(header->span(1, 0), std::make_pair(0, 1));
        QCOMPARE(header->span(0, 1), std::make_pair(0, 0)); // own titles do not span
        // A column whose title has no | covers both levels alone.
        QCOMPARE(header->span(2, 0), std::make_pair(2, 2));
        QCOMPARE(header->span(4, 0), std::make_pair(4, 4)); // a common title after a gap starts anew

        // Moving a column between the two breaks the common title into two.
        header->moveSection(header->visualIndex(3), 1);
        QCOMPARE(header->span(0, 0), std::make_pair(0, 0));

        // Two levels need more height than one, and a narrow column wraps its title into more lines.
        DBGrid flat;
        flat.setDataSource(&source);
        flat.setColumns({{u"FAMILY"_s, u"Фамилия"_s}});
        QVERIFY(header->sizeHint().height() > flat.horizontalHeader()->sizeHint().height());
        const int wide = header->sizeHint().height();
        header->resizeSection(2, 30);
        QVERIFY(header->sizeHint().height() > wide);
    }

    void gridRowAndCursorMoveTogether()
    {
        MemTable stays(stayFields());
        stays.open();
        fillStays(stays);
        DataSource source(&stays);
        DBGrid grid;
        QAbstractItemModelTester tester(grid.model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        grid.setDataSource(&source);
        grid.setColumns(sheetColumns());
        grid.show();
        // Right after show the view's current row is the table's first record.
        QCOMPARE(grid.currentIndex().row(), 0);
        grid.resize(700, 200);
        for (int c = 0; c < grid.model()->columnCount(); ++c)
            grid.setColumnWidth(c, 110);
        // saveShot keeps a picture of the grid at the sizes set just above.
        saveShot(&grid, u"grid"_s);
        stays.last();
        QCOMPARE(grid.currentIndex().row(), 2);
        grid.setCurrentIndex(grid.model()->index(1, 2));
        // Choosing row 1 in the view moves the table to record 2: recNo counts from 1, rows from
        // 0.
        QCOMPARE(stays.recNo(), 2);
        QVERIFY(grid.editTriggers() == QAbstractItemView::NoEditTriggers);
        QTest::keyClick(grid.viewport(), Qt::Key_Up);
        // The view never edits in place, yet Up still moves the record.
        QCOMPARE(stays.recNo(), 1);
    }

    void panelGridShowsThreeRowsAndEditsTheCurrentOne()
    {
        MemTable stays(stayFields());
        stays.open();
        // Five rows for three panels, so the window of shown rows has to scroll.
        fillStays(stays, 5);
        DataSource source(&stays);
        DBCtrlGrid grid;
        QSignalSpy rowsShown(&grid, &DBCtrlGrid::panelRowChanged);
        grid.setPanelFactory(makePanel);
        grid.setDataSource(&source);
        grid.show();
        grid.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&grid));
        QCOMPARE(grid.panelCount(), 3);
        QCOMPARE(shownFamilies(grid), (QStringList{u"Иванов"_s, u"Петрова"_s, u"Сидоров"_s}));
        // Only the panel showing the current record is writable.
        QCOMPARE(writable(grid), (QList<bool>{true, false, false}));
        QVERIFY(!rowsShown.isEmpty());

        rowsShown.clear();
        stays.last();
        // Every panel now shows another row: the window refreshes what it derives from it.
        QCOMPARE(rowsShown.count(), 3);
        QCOMPARE(rowsShown.at(0).at(0).value<QWidget *>(), grid.panel(0));
        // Each signal carries the panel and its new zero-based row: panel 0 now shows row 2.
        QCOMPARE(rowsShown.at(0).at(1).toInt(), 2);
        QCOMPARE(grid.topRow(), 2);
        // The last record sits in the bottom panel, so the panels show rows 2 to 4.
        QCOMPARE(shownFamilies(grid), (QStringList{u"Сидоров"_s, u"Ким"_s, u"Ли"_s}));
        QCOMPARE(writable(grid), (QList<bool>{false, false, true}));
        stays.prior();
        QCOMPARE(grid.topRow(), 2); // the current row is in sight: the panels do not move
        QCOMPARE(grid.currentPanel(), 1);

        // Entering another panel makes its row current; typing there edits that row only.
        DBEdit *first = familyOf(grid, 0);
        QTest::mouseClick(first, Qt::LeftButton);
        // Clicking panel 0, which shows row 2, makes record 3 current and its panel the writable
        // one.
        QCOMPARE(stays.recNo(), 3);
        QCOMPARE(writable(grid), (QList<bool>{true, false, false}));
        first->end(false);
        typeText(first, u"а"_s);
        QTest::mouseClick(familyOf(grid, 2), Qt::LeftButton);
        QCOMPARE(stays.recNo(), 5);
        QCOMPARE(stays.state(), DataSetState::Browse); // moving posted the edit
        // Panel 0 shows the posted name with the letter typed earlier.
        QCOMPARE(shownFamilies(grid), (QStringList{u"Сидорова"_s, u"Ким"_s, u"Ли"_s}));
        saveShot(&grid, u"panel-grid"_s);

        // A key typed into a panel that only shows its row goes to that row.
        familyOf(grid, 1)->end(false);
        typeText(familyOf(grid, 1), u"а"_s);
        // Typing into panel 1 first makes record 4 current and starts its edit.
        QCOMPARE(stays.recNo(), 4);
        QVERIFY(stays.post());
        QCOMPARE(stays.fieldByName(u"FAMILY"_s)->asString(), u"Кима"_s);
    }

    void panelGridWithFewRowsAndANewOne()
    {
        MemTable stays(stayFields());
        stays.open();
        DataSource source(&stays);
        DBCtrlGrid grid;
        grid.setPanelFactory(makePanel);
        grid.setDataSource(&source);
        grid.show();
        // An empty table still builds three panels, all disabled and with row -1.
        QCOMPARE(shownFamilies(grid), (QStringList{QString(), QString(), QString()}));
        for (int i = 0; i < 3; ++i) {
            QVERIFY(!grid.panel(i)->isEnabled());
            QCOMPARE(grid.panelRow(i), -1);
        }

        // Filling one row enables just the first panel.
        fillStays(stays, 1);
        QCOMPARE(shownFamilies(grid), (QStringList{u"Иванов"_s, QString(), QString()}));
        QVERIFY(grid.panel(0)->isEnabled());
        QVERIFY(!grid.panel(1)->isEnabled());

        // An appended operation is edited in the panel after the last row.
        QVERIFY(stays.append());
        // The appended record is shown in the panel after the last row, which becomes current and
        // the only writable one.
        QCOMPARE(grid.currentPanel(), 1);
        QCOMPARE(writable(grid), (QList<bool>{false, true, false}));
        DBEdit *fresh = familyOf(grid, 1);
        // Focusing the grid puts the caret into the new row's panel.
        grid.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&grid));
        grid.setFocus();
        // Focus given to the grid goes on to the current panel's first edit.
        QCOMPARE(QApplication::focusWidget(), fresh);
        typeText(fresh, u"Орлов"_s);
        QVERIFY(stays.post());
        // The post adds the second record and the panel keeps showing it.
        QCOMPARE(stays.recordCount(), 2);
        QCOMPARE(shownFamilies(grid), (QStringList{u"Иванов"_s, u"Орлов"_s, QString()}));
    }

    void panelGridTabOrderPassesThroughTheCurrentPanel()
    {
        MemTable stays(stayFields());
        stays.open();
        fillStays(stays, 5);
        // Starting on record 2 makes panel 1 current, so Tab must pass through panel 1's two edits
        // only.
        stays.setRecNo(2);
        DataSource source(&stays);
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *before = new QLineEdit(&window);
        auto *grid = new DBCtrlGrid(&window);
        auto *after = new QLineEdit(&window);
        layout->addWidget(before);
        layout->addWidget(grid);
        layout->addWidget(after);
        grid->setPanelFactory(makePanel);
        grid->setDataSource(&source);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        auto number = [&](int panel) { return grid->panel(panel)->findChild<DBEdit *>(u"NOMIB"_s); };

        before->setFocus();
        QTest::keyClick(before, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), familyOf(*grid, 1));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), number(1));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), after);
        QTest::keyClick(after, Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), number(1));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        // Two back-tabs go from NOMIB to FIO and then out of the grid.
        QCOMPARE(QApplication::focusWidget(), before);
        QCOMPARE(stays.recNo(), 2); // tabbing through never moved the row
    }

    void panelGridHasAsManyPanelsAsAsked()
    {
        MemTable stays(stayFields());
        stays.open();
        fillStays(stays, 5);
        DataSource source(&stays);
        DBCtrlGrid grid;
        // Two panels are asked for before binding, so the grid builds only two.
        grid.setRowCount(2);
        grid.setPanelFactory(makePanel);
        grid.setDataSource(&source);
        QCOMPARE(grid.panelCount(), 2);
        stays.setRecNo(4);
        // Record 4 sits in the bottom panel, so the panels show records 3 and 4.
        QCOMPARE(shownFamilies(grid), (QStringList{u"Сидоров"_s, u"Ким"_s}));

        // The scroll bar and the wheel move the current row, as the grid's own cursor.
        auto *bar = grid.findChild<QScrollBar *>();
        QCOMPARE(bar->maximum(), 4);
        // The bar's range covers row indexes 0 to 4 and its value is the current row, 3 for record
        // 4.
        QCOMPARE(bar->value(), 3);
        bar->setValue(0);
        // Moving the bar to 0 makes record 1 current and scrolls the panels back to the top.
        QCOMPARE(stays.recNo(), 1);
        QCOMPARE(shownFamilies(grid), (QStringList{u"Иванов"_s, u"Петрова"_s}));
        // A delta of -240 is two 120-unit wheel notches downwards, moving the cursor two records,
        // from 1 to 3.
        QWheelEvent down(QPointF(5, 5), QPointF(5, 5), {}, QPoint(0, -240), Qt::NoButton, {}, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&grid, &down);
        QCOMPARE(stays.recNo(), 3);
    }
};

QTEST_MAIN(TestDataGrids)
#include "TestDataGrids.moc"
