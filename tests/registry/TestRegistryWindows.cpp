/*
 * Drives the registry from the user's side through RegistryCompilation: the TSReestr dialog, the
 * gauge, and the TRPrint window with its save and print actions. Each reaction is queued with the
 * ScriptedDialogs helpers and MessageService (answerDialog, setNextDialog, setNextFileName,
 * setNextPrinterAccepted, setNextAnswer) before run is called, and run then meets them in order.
 * init starts a scripted test and clears the shown messages, and cleanup ends it. One TData,
 * opened in initTestCase over three stays, two of them with OPLAT 4, serves every test, with
 * m_main as parent and m_gauge as the progress bar.
 */
#include "../widgets/ScriptedDialogs.h"
#include "RegistryCompilation.h"
#include "RegistryFixture.h"
#include "TRPrint.h"
#include "TSReestr.h"

#include "DialogPrintService.h"
#include "MessageService.h"
#include "TData.h"

#include <QAction>
#include <QDateEdit>
#include <QFile>
#include <QProcess>
#include <QProgressBar>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTest>

using namespace Qt::StringLiterals;
using registry::RegistryCompilation;
using widgets::MessageService;

namespace {

using Fixture = RegistryFixture;

// Fills in the registry dialog and presses one of its buttons.
void answerRegistryDialog(const QDate &from, const QDate &to, const QString &payment, const QString &button)
{
    // Date edits are found by object name and the payer radio button by its visible text. If no
    // text matches, no button is checked here and the dialog keeps its earlier choice.
    answerDialog(u"TSReestr"_s, button, [=](QDialog &dialog) {
        dialog.findChild<QDateEdit *>(u"DStart"_s)->setDate(from);
        dialog.findChild<QDateEdit *>(u"DEnd"_s)->setDate(to);
        for (auto *item : dialog.findChildren<QRadioButton *>())
            if (item->text() == payment)
                item->setChecked(true);
    });
}

QString pdfText(const QString &pdf)
{
    // Runs the external pdftotext tool with -layout, writing to stdout. It waits up to 60 seconds,
    // and if the process does not finish, an empty string is returned, so any text check on it
    // fails.
    QProcess p;
    p.start(u"pdftotext"_s, {u"-layout"_s, pdf, u"-"_s});
    return p.waitForFinished(60000) ? QString::fromUtf8(p.readAllStandardOutput()) : QString();
}

} // namespace

// The registry as the user makes it from the menu: the dialog, the gauge, the print window, save and print.
class TestRegistryWindows : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init()
    {
        startScriptedTest();
        MessageService::clearShown();
    }
    void cleanup() { endScriptedTest(); }
    void compileSaveAndPrint();
    void emptyPeriodShowsNoSheet();
    void periodIsRememberedHoweverTheDialogCloses();
    void enterMovesToTheNextControl();

private:
    Fixture m_fixture;
    std::unique_ptr<db::TData> m_data;
    QWidget m_main;
    QProgressBar m_gauge;
};

void TestRegistryWindows::initTestCase()
{
    QVERIFY(m_fixture.create());
    QVERIFY(m_fixture.setStays({Fixture::stay(1, u"Кузнецов"_s, {{u"OPLAT"_s, 4}}), Fixture::stay(2, u"Лебедев"_s),
                                Fixture::stay(3, u"Морозов"_s, {{u"OPLAT"_s, 4}})}));
    m_data = std::make_unique<db::TData>(m_fixture.dir());
    // DataModuleCreate comes before OpenFileBase, and the error text is shown if opening fails.
    m_data->DataModuleCreate();
    QVERIFY2(m_data->OpenFileBase(), qPrintable(m_data->errorString()));
}

