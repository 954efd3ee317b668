/*
 * Attaches event filters that give fields entry and exit handlers, a keyboard layout, a capital
 * first letter, Enter acting as Tab, and window shortcuts that win over a field's own keys. Each
 * helper creates a filter object parented to the field or window, so it lives and dies with that
 * widget; calling a helper twice adds a second filter. Exit handlers run queued, after the focus
 * has settled. refuseExit raises a shared flag so that exit checks queued while the focus is taken
 * back are skipped, and a zero-delay timer queued behind them lowers it again.
 */
#include "FieldAids.h"

#include "LayoutKeyFilter.h"
#include "MessageService.h"

#include <QAction>
#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>

namespace widgets {

namespace {

// Set while the focus goes back to a refused field: the field it had moved to learns only now that it lost it.
bool g_returningFocus = false;

// Runs its handler on the field's focus-in at once, or on its focus-out queued to this object.
// Queuing means it runs after the focus change and the field's own leaving have been handled, and
// never once the field and its hook are gone.
class FocusHook : public QObject
{
public:
    enum class When { Enter, Exit };

    FocusHook(QWidget *field, When when, std::function<void()> handler)
        : QObject(field), m_when(when), m_handler(std::move(handler))
    {
        field->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const Qt::FocusReason reason =
            event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut
                ? static_cast<QFocusEvent *>(event)->reason()
                : Qt::NoFocusReason;
        // A focus-in that comes back from the control's own popup does not count as entering.
        if (m_when == When::Enter && event->type() == QEvent::FocusIn && reason != Qt::PopupFocusReason)
            m_handler();
        else if (m_when == When::Exit && event->type() == QEvent::FocusOut && leaves(reason))
            QMetaObject::invokeMethod(this, m_handler, Qt::QueuedConnection);
        return QObject::eventFilter(watched, event);
    }

private:
    // Focus-outs from switching windows (ActiveWindowFocusReason) or from opening a popup are not
    // in this list, so they never count as leaving.
    static bool leaves(Qt::FocusReason reason)
    {
        return reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::MouseFocusReason ||
               reason == Qt::ShortcutFocusReason || reason == Qt::OtherFocusReason;
    }

    When m_when;
    std::function<void()> m_handler;
};

// Swaps a key press for a copy that carries the capital and sends the copy to the field instead.
// The copy passes through this filter again, but capitalFirst leaves a capital as it is, so the
// copy is delivered and not resent.
class CapitalFirst : public QObject
{
public:
    explicit CapitalFirst(QLineEdit *field) : QObject(field) { field->installEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        auto *field = static_cast<QLineEdit *>(watched);
        auto *key = static_cast<QKeyEvent *>(event);
        // Over a selection the caret counts from where the selection starts: a name selected by Tab is retyped
        // from its start.
        const int caret = field->hasSelectedText() ? field->selectionStart() : field->cursorPosition();
        const QString typed = capitalFirst(key->text(), field->text(), caret);
        if (typed == key->text())
            return false;
        QKeyEvent capital(QEvent::KeyPress, key->key(), key->modifiers(), key->nativeScanCode(),
                          key->nativeVirtualKey(), key->nativeModifiers(), typed, key->isAutoRepeat(),
                          ushort(key->count()));
        QCoreApplication::sendEvent(watched, &capital);
        return true;
    }
};

// Filters the whole application because the Enter press goes to whichever descendant has the
// focus. Deleting this object along with the window removes the filter.
class EnterAsTab : public QObject
{
public:
    EnterAsTab(QWidget *window, QWidget *except) : QObject(window), m_window(window), m_except(except)
    {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
            return false;
        auto *key = static_cast<QKeyEvent *>(event);
        // Only a bare Return or keypad Enter counts; Shift+Enter or Ctrl+Enter pass through
        // unchanged.
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) ||
            (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        auto *widget = static_cast<QWidget *>(watched);
        // isAncestorOf stops at window boundaries, so drop-downs and dialogs keep their Enter.
        // Acting only for the focus widget leaves alone any other receiver the same press reaches.
        if (widget != QApplication::focusWidget() || !m_window->isAncestorOf(widget) ||
            (m_except && (widget == m_except || m_except->isAncestorOf(widget))))
            return false;
        // The plain Tab goes to the same widget, which moves the focus on as a typed Tab would.
        // The Enter itself is swallowed.
        QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &tab);
        return true;
    }

private:
    QWidget *m_window;
    QWidget *m_except;
};

class WindowKeysFirst : public QObject
{
public:
    explicit WindowKeysFirst(QWidget *window) : QObject(window), m_window(window) { qApp->installEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::ShortcutOverride || !watched->isWidgetType() ||
            !m_window->isAncestorOf(static_cast<QWidget *>(watched)))
            return false;
        const QKeySequence pressed(static_cast<QKeyEvent *>(event)->keyCombination());
        // Only actions added to the window itself are compared, and only as a single key
        // combination, so a multi-key sequence never matches here.
        for (const QAction *action : m_window->actions()) {
            if (action->isEnabled() && action->shortcut() == pressed)
                return true; // not taken by the field: the shortcut fires
        }
        return false;
    }

private:
    QWidget *m_window;
};

