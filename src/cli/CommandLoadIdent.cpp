// needs: medarok_exchange_core
#include "CliCommand.h"

#include "IdentAnswerLoad.h"
#include "TDM.h"
#include "TData.h"

#include <QDir>
#include <QFileInfo>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString Usage = u"usage: medarok-cli load-ident DIR FILE [--type N]\n"_s;

// The fund's identification answer written into the stays, as the main window's menu item does; the current
// hospital type is the one the program would start with.
int runLoadIdent(const QStringList &args, cli::CliIo &io)
{
    io.out.setEncoding(QStringConverter::Utf8);
    io.err.setEncoding(QStringConverter::Utf8);
    QStringList positional;
    int type = 0;
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args.at(i) == u"--type" && i + 1 < args.size()) {
            bool ok = false;
            type = args.at(++i).toInt(&ok);
            if (!ok || type < 1 || type > 4) {
                io.err << Usage;
                return 2;
            }
        } else if (!args.at(i).startsWith(u"--")) {
            positional.append(args.at(i));
        } else {
            io.err << Usage;
            return 2;
        }
    }
    if (positional.size() != 2) {
        io.err << Usage;
        return 2;
    }
    const QString dir = positional.at(0);
    const QString file = positional.at(1);
    if (!QDir(dir).exists()) {
        io.err << u"load-ident: нет каталога "_s << dir << "\n";
        return 3;
    }
    if (!QFileInfo(file).isFile()) {
        io.err << u"load-ident: нет файла "_s << file << "\n";
        return 3;
    }
    db::TData data(QDir(dir).absolutePath());
    if (type == 0) {
        // As the main window restores it: a stored type that is not a number starts the program on type 1.
        bool ok = false;
        type = data.initValueAnyCase(u"tipstac"_s).toInt(&ok);
        if (!ok)
            type = 1;
    }
    db::TDM dm;
    exchange::IdentAnswerLoad load(dm, data.dataDir());
    if (load.run(QFileInfo(file).absoluteFilePath(), type) != exchange::IdentAnswerLoad::Outcome::Done) {
        io.err << u"load-ident: "_s << QString(load.message()).replace(u"\n"_s, u" / "_s) << "\n";
        return 3;
    }
    io.out << load.message() << "\n";
    return 0;
}

const cli::CliRegistrar registrar({
    u"load-ident"_s,
    u"load-ident DIR FILE [--type N]"_s,
    u"writes the fund's identification answer FILE (out_<institution>….dbf) into the stays of DIR: policy, medical "
    u"organisation and identification stamp, a representative's policy into parents.dbf; the stamp over a kept "
    u"insurer (\"1024\") is recomputed for the stays of the current hospital type (the one stored in Init.dbf "
    u"unless --type names another); prints the count of answer rows"_s,
    runLoadIdent,
});

} // namespace
