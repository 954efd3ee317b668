/*
 * Drives census::TToDay, the census window, the way a user would, over fresh copies of the demo
 * data. Each test builds a CensusWindowDesk, which seeds rows like the book tests. It adds helpers
 * that script the day dialog, press tool buttons and type into whichever grid is shown, while
 * questions are answered ahead of time through widgets::MessageService. The tests check the
 * enabled buttons in each state, the columns and totals of each hospital type's grid, and the save
 * prompt when leaving edits. They also cover walking and deleting days and the printed PDF.
 */
#include "CensusFixture.h"
#include "../widgets/ScriptedDialogs.h"

#include "CensusChoice.h"
#include "CensusModel.h"
#include "PdfPrintService.h"
#include "TDayDlg.h"
#include "TToDay.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QProcess>
#include <QRegularExpression>
#include <QTableView>
#include <QToolButton>

namespace {

const QDate D(2026, 3, 10);
constexpr int kCardiology = 2; // profiles 2 and 3 in the demo's nastr.dbf

// The census window over a demo directory, inside a frame captioned as the main window is.
struct CensusWindowDesk : CensusDesk
{
    // The frame is shown so that the grids' isVisible can be true. The frame is declared in the
    // derived struct, so it and its child window are destroyed before the base's data module.
    explicit CensusWindowDesk(const StayCardFixture &fixture, int type = 1) : CensusDesk(fixture, type)
    {
        frame.setWindowTitle(u"МЕДАРОК (круглосуточного пребывания)"_s);
        window = new census::TToDay(data, &frame);
        frame.show();
    }

    // These helpers assume a child with the given name exists and use the result unchecked.
    template<typename T> T *child(const QString &name) const { return window->findChild<T *>(name); }
    bool enabled(const QString &button) const { return child<QToolButton>(button)->isEnabled(); }
    QTableView *grid(const QString &name) const { return child<QTableView>(name); }
    // Scripts the day dialog to choose `department` and `day`; what it proposed goes to `proposed`.
    void answerDayDialog(int department, const QDate &day, bool ok = true)
    {
        // The callback records what the dialog proposed before changing anything. It picks the
        // department by its item data, the id, not by the name shown.
        answerDialog<census::TDayDlg>(u"TDayDlg"_s, ok ? u"OKBtn"_s : u"CancelBtn"_s,
                                      [this, department, day](census::TDayDlg &dialog) {
                                          auto *list = dialog.findChild<QComboBox *>(u"ComboBox1"_s);
                                          auto *picker = dialog.findChild<QDateEdit *>(u"DateTimePicker1"_s);
                                          proposed = {list->currentText(), picker->date()};
                                          QCOMPARE(list->accessibleName(), u"Отделение"_s);
                                          QCOMPARE(picker->accessibleName(), u"Дата"_s);
                                          list->setCurrentIndex(list->findData(department));
                                          picker->setDate(day);
                                      });
    }
    // Always opens cardiology. The answer is scripted before OpenClick, so it is waiting when the
    // dialog is needed.
    bool openDay(const QDate &day)
    {
        answerDayDialog(kCardiology, day);
        window->OpenClick();
        return window->book().isOpen();
    }
    // Writes through whichever grid is shown: DBGridEh1 for type 1 and DBGridEh2 for type 2, as
    // gridOfTheHospitalType checks. The result is setData's.
    bool type(int row, int column, int value) const
    {
        QTableView *shown = grid(u"DBGridEh1"_s)->isVisible() ? grid(u"DBGridEh1"_s) : grid(u"DBGridEh2"_s);
        return shown->model()->setData(shown->model()->index(row, column), value);
    }

    QWidget frame;
    census::TToDay *window = nullptr;
    // Department name and date the day dialog held on opening, filled by answerDayDialog's
    // callback.
    std::pair<QString, QDate> proposed;
};

} // namespace

class TestCensusWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_fixture.prepare()); }
    // Scripted dialogs and message answers are set up and torn down around every test function.
    void init() { startScriptedTest(); }
    void cleanup() { endScriptedTest(); }

    void startsWithNoCensusOpen()
    {
        CensusWindowDesk desk(m_fixture);
        // Before a census is chosen, only bOpen can be pressed.
        QVERIFY(desk.enabled(u"bOpen"_s));
        for (const QString &button : {u"bSave"_s, u"bDelete"_s, u"bPrint"_s, u"bPrior"_s, u"bNext"_s, u"bNew"_s})
            QVERIFY2(!desk.enabled(button), qPrintable(button));
        QVERIFY(!desk.grid(u"DBGridEh1"_s)->isVisible());
        QVERIFY(!desk.grid(u"DBGridEh2"_s)->isVisible());
    }

    // The dialog proposes the choice made last time (the first active department when none was made) and
    // remembers the new one, whichever button closes it.
    void dayDialogRemembers()
    {
        CensusWindowDesk desk(m_fixture);
        QVERIFY(desk.openDay(D));
        // The first proposal is therapy and today, although the test then chooses cardiology and
        // D. The labels show the choice, with D formatted as dd.MM.yyyy.
        QCOMPARE(desk.proposed.first, u"Терапевтическое отделение"_s);
        QCOMPARE(desk.proposed.second, QDate::currentDate());
        QCOMPARE(desk.child<QLabel>(u"OtdelName"_s)->text(), u"Кардиологическое отделение"_s);
        QCOMPARE(desk.child<QLabel>(u"DayLabel"_s)->text(), u"10.03.2026"_s);
        const census::CensusChoice stored = census::CensusChoice::remembered(*desk.data.settings());
        QCOMPARE(stored.department, u"2"_s);
        QCOMPARE(stored.day, D);

        // This time the dialog proposes what the first opening stored. Cancelling with D+7 still
        // makes D+7 the remembered day.
        desk.answerDayDialog(1, D.addDays(7), false);
        desk.window->OpenClick();
        QCOMPARE(desk.proposed.first, u"Кардиологическое отделение"_s);
        QCOMPARE(desk.proposed.second, D);
        // Cancel opens nothing: the open census stays.
        QCOMPARE(desk.window->book().day(), D);
        QCOMPARE(census::CensusChoice::remembered(*desk.data.settings()).day, D.addDays(7));
    }

    void gridOfTheHospitalType_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("grid");
        QTest::addColumn<int>("columns");
        QTest::addColumn<QString>("bedsTitle");
        QTest::newRow("24-hour") << 1 << u"DBGridEh1"_s << 17
                                 << u"Фактически развернуто коек, включая койки свернутые на ремонт"_s;
        QTest::newRow("day hospital") << 2 << u"DBGridEh2"_s << 13
                                      << u"Число мест (пациенто- мест в тационаре на дому)"_s;
    }

    void gridOfTheHospitalType()
    {
        QFETCH(int, type);
        QFETCH(QString, grid);
        QFETCH(int, columns);
        QFETCH(QString, bedsTitle);
        CensusWindowDesk desk(m_fixture, type);
        QVERIFY(desk.openDay(D));
        QTableView *shown = desk.grid(grid);
        QVERIFY(shown->isVisible());
        QAbstractItemModel *model = shown->model();
        QCOMPARE(model->columnCount(), columns);
        QCOMPARE(model->headerData(1, Qt::Horizontal).toString(), bedsTitle);
        // Row 2 is the total line. Row 0 is profile 2 and row 1 is profile 3.
        QCOMPARE(model->rowCount(), 3); // two profiles and the closing line
        QCOMPARE(model->index(2, 0).data().toString(), u"Всего"_s);
        // The start of the day and the balance are not typed.
        QVERIFY(!(model->flags(model->index(0, 3)) & Qt::ItemIsEditable));
        QVERIFY(!(model->flags(model->index(0, columns - 1)) & Qt::ItemIsEditable));
        QVERIFY(model->flags(model->index(0, 4)) & Qt::ItemIsEditable);
    }

    void typingEnablesSaveAndTheTotalsFollow()
    {
        CensusWindowDesk desk(m_fixture);
        QVERIFY(desk.openDay(D));
        QVERIFY(!desk.enabled(u"bSave"_s));
        QVERIFY(desk.type(0, 4, 3)); // admitted
        QVERIFY(desk.type(1, 4, 2));
        QVERIFY(desk.enabled(u"bSave"_s));
        QAbstractItemModel *model = desk.grid(u"DBGridEh1"_s)->model();
        // The total line sums column 4 to 3 + 2 = 5. Row 0's end of the day, column 16, is 0 + 3 =
        // 3, since nothing was stored before D.
        QCOMPARE(model->index(2, 4).data().toString(), u"5"_s);
        QCOMPARE(model->index(0, 16).data().toString(), u"3"_s); // end of the day
        desk.child<QToolButton>(u"bSave"_s)->click();
        QVERIFY(!desk.enabled(u"bSave"_s));
        // Row 1's typed 2 reaches disk as profile 3's n4.
        QCOMPARE(qRound(desk.stored(D, kCardiology, 3, u"n4"_s).toDouble()), 2);
        // With everything saved, close returns true.
        QVERIFY(desk.window->close());
    }

    void leavingAnEditedCensus_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("closed");
        QTest::addColumn<QVariant>("stored");
        // Yes writes profile 2's N4 of 4. No and Cancel leave the day unstored, so the read gives
        // a null value. Only Cancel keeps the window open.
        QTest::newRow("yes saves") << int(QMessageBox::Yes) << true << QVariant(4.0);
        QTest::newRow("no drops the edits") << int(QMessageBox::No) << true << QVariant();
        QTest::newRow("cancel keeps the window") << int(QMessageBox::Cancel) << false << QVariant();
    }

    void leavingAnEditedCensus()
    {
        QFETCH(int, answer);
        QFETCH(bool, closed);
        QFETCH(QVariant, stored);
        CensusWindowDesk desk(m_fixture);
        QVERIFY(desk.openDay(D));
        QVERIFY(desk.type(0, 4, 4));
        widgets::MessageService::setNextAnswer(QMessageBox::StandardButton(answer));
        QCOMPARE(desk.window->close(), closed);
        const auto &shown = widgets::MessageService::shownMessages();
        QVERIFY(!shown.empty());
        QCOMPARE(shown.back().text, u"Сохранить сделанные изменения?"_s);
        const QVariant onDisk = desk.stored(D, kCardiology, 2, u"n4"_s);
        // The stored value is compared as a double, so its stored numeric kind does not matter; a
        // null becomes an invalid QVariant.
        QCOMPARE(onDisk.isNull() ? QVariant() : QVariant(onDisk.toDouble()), stored);
        if (!closed) {
            QVERIFY(desk.enabled(u"bSave"_s));
            // After Cancel, the typed 4 is still in the query and save is still enabled. Answering
            // No then lets the window close.
            QCOMPARE(qRound(censusValue(*desk.window->book().query(), 2, u"N4"_s).toDouble()), 4);
            widgets::MessageService::setNextAnswer(QMessageBox::No);
            QVERIFY(desk.window->close());
        }
        // Shown messages are held by MessageService itself, not by the desk, so they are cleared
        // before the next data row.
        widgets::MessageService::clearShown();
    }

    // The buttons walk the stored days only; a new census opens after the latest stored day.
    void walkingTheDays()
    {
        CensusWindowDesk desk(m_fixture);
        QVERIFY(desk.store(D.addDays(-1), kCardiology, 2, {30, 10, 3, 1, 2, 4, 1}));
        QVERIFY(desk.store(D.addDays(4), kCardiology, 2, {30}));
        QVERIFY(desk.openDay(D));
        // bPrior is enabled because D−1 is stored, but bNext stays disabled although D+4 is
        // stored.
        QVERIFY(desk.enabled(u"bPrior"_s));
        QVERIFY(!desk.enabled(u"bNext"_s));
        // Column 3 shows D−1's end: 10 + 3 + 1 − 2 − 4 − 1 = 7.
        QCOMPARE(desk.grid(u"DBGridEh1"_s)->model()->index(0, 3).data().toString(), u"7"_s);

        QVERIFY(desk.type(0, 4, 1));
        // Moving to another day asks first; Yes saves the day left.
        widgets::MessageService::setNextAnswer(QMessageBox::Yes);
        desk.child<QToolButton>(u"bPrior"_s)->click();
        QCOMPARE(desk.window->book().day(), D.addDays(-1));
        QVERIFY(desk.enabled(u"bNext"_s));
        // Yes saved D with N4 of 1 before the book moved to D−1, and from D−1 bNext is enabled.
        QCOMPARE(qRound(desk.stored(D, kCardiology, 2, u"n4"_s).toDouble()), 1);

        desk.child<QToolButton>(u"bNew"_s)->click();
        // bNew opens the day after the latest stored day, D+4, which gives D+5.
        QCOMPARE(desk.window->book().day(), D.addDays(5));
        QCOMPARE(desk.child<QLabel>(u"DayLabel"_s)->text(), u"15.03.2026"_s);
    }

    void deletingTheLaterDays_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("left");
        // Yes removes D+1 and D+2 of the four seeded days, leaving 2; No leaves all 4.
        QTest::newRow("yes") << int(QMessageBox::Yes) << 2;
        QTest::newRow("no") << int(QMessageBox::No) << 4;
    }

    void deletingTheLaterDays()
    {
        QFETCH(int, answer);
        QFETCH(int, left);
        CensusWindowDesk desk(m_fixture);
        for (const int day : {-1, 0, 1, 2})
            QVERIFY(desk.store(D.addDays(day), kCardiology, 2, {1}));
        QVERIFY(desk.openDay(D));
        widgets::MessageService::setNextAnswer(QMessageBox::StandardButton(answer));
        desk.child<QToolButton>(u"bDelete"_s)->click();
        // The question is compared character for character, including its line-break pair.
        QCOMPARE(widgets::MessageService::shownMessages().back().text,
                 u"Вы действительно хотите удалить ВСЕ ежедневки с датой позже текущей?\n\rВосстановить удаленные "
                 u"ежеденвки будет невозможно!!!"_s);
        QCOMPARE(desk.storedRows(), left);
        widgets::MessageService::clearShown();
    }

    // A change of the hospital type closes the census query: the window goes back to "no census open".
    void hospitalTypeChangeClosesTheCensus()
    {
        CensusWindowDesk desk(m_fixture);
        QVERIFY(desk.openDay(D));
        // The dataset is reached by its name in the data module and closed directly. Nothing was
        // edited, so close then returns true.
        desk.data.dataSet(u"ToDayQuery"_s)->close();
        QVERIFY(!desk.grid(u"DBGridEh1"_s)->isVisible());
        QVERIFY(!desk.enabled(u"bNew"_s));
        QVERIFY(desk.window->close());
    }

    void printedCensus()
    {
        CensusWindowDesk desk(m_fixture);
        QVERIFY(desk.store(D.addDays(-1), kCardiology, 2, {30, 10, 3, 1, 2, 4, 1}));
        QVERIFY(desk.openDay(D));
        const QString pdf = QDir(desk.path()).filePath(u"census.pdf"_s);
        // The print service is replaced with one that writes a PDF into the copied directory.
        desk.window->setPrintService(std::make_unique<spreadsheet::PdfPrintService>(pdf));
        desk.child<QToolButton>(u"bPrint"_s)->click();
        QProcess text;
        // pdftotext and pdfinfo must be installed. -layout keeps each printed line together, and
        // "-" sends the text to standard output.
        text.start(u"pdftotext"_s, {u"-layout"_s, pdf, u"-"_s});
        QVERIFY(text.waitForFinished(60000));
        const QString printed = QString::fromUtf8(text.readAllStandardOutput());
        QVERIFY2(printed.contains(desk.data.institutionName() + u" (круглосуточного пребывания)"_s),
                 qPrintable(printed));
        QVERIFY(printed.contains(u"Отделение: Кардиологическое отделение"_s));
        QVERIFY(printed.contains(u" за 10.03.2026"_s));
        QVERIFY(printed.contains(u"Движение больных за истекшие сутки"_s));
        QVERIFY(printed.contains(u"Всего"_s));
        // pdftotext ends each page with a form feed, so a single one means the census fills one
        // page.
        QCOMPARE(printed.count(u'\f'), 1);
        QProcess info;
        info.start(u"pdfinfo"_s, {pdf});
        QVERIFY(info.waitForFinished(60000));
        // Landscape: the page is wider than high.
        const auto size = QRegularExpression(u"Page size:\\s+([\\d.]+) x ([\\d.]+)"_s)
                              .match(QString::fromUtf8(info.readAllStandardOutput()));
        // pdfinfo gives the page size as width x height, so capture 1 is the width.
        QVERIFY(size.hasMatch());
        QVERIFY(size.captured(1).toDouble() > size.captured(2).toDouble());
    }

private:
    StayCardFixture m_fixture;
};

QTEST_MAIN(TestCensusWindow)
#include "TestCensusWindow.moc"
