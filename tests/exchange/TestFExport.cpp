/*
 * Drives the TFExport window on a fresh copy of a fixture for each test, with every message box
 * and file dialog answered in advance through MessageService. open copies the fixture, opens it
 * through db::TData and shows a window built on that data; runExport clicks the export button and
 * waits on exportEnded for the FundExport outcome. TMPDIR is set to m_tmp before any export so
 * that leftover working folders can be looked for there. cleanup tears down window, data and
 * directory in that order, then clears the shown messages and ends the dialog script.
 */
#include "ExportFixture.h"

#include "../widgets/ScriptedDialogs.h"

#include "TData.h"
#include "TFExport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDirIterator>
#include <QLabel>
#include <QProgressBar>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::Literals::StringLiterals;
using exchange::FundExport;
using widgets::MessageService;

// Lets the outcome travel as a QVariant in the exportEnded arguments that QSignalSpy records.
Q_DECLARE_METATYPE(FundExport::Outcome)

// The export window on a copy of the export cases, every dialog scripted.
class TestFExport : public QObject
{
    Q_OBJECT

private:
    // Serves as the temporary directory for the whole test, so any working folder left by an
    // export shows up here.
    QTemporaryDir m_tmp;
    QTemporaryDir m_cases;
    // Large data, used by cancel so that the export runs long enough to be stopped at each point.
    QTemporaryDir m_large;
    // Recreated by every open(); the window writes its archive here, which leaves the fixtures
    // untouched.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<db::TData> m_data;
    std::unique_ptr<TFExport> m_window;

    // Copies every file and folder of the fixture with its relative path, then fails the test if
    // the reference data cannot be detected or the base cannot be opened.
    void open(const QTemporaryDir &fixture)
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QDirIterator it(fixture.path(), QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        const QDir from(fixture.path());
        while (it.hasNext()) {
            const QString path = it.next();
            const QString target = QDir(m_dir->path()).filePath(from.relativeFilePath(path));
            if (it.fileInfo().isDir())
                QDir().mkpath(target);
            else
                QFile::copy(path, target);
        }
        m_data = std::make_unique<db::TData>(m_dir->path());
        QVERIFY(m_data->DetectSprav());
        QVERIFY2(m_data->OpenFileBase(), qPrintable(m_data->errorString()));
        m_window = std::make_unique<TFExport>(*m_data);
        m_window->show();
    }

    // Looks a control up by object name; a missing name ends the whole run through qFatal rather
    // than crashing on a null pointer.
    template <typename T> T *child(const char *name) const
    {
        T *found = m_window->findChild<T *>(QString::fromLatin1(name));
        if (!found)
            qFatal("no control %s", name);
        return found;
    }

    void setPeriod(const QDate &from, const QDate &to)
    {
        child<QDateEdit>("DStart")->setDate(from);
        child<QDateEdit>("DEnd")->setDate(to);
    }

    // Clicks "Выгрузить" and waits for the export to end.
    FundExport::Outcome runExport(const std::function<void()> &meanwhile = {})
    {
        // The spy is set up before the click, so an exportEnded emitted early is still caught.
        QSignalSpy ended(m_window.get(), &TFExport::exportEnded);
        QTest::mouseClick(child<QPushButton>("bOk"), Qt::LeftButton);
        // The click returns while the export is still going, so meanwhile acts during the export,
        // as the cancel rows need.
        if (meanwhile)
            meanwhile();
        if (!ended.wait(120000))
            qFatal("the export did not end");
        // The first argument of the first emission is the outcome.
        return ended.first().first().value<FundExport::Outcome>();
    }

    QStringList archives() const { return ExportFixture::entriesStartingWith(m_dir->path(), u"st_"_s); }
    QStringList workingFolders() const { return ExportFixture::entriesStartingWith(m_tmp.path(), u"medarok-export"_s); }

private Q_SLOTS:
    void initTestCase()
    {
        // Set before any export, so that working folders go to m_tmp, where workingFolders looks.
        qputenv("TMPDIR", QFile::encodeName(m_tmp.path()));
        QString error;
        QVERIFY2(ExportFixture::writeCases(m_cases.path(), &error), qPrintable(error));
        QVERIFY2(ExportFixture::writeLarge(m_large.path(), 100, &error), qPrintable(error));
    }
    // Each test starts with a fresh script of dialog answers.
    void init() { startScriptedTest(); }
    void cleanup()
    {
        // The window is built on *m_data, and m_data on the files of m_dir, so they are released
        // in this order.
        m_window.reset();
        m_data.reset();
        m_dir.reset();
        MessageService::clearShown();
        endScriptedTest();
    }

