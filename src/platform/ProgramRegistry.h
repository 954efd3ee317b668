#pragma once

#include <QString>

namespace platform {

// The registry values the program writes at start: the user's short date format and the program's path.
// On Windows they go to the native registry; elsewhere to the program's own settings.
class ProgramRegistry
{
public:
    static void writeShortDateFormat(const QString &format);
    static QString shortDateFormat();
    static void storeProgramPath(const QString &path);
    static QString programPath();
};

} // namespace platform
