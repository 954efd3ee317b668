/*
 * Runs the stay card's check through CardCheckRunner over a demo directory written afresh for each
 * test. The tests then look at what the results window was given, whether the stay is still being
 * edited and which rows are stored. init writes the directory, opens a TData on it, creates the
 * Tkontr the runner reports into, starts the scripted test and moves the stay table to ID 1;
 * cleanup releases these in reverse and ends the scripting. Each test fills the card with
 * makeHomeCard or appends a new card, then scripts the window's answer with answerResults before
 * it calls the runner.
 */
#include "CardCheckRunner.h"
#include "GoodCard.h"
#include "StayDesk.h"
#include "Tkontr.h"

#include "DemoData.h"
#include "Field.h"
#include "MessageService.h"
#include "Query.h"
#include "TData.h"
#include "Table.h"

#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using staycard::Tkontr;

namespace {

// Counts the rows an SQL statement returns through a Query of its own on the data directory, apart
// from the data module's datasets. A query that does not open gives -1, which no expected count
// matches.
int rowsOf(db::TData &data, const QString &sql)
{
    dataset::Query query;
    query.setDatabaseName(data.dataDir());
    query.setSql(sql);
    return query.open() ? query.recordCount() : -1;
}

} // namespace

// The card check as the stay card runs it, over an opened demo directory.
class TestCardCheckWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void failedCheckKeepsTheChanges();
    void passingCheckSaysSo();
    void discardingANewCardRemovesItsRows();
    void outOfRegionCorrectionIsPosted();

private:
    dataset::Table *stay() const { return m_data->stacion(); }
    // QVERIFY returns only from this helper, so a value the field refuses marks the test failed,
    // but the caller goes on.
    void set(const QString &field, const QVariant &value) { QVERIFY(stay()->fieldByName(field)->setValue(value)); }
    // Makes the current stay a home patient's that passes every rule.
    void makeHomeCard();

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<db::TData> m_data;
    std::unique_ptr<Tkontr> m_results;
};

void TestCardCheckWindow::init()
{
    // Each test gets a new directory, so what one test posts or inserts never reaches the next.
    m_dir = std::make_unique<QTemporaryDir>();
    QString error;
    QVERIFY2(db::DemoData::write(m_dir->path(), {}, {}, &error), qPrintable(error));
    m_data = std::make_unique<db::TData>(m_dir->path());
    // The reference lookup is detected before the base is opened. A failed open prints the data
    // module's own error text.
    QVERIFY(m_data->DetectSprav());
    QVERIFY2(m_data->OpenFileBase(), qPrintable(m_data->errorString()));
    m_results = std::make_unique<Tkontr>();
    // Paired with endScriptedTest in cleanup.
    startScriptedTest();
    // Every test begins on the stay whose ID is 1.
    QVERIFY(stay()->locate(u"ID"_s, {1}));
}

void TestCardCheckWindow::cleanup()
{
    // Released in reverse order of creation: the window, then the data module, then the directory
    // it was opened on.
    m_results.reset();
    m_data.reset();
    m_dir.reset();
    endScriptedTest();
}

void TestCardCheckWindow::makeHomeCard()
{
    // The stay is left in edit state: the tests either check that a failed check keeps it editing
    // or post it themselves.
    QVERIFY(stay()->edit());
    // goodCardValues supplies fields that pass the rules; the entries below also replace the demo
    // card's own values for the extra fields.
    QVariantMap values = goodCardValues();
    // What the demo's card has beyond it.
    values.insert({{u"KOD_MES"_s, QVariant()},
                   {u"TRAVMA"_s, 1},
                   {u"ACCOMP1"_s, QString()},
                   {u"ACCOMP2"_s, QString()},
                   {u"ACCOMP3"_s, QString()}});
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        set(it.key(), it.value());
    // The sheets of the stay cover it exactly.
    dataset::DataSet *sheets = m_data->dataSet(u"MTL"_s);
    // Every MTL row is set to start on admission and end on discharge, so no sheet date rule
    // fires.
    for (sheets->first(); !sheets->eof(); sheets->next()) {
        QVERIFY(sheets->edit());
        QVERIFY(sheets->fieldByName(u"START"_s)->setValue(stay()->fieldByName(u"IN_STAC"_s)->value()));
        QVERIFY(sheets->fieldByName(u"END"_s)->setValue(stay()->fieldByName(u"OUT_STAC"_s)->value()));
        QVERIFY(sheets->post());
    }
}