    void controls()
    {
        open(m_cases);
        QCOMPARE(m_window->windowTitle(), u"Выгрузка данных "_s);
        // Both dates start at today's date.
        QCOMPARE(child<QDateEdit>("DStart")->date(), QDate::currentDate());
        QCOMPARE(child<QDateEdit>("DEnd")->date(), QDate::currentDate());
        QVERIFY(child<QRadioButton>("IdentAll")->isChecked());
        QVERIFY(child<QPushButton>("bOk")->isEnabled());
        // Gauge1 is sized for the whole job; exportAndCopy finds it at this maximum once the
        // export is done.
        QCOMPARE(child<QProgressBar>("Gauge1")->maximum(), 108);
        auto *list = child<QComboBox>("ComboBox1");
        QStringList items;
        for (int i = 0; i < list->count(); ++i)
            items.append(list->itemText(i));
        QCOMPARE(items,
                 (QStringList{u"ООО \"СМК РЕСО-МЕД\" (Калужский филиал)"_s, u"АО \"СОГАЗ-МЕД\" (Калужский филиал)"_s,
                              u"ООО \"КАПИТАЛ МС\" (филиал в Калужской области)"_s, u"НЕ ЗАСТРАХОВАННОЕ НАСЕЛЕНИЕ"_s,
                              u"ИНОГОРОДНЕЕ НАСЕЛЕНИЕ"_s}));
        QCOMPARE(list->currentIndex(), 0);
        // The insurer list shows only while CheckBox1 is checked.
        QVERIFY(!list->isVisible());
        child<QCheckBox>("CheckBox1")->click();
        QVERIFY(list->isVisible());
        child<QCheckBox>("CheckBox1")->click();
        QVERIFY(!list->isVisible());
        // Each date edit and combo box must carry an accessible name.
        for (QWidget *input : m_window->findChildren<QWidget *>()) {
            if (qobject_cast<QDateEdit *>(input) || qobject_cast<QComboBox *>(input))
                QVERIFY2(!input->accessibleName().isEmpty(), qPrintable(input->objectName()));
        }
    }

    // The period chosen last comes back the next time, in another run of the program too.
    void rememberedPeriod()
    {
        open(m_cases);
        setPeriod(QDate(2026, 3, 1), QDate(2026, 3, 31));
        m_window->close();
        // A new window on the same data must read back the period that the closed window had.
        m_window = std::make_unique<TFExport>(*m_data);
        m_window->show();
        QCOMPARE(child<QDateEdit>("DStart")->date(), QDate(2026, 3, 1));
        QCOMPARE(child<QDateEdit>("DEnd")->date(), QDate(2026, 3, 31));
    }

    // A finished export asks about a copy elsewhere, makes it and closes the window.
    void exportAndCopy()
    {
        open(m_cases);
        setPeriod(ExportFixture::from(), ExportFixture::to());
        child<QRadioButton>("IdentYes")->click();
        QTemporaryDir elsewhere;
        const QString target = elsewhere.filePath(u"фонд"_s); // the extension comes by itself
        // Answers are queued in the order the dialogs come: yes to copying, then the target name
        // in the file dialog, then OK on the copy report.
        MessageService::setNextAnswer(QMessageBox::Yes);
        MessageService::setNextFileName(target);
        MessageService::setNextAnswer(QMessageBox::Ok);
        QCOMPARE(runExport(), FundExport::Outcome::Done);
        const auto &shown = MessageService::shownMessages();
        QCOMPARE(shown.size(), size_t(2));
        // The name follows the pattern traced in TestFundExport's archiveName: st_, code 008, then
        // 010326 and 310326 for 1 and 31 March 2026.
        QCOMPARE(shown.at(0).text,
                 u"Выгрузка данных прошла успешно.\n\rВыгруженные данные сохранены в папке с программой "
                 "в файле st_008010326310326.zip\n\rСкопировать файл в другое место??"_s);
        QCOMPARE(shown.at(1).text, u"Файл st_008010326310326.zip успешно скопирован в "_s + target + u".zip"_s);
        // The file dialog opens at the archive's own path in the data directory.
        QCOMPARE(MessageService::fileDialogStarts(),
                 QStringList{QDir(m_dir->path()).filePath(ExportFixture::archiveName())});
        // After the copy the window is hidden, with the gauge full and Label3 cleared.
        QVERIFY(!m_window->isVisible());
        QCOMPARE(child<QProgressBar>("Gauge1")->value(), 108);
        QCOMPARE(child<QLabel>("Label3")->text(), QString());
        QTemporaryDir out;
        QString error;
        const auto entries = ExportFixture::extract(target + u".zip"_s, out.path(), &error);
        QVERIFY2(!entries.isEmpty(), qPrintable(error));
        QList<qint64> ids = ExportFixture::records(entries.value(u"stacion.dbf"_s), u"ID"_s, &error).keys();
        std::sort(ids.begin(), ids.end());
        // IdentYes keeps only the identified stays, 1, 9 and 11.
        QCOMPARE(ids, (QList<qint64>{1, 9, 11}));
    }

