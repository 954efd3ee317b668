#include "DataWindow.h"
#include "FailureReport.h"

#include "MessageService.h"

#include "Field.h"
#include "MemTable.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;
using widgets::MessageService;

namespace {

// A window over one table whose own state never claims unsaved work: what it asks comes from the table.
class CardWindow : public forms::DataWindow
{
public:
    explicit CardWindow(dataset::DataSet &table) { setCardTables(forms::CardTables({&table})); }
    ~CardWindow() override { leaveUnasked(); }
    bool hasUnsavedWork() const override { return false; }
    int left = 0;

protected:
    void leaveWindow() override { ++left; }
};

} // namespace

class TestDataWindow : public QObject
{
    Q_OBJECT

    std::unique_ptr<dataset::MemTable> m_table;

    // The table with one row "старое", being edited to "новое".
    void editRow()
    {
        m_table = std::make_unique<dataset::MemTable>(
            QList<dataset::FieldDef>{dataset::FieldDef::data(u"NAME"_s, dataset::FieldType::String, 20)});
        m_table->setObjectName(u"Card"_s);
        QVERIFY(m_table->open());
        QVERIFY(m_table->append());
        QVERIFY(m_table->field(u"NAME"_s).setAsString(u"старое"_s));
        QVERIFY(m_table->post());
        QVERIFY(m_table->edit());
        QVERIFY(m_table->field(u"NAME"_s).setAsString(u"новое"_s));
    }
    QString name() const { return m_table->field(u"NAME"_s).asString().trimmed(); }

private Q_SLOTS:
    void init()
    {
        MessageService::setScripted(true);
        MessageService::clearShown();
    }

    void aTableInEditIsAskedAbout_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("closes");
        QTest::addColumn<QString>("kept");
        QTest::newRow("yes") << int(QMessageBox::Yes) << true << u"новое"_s;
        QTest::newRow("no") << int(QMessageBox::No) << true << u"старое"_s;
        QTest::newRow("cancel") << int(QMessageBox::Cancel) << false << u"новое"_s;
    }
    // A change the window's own state does not show is still asked about, never dropped in silence; once the
    // window has gone nothing is in edit.
    void aTableInEditIsAskedAbout()
    {
        QFETCH(int, answer);
        QFETCH(bool, closes);
        QFETCH(QString, kept);
        editRow();
        CardWindow window(*m_table);
        window.show();
        MessageService::setNextAnswer(QMessageBox::StandardButton(answer));
        QCOMPARE(window.close(), closes);
        QCOMPARE(MessageService::shownMessages().size(), size_t(1));
        QCOMPARE(MessageService::shownMessages().front().text, u"Сохранить сделанные изменения"_s);
        QCOMPARE(m_table->isEditing(), !closes);
        QCOMPARE(name(), kept);
        QCOMPARE(window.left, closes ? 1 : 0);
    }

    // A window freed without closing cannot ask: its card's unposted change goes rather than keep a lock.
    void aWindowFreedUnclosedLeavesNothingInEdit()
    {
        editRow();
        auto window = std::make_unique<CardWindow>(*m_table);
        window->show();
        window.reset();
        QVERIFY(!m_table->isEditing());
        QCOMPARE(name(), u"старое"_s);
        QVERIFY(MessageService::shownMessages().empty());
    }

    // A record rule that refused an operation has spoken already: an empty reason shows nothing more.
    void failuresAreReportedUnlessARuleHasSpoken()
    {
        forms::reportFailure(nullptr, {});
        QVERIFY(MessageService::shownMessages().empty());
        forms::reportFailure(nullptr, u"Нет места на диске"_s);
        QCOMPARE(MessageService::shownMessages().size(), size_t(1));
        QCOMPARE(MessageService::shownMessages().front().text, u"Нет места на диске"_s);
    }
};

QTEST_MAIN(TestDataWindow)
#include "TestDataWindow.moc"
