/*
 * Prints the statistical card of a stay through `medarok-cli print-card` into a PDF and turns it
 * back into text with `pdftotext -layout`. The tests check caption values, the operation table,
 * paging and the failures that write nothing. Each test takes its own copy of the StayCardFixture
 * demo data and changes it with SQL statements before printing. Two tests work in process instead:
 * the stay window's print action through StatCardPrint and a PdfPrintService, and
 * DefaultPrinterService. init and cleanup wrap every test in startScriptedTest and
 * endScriptedTest.
 */
#include "../staycard/StayDesk.h"

#include "DefaultPrinterService.h"
#include "PdfPrintService.h"
#include "StatCardPrint.h"

#include <QAction>
#include <QLineEdit>
#include <QPrinter>
#include <QProcess>
#include <QStandardPaths>

namespace {

struct Printed
{
    int exitCode = -1;
    QString text; // pdftotext of the file, pages separated by form feeds
    QString err;
    bool written = false;
};

QString pdfText(const QString &pdf)
{
    // The text is read from standard output ("-"). The exit code is not checked, so a failed
    // conversion gives whatever text was printed.
    QProcess text;
    text.start(u"pdftotext"_s, {u"-layout"_s, pdf, u"-"_s});
    text.waitForFinished(60000);
    return QString::fromUtf8(text.readAllStandardOutput());
}

Printed printCard(const QString &dir, const QStringList &args)
{
    const QString pdf = QDir(dir).filePath(u"card.pdf"_s);
    // Removed first so that `written` reflects this run alone.
    QFile::remove(pdf);
    QProcess process;
    process.start(QStringLiteral(MEDAROK_BINARY_DIR "/src/cli/medarok-cli"),
                  QStringList{u"print-card"_s, dir} + args + QStringList{u"--pdf"_s, pdf});
    Printed printed;
    if (!process.waitForFinished(120000))
        return printed;
    // The exit code is read only after a normal exit; a crash or a timeout leaves -1.
    printed.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    printed.err = QString::fromUtf8(process.readAllStandardError());
    printed.written = QFile::exists(pdf);
    if (printed.written)
        printed.text = pdfText(pdf);
    return printed;
}

// The lines between the operation column titles and the closing band, blank ones left out.
QStringList tableLines(const QString &text)
{
    // Both markers are matched exactly as the card prints them.
    const qsizetype from = text.indexOf(u"Назавание операции"_s);
    const qsizetype to = text.indexOf(u"Обследован на RW"_s);
    if (from < 0 || to < from)
        return {u"<no table>"_s};
    // Dropping the first line skips the column titles themselves.
    const QString between = text.mid(from, to - from).section(u'\n', 1);
    QStringList lines;
    for (const QString &line : between.split(u'\n'))
        if (!line.trimmed().isEmpty())
            lines << line.simplified();
    return lines;
}

// The text after a caption up to the end of its line, blanks simplified.
QString after(const QString &text, const QString &caption)
{
    const qsizetype at = text.indexOf(caption);
    // Returns "<missing>" when the caption is absent, so an expected empty value is not matched by
    // accident.
    return at < 0 ? u"<missing>"_s : text.mid(at + caption.size()).section(u'\n', 0, 0).simplified();
}

} // namespace

