// needs: medarok_exchange_core
#include "CliCommand.h"

#include "ExportInsurers.h"
#include "FundExport.h"
#include "TData.h"

#include <QDir>

using namespace Qt::Literals::StringLiterals;

namespace {

// Every argument error prints this text through the usage lambda, which returns exit status 2.
const QString Usage = u"usage: medarok-cli export DIR --from dd.mm.yyyy --to dd.mm.yyyy [--ident all|yes|no] "
                      "[--insurer NAME|--out-of-region] [--part-size BYTES]\n"_s;

// A message of several lines on one line, its lines joined by " / ".
QString oneLine(const QString &message)
{
    // For example "a\n  b " becomes "a / b", so every error fits on one stderr line.
    QStringList lines = message.split(u'\n');
    for (QString &line : lines)
        line = line.trimmed();
    return lines.join(u" / "_s);
}

// The export archive for the fund, made by the export window's own job.
int runExport(const QStringList &args, cli::CliIo &io)
{
    io.out.setEncoding(QStringConverter::Utf8);
    io.err.setEncoding(QStringConverter::Utf8);
    const auto usage = [&io] {
        io.err << Usage;
        return 2;
    };
    QString dir;
    // asked collects only the command-line choices. They are copied onto the request made by
    // forData once parsing has finished.
    exchange::FundExportRequest asked;
    // insurerGiven lets only one of --insurer and --out-of-region appear, and only once; a second
    // one of either is a usage error.
    bool insurerGiven = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &arg = args.at(i);
        // --out-of-region takes no value, so it is handled before the options that consume the
        // next argument.
        if (arg == u"--out-of-region") {
            if (insurerGiven)
                return usage();
            insurerGiven = true;
            asked.insurers = exchange::FundExportRequest::Insurers::OutOfRegion;
            continue;
        }
        const bool option =
            arg == u"--from" || arg == u"--to" || arg == u"--ident" || arg == u"--insurer" || arg == u"--part-size";
        if (!option) {
            // A bare argument is the directory. An unknown -- option or a second bare argument is
            // a usage error.
            if (arg.startsWith(u"--") || !dir.isEmpty())
                return usage();
            dir = arg;
            continue;
        }
        // An option given as the last argument has no value, which is a usage error.
        if (i + 1 >= args.size())
            return usage();
        const QString value = args.at(++i);
        if (arg == u"--from" || arg == u"--to") {
            // A date must match dd.MM.yyyy exactly, such as 31.01.2024. A day that does not exist,
            // such as 30.02.2024, gives an invalid date and the usage.
            const QDate date = QDate::fromString(value, u"dd.MM.yyyy"_s);
            if (!date.isValid())
                return usage();
            (arg == u"--from" ? asked.from : asked.to) = date;
        } else if (arg == u"--ident") {
            // When --ident is absent, the default that FundExportRequest itself holds is kept.
            if (value == u"all")
                asked.identification = exchange::IdentificationFilter::All;
            else if (value == u"yes")
                asked.identification = exchange::IdentificationFilter::Identified;
            else if (value == u"no")
                asked.identification = exchange::IdentificationFilter::NotIdentified;
            else
                return usage();
        } else if (arg == u"--insurer") {
            if (insurerGiven)
                return usage();
            insurerGiven = true;
            asked.insurers = exchange::FundExportRequest::Insurers::One;
            asked.insurerName = value;
        } else {
            // This branch handles --part-size. A value that is not a whole number, or is below
            // ZipWriter::MinPartSize, prints that minimum and then the usage.
            bool ok = false;
            asked.partSize = value.toLongLong(&ok);
            if (!ok || asked.partSize < archive::ZipWriter::MinPartSize) {
                io.err << u"export: --part-size должен быть не меньше %1 байт\n"_s.arg(archive::ZipWriter::MinPartSize);
                return usage();
            }
        }
    }
    // The directory and both dates are required, while the other options may be left out.
    if (dir.isEmpty() || !asked.from.isValid() || !asked.to.isValid())
        return usage();
    // A missing directory returns 3, the status used for every failure after the arguments have
    // been checked.
    if (!QDir(dir).exists()) {
        io.err << u"export: нет каталога "_s << dir << "\n";
        return 3;
    }

    db::TData data(QDir(dir).absolutePath());
    // The request starts from forData(data) and only the fields below are overwritten, so every
    // other field, companyFile among them, keeps what forData gave it.
    exchange::FundExportRequest request = exchange::FundExportRequest::forData(data);
    request.from = asked.from;
    request.to = asked.to;
    request.identification = asked.identification;
    request.insurers = asked.insurers;
    request.insurerName = asked.insurerName;
    request.partSize = asked.partSize;
    // The window offers the insurers of its list only; the list's last item is the out-of-region patients.
    if (request.insurers == exchange::FundExportRequest::Insurers::One) {
        // The insurer name is checked against the list loaded from companyFile, so a name the list
        // does not contain is refused.
        exchange::ExportInsurers insurers;
        if (!insurers.load(request.companyFile)) {
            io.err << u"export: "_s << oneLine(insurers.errorString()) << "\n";
            return 3;
        }
        // Naming the list's out-of-region item, after trimming, does the same as --out-of-region.
        if (request.insurerName.trimmed() == exchange::ExportInsurers::outOfRegionItem()) {
            request.insurers = exchange::FundExportRequest::Insurers::OutOfRegion;
        } else if (!insurers.find(request.insurerName)) {
            // An unknown insurer returns 2, and the message lists every item joined by "; ".
            io.err << u"export: нет страховой компании «%1»; есть: %2\n"_s.arg(request.insurerName,
                                                                               insurers.items().join(u"; "_s));
            return 2;
        }
    }

    exchange::FundExport job(request);
    // Done prints the archive path and returns 0, and BadPeriod returns 2. Empty, Cancelled and
    // Failed fall through to status 3 below, each with the job's error on one line.
    switch (job.run()) {
    case exchange::FundExport::Outcome::Done:
        io.out << QDir::toNativeSeparators(job.archivePath()) << "\n";
        return 0;
    case exchange::FundExport::Outcome::BadPeriod:
        io.err << u"export: "_s << oneLine(job.errorString()) << "\n";
        return 2;
    case exchange::FundExport::Outcome::Empty:
    case exchange::FundExport::Outcome::Cancelled:
    case exchange::FundExport::Outcome::Failed:
        break;
    }
    io.err << u"export: "_s << oneLine(job.errorString()) << "\n";
    return 3;
}

// Registers the export command, its usage line, its help text and runExport during static
// initialization.
const cli::CliRegistrar registrar({
    u"export"_s,
    u"export DIR --from dd.mm.yyyy --to dd.mm.yyyy [--ident all|yes|no] [--insurer NAME|--out-of-region] "
    "[--part-size BYTES]"_s,
    u"the export archive for the fund of the period (OUT_STAC, DZ for deaths): prints its path; parts of at most "
    "BYTES (default 1400000, at least 65536)"_s,
    runExport,
});

} // namespace
