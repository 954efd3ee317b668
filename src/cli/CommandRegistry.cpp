// needs: medarok_registry_core
#include "CliCommand.h"

#include "RegistryCompiler.h"
#include "RegistryTemplate.h"
#include "Sheet.h"
#include "TData.h"
#include "XlsxExporter.h"

#include <QDir>
#include <QFileInfo>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString Usage = u"usage: medarok-cli registry DIR --from dd.mm.yyyy --to dd.mm.yyyy --payment N [--type N] "
                      u"--xlsx OUT\n"_s;

// The registry of a period and a payer as the registry window compiles it, saved as a workbook.
int runRegistry(const QStringList &args, cli::CliIo &io)
{
    io.out.setEncoding(QStringConverter::Utf8);
    io.err.setEncoding(QStringConverter::Utf8);
    QString dir, out;
    registry::RegistryRequest request;
    // Payment starts at 0, which the check after the loop treats as not given; --payment accepts
    // only values that isRegistryPayment allows.
    request.payment = 0;
    int type = 0;
    const auto usage = [&io] {
        io.err << Usage;
        return 2;
    };
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &arg = args.at(i);
        const bool option =
            arg == u"--from" || arg == u"--to" || arg == u"--payment" || arg == u"--type" || arg == u"--xlsx";
        // A known option consumes its value. An option given last, an unknown option or a second
        // bare argument is a usage error.
        if (option && i + 1 < args.size()) {
            const QString value = args.at(++i);
            bool ok = true;
            if (arg == u"--from" || arg == u"--to") {
                const QDate date = QDate::fromString(value, u"dd.MM.yyyy"_s);
                // The date is stored even when it is invalid, but ok being false still ends in the
                // usage.
                ok = date.isValid();
                (arg == u"--from" ? request.from : request.to) = date;
            } else if (arg == u"--payment") {
                request.payment = value.toInt(&ok);
                ok = ok && registry::RegistryRequest::isRegistryPayment(request.payment);
            } else if (arg == u"--type") {
                type = value.toInt(&ok);
                ok = ok && type >= 1 && type <= 4;
            } else {
                out = value;
                // An empty --xlsx value is refused.
                ok = !out.isEmpty();
            }
            if (!ok)
                return usage();
        } else if (!option && !arg.startsWith(u"--") && dir.isEmpty()) {
            dir = arg;
        } else {
            return usage();
        }
    }
    // The directory, --xlsx, both dates and --payment are all required.
    if (dir.isEmpty() || out.isEmpty() || !request.from.isValid() || !request.to.isValid() || request.payment == 0)
        return usage();
    if (!QDir(dir).exists()) {
        io.err << u"registry: нет каталога "_s << dir << "\n";
        return 3;
    }

    db::TData data(QDir(dir).absolutePath());
    if (type == 0) {
        // The type the program would start with.
        bool ok = false;
        // The stored type is trimmed before conversion. A non-number or a value outside 1–4
        // becomes 1, so a stored " 3 " gives 3.
        type = data.initValueAnyCase(u"tipstac"_s).trimmed().toInt(&ok);
        if (!ok || type < 1 || type > 4)
            type = 1;
    }
    request.hospitalType = type;

    spreadsheet::Sheet sheet;
    // The template sets up the sheet before compile fills it.
    registry::RegistryTemplate::setUp(sheet);
    const auto result = registry::RegistryCompiler(data).compile(request, sheet);
    // NoData prints the compiler's fixed message with no prefix, and Failed prints the error on
    // one line. Both return 3 before any workbook is written.
    switch (result.outcome) {
    case registry::RegistryCompiler::Outcome::NoData:
        io.err << registry::RegistryCompiler::noDataMessage() << "\n";
        return 3;
    case registry::RegistryCompiler::Outcome::Failed:
        io.err << u"registry: "_s << QString(result.error).replace(u'\n', u" / "_s) << "\n";
        return 3;
    case registry::RegistryCompiler::Outcome::Compiled:
        break;
    }
    // The --xlsx name goes through workbookFileName before it is made absolute, so the path saved
    // and printed may differ from the argument.
    const QString path = QFileInfo(registry::RegistryCompiler::workbookFileName(out)).absoluteFilePath();
    QString error;
    if (!spreadsheet::XlsxExporter::save(sheet, path, &error)) {
        io.err << u"registry: "_s << error << "\n";
        return 3;
    }
    // Prints the saved workbook's path with native separators and returns 0.
    io.out << QDir::toNativeSeparators(path) << "\n";
    return 0;
}

// Registers the registry command, its usage line, its help text and runRegistry.
const cli::CliRegistrar registrar({
    u"registry"_s,
    u"registry DIR --from dd.mm.yyyy --to dd.mm.yyyy --payment N [--type N] --xlsx OUT"_s,
    u"compiles the registry of the 24-hour stays of the period (OUT_STAC, DZ for deaths) paid by N (2 Бюджет, "
    u"3 Платные услуги, 4 ДМС, 5 Другое) and saves it as a workbook (\".xlsx\" added to a name without an "
    u"extension); the bed days count as in hospital type N (the stored type when none is given); prints the "
    u"workbook's path; exit status 3 and no workbook when the period has no such stays"_s,
    runRegistry,
});

} // namespace
