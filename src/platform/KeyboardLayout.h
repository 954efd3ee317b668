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

    // The character the same key gives on the wanted layout; other characters pass unchanged.
    static QChar map(Layout layout, QChar typed);
    static QString map(Layout layout, const QString &typed);
};

} // namespace platform