// The statistical card as it comes out on paper, read back from the PDF.
class TestStatCardPrint : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Both the fixture and the pdftotext tool are needed by every test.
        QVERIFY(m_fixture.prepare());
        QVERIFY2(!QStandardPaths::findExecutable(u"pdftotext"_s).isEmpty(), "pdftotext (poppler-utils) is needed");
    }
    void init() { startScriptedTest(); }
    void cleanup() { endScriptedTest(); }

    void printedTexts_data()
    {
        QTest::addColumn<QStringList>("statements");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("expected");

        // Stay 22 of the demo has one operation; stay 1 none.
        QTest::newRow("no sick leave") << QStringList{u"update stacion set bl1_start=null where id=22"_s}
                                       << u"Больничный лист с"_s << u"_______________ по _______________"_s;
        // The expected text ends with the LST_BL name of reason 1, read from the data rather than
        // written here.
        QTest::newRow("sick leave") << QStringList{u"update stacion set bl1_start=\"01.03.2026\", "
                                                   u"bl1_end=\"10.03.2026\", bl1_povod=1 where id=22"_s}
                                    << u"Больничный лист с"_s
                                    << u"01.03.2026 по 10.03.2026 выдан "_s + bl1Reason(1);
        // A raion starting with "г." prints the town form, with "ул." before the street, and
        // leaves punct out.
        QTest::newRow("town address")
            << QStringList{u"update stacion set raion='г.Калуга', punct='Ворсино', strit='Ленина', house='5', "
                           u"courp='', flat='' where id=22"_s}
            << u"Проживает постоянно:"_s << u"Калужская область, г.Калуга, ул.Ленина д.5"_s;
        // Any other raion prints as "<raion> район", followed by punct, the house and "корпус".
        QTest::newRow("village address")
            << QStringList{u"update stacion set raion='Боровский', punct='Ворсино', strit='', house='7', "
                           u"courp='2', flat='' where id=22"_s}
            << u"Проживает постоянно:"_s << u"Калужская область, Боровский район, Ворсино, д.7 корпус 2"_s;
        // Admission and discharge on one day, half an hour apart, print 1 day.
        QTest::newRow("same-day stay of one day")
            << QStringList{u"update stacion set in_stac=\"04.03.2026\", out_stac=\"04.03.2026\", in_stac_t='08:00', "
                           u"out_stac_t='08:30' where id=22"_s}
            << u"Проведено дней"_s << u"1"_s;
        // The same update feeds two captions: res_lecen prints under "Исход заболевания:", and the
        // next row checks ishod_lece.
        QTest::newRow("outcome of the illness is the result")
            << QStringList{u"update stacion set res_lecen=2, ishod_lece=4 where id=22"_s} << u"Исход заболевания:"_s
            << u"Улучшение"_s;
        QTest::newRow("outcome of the treatment")
            << QStringList{u"update stacion set res_lecen=2, ishod_lece=4 where id=22"_s} << u"Исход лечения:"_s
            << u"Переведен в другой стационар"_s;
        // Code 9 in both fields prints an empty value after the caption.
        QTest::newRow("undefined outcome prints nothing")
            << QStringList{u"update stacion set res_lecen=9, ishod_lece=9 where id=22"_s} << u"Исход лечения:"_s
            << QString();
        // With emergency 2 the hours are not printed even though dise_time is set.
        QTest::newRow("hours after onset only in an emergency")
            << QStringList{u"update stacion set emergency=2, dise_time=2 where id=22"_s}
            << u"Через сколько часов после заболевания (получения травмы):"_s << QString();
        QTest::newRow("hours after onset")
            << QStringList{u"update stacion set emergency=1, dise_time=2 where id=22"_s}
            << u"Через сколько часов после заболевания (получения травмы):"_s << u"7-24 час."_s;
        QTest::newRow("admission without a time")
            << QStringList{u"update stacion set in_stac=\"04.03.2026\", in_stac_t='' where id=22"_s}
            << u"Дата поступления в стационар:"_s << u"04.03.2026 г."_s;
        // The lower-case code prints upper-cased, followed by the not-found text.
        QTest::newRow("unknown diagnosis code")
            << QStringList{u"update stacion set stac_diag='z99.99' where id=22"_s} << u"Основной диагноз:"_s
            << u"Z99.99 Диагноз в справочнике МКБ10 не найден."_s;
        QTest::newRow("signature") << QStringList{u"update stacion set fio='Петров А.А.' where id=22"_s}
                                   << u"Подпись ___________________"_s << u"/Петров А.А./"_s;
    }

    void printedTexts()
    {
        QFETCH(QStringList, statements);
        QFETCH(QString, caption);
        QFETCH(QString, expected);
        const auto dir = m_fixture.copy();
        for (const QString &statement : statements)
            QVERIFY(run(dir->path(), statement));
        const Printed printed = printCard(dir->path(), {u"22"_s});
        QCOMPARE(printed.exitCode, 0);
        // A long value goes on over the next line: its start is what shows the rule.
        const QString printedValue = after(printed.text, caption);
        // An empty expectation must match exactly; any other value is checked as a prefix because
        // long values wrap.
        if (expected.isEmpty())
            QCOMPARE(printedValue, expected);
        else
            QVERIFY2(printedValue.startsWith(expected), qPrintable(printedValue));
        // One card, one page.
        QCOMPARE(printed.text.count(u'\f'), 1);
    }

    void operationLines_data()
    {
        QTest::addColumn<QString>("time");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("dateColumn");

        QTest::newRow("date and time") << u"10:15"_s << u"\"05.03.2026\""_s << u"05.03.2026 г. 10:15 ч."_s;
        QTest::newRow("date without a time") << u""_s << u"\"05.03.2026\""_s << u"05.03.2026 г."_s;
        QTest::newRow("the empty time mask") << u"  :  "_s << u"\"05.03.2026\""_s << u"05.03.2026 г."_s;
        QTest::newRow("neither") << u""_s << u"null"_s << u""_s;
    }

    void operationLines()
    {
        QFETCH(QString, time);
        QFETCH(QString, date);
        QFETCH(QString, dateColumn);
        const auto dir = m_fixture.copy();
        // The update touches every operat row of stay 22, and the demo has one.
        QVERIFY(run(dir->path(), u"update operat set time_oper='%1', data_oper=%2 where id=22"_s.arg(time, date)));
        const Printed printed = printCard(dir->path(), {u"22"_s});
        QCOMPARE(printed.exitCode, 0);
        const QString name = operationName(dir->path(), 22);
        QVERIFY(!name.isEmpty());
        // trimmed() leaves only the name when the date column is empty.
        QCOMPARE(tableLines(printed.text), QStringList{(dateColumn + u' ' + name).trimmed()});
    }

    void stayWithoutOperations()
    {
        const auto dir = m_fixture.copy();
        const Printed printed = printCard(dir->path(), {u"1"_s});
        QCOMPARE(printed.exitCode, 0);
        // With no operations the column titles still print, and the table between the markers is
        // empty.
        QVERIFY(printed.text.contains(u"Дата час."_s));
        QCOMPARE(tableLines(printed.text), QStringList());
        QVERIFY(printed.text.contains(u"Инвалид Отечественной войны: Нет"_s));
    }

    // Operation lines that do not fit continue on a second page under the column titles; none is lost or cut.
    void overflowingOperations()
    {
        const auto dir = m_fixture.copy();
        const QVariant operation = StayCardFixture::scalar(dir->path(), u"select operation from operat where id=22"_s);
        // Day i % 28 + 1 is padded to two digits: i = 1 gives "02" and i = 27 gives "28", while i
        // = 28 gives "01".
        for (int i = 1; i <= 40; ++i)
            QVERIFY(run(dir->path(), u"insert into operat (id, operation, data_oper, time_oper) values (22, %1, "
                                     u"\"%2.03.2026\", '')"_s.arg(operation.toInt()).arg(i % 28 + 1, 2, 10, QChar(u'0'))));
        const Printed printed = printCard(dir->path(), {u"22"_s});
        QCOMPARE(printed.exitCode, 0);
        const QStringList pages = printed.text.split(u'\f', Qt::SkipEmptyParts);
        QCOMPARE(pages.size(), 2);
        for (const QString &page : pages)
            QVERIFY(page.contains(u"Назавание операции"_s));
        QVERIFY(pages.at(0).contains(u"СТАТИСТИЧЕСКАЯ КАРТА"_s));
        QVERIFY(!pages.at(1).contains(u"СТАТИСТИЧЕСКАЯ КАРТА"_s));
        QVERIFY(pages.at(1).contains(u"Подпись"_s));
        const QString name = operationName(dir->path(), 22);
        // The 40 inserted operations plus the demo's one make 41. This holds only while the name
        // appears nowhere else on the card.
        QCOMPARE(printed.text.count(name), 41);
    }

    void nothingWritten_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("says");
        QTest::newRow("no such ID") << QStringList{u"99999"_s} << 3 << u"нет карты"_s;
        // Stay 2 exists but is not of type 1, so it is reported as not found.
        QTest::newRow("a stay of another hospital type") << QStringList{u"2"_s, u"--type"_s, u"1"_s} << 3
                                                         << u"нет карты"_s;
        QTest::newRow("not a number") << QStringList{u"двадцать"_s} << 2 << u"usage"_s;
        QTest::newRow("no such type") << QStringList{u"22"_s, u"--type"_s, u"5"_s} << 2 << u"usage"_s;
    }

    void nothingWritten()
    {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QString, says);
        const auto dir = m_fixture.copy();
        const Printed printed = printCard(dir->path(), args);
        QCOMPARE(printed.exitCode, exitCode);
        // No PDF may exist for any failure, not even an empty one.
        QVERIFY(!printed.written);
        QVERIFY2(printed.err.contains(says), qPrintable(printed.err));
    }

    // Ctrl+P on the stay card prints the card the window holds, its unsaved edits included.
    void windowPrintsTheCardItHolds()
    {
        Desk desk(m_fixture);
        QVERIFY(desk.opened);
        const QString pdf = QDir(desk.path()).filePath(u"window.pdf"_s);
        // The print hook is replaced with one that writes to `pdf`. A QCOMPARE failing inside the
        // lambda returns only from the lambda; the test itself then fails.
        desk.window->setCardPrint([&desk, &pdf](QWidget *parent) {
            spreadsheet::PdfPrintService service(pdf);
            QString error;
            QCOMPARE(reports::StatCardPrint::printCurrentCard(desk.data, service, parent, &error),
                     reports::StatCardPrint::Result::Printed);
        });
        QVERIFY(desk.stays()->locate(u"ID"_s, {22.0}));
        QVERIFY(desk.stays()->edit());
        // The change stays in the edit buffer and is never posted.
        desk.stays()->fieldByName(u"FAMILY"_s)->setAsString(u"Несохранённая"_s);
        QAction *print = desk.window->findChild<QAction *>(u"mPrint"_s);
        QVERIFY(print && print->isEnabled());
        QCOMPARE(print->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_P));
        print->trigger();
        QVERIFY(after(pdfText(pdf), u"Фамилия, имя, отчество:"_s).startsWith(u"Несохранённая "_s));
        // Printing writes nothing and leaves the card as it was.
        QVERIFY(desk.stays()->isEditing());
        QCOMPARE(desk.onDisk(u"family"_s, 22).toString().trimmed(), u"Прохорова"_s);
        // A No answer is queued before closing so that close() succeeds while the edit is pending.
        widgets::MessageService::setNextAnswer(QMessageBox::No);
        QVERIFY(desk.window->close());
    }

    // Without a default printer the printer dialog is offered; with one, the card goes to it unasked (a dialog that
    // was not scripted would fail the test).
    void defaultPrinter()
    {
        QPrinter printer;
        widgets::MessageService::setNextPrinterAccepted(false);
        // An empty default printer name leads to the printer dialog. The scripted rejection makes
        // preparePrinter return false.
        QVERIFY(!reports::DefaultPrinterService([] { return QString(); }).preparePrinter(printer, nullptr));
        // A named default printer is taken without any dialog.
        QVERIFY(reports::DefaultPrinterService([] { return u"Регистратура"_s; }).preparePrinter(printer, nullptr));
    }

