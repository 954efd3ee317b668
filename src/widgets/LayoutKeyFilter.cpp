#include "LayoutKeyFilter.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QVariant>

using platform::KeyboardLayout;

namespace {

constexpr char kLayoutProperty[] = "medarokKeyboardLayout";

KeyboardLayout::Layout g_lastAsked = KeyboardLayout::None;

// Controls that take typed text, lists searched as the staff type (a territory list, a drop-down) among them.
bool takesText(QObject *object)
{
    return qobject_cast<QLineEdit *>(object) || qobject_cast<QTextEdit *>(object) ||
           qobject_cast<QPlainTextEdit *>(object) || qobject_cast<QAbstractSpinBox *>(object) ||
           qobject_cast<QComboBox *>(object) || qobject_cast<QAbstractItemView *>(object);
}

// The layout of the field a key goes to: its own, or that of the control it is part of (the editor of a
// spin box or a combo box, the viewport of a text edit), or else the one last switched to.
KeyboardLayout::Layout layoutFor(const QObject *object)
{
    for (int depth = 0; object && depth < 3; ++depth, object = object->parent()) {
        const QVariant value = object->property(kLayoutProperty);
        if (value.isValid())
            return KeyboardLayout::Layout(value.toInt());
    }
    return g_lastAsked;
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

void LayoutKeyFilter::setFieldLayout(QWidget *field, KeyboardLayout::Layout layout)
{
    if (!field)
        return;
    field->setProperty(kLayoutProperty, layout == KeyboardLayout::None ? QVariant() : QVariant(int(layout)));
    instance();
}

KeyboardLayout::Layout LayoutKeyFilter::fieldLayout(const QWidget *field)
{
    return layoutFor(field);
}

void LayoutKeyFilter::setCurrentLayout(KeyboardLayout::Layout layout)
{
    g_lastAsked = layout;
    instance();
}

KeyboardLayout::Layout LayoutKeyFilter::currentLayout()
{
    return g_lastAsked;
}

bool LayoutKeyFilter::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress || !takesText(watched))
        return false;
    const KeyboardLayout::Layout layout = layoutFor(watched);
    if (layout == KeyboardLayout::None)
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    // Shortcuts keep their keys.
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    const QString mapped =
        key->nativeScanCode() != 0
            ? KeyboardLayout::mapKey(layout, key->nativeScanCode(), key->text(), key->modifiers() & Qt::ShiftModifier)
            : KeyboardLayout::map(layout, key->text());
    if (mapped == key->text())
        return false;
    QKeyEvent replaced(QEvent::KeyPress, key->key(), key->modifiers(), key->nativeScanCode(), key->nativeVirtualKey(),
                       key->nativeModifiers(), mapped, key->isAutoRepeat(), ushort(key->count()));
    QCoreApplication::sendEvent(watched, &replaced);
    return true;
}
