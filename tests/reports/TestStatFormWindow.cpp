/*
 * Qt Test cases for the reports::TStatForm window over a demo directory written once in
 * initTestCase and shared by every test slot. init opens a fresh db::TData and starts scripted
 * dialogs before each slot, and cleanup releases both, so answers and shown messages stay within
 * one slot. makeWindow opens the window with the period set to the first and last discharge dates
 * found in the demo stays. The slots check the controls and menu, the period kept in medarok.ini,
 * the form 30 sheet, a failing rule, saving and printing, and the form 14 workbook. Slots that
 * change the shared reference files put them back before they end.
 */
#include "../widgets/ScriptedDialogs.h"

#include "TStatForm.h"

#include "DataFile.h"
#include "DbfTable.h"
#include "DemoData.h"
#include "DialogPrintService.h"
#include "FileNames.h"
#include "SqlDatabase.h"
#include "TData.h"
#include "XlsxTemplate.h"

#include <QAbstractButton>
#include <QAction>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;
using widgets::MessageService;

namespace {

QDate d(const char *text)
{
    return QDate::fromString(QString::fromLatin1(text), u"dd.MM.yyyy"_s);
}

} // namespace

// The statistical forms window over the demo directory: its period, the forms it builds, saves and prints.
class TestStatFormWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void controls();
    void rememberedPeriod();
    void form30OnTheSheet();
    void ruleWithoutNumber();
    void saveAndPrint();
    void form14();

private:
    // Opens and shows a window with its period set to the demo stays' discharge range.
    std::unique_ptr<reports::TStatForm> makeWindow();
    // Both helpers find a child by object name; click dereferences without a check, so a wrong
    // name crashes the test instead of failing it.
    QDateEdit *date(reports::TStatForm &w, const char *name) { return w.findChild<QDateEdit *>(QString::fromLatin1(name)); }
    void click(reports::TStatForm &w, const char *name) { w.findChild<QAbstractButton *>(QString::fromLatin1(name))->click(); }

    // One directory for all slots: demo data is written once and changes to it carry over to later
    // slots.
    QTemporaryDir m_dir;
    std::unique_ptr<db::TData> m_data;
    // The stays' discharge year of the demo directory.
    QDate m_start;
    QDate m_end;
};

void TestStatFormWindow::initTestCase()
{
    QString error;
    QVERIFY2(db::DemoData::write(m_dir.path(), {}, {}, &error), qPrintable(error));
    localsql::SqlDatabase sql(m_dir.path());
    // The period that makeWindow uses is read from the data itself, so every demo stay's discharge
    // falls inside it.
    const auto range = sql.exec(u"select min(out_stac), max(out_stac) from stacion"_s);
    QVERIFY2(range.ok(), qPrintable(range.errorString()));
    m_start = range.rows.first().value(0).toDate();
    m_end = range.rows.first().value(1).toDate();
}

void TestStatFormWindow::init()
{
    m_data = std::make_unique<db::TData>(m_dir.path());
    // A new data module per slot, so settings written in one slot are read back from the file by
    // the next.
    QVERIFY2(m_data->OpenFileBase(), qPrintable(m_data->errorString()));
    startScriptedTest();
}

void TestStatFormWindow::cleanup()
{
    m_data.reset();
    endScriptedTest();
}

std::unique_ptr<reports::TStatForm> TestStatFormWindow::makeWindow()
{
    auto w = std::make_unique<reports::TStatForm>(*m_data);
    w->show();
    date(*w, "DateStart")->setDate(m_start);
    date(*w, "DateEnd")->setDate(m_end);
    return w;
}

void TestStatFormWindow::controls()
{
    auto w = makeWindow();
    QCOMPARE(w->windowTitle(), u"Формирование отчетных форм"_s);
    // Every button and date edit must have an accessible name; the object name is printed for the
    // one that lacks it.
    for (QWidget *control : w->findChildren<QWidget *>())
        if (qobject_cast<QAbstractButton *>(control) || qobject_cast<QDateEdit *>(control))
            QVERIFY2(!control->accessibleName().isEmpty(), qPrintable(control->objectName()));
    QCOMPARE(date(*w, "DateStart")->accessibleName(), u"Отчетный период: с"_s);
    QCOMPARE(w->menu()->title(), u"Формирование форм"_s);
    QStringList items;
    // Separators are skipped and each item is written as its text and shortcut, so items without a
    // shortcut end with a space.
    for (QAction *action : w->menu()->actions())
        if (!action->isSeparator())
            items << action->text() + u' ' + action->shortcut().toString();
    QCOMPARE(items, (QStringList{u"Сформировать форму 14 "_s, u"Сформировать форму 30 "_s,
                                 u"Сформировать форму 14-ДС "_s, u"Печать Ctrl+P"_s, u"Сохранить в файле Excel Ctrl+S"_s}));
}

