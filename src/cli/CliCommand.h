#pragma once

#include <QString>
#include <QStringList>
#include <QTextStream>

#include <functional>
#include <vector>

namespace cli {

// Output channels of one command run; tests and main() both supply them.
struct CliIo
{
    QTextStream &out;
    QTextStream &err;
};

// A command returns the process exit code; arguments exclude the program and command names.
using CliHandler = std::function<int(const QStringList &args, CliIo &io)>;

struct CliCommand
{
    QString name;
    QString usage;   // one line: "dump FILE [--csv] [--deleted]"
    QString summary; // what it does, for the help listing
    CliHandler handler;
    bool paints = false; // draws text (a PDF): runs under a GUI application without a screen
};

std::vector<CliCommand> &commandRegistry();

// Declared at namespace scope in a Command*.cpp: registers the command before main() runs.
struct CliRegistrar
{
    explicit CliRegistrar(CliCommand command) { commandRegistry().push_back(std::move(command)); }
};

} // namespace cli
