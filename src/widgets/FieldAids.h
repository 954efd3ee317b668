#pragma once

#include "KeyboardLayout.h"

#include <QString>

#include <functional>

class QLineEdit;
class QWidget;

// Entry aids the data windows share: what runs on entering and leaving a field, the keyboard layout a field
// asks for, capital first letters of names, and Enter moving on as Tab does.
namespace widgets {

// `handler` runs when the focus enters `field` or one of its parts; coming back from the control's own
// drop-down is not entering.
void onEnter(QWidget *field, std::function<void()> handler);
// `handler` runs once the focus has left `field` for another control of the window, after the field's own
// leaving (its value written to the record). Switching to another window is not leaving.
void onExit(QWidget *field, std::function<void()> handler);

// As onExit, for a check of the value left behind: it does not run for a field the focus only passed through
// while refuseExit() gave it back.
void onExitCheck(QWidget *field, std::function<void()> handler);
// A check refuses what `field` was left with: shows `text` and gives the focus back to `field`.
void refuseExit(QWidget *field, const QString &text);

// Entering `field` switches the keyboard to `layout`.
void layoutOnEntry(QWidget *field, platform::KeyboardLayout::Layout layout);

// What a key typed into a name field gives: a lower-case Latin or Cyrillic letter (а…я, not ё) typed into an
// empty field or at its very start becomes its capital; anything else stays as typed.
QString capitalFirst(const QString &typed, const QString &fieldText, int cursor);
// `field` gives its first letter as a capital, whatever the shift key said.
void capitalizeFirstLetter(QLineEdit *field);

// Enter moves on as Tab does anywhere in `window` except in `except` (and its parts), where it has a meaning of
// its own; windows of their own (drop-downs, dialogs) keep their Enter.
void enterAsTab(QWidget *window, QWidget *except = nullptr);

// The shortcuts of `window`'s own actions fire wherever the focus is inside it: a text field does not keep the
// keys it knows (Ctrl+A, Ctrl+Z) for itself.
void windowKeysFirst(QWidget *window);

} // namespace widgets