    void refusals_data()
    {
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<bool>("outOfRegion");
        QTest::addColumn<QString>("message");
        QTest::newRow("reversed period") << QDate(2026, 4, 1) << QDate(2026, 3, 31) << false
                                         << u"Даты для выгрузки указаны неправильно\n\rНачальная дата не может быть "
                                            "более конечной даты!"_s;
        QTest::newRow("empty period") << QDate(2025, 1, 1) << QDate(2025, 12, 31) << false
                                      << u"Отсутствуют данные для выгрузки"_s;
        // The first half of March has no stay of the out-of-region insurer, so nothing passes the
        // filter.
        QTest::newRow("no stay of the insurer")
            << QDate(2026, 3, 1) << QDate(2026, 3, 14) << true << u"Отсутствуют данные для выгрузки"_s;
    }
    // Nothing is written and the window stays ready for another try.
    void refusals()
    {
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(bool, outOfRegion);
        QFETCH(QString, message);
        open(m_cases);
        setPeriod(from, to);
        if (outOfRegion) {
            child<QCheckBox>("CheckBox1")->click();
            child<QComboBox>("ComboBox1")->setCurrentText(u"ИНОГОРОДНЕЕ НАСЕЛЕНИЕ"_s);
        }
        MessageService::setNextAnswer(QMessageBox::Ok);
        // A reversed period is refused at the click, so the test does not wait for exportEnded
        // there.
        if (from <= to)
            QCOMPARE(runExport(), FundExport::Outcome::Empty);
        else
            QTest::mouseClick(child<QPushButton>("bOk"), Qt::LeftButton);
        // Exactly one message is shown, the refusal, and the window stays open and ready.
        QCOMPARE(MessageService::shownMessages().size(), size_t(1));
        QCOMPARE(MessageService::shownMessages().front().text, message);
        QVERIFY(m_window->isVisible());
        QVERIFY(child<QPushButton>("bOk")->isEnabled());
        // No archive and no working folder are left behind.
        QCOMPARE(archives(), QStringList());
        QCOMPARE(workingFolders(), QStringList());
    }

    // Cancel stops the export wherever it is; stopping the packing takes the window with it.
    void cancel_data()
    {
        QTest::addColumn<bool>("whilePacking");
        QTest::addColumn<bool>("byClosing");
        QTest::newRow("at once") << false << false;
        QTest::newRow("while packing") << true << false;
        QTest::newRow("closing the window") << false << true;
    }
    void cancel()
    {
        QFETCH(bool, whilePacking);
        QFETCH(bool, byClosing);
        open(m_large);
        setPeriod(ExportFixture::from(), ExportFixture::to());
        auto *gauge = child<QProgressBar>("Gauge1");
        auto *cancelButton = child<QPushButton>("bCancel");
        int gaugeAtCancel = -1;
        if (whilePacking) {
            // Gauge steps up to TableCount belong to the tables; the first value above it means
            // packing has begun, and Cancel is clicked right there.
            connect(gauge, &QProgressBar::valueChanged, this, [&](int value) {
                if (gaugeAtCancel < 0 && value > FundExport::TableCount) {
                    gaugeAtCancel = value;
                    QTest::mouseClick(cancelButton, Qt::LeftButton);
                }
            });
        }
        MessageService::setNextAnswer(QMessageBox::Ok);
        // Closes the window or clicks Cancel right after the export starts; the packing row
        // cancels from the gauge handler instead.
        const FundExport::Outcome outcome = runExport([&] {
            if (byClosing)
                m_window->close();
            else if (!whilePacking)
                QTest::mouseClick(cancelButton, Qt::LeftButton);
        });
        QCOMPARE(outcome, FundExport::Outcome::Cancelled);
        QCOMPARE(MessageService::shownMessages().front().text, u"Операция выгрузки отменена пользователем!"_s);
        // The det label shows an asterisk after a cancel.
        QCOMPARE(child<QLabel>("det")->text(), u"*"_s);
        // Only the plain cancel leaves the window open; cancelling during packing or by closing
        // hides it.
        QCOMPARE(m_window->isVisible(), !whilePacking && !byClosing);
        // After a cancel, bOk stays disabled until the window is shown again.
        QVERIFY(!child<QPushButton>("bOk")->isEnabled());
        QCOMPARE(archives(), QStringList());
        QCOMPARE(workingFolders(), QStringList());
        if (whilePacking)
            QVERIFY(gaugeAtCancel > FundExport::TableCount && gaugeAtCancel < FundExport::GaugeMaximum);
        if (m_window->isVisible()) {
            // Shown again, the window is ready for another export.
            m_window->hide();
            m_window->show();
            QVERIFY(child<QPushButton>("bOk")->isEnabled());
            QCOMPARE(child<QLabel>("det")->text(), QString());
        }
    }
};

QTEST_MAIN(TestFExport)
#include "TestFExport.moc"
