#pragma once

#include "MessageService.h"

#include <QDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include <functional>
#include <type_traits>

// The shared set-up of every window test: no dialog waits for a user, each must have been scripted, and any
// warning (an unscripted dialog, a field name that does not exist, Qt's own) fails the test.
//   void init() { startScriptedTest(); }   void cleanup() { endScriptedTest(); }
inline void startScriptedTest()
{
    widgets::MessageService::setScripted(true);
    // The offscreen platform's notes on what it cannot do (raise a window, pass size hints) are not faults.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("^(?!This plugin does not support )")));
}

// Fails the test when a dialog appeared unscripted or a scripted answer was never asked for.
inline void endScriptedTest()
{
    const QStringList problems = widgets::MessageService::takeScriptProblems();
    widgets::MessageService::setScripted(false);
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
}

// Scripts the next window named `name` to end with a click on its button `button`; `look` sees it first.
template<typename Dialog = QDialog>
void answerDialog(const QString &name, const QString &button, std::type_identity_t<std::function<void(Dialog &)>> look = {})
{
    widgets::MessageService::setNextDialog(name, [button, look](QDialog &dialog) {
        if (look)
            look(static_cast<Dialog &>(dialog));
        if (auto *pressed = dialog.findChild<QPushButton *>(button))
            pressed->click();
        else
            QFAIL(qPrintable(QStringLiteral("no button ") + button));
    });
}
