// needs: medarok_xbase
#include "CliCommand.h"

#include "DbfCheck.h"

using namespace Qt::Literals::StringLiterals;

namespace {

int runCheck(const QStringList &args, cli::CliIo &io)
{
    if (args.size() != 1) {
        io.err << "usage: medarok-cli check DIR\n";
        return 2;
    }
    io.out.setEncoding(QStringConverter::Utf8);
    const QStringList problems = xbase::DbfCheck::checkDirectory(args.first());
    for (const QString &problem : problems)
        io.out << problem << "\n";
    return problems.isEmpty() ? 0 : 1;
}

const cli::CliRegistrar registrar({
    u"check"_s,
    u"check DIR"_s,
    u"check every .dbf under DIR: header against file size, field layout, values, each index against a full scan; "
    u"one line per problem, exit status 1 when there is any"_s,
    runCheck,
});

} // namespace
