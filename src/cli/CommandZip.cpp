// needs: medarok_archive
#include "CliCommand.h"

#include "ZipWriter.h"

#include <QDir>

using namespace Qt::Literals::StringLiterals;

namespace {

// --part-size is recognised only as the first argument. A missing or non-numeric value leaves ok
// false, and a negative size is refused; 0 means a single part.
int runZip(const QStringList &args, cli::CliIo &io)
{
    qint64 partSize = archive::ZipWriter::FundPartSize;
    QStringList rest = args;
    if (!rest.isEmpty() && rest.first() == u"--part-size") {
        bool ok = false;
        partSize = rest.size() > 1 ? rest.at(1).toLongLong(&ok) : 0;
        if (!ok || partSize < 0) {
            io.err << "zip: --part-size needs a number of bytes (0 = one part)\n";
            return 2;
        }
        rest = rest.mid(2);
    }
    if (rest.size() < 2) {
        io.err << "usage: medarok-cli zip [--part-size BYTES] OUT.zip FILES...\n";
        return 2;
    }
    // The first remaining argument is the archive path, and at least one input file must follow
    // it.
    archive::ZipWriter writer(rest.takeFirst());
    writer.setPartSize(partSize);
    if (!writer.write(rest)) {
        io.err << "zip: " << writer.errorString() << "\n";
        return 3;
    }
    // Every part written is printed, one path per line.
    for (const QString &part : writer.partPaths())
        io.out << QDir::toNativeSeparators(part) << "\n";
    return 0;
}

const cli::CliRegistrar registrar({
    u"zip"_s,
    u"zip [--part-size BYTES] OUT.zip FILES..."_s,
    u"pack files into a zip archive split into parts of at most BYTES (default 1400000; 0 = one part)"_s,
    runZip,
});

} // namespace
