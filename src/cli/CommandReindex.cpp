// needs: medarok_xbase
#include "CliCommand.h"

#include "DbfCheck.h"
#include "DbfTable.h"

#include <QDir>

using namespace Qt::Literals::StringLiterals;

namespace {

int runReindex(const QStringList &args, cli::CliIo &io)
{
    if (args.size() != 1) {
        io.err << "usage: medarok-cli reindex FILE\n";
        return 2;
    }
    xbase::DbfTable table;
    if (const xbase::XbaseStatus opened = table.open(args.first(), xbase::DbfOpenMode::Exclusive); !opened) {
        io.err << "reindex: " << opened.errorString() << "\n";
        return 3;
    }
    for (const QString &ntx : xbase::DbfCheck::companionNtxFiles(table.fileName())) {
        if (const xbase::XbaseStatus attached = table.attachNtx(ntx); !attached) {
            io.err << "reindex: " << attached.errorString() << "\n";
            return 3;
        }
    }
    xbase::XbaseStatus done = table.reindex();
    if (done)
        done = table.flush();
    if (!done) {
        io.err << "reindex: " << done.errorString() << "\n";
        return 3;
    }
    io.out << QDir::toNativeSeparators(table.fileName()) << ": " << table.recordCount() << " records, indexes rebuilt:";
    const QStringList names = table.tagNames();
    io.out << (names.isEmpty() ? u" none"_s : u" "_s + names.join(u", "_s)) << "\n";
    return 0;
}

const cli::CliRegistrar registrar({
    u"reindex"_s,
    u"reindex FILE"_s,
    u"rebuild every tag of a table's production .MDX and its .ntx files (needs exclusive use)"_s,
    runReindex,
});

} // namespace