void TestStatFormWindow::rememberedPeriod()
{
    // The stored period is written before the window opens, so the window must load it on show.
    m_data->settings()->WriteDate(u"statform"_s, u"start"_s, QDateTime(d("01.02.2024"), QTime()));
    m_data->settings()->WriteDate(u"statform"_s, u"end"_s, QDateTime(d("29.02.2024"), QTime()));
    {
        // The window lives only in this block; the dates it holds are expected in medarok.ini once
        // it is destroyed.
        reports::TStatForm w(*m_data);
        w.show();
        QCOMPARE(w.periodStart(), d("01.02.2024"));
        QCOMPARE(w.periodEnd(), d("29.02.2024"));
        date(w, "DateStart")->setDate(d("01.03.2024"));
        date(w, "DateEnd")->setDate(d("31.03.2024"));
    }
    // The file is read directly rather than through m_data, so the test sees what was actually
    // written to disk.
    db::DataFile store(QDir(m_dir.path()).filePath(u"medarok.ini"_s));
    QCOMPARE(store.ReadDate(u"statform"_s, u"start"_s, {}).value.date(), d("01.03.2024"));
    QCOMPARE(store.ReadDate(u"statform"_s, u"end"_s, {}).value.date(), d("31.03.2024"));
}

void TestStatFormWindow::form30OnTheSheet()
{
    auto w = makeWindow();
    QList<int> maxima;
    // Each progress signal's maximum is kept to check that the gauge ran up to 100 and ended reset
    // to 0.
    connect(w.get(), &reports::TStatForm::progress, this, [&](int, int maximum) { maxima << maximum; });
    click(*w, "bForm30");
    // Every stay of the 24-hour hospital discharged alive in the period is on the line of all diseases.
    localsql::SqlDatabase sql(m_dir.path());
    // The expected count is taken by SQL: 24-hour stays not ending in death, discharged within the
    // window's period.
    const auto alive = sql.exec(u"select count(*) from stacion where tip_stac = 1 and res_lecen <> 6 and out_stac "
                                u"between :s and :e"_s,
                                {{u"s"_s, m_start}, {u"e"_s, m_end}});
    QVERIFY(alive.ok() && alive.rows.first().value(0).toInt() > 0);
    // The all-diseases line lands in row 18, column 4 of the form 30 sheet.
    QCOMPARE(w->sheet().shownText(18, 4), alive.rows.first().value(0).toString());
    QCOMPARE(w->sheet().shownText(1, 1), u"Коечный фонд и его использование"_s);
    QVERIFY(maxima.contains(100) && maxima.last() == 0); // the gauge moved and was given back

    // The menu action named N3 builds the day hospital form into the same sheet, replacing the
    // form 30 title.
    w->menu()->findChild<QAction *>(u"N3"_s)->trigger();
    QCOMPARE(w->sheet().shownText(1, 1), u"Использование мест дневных стационаров"_s);
    QVERIFY(MessageService::shownMessages().empty());
}

void TestStatFormWindow::ruleWithoutNumber()
{
    // The file name is resolved first, since the reference file may be stored under another letter
    // case.
    const QString zapoln = xbase::FileNames::resolve(QDir(m_data->spravDir()).filePath(u"zapoln.dbf"_s));
    QByteArray original;
    {
        QFile file(zapoln);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The file's bytes are kept so the end of the slot can restore it for the later slots.
        original = file.readAll();
    }
    {
        xbase::DbfTable table;
        QVERIFY(table.open(zapoln));
        auto record = table.newRecord();
        QVERIFY(record.setValue(u"ID", 19));
        QVERIFY(record.setValue(u"COL", 9));
        QVERIFY(record.setValue(u"RET", u"\"много\""_s));
        QVERIFY(table.appendRecord(record));
    }
    auto w = makeWindow();
    // The error box is scripted to close with Ok so the click does not block.
    MessageService::setNextAnswer(QMessageBox::Ok);
    click(*w, "bForm30");
    QCOMPARE(MessageService::shownMessages().size(), size_t(1));
    const auto &shown = MessageService::shownMessages().front();
    QCOMPARE(shown.caption, u"Ошибка"_s);
    QVERIFY2(shown.text.contains(u"zapoln.dbf: ID = 19, COL = 9"_s), qPrintable(shown.text));
    // After a failed build the form 30 button is usable again.
    QVERIFY(w->findChild<QAbstractButton *>(u"bForm30"_s)->isEnabled());
    MessageService::clearShown();
    // The window is destroyed before the file is rewritten so it no longer uses the table.
    w.reset();
    QFile file(zapoln);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(original);
}

