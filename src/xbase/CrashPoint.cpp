/*
 * Ends the process at once, with no cleanup, when execution reaches the named point chosen in an
 * environment variable; this happens only in builds with the crash-point macro.
 */
#include "CrashPoint.h"

#include <QByteArray>
#include <QtGlobal>

#include <atomic>
#include <cstdlib>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <csignal>
#include <unistd.h>
#endif

namespace xbase {

void crashPoint([[maybe_unused]] const char *name)
{
#ifdef MEDAROK_CRASH_POINTS
    static const QByteArray wanted = qgetenv("MEDAROK_CRASH_AT");
    static std::atomic<int> passages{0};
    if (wanted.isEmpty())
        return;
    const qsizetype colon = wanted.indexOf(':');
    const QByteArray point = colon < 0 ? wanted : wanted.left(colon);
    // "name:3" stops at the third passage of that name, a spec with no colon stops at the first,
    // and a count that fails to parse gives 0, which also stops at the first.
    const int nth = colon < 0 ? 1 : wanted.mid(colon + 1).toInt();
    if (point != name || ++passages < nth)
        return;
#ifdef Q_OS_WIN
    TerminateProcess(GetCurrentProcess(), 137);
#else
    ::kill(::getpid(), SIGKILL);
#endif
    std::_Exit(137);
#endif
}

} // namespace xbase