class LayoutOnFocus : public QObject
{
public:
    LayoutOnFocus(QWidget *field, platform::KeyboardLayout::Layout layout) : QObject(field), m_layout(layout)
    {
        field->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::FocusIn)
            LayoutKeyFilter::setCurrentLayout(m_layout);
        return QObject::eventFilter(watched, event);
    }

private:
    platform::KeyboardLayout::Layout m_layout;
};

} // namespace

void onEnter(QWidget *field, std::function<void()> handler)
{
    new FocusHook(field, FocusHook::When::Enter, std::move(handler));
}

void onExit(QWidget *field, std::function<void()> handler)
{
    new FocusHook(field, FocusHook::When::Exit, std::move(handler));
}

// The check is skipped while g_returningFocus is set; refuseExit raises that flag before it takes
// the focus back.
void onExitCheck(QWidget *field, std::function<void()> handler)
{
    onExit(field, [handler = std::move(handler)] {
        if (!g_returningFocus)
            handler();
    });
}

void refuseExit(QWidget *field, const QString &text)
{
    MessageService::show(field->window(), MessageService::programCaption(), text, MessageService::Icon::Warning);
    // The flag is set before the focus moves back. The check queued by the focus-out of the field
    // being left therefore sees it when it runs.
    g_returningFocus = true;
    field->setFocus(Qt::OtherFocusReason);
    // Queued behind the leaving of the field the focus had moved to, whose check must not run for it.
    QTimer::singleShot(0, qApp, [] { g_returningFocus = false; });
}

void layoutOnEntry(QWidget *field, platform::KeyboardLayout::Layout layout)
{
    // The field is typed in its layout; entering it switches, and the fields that ask for none follow the switch.
    LayoutKeyFilter::setFieldLayout(field, layout);
    new LayoutOnFocus(field, layout);
}

// For example, "а" typed into "  " at any caret gives "А", because whitespace counts as empty. "d"
// typed into "ов" at caret 0 gives "D", but at caret 1 it stays "d". Text longer or shorter than
// one character, such as an input method's string or a key with no text, stays as typed.
QString capitalFirst(const QString &typed, const QString &fieldText, int cursor)
{
    if (typed.size() != 1 || (!fieldText.trimmed().isEmpty() && cursor != 0))
        return typed;
    const char16_t c = typed.at(0).unicode();
    const bool latin = c >= u'a' && c <= u'z';
    const bool cyrillic = c >= u'а' && c <= u'я';
    // Both ranges lie 32 code points above their capitals (a 0x61 to A 0x41, а 0x430 to А 0x410),
    // so one subtraction serves both. ё lies outside the range and stays as typed.
    return latin || cyrillic ? QString(QChar(c - 32)) : typed;
}

void capitalizeFirstLetter(QLineEdit *field)
{
    new CapitalFirst(field);
}

void enterAsTab(QWidget *window, QWidget *except)
{
    new EnterAsTab(window, except);
}

void windowKeysFirst(QWidget *window)
{
    new WindowKeysFirst(window);
}

} // namespace widgets
