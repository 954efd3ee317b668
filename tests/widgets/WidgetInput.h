#pragma once

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QRadioButton>
#include <QKeyEvent>
#include <QLabel>
#include <QAbstractButton>
#include <QWidget>

// Input as the staff give it, for the tests of controls and windows.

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

// The input controls of `window` that a screen reader would find without a name ("objectName(class)" each).
// The editor inside a combo box speaks for the box, a grid's header for the grid; drop-down lists are windows of
// their own.
inline QStringList namelessInputs(QWidget *window)
{
    QStringList nameless;
    for (QWidget *w : window->findChildren<QWidget *>()) {
        const bool input = qobject_cast<QLineEdit *>(w) || qobject_cast<QComboBox *>(w) ||
                           qobject_cast<QCheckBox *>(w) || qobject_cast<QRadioButton *>(w) ||
                           qobject_cast<QAbstractItemView *>(w) || qobject_cast<QAbstractSpinBox *>(w);
        if (!input || qobject_cast<QComboBox *>(w->parentWidget()) || qobject_cast<QHeaderView *>(w) ||
            w->window() != window)
            continue;
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(w);
        if (!accessible || accessible->text(QAccessible::Name).trimmed().isEmpty())
            nameless << w->objectName() + QStringLiteral("(") + QString::fromLatin1(w->metaObject()->className()) +
                            QStringLiteral(")");
    }
    return nameless;
}

// The texts of `window` cut short on screen: labels and buttons narrower than their text needs.
inline QStringList clippedTexts(QWidget *window)
{
    QStringList clipped;
    for (QWidget *w : window->findChildren<QWidget *>()) {
        if (!w->isVisibleTo(window) || w->window() != window)
            continue;
        const auto *label = qobject_cast<QLabel *>(w);
        const bool text = (label && !label->wordWrap() && !label->text().isEmpty()) ||
                          (qobject_cast<QAbstractButton *>(w) && !static_cast<QAbstractButton *>(w)->text().isEmpty());
        if (text && (w->width() < w->minimumSizeHint().width() || w->height() < w->minimumSizeHint().height()))
            clipped << w->objectName();
    }
    return clipped;
}
