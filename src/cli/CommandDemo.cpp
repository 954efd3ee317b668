// needs: medarok_db
#include "CliCommand.h"

#include "DemoData.h"

#include <QElapsedTimer>

namespace {

int runDemo(const QStringList &args, cli::CliIo &io)
{
    QString directory;
    db::DemoData::Options options;
    bool old = false;
    // A value option takes the next argument; the first argument not starting with "--" is DIR,
    // and any other argument is an error.
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == u"--scale" && i + 1 < args.size()) {
            bool ok = false;
            options.scale = args[++i].toInt(&ok);
            // A scale that is not a number or is below 1 stops with status 2.
            if (!ok || options.scale < 1) {
                io.err << "demo: --scale takes a whole number from 1\n";
                return 2;
            }
        } else if (args[i] == u"--old-layout") {
            old = true;
        } else if (args[i] == u"--sources" && i + 1 < args.size()) {
            // The sources directory is handed to the writer as given.
            options.sourceDir = args[++i];
        } else if (directory.isEmpty() && !args[i].startsWith(u"--")) {
            directory = args[i];
        } else {
            io.err << "demo: unexpected argument " << args[i] << "\n";
            return 2;
        }
    }
    if (directory.isEmpty()) {
        io.err << "usage: medarok-cli demo DIR [--scale N] [--old-layout]\n";
        return 2;
    }
    QElapsedTimer timer;
    timer.start();
    QString error;
    // Only the current layout writer reports progress; each line is flushed at once so it shows
    // while writing goes on.
    const bool ok = old ? db::DemoData::writeOldLayout(directory, options, &error)
                        : db::DemoData::write(directory, options,
                                              [&io](const QString &text) { io.out << text << "\n"; io.out.flush(); },
                                              &error);
    // A failed write gives status 1 with the writer's message.
    if (!ok) {
        io.err << "demo: " << error << "\n";
        return 1;
    }
    // Elapsed time covers the whole write, in milliseconds.
    io.out << "demo data written to " << directory << " in " << timer.elapsed() << " ms\n";
    return 0;
}

const cli::CliRegistrar registrar({QStringLiteral("demo"), QStringLiteral("demo DIR [--scale N] [--old-layout]"),
                                   QStringLiteral("writes a complete demo data directory (--old-layout: as an older "
                                                  "version left it, for the upgrade)"),
                                   runDemo});

} // namespace