void TestStatFormWindow::saveAndPrint()
{
    auto w = makeWindow();
    click(*w, "bForm30");
    QTemporaryDir out;
    // The name is given without an extension; the workbook is expected at the same name with .xlsx
    // added.
    MessageService::setNextFileName(out.filePath(u"форма30"_s));
    click(*w, "bSave");
    spreadsheet::XlsxTemplate saved;
    QVERIFY2(saved.open(out.filePath(u"форма30.xlsx"_s)), qPrintable(saved.errorString()));
    QCOMPARE(saved.cellText(18, 4), w->sheet().shownText(18, 4));
    // The save dialog must open in the data directory.
    QCOMPARE(MessageService::fileDialogStarts().last(), m_data->dataDir());

    const QString pdf = out.filePath(u"form.pdf"_s);
    // Printing goes through a print service that writes the given PDF file, with the printer
    // dialog scripted as accepted.
    w->setPrintService(std::make_unique<spreadsheet::DialogPrintService>(pdf));
    MessageService::setNextPrinterAccepted(true);
    w->menu()->findChild<QAction *>(u"N4"_s)->trigger();
    QVERIFY(QFile::exists(pdf));
    // The page header is the institution name and the period in dd.MM.yyyy.
    const QString header = m_data->institutionName() + u"  ("_s + m_start.toString(u"dd.MM.yyyy"_s) + u" - "_s
                           + m_end.toString(u"dd.MM.yyyy"_s) + u')';
    QCOMPARE(w->sheet().pageSetup().header, header);
    QVERIFY(!m_data->institutionName().isEmpty());
    // The header checks above have already run; only reading the PDF text is skipped without
    // pdftotext.
    if (QStandardPaths::findExecutable(u"pdftotext"_s).isEmpty())
        QSKIP("pdftotext is not installed");
    QProcess text;
    text.start(u"pdftotext"_s, {u"-layout"_s, pdf, u"-"_s});
    QVERIFY(text.waitForFinished(60000));
    const QString printed = QString::fromUtf8(text.readAllStandardOutput());
    QVERIFY2(printed.contains(m_start.toString(u"dd.MM.yyyy"_s)) && printed.contains(u"Коечный фонд"_s),
             qPrintable(printed.left(400)));
}

void TestStatFormWindow::form14()
{
    auto w = makeWindow();
    QStringList opened;
    // The opener only records the path and reports success, so no external program is started.
    w->setWorkbookOpener([&](const QString &path) {
        opened << path;
        return true;
    });
    // The workbook goes to the data directory under a name made from the period dates in ddMMyyyy.
    const QString target = QDir(m_data->dataDir()).filePath(u"F14_%1_%2.xlsx"_s.arg(m_start.toString(u"ddMMyyyy"_s),
                                                                                     m_end.toString(u"ddMMyyyy"_s)));
    // Removing any earlier workbook keeps the first build from asking about replacing it.
    QFile::remove(target);
    click(*w, "bForm14");
    QCOMPARE(opened, QStringList{target});
    QVERIFY(MessageService::shownMessages().empty());
    spreadsheet::XlsxTemplate book;
    QVERIFY(book.open(target));
    QVERIFY(book.cellText(9, 4).toInt() > 0);
    // The template's text in row 12, column 3 must survive the build.
    QCOMPARE(book.cellText(12, 3), u"A15-A19"_s);

    // A workbook of the same period is replaced only when the user agrees.
    QFile file(target);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // A marker content shows whether the workbook was replaced or kept.
    file.write("kept");
    file.close();
    MessageService::setNextAnswer(QMessageBox::No);
    click(*w, "bForm14");
    // The question names the existing file in native separators; answering No leaves "kept" in
    // place.
    QCOMPARE(MessageService::shownMessages().back().icon, MessageService::Icon::Question);
    QVERIFY(MessageService::shownMessages().back().text.contains(QDir::toNativeSeparators(target)));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("kept"));
    file.close();
    MessageService::setNextAnswer(QMessageBox::Yes);
    // With Yes the workbook is rebuilt as a valid file and opened a second time.
    click(*w, "bForm14");
    QVERIFY(book.open(target));
    QCOMPARE(opened.size(), 2);

    // Without its template nothing is built.
    const QString templatePath = QDir(m_data->spravDir()).filePath(u"F14.xlsx"_s);
    QVERIFY(QFile::rename(templatePath, templatePath + u".away"_s));
    MessageService::clearShown();
    MessageService::setNextAnswer(QMessageBox::Ok);
    click(*w, "bForm14");
    // The template is put back before the checks, so a failed check cannot leave it renamed for
    // the later slots.
    QVERIFY(QFile::rename(templatePath + u".away"_s, templatePath));
    QCOMPARE(MessageService::shownMessages().size(), size_t(1));
    // The missing template is reported once as a critical message with its native path, and
    // nothing is opened.
    QCOMPARE(MessageService::shownMessages().front().text,
             u"Не найден файл-шаблон формы "_s + QDir::toNativeSeparators(templatePath) + u'!');
    QCOMPARE(MessageService::shownMessages().front().icon, MessageService::Icon::Critical);
    QCOMPARE(opened.size(), 2);
    MessageService::clearShown();
}

QTEST_MAIN(TestStatFormWindow)
#include "TestStatFormWindow.moc"