void TestRegistryWindows::compileSaveAndPrint()
{
    RegistryCompilation compilation(*m_data, &m_main);
    const QString pdf = m_fixture.path(u"реестр.pdf"_s);
    // Printing goes to a PDF file at pdf instead of a printer, so the printed text can be read
    // back.
    compilation.printWindow()->setPrintService(std::make_unique<spreadsheet::DialogPrintService>(pdf));
    // Every control a user fills in is named for screen readers by its label.
    for (QWidget *control : compilation.dialog()->findChildren<QWidget *>())
        if (qobject_cast<QDateEdit *>(control) || qobject_cast<QRadioButton *>(control))
            QVERIFY2(!control->accessibleName().isEmpty(), qPrintable(control->objectName()));

    answerRegistryDialog(Fixture::d("01.03.2024"), Fixture::d("31.03.2024"), u"ДМС"_s, u"Button1"_s);
    QStringList shownRows;
    // Runs when the print window opens. It reads rows 11 and 12 while the window shows them, saves
    // and prints, then rejects the window so run can return.
    MessageService::setNextDialog(u"TRPrint"_s, [&](QDialog &window) {
        QCOMPARE(window.windowTitle(), u"Печать реестров"_s);
        auto &sheet = static_cast<registry::TRPrint &>(window).sheet();
        for (int row = 11; row <= 12; ++row)
            shownRows << sheet.shownText(row, 3).section(u' ', 0, 0);
        window.findChild<QAction *>(u"bSave"_s)->trigger();
        window.findChild<QAction *>(u"bPrint"_s)->trigger();
        window.reject();
    });
    // Typed without its extension.
    MessageService::setNextFileName(m_fixture.path(u"реестр"_s));
    MessageService::setNextPrinterAccepted(true);
    compilation.run(&m_gauge);

    // Only the two OPLAT 4 stays are listed, in surname order.
    QCOMPARE(shownRows, (QStringList{u"Кузнецов"_s, u"Морозов"_s}));
    // The save dialog starts in the data directory.
    QCOMPARE(MessageService::fileDialogStarts().last(), m_data->dataDir());
    QVERIFY(QFile::exists(m_fixture.path(u"реестр.xlsx"_s)));
    const QString printed = pdfText(pdf);
    QVERIFY2(printed.contains(u"Морозов П.С."_s) && printed.contains(u"Страница 1"_s), qPrintable(printed));
    // The gauge is back at 0 once run returns.
    QCOMPARE(m_gauge.value(), 0);
    QVERIFY(MessageService::shownMessages().empty());
}

void TestRegistryWindows::emptyPeriodShowsNoSheet()
{
    RegistryCompilation compilation(*m_data, &m_main);
    // No stay has the payer "Другое", so run shows one message, answered with Ok, and no print
    // window.
    answerRegistryDialog(Fixture::d("01.03.2024"), Fixture::d("31.03.2024"), u"Другое"_s, u"Button1"_s);
    MessageService::setNextAnswer(QMessageBox::Ok);
    // No print window is scripted: one shown would fail the test.
    compilation.run(&m_gauge);
    QCOMPARE(MessageService::shownMessages().size(), size_t(1));
    QCOMPARE(MessageService::shownMessages().front().text,
             u"Отсутствуют данные с заданными параметрами для составления реестров"_s);
}

void TestRegistryWindows::periodIsRememberedHoweverTheDialogCloses()
{
    {
        RegistryCompilation compilation(*m_data, &m_main);
        answerRegistryDialog(Fixture::d("01.02.2023"), Fixture::d("28.02.2023"), u"ДМС"_s, u"Button2"_s);
        compilation.run(&m_gauge);
    }
    // As after a restart: a new dialog reads the settings store.
    RegistryCompilation again(*m_data, &m_main);
    registry::RegistryRequest shown;
    answerDialog(u"TSReestr"_s, u"Button2"_s,
                 [&](QDialog &dialog) { shown = static_cast<registry::TSReestr &>(dialog).request(); });
    again.run(&m_gauge);
    QCOMPARE(shown.from, Fixture::d("01.02.2023"));
    QCOMPARE(shown.to, Fixture::d("28.02.2023"));
    QCOMPARE(shown.payment, 2);
}

void TestRegistryWindows::enterMovesToTheNextControl()
{
    registry::TSReestr dialog(*m_data);
    dialog.show();
    // Waits for the dialog to be active so focus changes and key events reach it.
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    auto *start = dialog.findChild<QDateEdit *>(u"DStart"_s);
    start->setFocus();
    // Return in the start date must move focus to the end date and leave the dialog open.
    QTest::keyClick(start, Qt::Key_Return);
    QCOMPARE(dialog.focusWidget(), dialog.findChild<QDateEdit *>(u"DEnd"_s));
    QVERIFY(dialog.isVisible());
    dialog.reject();
}

QTEST_MAIN(TestRegistryWindows)
#include "TestRegistryWindows.moc"
