#include "LayoutKeyFilter.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

using platform::KeyboardLayout;

namespace {

KeyboardLayout::Layout g_layout = KeyboardLayout::None;

bool takesText(QObject *object)
{
    return qobject_cast<QLineEdit *>(object) || qobject_cast<QTextEdit *>(object) ||
           qobject_cast<QPlainTextEdit *>(object) || qobject_cast<QAbstractSpinBox *>(object) ||
           qobject_cast<QComboBox *>(object);
}

} // namespace

LayoutKeyFilter *LayoutKeyFilter::instance()
{
    static LayoutKeyFilter *filter = nullptr;
    if (!filter && qApp) {
        filter = new LayoutKeyFilter(qApp);
        qApp->installEventFilter(filter);
    }
    return filter;
}

void LayoutKeyFilter::setCurrentLayout(KeyboardLayout::Layout layout)
{
    g_layout = layout;
    instance();
}

KeyboardLayout::Layout LayoutKeyFilter::currentLayout()
{
    return g_layout;
}

bool LayoutKeyFilter::eventFilter(QObject *watched, QEvent *event)
{
    if (g_layout == KeyboardLayout::None || event->type() != QEvent::KeyPress || !takesText(watched))
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    // Shortcuts keep their keys.
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    const QString mapped = KeyboardLayout::map(g_layout, key->text());
    if (mapped == key->text())
        return false;
    QKeyEvent replaced(QEvent::KeyPress, key->key(), key->modifiers(), mapped, key->isAutoRepeat(),
                       ushort(key->count()));
    QCoreApplication::sendEvent(watched, &replaced);
    return true;
}
