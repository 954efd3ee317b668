#include "InsuredBrowser.h"
#include "InsuredGrid.h"
#include "PolisFixture.h"

#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kPersons = 3000;

const QStringList kFamilies = {u"Иванов"_s, u"Петров"_s, u"Сидоров"_s, u"Кузнецов"_s, u"Смирнов"_s, u"Яковлев"_s};

// Series of 6 for two persons in three, the rest single-number policies, numbers of 16, as the fund fills them;
// names as the fund keeps them: a capital and the rest small. Record numbers are i + 1.
InsuredPerson person(qint64 i)
{
    return {i % 3 ? u"50%1"_s.arg(int(i % 9973), 4, 10, QChar(u'0')) : QString(),
            u"40%1"_s.arg(i * 7919 % 100000000000000LL, 14, 10, QChar(u'0')),
            kFamilies.at(int(i % kFamilies.size())) + (i % 5 ? QString() : u"а"_s),
            u"Имя%1"_s.arg(i % 40), u"Отчество"_s};
}

} // namespace

class TestInsuredBrowser : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    refs::InsuredBrowser m_browser;

    // The base's first record (1-based) whose key, cut to the length of `key`, is not below it, in key order:
    // counted here from the persons themselves.
    static qint64 nearestByName(const QString &key)
    {
        qint64 best = 0;
        QString bestKey;
        QString lastKey;
        qint64 last = 0;
        for (qint64 i = 0; i < kPersons; ++i) {
            const InsuredPerson p = person(i);
            const QString k = p.family.leftJustified(30) + p.name.leftJustified(15) + p.father.leftJustified(20);
            if (k >= key && (best == 0 || k < bestKey)) {
                best = i + 1;
                bestKey = k;
            }
            if (k >= lastKey) {
                lastKey = k;
                last = i + 1;
            }
        }
        return best ? best : last;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QString error;
        QVERIFY2(PolisFixture::write(m_dir.path(), kPersons, person, &error), qPrintable(error));
        QVERIFY2(m_browser.open(m_dir.path(), &error), qPrintable(error));
        QCOMPARE(m_browser.recordCount(), kPersons);
    }

    // The name search: each part written with a capital and the rest small, padded to its width, and a near
    // search in the name order: the surname typed in capitals finds the person kept as "Иванов".
    void findsByName_data()
    {
        QTest::addColumn<QString>("family");
        QTest::addColumn<QString>("name");
        QTest::addColumn<qint64>("expected");
        QTest::newRow("capitals") << u"ПЕТРОВ"_s << u"имя7"_s << nearestByName(refs::InsuredBrowser::nameKey(u"Петров"_s, u"Имя7"_s, {}));
        QTest::newRow("small letters, blanks around") << u"  сидорова "_s << QString() << qint64(0);
        QTest::newRow("no such surname: the next") << u"Пухов"_s << QString() << qint64(0);
        QTest::newRow("past every surname: the last") << u"Яяя"_s << QString() << qint64(0);
    }
    void findsByName()
    {
        QFETCH(QString, family);
        QFETCH(QString, name);
        QFETCH(qint64, expected);
        if (!expected)
            expected = nearestByName(refs::InsuredBrowser::nameKey(family, name, {}));
        QString error;
        const auto place = m_browser.findName(family, name, {}, &error);
        QVERIFY2(place && place->isValid(), qPrintable(error));
        QCOMPARE(qint64(place->entry().recno), expected);
    }

    void nameKeyIsCapitalisedAndPadded()
    {
        const QString key = refs::InsuredBrowser::nameKey(u"иВАНОВ"_s, u" пётр"_s, u"ИВАНОВИЧ"_s);
        QCOMPARE(key.size(), 65);
        QCOMPARE(key, u"Иванов"_s.leftJustified(30) + u"Пётр"_s.leftJustified(15) + u"Иванович"_s.leftJustified(20));
    }

    // The policy search: series right-aligned in 6, number in 16; without a number nothing is searched.
    void findsByPolicy()
    {
        QString error;
        const InsuredPerson p = person(1234);
        const auto found = m_browser.findPolicy(u" %1 "_s.arg(p.seria), p.number, &error);
        QVERIFY2(found && found->isValid(), qPrintable(error));
        QCOMPARE(found->entry().recno, 1235u);
        const InsuredPerson single = person(300);
        QVERIFY(single.seria.isEmpty());
        const auto alone = m_browser.findPolicy({}, single.number, &error);
        QVERIFY(alone && alone->isValid());
        QCOMPARE(alone->entry().recno, 301u);
        QVERIFY(!m_browser.findPolicy(p.seria, u"  "_s, &error));
        QVERIFY(error.isEmpty());
    }

    // The grid shows a screenful in policy order, goes to the last person, and shows a search's person.
    void gridReadsAScreenful()
    {
        refs::InsuredGrid grid;
        grid.resize(600, 300);
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        grid.setBrowser(&m_browser);
        const int shown = int(grid.shownRows().size());
        QVERIFY(shown > 3 && shown < 30);
        QString error;
        auto walk = m_browser.firstPlace(&error);
        const auto firstRows = m_browser.rowsFrom(*walk, kPersons + 1, &error);
        QCOMPARE(firstRows->size(), kPersons);
        QCOMPARE(grid.currentRecord(), firstRows->first().recno);
        grid.moveBy(shown + 2);
        QCOMPARE(grid.currentRecord(), firstRows->at(shown + 2).recno);
        QCOMPARE(grid.shownRows().last().recno, firstRows->at(shown + 2).recno);
        QTest::keyClick(grid.view(), Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(grid.currentRecord(), firstRows->last().recno);
        QCOMPARE(grid.shownRows().size(), shown);
        QTest::keyClick(grid.view(), Qt::Key_Up);
        QCOMPARE(grid.currentRecord(), firstRows->at(kPersons - 2).recno);
        const auto found = m_browser.findPolicy(person(10).seria, person(10).number, &error);
        grid.showPlace(*found);
        QCOMPARE(grid.currentRecord(), 11);
        QCOMPARE(grid.currentRow(), 0);
        QTest::keyClick(grid.view(), Qt::Key_Home, Qt::ControlModifier);
        QCOMPARE(grid.currentRecord(), firstRows->first().recno);
    }
};

QTEST_MAIN(TestInsuredBrowser)
#include "TestInsuredBrowser.moc"
