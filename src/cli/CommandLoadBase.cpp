// needs: medarok_exchange_core
#include "CliCommand.h"

#include "BaseLoad.h"
#include "TData.h"

#include <QDir>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString Usage = u"usage: medarok-cli load-base DIR SOURCE_DIR\n"_s;

// The stays another copy exported, merged into DIR as the load window does; the stays already present are listed
// as the window lists them.
int runLoadBase(const QStringList &args, cli::CliIo &io)
{
    io.out.setEncoding(QStringConverter::Utf8);
    io.err.setEncoding(QStringConverter::Utf8);
    // Exactly two directories are allowed, and neither may look like an option; anything else
    // returns 2.
    if (args.size() != 2 || args.at(0).startsWith(u"--") || args.at(1).startsWith(u"--")) {
        io.err << Usage;
        return 2;
    }
    // Both directories must exist before anything is opened, and the first missing one returns 3.
    for (const QString &dir : args) {
        if (!QDir(dir).exists()) {
            io.err << u"load-base: нет каталога "_s << dir << "\n";
            return 3;
        }
    }
    db::TData data(QDir(args.at(0)).absolutePath());
    exchange::BaseLoad load(data);
    // Any outcome other than Done prints the load's message and returns 3, and no duplicates are
    // listed.
    if (load.run(QDir(args.at(1)).absolutePath()) != exchange::BaseLoad::Outcome::Done) {
        io.err << u"load-base: "_s << load.message() << "\n";
        return 3;
    }
    // Prints each stay that was skipped as already present, one per line; with none skipped,
    // nothing is printed.
    for (const QString &line : load.duplicates())
        io.out << line << "\n";
    return 0;
}

// Registers the load-base command, its usage line, its help text and runLoadBase.
const cli::CliRegistrar registrar({
    u"load-base"_s,
    u"load-base DIR SOURCE_DIR"_s,
    u"adds the stays of another copy's export files in SOURCE_DIR (stacion, mtl, operat, mtlusl, parents, otpusk, "
    u"death) to DIR under new identifiers from the stay-ID counter, their dependent rows following them; a stay "
    u"already present (surname, first name, patronymic, birth, admission and discharge dates) is skipped and printed "
    u"as \" -  № и.б. NOMIB    FAMILY\""_s,
    runLoadBase,
});

} // namespace