private:
    // Runs one statement on the directory's tables, logging the error text when it fails.
    static bool run(const QString &dir, const QString &statement)
    {
        localsql::SqlDatabase sql(dir);
        const auto result = sql.exec(statement);
        if (!result.ok())
            qWarning("%s", qPrintable(result.errorString()));
        return result.ok();
    }
    static QString operationName(const QString &dir, qint64 id)
    {
        // Takes the name from the sprav LST_OPER table, matching the operation code, for the first
        // operation of the stay.
        return StayCardFixture::scalar(dir, u"select l.name from operat o join \"sprav/LST_OPER.dbf\" l on l.id = "
                                            u"o.operation where o.id=%1"_s.arg(id))
            .toString()
            .simplified();
    }
    QString bl1Reason(int id) const
    {
        // Called from the data function, so it reads from a fresh copy each time.
        return StayCardFixture::scalar(m_fixture.copy()->path(),
                                       u"select naim from \"sprav/LST_BL.dbf\" where id=%1"_s.arg(id))
            .toString()
            .simplified();
    }

    // Prepared once in initTestCase. Each test takes a copy, so changes made by one test do not
    // reach the others.
    StayCardFixture m_fixture;
};

QTEST_MAIN(TestStatCardPrint)
#include "TestStatCardPrint.moc"
