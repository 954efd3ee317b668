#pragma once

#include <QChar>
#include <QString>

namespace platform {

// Qt cannot switch the system's input language, so a field that asks for a layout gets each typed
// character mapped to the one on the same key of the layout it wants: Russian (ЙЦУКЕН) or US English.
class KeyboardLayout
{
public:
    enum Layout { None, Russian, English };

    // "RU" or "EN" in any letter case; any other code asks for nothing.
    static Layout fromCode(const QString &code);

    // The character the same key gives on the wanted layout, guessed from the character alone (as if the
    // system layout were Latin); other characters pass unchanged. For keys that carry no scan code.
    static QChar map(Layout layout, QChar typed);
    static QString map(Layout layout, const QString &typed);

    // What the physical key (the platform's native scan code of the key event) gives on the wanted layout,
    // as a layout switch would: whatever the system layout, a Russian field gets the ЙЦУКЕН character of the
    // key and an English field the US one. `typed` is what the system layout gave; its shift level and the
    // case of a letter (Caps Lock) carry over, `shifted` decides where `typed` belongs to neither layout.
    // Keys whose character does not depend on the layout, and None, give `typed` unchanged.
    static QString mapKey(Layout layout, quint32 nativeScanCode, const QString &typed, bool shifted);
};

} // namespace platform
