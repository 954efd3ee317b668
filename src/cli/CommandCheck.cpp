// needs: medarok_xbase
#include "CliCommand.h"

#include "DbfCheck.h"

#include <QDir>
#include <QFileInfo>

using namespace Qt::Literals::StringLiterals;

namespace {

// Exit status: 2 for wrong usage, 3 when there is nothing to check, 1 when there are problems, 0
// when there are none.
int runCheck(const QStringList &args, cli::CliIo &io)
{
    if (args.size() != 1) {
        io.err << "usage: medarok-cli check DIR\n";
        return 2;
    }
    const QString dir = args.first();
    // Nothing checked is no clean bill: a mistyped directory must not pass.
    if (!QFileInfo(dir).isDir()) {
        io.err << "check: no directory " << QDir::toNativeSeparators(dir) << "\n";
        return 3;
    }
    // A directory with no table is also status 3, so an empty check never passes as 0.
    if (xbase::DbfCheck::tablesUnder(dir).isEmpty()) {
        io.err << "check: no .dbf table under " << QDir::toNativeSeparators(dir) << "\n";
        return 3;
    }
    // The output is set to UTF-8 before any problem line is written.
    io.out.setEncoding(QStringConverter::Utf8);
    const QStringList problems = xbase::DbfCheck::checkDirectory(dir);
    for (const QString &problem : problems)
        io.out << problem << "\n";
    return problems.isEmpty() ? 0 : 1;
}

const cli::CliRegistrar registrar({
    u"check"_s,
    u"check DIR"_s,
    u"check every .dbf under DIR: header against file size, field layout, values, each index against a full scan; "
    u"one line per problem, exit status 1 when there is any, 3 when DIR holds no table"_s,
    runCheck,
});

} // namespace
