#pragma once

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

// With MEDAROK_SHOTS naming a directory, the windows the tests fill are saved there as PNG files to be looked at;
// nothing is checked by them.
inline void saveShot(QWidget *widget, const QString &name)
{
    const QString dir = qEnvironmentVariable("MEDAROK_SHOTS");
    if (!dir.isEmpty())
        widget->grab().save(dir + u'/' + name + QStringLiteral(".png"));
}

// Types text as key presses carrying it (Cyrillic included, which QTest::keyClicks cannot).
inline void typeText(QWidget *widget, const QString &text)
{
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &release);
    }
}
