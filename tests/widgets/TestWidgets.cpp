#include "FlashHint.h"
#include "LayoutKeyFilter.h"
#include "MessageService.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

using platform::KeyboardLayout;
using widgets::MessageService;

namespace {

// Types text key by key as the keyboard would, Cyrillic letters included.
void typeText(QWidget *widget, const QString &text)
{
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
    void cleanup() { LayoutKeyFilter::setCurrentLayout(KeyboardLayout::None); }

    void typedLettersFollowTheLayout_data()
    {
        QTest::addColumn<int>("layout");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::newRow("russian name typed on latin keys")
            << int(KeyboardLayout::Russian) << QStringLiteral("Bdfyjd") << QStringLiteral("Иванов");
        QTest::newRow("russian keeps digits") << int(KeyboardLayout::Russian) << QStringLiteral("12") << QStringLiteral("12");
        QTest::newRow("code typed on russian keys") << int(KeyboardLayout::English) << QStringLiteral("Ш10")
                                                    << QStringLiteral("I10");
        QTest::newRow("no layout asked") << int(KeyboardLayout::None) << QStringLiteral("ghbdtn")
                                         << QStringLiteral("ghbdtn");
    }
    void typedLettersFollowTheLayout()
    {
        QFETCH(int, layout);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        LayoutKeyFilter::setCurrentLayout(KeyboardLayout::Layout(layout));
        QLineEdit edit;
        edit.show();
        typeText(&edit, typed);
        QCOMPARE(edit.text(), shown);
    }

    void shortcutsKeepTheirKeys()
    {
        LayoutKeyFilter::setCurrentLayout(KeyboardLayout::Russian);
        QLineEdit edit;
        edit.setText(QStringLiteral("abc"));
        edit.show();
        QTest::keyClick(&edit, Qt::Key_A, Qt::ControlModifier); // select all, not "ф"
        QCOMPARE(edit.selectedText(), QStringLiteral("abc"));
    }

    void flashHintComesAndGoes()
    {
        QLineEdit edit;
        edit.setToolTip(QStringLiteral("Количество койко-дней"));
        edit.show();
        FlashHint::show(&edit, 1);
        QVERIFY(FlashHint::isShown());
        auto *hint = edit.findChild<QLabel *>(QStringLiteral("FlashHint"));
        QVERIFY(hint);
        QCOMPARE(hint->text(), QStringLiteral("Количество койко-дней"));
        FlashHint::show(&edit, 1); // already shown: nothing more
        QCOMPARE(edit.findChildren<QLabel *>(QStringLiteral("FlashHint")).size(), 1);
        // The window keeps running meanwhile and the hint goes by itself.
        QTRY_VERIFY_WITH_TIMEOUT(!FlashHint::isShown(), FlashHint::durationMs(1) + 2000);
    }

    void scriptedMessages()
    {
        MessageService::setScripted(true);
        QCOMPARE(MessageService::show(nullptr, QStringLiteral("Медарок"), QStringLiteral("?"),
                                      MessageService::Icon::Question, QMessageBox::Yes | QMessageBox::No),
                 QMessageBox::Yes);
        MessageService::setNextAnswer(QMessageBox::No);
        QVERIFY(!MessageService::confirm(nullptr, QStringLiteral("Удалить?")));
        MessageService::error(nullptr, QStringLiteral("Сбой"));
        const auto &shown = MessageService::shownMessages();
        QCOMPARE(shown.size(), size_t(3));
        QCOMPARE(shown[1].caption, QStringLiteral("Медарок"));
        QCOMPARE(shown[2].caption, QStringLiteral("Ошибка"));
        QCOMPARE(shown[2].icon, MessageService::Icon::Critical);
        MessageService::setNextFileName(QStringLiteral("/tmp/x.zip"));
        QCOMPARE(MessageService::saveFileName(nullptr, {}, {}, {}), QStringLiteral("/tmp/x.zip"));
        QCOMPARE(MessageService::openFileName(nullptr, {}, {}, {}), QString());
        MessageService::setScripted(false);
    }
};

QTEST_MAIN(TestWidgets)
#include "TestWidgets.moc"
