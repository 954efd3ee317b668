// needs: medarok_exchange_core
#include "CliCommand.h"

#include "PolisBaseLoad.h"
#include "TData.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString Usage = u"usage: medarok-cli load-polis DIR [--2778 FILE] [--2779 FILE] [--2989 FILE]\n"_s;

// The insured-persons base of DIR (where Init.dbf names it) replaced by the persons of the insurers' files, as the
// main window's menu item does.
int runLoadPolis(const QStringList &args, cli::CliIo &io)
{
    io.out.setEncoding(QStringConverter::Utf8);
    io.err.setEncoding(QStringConverter::Utf8);
    QString dir;
    // Maps each insurer code, which is the option without its leading --, to the file given for
    // it.
    QMap<QString, QString> chosen;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &arg = args.at(i);
        // An option counts only if it names a code from PolisBaseLoad::insurers(); --2778, for
        // example, gives the key 2778.
        const bool insurer =
            std::any_of(exchange::PolisBaseLoad::insurers().cbegin(), exchange::PolisBaseLoad::insurers().cend(),
                        [&](const exchange::PolisInsurer &known) { return arg == u"--"_s + known.code; });
        // Naming the same insurer twice, or giving an insurer option with no file after it, falls
        // to the usage error.
        if (insurer && i + 1 < args.size() && !chosen.contains(arg.mid(2))) {
            chosen.insert(arg.mid(2), args.at(++i));
        } else if (!arg.startsWith(u"--") && dir.isEmpty()) {
            dir = arg;
        } else {
            io.err << Usage;
            return 2;
        }
    }
    // A directory and at least one insurer file are both required.
    if (dir.isEmpty() || chosen.isEmpty()) {
        io.err << Usage;
        return 2;
    }
    if (!QDir(dir).exists()) {
        io.err << u"load-polis: нет каталога "_s << dir << "\n";
        return 3;
    }
    // Each file is checked and replaced by its absolute path before the base is touched. The first
    // missing file stops the command with status 3.
    for (auto it = chosen.begin(); it != chosen.end(); ++it) {
        if (!QFileInfo(*it).isFile()) {
            io.err << u"load-polis: нет файла "_s << *it << "\n";
            return 3;
        }
        *it = QFileInfo(*it).absoluteFilePath();
    }
    db::TData data(QDir(dir).absolutePath());
    // The base's directory comes from Init.dbf, and an empty result means Init.dbf does not name
    // one.
    const QString baseDir = data.baseDirectory(u"polis.dbf"_s);
    if (baseDir.isEmpty()) {
        io.err << u"load-polis: в Init.dbf не указан каталог polis.dbf\n"_s;
        return 3;
    }
    exchange::PolisBaseLoad load(baseDir);
    // A failed load returns 3, with its error joined into one line.
    if (!load.run(chosen)) {
        io.err << u"load-polis: "_s << QString(load.errorString()).replace(u"\n"_s, u" / "_s) << "\n";
        return 3;
    }
    // On success prints the number of persons loaded, then the base's path with native separators.
    io.out << u"Загружено застрахованных: "_s << load.loadedCount() << "\n"
           << QDir::toNativeSeparators(load.basePath()) << "\n";
    return 0;
}

const cli::CliRegistrar registrar({
    u"load-polis"_s,
    u"load-polis DIR [--2778 FILE] [--2779 FILE] [--2989 FILE]"_s,
    u"replaces the insured-persons base of DIR (polis.dbf where Init.dbf names it, with Polis.ntx and polis_fio.ntx) "
    u"by the persons of the given insurers' files, each file giving only the rows of its own insurer; the new base "
    u"is written beside the old one and takes its place only when complete; prints the count and the base's path"_s,
    runLoadPolis,
});

} // namespace
