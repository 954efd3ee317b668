/*
 * Tests the keyboard-layout filter, the flash hint and the scripted dialogs of MessageService.
 * Layout cases send key presses that carry text, and sometimes an X keycode, to line edits and a
 * table. They check that a field's layout turns the text into the letter at the same key position
 * in that layout. They also check that the layout last switched to serves fields without one of
 * their own, and that shortcuts keep their keys. Dialog cases queue answers in MessageService and
 * check they are used in turn, that unscripted or mismatched dialogs are counted as script
 * problems, and that boxes and file choosers carry Russian texts.
 */
#include "FlashHint.h"
#include "LayoutKeyFilter.h"
#include "MessageService.h"
#include "ScriptedDialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QAbstractFileIconProvider>
#include <QHeaderView>
#include <QKeyEvent>
#include <QTreeView>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using platform::KeyboardLayout;
using widgets::MessageService;

namespace {

// Types text key by key as the keyboard would, Cyrillic letters included.
void typeText(QWidget *widget, const QString &text)
{
    // Only presses are sent, one per character, each with Key_unknown and the character as its
    // text, so the layout filter has to work from the text alone.
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &press);
    }
}

} // namespace

class TestWidgets : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each case starts before any keyboard switch, as the program does.
    void init()
    {
        startScriptedTest();
        // The current layout is process-wide, so it is reset here; otherwise one case's switch
        // would reach the next.
        LayoutKeyFilter::setCurrentLayout(KeyboardLayout::None);
    }
    void cleanup() { endScriptedTest(); }

    void typedLettersFollowTheLayout_data()
    {
        // Each row is a field layout, the text as typed and the text the field must end up
        // showing.
        QTest::addColumn<int>("layout");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        // On Russian keys each Latin letter becomes the Cyrillic letter at its position: 'B' turns
        // to 'И', 'd' to 'в', and so on.
        QTest::newRow("russian name typed on latin keys")
            << int(KeyboardLayout::Russian) << QStringLiteral("Bdfyjd") << QStringLiteral("Иванов");
        // Digits sit at the same keys in both layouts and pass through unchanged.
        QTest::newRow("russian keeps digits") << int(KeyboardLayout::Russian) << QStringLiteral("12") << QStringLiteral("12");
        // The reverse case: 'Ш' is typed on the key that gives 'I' on Latin keys, so an English
        // field shows "I10".
        QTest::newRow("code typed on russian keys") << int(KeyboardLayout::English) << QStringLiteral("Ш10")
                                                    << QStringLiteral("I10");
        // A field with no layout of its own, while none has been switched to, keeps the typed
        // text.
        QTest::newRow("no layout asked") << int(KeyboardLayout::None) << QStringLiteral("ghbdtn")
                                         << QStringLiteral("ghbdtn");
    }
    void typedLettersFollowTheLayout()
    {
        QFETCH(int, layout);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QLineEdit edit;
        // The row stores the layout as int; the cast brings it back to the enum the filter takes.
        LayoutKeyFilter::setFieldLayout(&edit, KeyboardLayout::Layout(layout));
        edit.show();
        typeText(&edit, typed);
        QCOMPARE(edit.text(), shown);
    }

    // A key as the X server reports it: its keycode (the position), and the text the system layout gave.
    void keysByPosition_data()
    {
        // The keycode is passed to QKeyEvent as the native scan code; typed is the text the system
        // layout produced for that key.
        QTest::addColumn<quint32>("keycode");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("shift");
        QTest::addColumn<QString>("russianField");
        QTest::addColumn<QString>("englishField");
        // Keycodes of the keys as the X server reports them; only their key positions matter to
        // the filter, not the text they came with.
        const quint32 comma = 59, period = 60, slash = 61, q = 24, semicolon = 47, bracket = 34, grave = 49,
                      two = 11, one = 10, space = 65, keypadDecimal = 91;
        // System layout Latin.
        QTest::newRow("latin: , key") << comma << u","_s << false << u"б"_s << u","_s;
        // Under a Latin system layout the Russian field gets the Cyrillic letter at that key, here
        // '.' becomes 'ю', while the English field keeps the Latin text.
        QTest::newRow("latin: . key") << period << u"."_s << false << u"ю"_s << u"."_s;
        QTest::newRow("latin: / key") << slash << u"/"_s << false << u"."_s << u"/"_s;
        // Shift selects the shifted symbol of the same key in the Russian layout: shift with '/'
        // gives ','.
        QTest::newRow("latin: shift / key") << slash << u"?"_s << true << u","_s << u"?"_s;
        QTest::newRow("latin: q") << q << u"q"_s << false << u"й"_s << u"q"_s;
        QTest::newRow("latin: shift q") << q << u"Q"_s << true << u"Й"_s << u"Q"_s;
        // Caps Lock sends "Q" with no Shift; the Russian field still gives the capital 'Й', so
        // letter case follows the typed text, not the Shift flag.
        QTest::newRow("latin: caps lock q") << q << u"Q"_s << false << u"Й"_s << u"Q"_s;
        QTest::newRow("latin: ; key") << semicolon << u";"_s << false << u"ж"_s << u";"_s;
        QTest::newRow("latin: [ key") << bracket << u"["_s << false << u"х"_s << u"["_s;
        QTest::newRow("latin: ` key") << grave << u"`"_s << false << u"ё"_s << u"`"_s;
        QTest::newRow("latin: shift 2") << two << u"@"_s << true << u"\""_s << u"@"_s;
        QTest::newRow("latin: digit") << one << u"1"_s << false << u"1"_s << u"1"_s;
        // System layout Russian: a Russian field gets what was typed, an English one the US key.
        QTest::newRow("russian: , key") << comma << u"б"_s << false << u"б"_s << u","_s;
        QTest::newRow("russian: . key") << period << u"ю"_s << false << u"ю"_s << u"."_s;
        QTest::newRow("russian: / key") << slash << u"."_s << false << u"."_s << u"/"_s;
        QTest::newRow("russian: shift / key") << slash << u","_s << true << u","_s << u"?"_s;
        QTest::newRow("russian: q key") << q << u"й"_s << false << u"й"_s << u"q"_s;
        QTest::newRow("russian: shift 2") << two << u"\""_s << true << u"\""_s << u"@"_s;
        // Keys that are the same on every layout.
        QTest::newRow("space") << space << u" "_s << false << u" "_s << u" "_s;
        QTest::newRow("keypad decimal") << keypadDecimal << u"."_s << false << u"."_s << u"."_s;
    }
    void keysByPosition()
    {
        QFETCH(quint32, keycode);
        QFETCH(QString, typed);
        QFETCH(bool, shift);
        QFETCH(QString, russianField);
        QFETCH(QString, englishField);
        QLineEdit russian, english, plain;
        LayoutKeyFilter::setFieldLayout(&russian, KeyboardLayout::Russian);
        LayoutKeyFilter::setFieldLayout(&english, KeyboardLayout::English);
        for (QLineEdit *edit : {&russian, &english, &plain}) {
            // The same event goes to a Russian, an English and a plain field; the plain one, with
            // no layout set, must show the typed text as it came.
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, shift ? Qt::ShiftModifier : Qt::NoModifier, keycode,
                            0, 0, typed);
            QApplication::sendEvent(edit, &press);
        }
        QCOMPARE(russian.text(), russianField);
        QCOMPARE(english.text(), englishField);
        QCOMPARE(plain.text(), typed);

        // A list searched as the staff type (the insurer choice's territories) gets its keys the same way.
        QTableWidget list(1, 1);
        // Layout handling is not limited to line edits: a table view with a Russian layout must
        // pass on the remapped text.
        LayoutKeyFilter::setFieldLayout(&list, KeyboardLayout::Russian);
        struct : QObject
        {
            QString text;
            // Records the text of each key press as it reaches the list; returning false lets the
            // key go on to the list.
            bool eventFilter(QObject *, QEvent *event) override
            {
                if (event->type() == QEvent::KeyPress)
                    text += static_cast<QKeyEvent *>(event)->text();
                return false;
            }
        } seen;
        list.installEventFilter(&seen);
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, shift ? Qt::ShiftModifier : Qt::NoModifier, keycode, 0,
                        0, typed);
        QApplication::sendEvent(&list, &press);
        // The text the list received must already be what a Russian line edit would show for the
        // same key.
        QCOMPARE(seen.text, russianField);
    }

    // The switch works as the system's does: a field that asks for no layout of its own is typed in the one
    // last switched to, until the next switch.
    void switchStaysUntilTheNextOne()
    {
        QWidget window;
        auto *address = new QLineEdit(&window);
        auto *note = new QLineEdit(&window);
        window.show();
        window.activateWindow();
        // The window has to be active for setFocus to move the application's focus widget, which
        // the switch below depends on.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        address->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), address);
        // The switch is made while the address field has focus, yet the note field, focused
        // afterwards, reports the same layout.
        LayoutKeyFilter::setCurrentLayout(KeyboardLayout::Russian);
        note->setFocus();
        QCOMPARE(LayoutKeyFilter::fieldLayout(note), KeyboardLayout::Russian);
        typeText(note, u"ghbdtn"_s);
        // "ghbdtn" typed on the Latin keys reads as "привет" in the Russian layout.
        QCOMPARE(note->text(), u"привет"_s);
        LayoutKeyFilter::setCurrentLayout(KeyboardLayout::English);
        // After switching to English the address field, which was focused when Russian was chosen,
        // now maps 'Ш' to 'I'.
        typeText(address, u"Ш10"_s);
        QCOMPARE(address->text(), u"I10"_s);
        // Resets the process-wide layout so the next case starts with none switched to.
        LayoutKeyFilter::setCurrentLayout(KeyboardLayout::None);
    }

    void shortcutsKeepTheirKeys()
    {
        QLineEdit edit;
        LayoutKeyFilter::setFieldLayout(&edit, KeyboardLayout::Russian);
        edit.setText(QStringLiteral("abc"));
        edit.show();
        // With Control held the filter leaves the key alone; otherwise Ctrl+A would become the
        // Russian letter at that key instead of selecting all.
        QTest::keyClick(&edit, Qt::Key_A, Qt::ControlModifier); // select all, not "ф"
        QCOMPARE(edit.selectedText(), QStringLiteral("abc"));
    }

    void flashHintComesAndGoes()
    {
        QLineEdit edit;
        edit.setToolTip(QStringLiteral("Количество койко-дней"));
        edit.show();
        // The hint shows the widget's tooltip text in a QLabel child named "FlashHint"; the second
        // argument is passed to durationMs the same way below.
        FlashHint::show(&edit, 1);
        QVERIFY(FlashHint::isShown());
        auto *hint = edit.findChild<QLabel *>(QStringLiteral("FlashHint"));
        QVERIFY(hint);
        QCOMPARE(hint->text(), QStringLiteral("Количество койко-дней"));
        // A second show while the hint is up adds no second label.
        FlashHint::show(&edit, 1); // already shown: nothing more
        QCOMPARE(edit.findChildren<QLabel *>(QStringLiteral("FlashHint")).size(), 1);
        // The window keeps running meanwhile and the hint goes by itself.
        QTRY_VERIFY_WITH_TIMEOUT(!FlashHint::isShown(), FlashHint::durationMs(1) + 2000);
    }

    // Each scripted answer goes to the dialog that comes in its turn, whatever its kind.
    void scriptedAnswersInOrder()
    {
        // Five scripted answers of four kinds are queued; each dialog below takes the next one, so
        // the order of these calls must match the order of the dialogs.
        MessageService::setNextAnswer(QMessageBox::No);
        MessageService::setNextFileName(u"/tmp/x.zip"_s);
        // The callback gets the dialog named "Probe" in place of a user; accepting it makes
        // execDialog return Accepted.
        MessageService::setNextDialog(u"Probe"_s, [](QDialog &dialog) {
            dialog.setWindowTitle(u"заполнено"_s);
            dialog.accept();
        });
        MessageService::setNextPrinterAccepted(false);
        // This Ok is used up by the error() call at the end.
        MessageService::setNextAnswer(QMessageBox::Ok);

        // The scripted No makes confirm return false.
        QVERIFY(!MessageService::confirm(nullptr, u"Удалить?"_s));
        QCOMPARE(MessageService::saveFileName(nullptr, {}, u"/srv"_s, {}), u"/tmp/x.zip"_s);
        QDialog probe;
        probe.setObjectName(u"Probe"_s);
        QCOMPARE(MessageService::execDialog(&probe), int(QDialog::Accepted));
        QCOMPARE(probe.windowTitle(), u"заполнено"_s);
        // A scripted dialog is never left on screen once execDialog returns.
        QVERIFY(!probe.isVisible());
        QPrinter printer;
        // The refused printer choice makes choosePrinter return false.
        QVERIFY(!MessageService::choosePrinter(nullptr, &printer));
        MessageService::error(nullptr, u"Сбой"_s);

        const auto &shown = MessageService::shownMessages();
        // Only the two message boxes are recorded as shown messages; the file, dialog and printer
        // choices are not.
        QCOMPARE(shown.size(), size_t(2));
        QCOMPARE(shown[0].caption, u"Медарок"_s);
        QCOMPARE(shown[0].buttons, QMessageBox::Yes | QMessageBox::No);
        QCOMPARE(shown[1].caption, u"Ошибка"_s);
        QCOMPARE(shown[1].icon, MessageService::Icon::Critical);
        // The file dialog's start directory is recorded separately, one entry per file dialog
        // started.
        QCOMPARE(MessageService::fileDialogStarts(), QStringList{u"/srv"_s});
    }

    // A dialog nobody scripted ends as if closed without a choice; it, an answer given to another kind of dialog and
    // an answer never asked for are the script's problems.
    void scriptProblems_data()
    {
        // Zero buttons means no message box is shown in that row.
        QTest::addColumn<int>("buttons");
        QTest::addColumn<QString>("scripted"); // "", "answer", "file", "window Other", "window Probe"
        QTest::addColumn<int>("boxAnswer");    // the box's answer; -1: a window named Probe is shown instead
        QTest::addColumn<int>("problems");
        // An unscripted box ends as closed without a choice: Cancel when the box has one,
        // otherwise No, and Ok for a plain message, as the rows below give.
        const int yesNoCancel = int(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        const int yesNo = int(QMessageBox::Yes | QMessageBox::No);
        QTest::newRow("question unscripted") << yesNoCancel << QString() << int(QMessageBox::Cancel) << 1;
        QTest::newRow("yes/no unscripted") << yesNo << QString() << int(QMessageBox::No) << 1;
        QTest::newRow("message unscripted") << int(QMessageBox::Ok) << QString() << int(QMessageBox::Ok) << 1;
        // A file name met by a box counts twice: once for the wrong kind and once for the box left
        // unscripted.
        QTest::newRow("file name given to a box") << yesNo << u"file"_s << int(QMessageBox::No) << 2;
        // No dialog is shown, so the queued answer is still waiting when problems are taken, and
        // counts as one.
        QTest::newRow("answer never asked for") << 0 << u"answer"_s << 0 << 1;
        QTest::newRow("window unscripted") << 0 << QString() << -1 << 1;
        // An answer named for "Other" met by the dialog named "Probe" counts twice, like the file
        // name given to a box.
        QTest::newRow("answer for another window") << 0 << u"window Other"_s << -1 << 2;
        // A scripted callback that neither accepts nor rejects leaves the dialog to be rejected,
        // and that counts as no problem.
        QTest::newRow("window left open is rejected") << 0 << u"window Probe"_s << -1 << 0;
    }

    void scriptProblems()
    {
        QFETCH(int, buttons);
        QFETCH(QString, scripted);
        QFETCH(int, boxAnswer);
        QFETCH(int, problems);
        if (scripted == u"answer")
            MessageService::setNextAnswer(QMessageBox::Yes);
        else if (scripted == u"file")
            MessageService::setNextFileName(u"/tmp/x"_s);
        else if (scripted.startsWith(u"window "))
            MessageService::setNextDialog(scripted.mid(7), [](QDialog &) {});
        // Every row with problems, except the leftover answer, expects the "Unscripted dialog: "
        // warning; the leftover answer is counted without that warning.
        if (problems > 0 && scripted != u"answer")
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^Unscripted dialog: "_s));
        if (boxAnswer == -1) {
            QDialog probe;
            probe.setObjectName(u"Probe"_s);
            // Whether unscripted, answered for another window or left open by its callback, the
            // Probe dialog ends rejected and hidden.
            QCOMPARE(MessageService::execDialog(&probe), int(QDialog::Rejected));
            QVERIFY(!probe.isVisible());
        } else if (buttons != 0) {
            QCOMPARE(int(MessageService::show(nullptr, u"Медарок"_s, u"?"_s, MessageService::Icon::Question,
                                              QMessageBox::StandardButtons(buttons))),
                     boxAnswer);
        }
        // takeScriptProblems returns the problems gathered so far and clears them, which the
        // second call checks.
        QCOMPARE(MessageService::takeScriptProblems().size(), problems);
        QVERIFY(MessageService::takeScriptProblems().isEmpty());
    }

    // Standard buttons read Russian whatever translation the toolkit has; the choosers are the toolkit's own
    // dialog with Russian labels and a date column that is never cut.
    void dialogsAreRussian()
    {
        // All four standard buttons on one box, to check each Russian label.
        const auto box = MessageService::createBox(nullptr, u"Медарок"_s, u"?"_s, MessageService::Icon::Question,
                                                   QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel |
                                                       QMessageBox::Ok);
        QCOMPARE(box->button(QMessageBox::Yes)->text(), u"Да"_s);
        QCOMPARE(box->button(QMessageBox::No)->text(), u"Нет"_s);
        QCOMPARE(box->button(QMessageBox::Cancel)->text(), u"Отмена"_s);
        QCOMPARE(box->button(QMessageBox::Ok)->text(), u"ОК"_s);
        // Texts written with Windows line ends break each line once on screen.
        const auto lines = MessageService::createBox(nullptr, u"Медарок"_s, u"А\n\rБ\r\nВ\rГ"_s,
                                                     MessageService::Icon::Warning, QMessageBox::Ok);
        // Each of "\n\r", "\r\n" and a lone "\r" becomes one "\n": four lines, not blank ones in
        // between.
        QCOMPARE(lines->text(), u"А\nБ\nВ\nГ"_s);

        const auto chooser = MessageService::createFileDialog(nullptr, MessageService::FileChoice::Directory,
                                                              u"Настройка"_s, QDir::tempPath());
        // The toolkit's own dialog is used rather than the platform's, which is what lets its
        // labels, view and icon provider be checked here.
        QVERIFY(chooser->testOption(QFileDialog::DontUseNativeDialog));
        QCOMPARE(chooser->labelText(QFileDialog::Reject), u"Отмена"_s);
        QCOMPARE(chooser->labelText(QFileDialog::Accept), u"Выбрать"_s);
        auto *view = chooser->findChild<QTreeView *>();
        QVERIFY(view);
        // Column 3 of the file view, the date column, sizes to its contents so the date is never
        // cut.
        QCOMPARE(view->header()->sectionResizeMode(3), QHeaderView::ResizeToContents);
        // Even the type shown for a folder comes out in Russian.
        QCOMPARE(chooser->iconProvider()->type(QFileInfo(QDir::tempPath())), u"Папка"_s);

        // The toolkit's own texts (column titles, context menus) come from its Russian translation.
        if (!MessageService::installTranslations())
            QSKIP("Qt's Russian translation (qt6-translations-l10n) is not installed");
        QCOMPARE(QCoreApplication::translate("QFileSystemModel", "Date Modified"), u"Дата изменения"_s);
    }
};

// QTEST_MAIN builds the application object and runs every slot of TestWidgets.
QTEST_MAIN(TestWidgets)
#include "TestWidgets.moc"