// A failing card: the window lists the findings, and returning to editing keeps what was typed.
void TestCardCheckWindow::failedCheckKeepsTheChanges()
{
    makeHomeCard();
    set(u"FAMILY"_s, QString());
    QStringList lines;
    // ReturnToEditing is the answer the scripted window gives; the lines it was shown are
    // collected in `lines`.
    answerResults(Tkontr::Outcome::ReturnToEditing, &lines);
    staycard::CardCheckRunner runner(*m_data, *m_results);
    // The check fails on the emptied family and reports that one finding alone.
    QVERIFY(!runner.KontrolRec(0, false));
    QCOMPARE(lines, QStringList{u"Не указана фамилия"_s});
    // Returning to editing keeps the unposted edit, empty family included.
    QVERIFY(stay()->isEditing());
    QCOMPARE(stay()->fieldByName(u"FAMILY"_s)->asString(), QString());
}

void TestCardCheckWindow::passingCheckSaysSo()
{
    makeHomeCard();
    staycard::CardCheckRunner runner(*m_data, *m_results);
    // With 0 as the first argument, a passing card shows no message at all.
    QVERIFY(runner.KontrolRec(0, false));
    QVERIFY(widgets::MessageService::shownMessages().empty());
    QVERIFY(stay()->post());
    // The next message box is answered Ok so the run with 1 does not wait on it; with 1, a passing
    // card shows exactly one message saying no critical errors were found.
    widgets::MessageService::setNextAnswer(QMessageBox::Ok);
    QVERIFY(runner.KontrolRec(1, false));
    QCOMPARE(widgets::MessageService::shownMessages().size(), size_t(1));
    QCOMPARE(widgets::MessageService::shownMessages().front().text,
             u"В текущей записи критических ошибок не найдено"_s);
}

// "Не сохранять внесенные изменения" on a new card: what was stored under its number goes, the stay the
// cursor falls back to keeps its rows.
void TestCardCheckWindow::discardingANewCardRemovesItsRows()
{
    // Stay 1's operations are counted first, to show that discarding the new card leaves them as
    // they were.
    const int operationsOfFirst = rowsOf(*m_data, u"select * from operat where id=1"_s);
    QVERIFY(stay()->append());
    set(u"ID"_s, 5000);
    set(u"TIP_STAC"_s, 1);
    // While the new card is only appended, stay 1 is still stored once.
    QCOMPARE(rowsOf(*m_data, u"select * from stacion where id=1"_s), 1);
    // An operations row is written straight to the table under the new card's number 5000, outside
    // the data module.
    dataset::Query store;
    store.setDatabaseName(m_data->dataDir());
    store.setSql(u"insert into operat (ID, OPERATION) values (5000, 1)"_s);
    QVERIFY2(store.execSql(), qPrintable(store.errorString()));
    QCOMPARE(rowsOf(*m_data, u"select * from operat where id=5000"_s), 1);

    // DiscardChanges is the scripted answer: the card is dropped, not saved.
    answerResults(Tkontr::Outcome::DiscardChanges);
    staycard::CardCheckRunner runner(*m_data, *m_results);
    QVERIFY(!runner.KontrolRec(0, false));
    // After the discard the stay table is out of edit, the 5000 operations row is gone, and stay 1
    // keeps its row and its operations.
    QVERIFY(!stay()->isEditing());
    QCOMPARE(rowsOf(*m_data, u"select * from operat where id=5000"_s), 0);
    QCOMPARE(rowsOf(*m_data, u"select * from stacion where id=1"_s), 1);
    QCOMPARE(rowsOf(*m_data, u"select * from operat where id=1"_s), operationsOfFirst);
}

// The passport kind is stored even though the check then fails.
void TestCardCheckWindow::outOfRegionCorrectionIsPosted()
{
    makeHomeCard();
    // POL_OBL 4500 puts the card outside the home region, with F_DOCS 0 and no street type; the
    // card is posted before the check runs.
    const QVariantMap values{{u"POL_OBL"_s, u"4500"_s}, {u"OPLAT"_s, 1},    {u"DOKUMENT"_s, 6},
                             {u"F_DOCS"_s, 0},          {u"F_STREET"_s, 0}, {u"OUT_STAC"_s, QDate(2024, 3, 15)}};
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        set(it.key(), it.value());
    QVERIFY(stay()->post());
    QStringList lines;
    answerResults(Tkontr::Outcome::ReturnToEditing, &lines);
    // A temporary runner is enough for the one call; the outcome is read only through `lines`.
    staycard::CardCheckRunner(*m_data, *m_results).btIngorClick();
    // The heading of out-of-region errors comes first, then findings such as the missing street
    // type.
    QVERIFY(lines.size() >= 3);
    QCOMPARE(lines.at(0), u"Обнаружены ошибки заполнения иногородних больных:"_s);
    QVERIFY(lines.contains(u"У иногороднего больного не указан тип улицы"_s));
    // The query reads the stored table: F_DOCS of stay 1 is 3 there, so the correction was posted
    // although the check failed.
    QCOMPARE(rowsOf(*m_data, u"select * from stacion where id=1 and f_docs=3"_s), 1);
}

QTEST_MAIN(TestCardCheckWindow)
#include "TestCardCheckWindow.moc"
