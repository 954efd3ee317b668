/*
 * Entry point of the command-line tool: command files add CliCommand entries to a shared registry,
 * and main picks one by its first argument. It runs that command's handler with stdout and stderr
 * streams and returns the handler's code. Help lists the commands sorted by name.
 */
#include "CliCommand.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <memory>

#include <algorithm>

namespace cli {
// A function-local static is built on first use, so registrars in other files can append during
// static initialisation in any order.
std::vector<CliCommand> &commandRegistry()
{
    static std::vector<CliCommand> commands;
    return commands;
}
} // namespace cli

namespace {

void printHelp(QTextStream &out)
{
    // A copy is sorted, so the registry's own order is left as it is.
    auto commands = cli::commandRegistry();
    std::sort(commands.begin(), commands.end(), [](const auto &a, const auto &b) { return a.name < b.name; });
    out << "usage: medarok-cli COMMAND [ARGS]\n\ncommands:\n";
    for (const auto &c : commands)
        out << "  " << c.usage << "\n      " << c.summary << "\n";
}

} // namespace

int main(int argc, char *argv[])
{
    // A command that paints (a PDF) needs fonts, hence a GUI application on a platform without a screen.
    bool paints = false;
    for (const auto &c : cli::commandRegistry())
        paints = paints || (argc > 1 && c.paints && c.name == QString::fromLocal8Bit(argv[1]));
    if (paints)
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const std::unique_ptr<QCoreApplication> application =
        paints ? std::make_unique<QGuiApplication>(argc, argv) : std::make_unique<QCoreApplication>(argc, argv);
    QCoreApplication &app = *application;
    QCoreApplication::setApplicationName(QStringLiteral("medarok-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(MEDAROK_VERSION));

    QTextStream out(stdout);
    QTextStream err(stderr);
    cli::CliIo io{out, err};

    QStringList args = app.arguments().mid(1);
    if (args.isEmpty() || args.first() == u"--help" || args.first() == u"help") {
        // With no arguments, help goes to stderr with code 2; an explicit help request goes to
        // stdout with code 0.
        printHelp(args.isEmpty() ? err : out);
        return args.isEmpty() ? 2 : 0;
    }
    const QString name = args.takeFirst();
    for (const auto &c : cli::commandRegistry()) {
        if (c.name == name) {
            const int rc = c.handler(args, io);
            out.flush();
            err.flush();
            return rc;
        }
    }
    err << "medarok-cli: unknown command '" << name << "'\n";
    printHelp(err);
    return 2;
}
