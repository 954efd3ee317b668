/*
 * Reads and writes two string values through QSettings: the short date format under an
 * international key and the program path under the program's key. On Windows both live in the
 * native registry; elsewhere they go to the user's settings storage under the names given.
 */
#include "ProgramRegistry.h"

#include <QSettings>

#include <memory>

namespace platform {

namespace {

// A fresh QSettings is made for each call and destroyed on return, which writes out any value set.
std::unique_ptr<QSettings> internationalKey()
{
#ifdef Q_OS_WIN
    return std::make_unique<QSettings>(QStringLiteral("HKEY_CURRENT_USER\\Control Panel\\International"),
                                       QSettings::NativeFormat);
#else
    return std::make_unique<QSettings>(QStringLiteral("Medarok"), QStringLiteral("International"));
#endif
}

std::unique_ptr<QSettings> programKey()
{
#ifdef Q_OS_WIN
    return std::make_unique<QSettings>(QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\KORVEL_PROGRAM\\medarok"),
                                       QSettings::NativeFormat);
#else
    return std::make_unique<QSettings>(QStringLiteral("KORVEL_PROGRAM"), QStringLiteral("medarok"));
#endif
}

} // namespace

void ProgramRegistry::writeShortDateFormat(const QString &format)
{
    // When the key cannot be written nothing is stored and the start goes on.
    internationalKey()->setValue(QStringLiteral("sShortDate"), format);
}

QString ProgramRegistry::shortDateFormat()
{
    return internationalKey()->value(QStringLiteral("sShortDate")).toString();
}

void ProgramRegistry::storeProgramPath(const QString &path)
{
    programKey()->setValue(QStringLiteral("Path"), path);
}

QString ProgramRegistry::programPath()
{
    return programKey()->value(QStringLiteral("Path")).toString();
}

} // namespace platform
