// needs: medarok_db
#include "CliCommand.h"

#include "TData.h"

#include <QDir>
#include <QElapsedTimer>

namespace {

// Runs the whole database opening without a screen: every status text with the time since the start.
int runOpen(const QStringList &args, cli::CliIo &io)
{
    // Takes exactly one directory; anything else returns 2.
    if (args.size() != 1) {
        io.err << "usage: medarok-cli open DIR\n";
        return 2;
    }
    const QString dir = QDir(args.first()).absolutePath();
    if (!QDir(dir).exists()) {
        io.err << "open: no directory " << dir << "\n";
        return 3;
    }
    db::TData data(dir);
    QElapsedTimer timer;
    timer.start();
    // Each non-empty status text is printed after the milliseconds since start, right-justified to
    // 7 characters. The flush comes on every call, so steps show as they happen.
    data.setStatusSink([&](const QString &text) {
        if (!text.isEmpty())
            io.out << QString::number(timer.elapsed()).rightJustified(7) << " ms  " << text << "\n";
        io.out.flush();
    });
    data.DataModuleCreate();
    // Follows the order used at start: the data module, then DetectSprav, then OpenFileBase, which
    // runs only if DetectSprav succeeded.
    if (!data.DetectSprav() || !data.OpenFileBase()) {
        // One line, as every command reports a failure.
        io.err << "open: " << data.errorString().split(u'\n', Qt::SkipEmptyParts).join(QStringLiteral(" / ")) << "\n";
        return 3;
    }
    // The last line gives the total time, the number of open datasets and the institution's name.
    io.out << QString::number(timer.elapsed()).rightJustified(7) << " ms  opened " << data.openDataSets().size()
           << " tables and queries; institution: " << data.institutionName() << "\n";
    return 0;
}

// Registers the open command, its usage line, its help text and runOpen.
const cli::CliRegistrar registrar({QStringLiteral("open"), QStringLiteral("open DIR"),
                                   QStringLiteral("opens and upgrades a data directory as the program does at start, "
                                                  "printing each step"),
                                   runOpen});

} // namespace
