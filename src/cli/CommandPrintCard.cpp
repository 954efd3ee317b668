// needs: medarok_reports_core
#include "CliCommand.h"

#include "StatCardPainter.h"
#include "StatCardReport.h"
#include "TData.h"

#include "Field.h"
#include "Table.h"

#include <QDir>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString Usage = u"usage: medarok-cli print-card DIR ID [--type N] --pdf OUT.pdf\n"_s;

// The statistical card of a stored stay, as "Печать" on the stay card prints it, into a PDF file.
int runPrintCard(const QStringList &args, cli::CliIo &io)
{
    io.err.setEncoding(QStringConverter::Utf8);
    io.out.setEncoding(QStringConverter::Utf8);
    QStringList positional;
    QString pdf;
    int type = 0;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &arg = args.at(i);
        // --type and --pdf each take the next argument; either one given last, with no value,
        // falls to the usage error.
        if ((arg == u"--type" || arg == u"--pdf") && i + 1 < args.size()) {
            const QString value = args.at(++i);
            if (arg == u"--pdf") {
                pdf = value;
                continue;
            }
            bool ok = false;
            type = value.toInt(&ok);
            if (!ok || type < 1 || type > 4) {
                io.err << Usage;
                return 2;
            }
        } else if (!arg.startsWith(u"--")) {
            positional << arg;
        } else {
            io.err << Usage;
            return 2;
        }
    }
    bool idOk = false;
    // value(1) gives an empty string when there is no ID, and that fails the conversion. The ID
    // must be a positive whole number.
    const qint64 id = positional.value(1).toLongLong(&idOk);
    if (positional.size() != 2 || !idOk || id <= 0 || pdf.isEmpty()) {
        io.err << Usage;
        return 2;
    }
    const QString dir = positional.first();
    if (!QDir(dir).exists()) {
        io.err << u"print-card: нет каталога "_s << dir << "\n";
        return 3;
    }

    // The card reads what the stay card shows, so the data module is opened as the program opens it.
    db::TData data(QDir(dir).absolutePath());
    // The module is created and opened in the same order as at program start, and any failure is
    // reported on one line with status 3.
    data.DataModuleCreate();
    if (!data.DetectSprav() || !data.OpenFileBase()) {
        io.err << u"print-card: "_s << data.errorString().split(u'\n', Qt::SkipEmptyParts).join(u" / "_s) << "\n";
        return 3;
    }
    // Without --type the stored tipstac value is used. A value that is not a number converts to 0
    // and, like anything outside 1–4, becomes 1.
    if (type == 0)
        type = data.initValue(u"tipstac"_s).toInt();
    if (type < 1 || type > 4)
        type = 1;
    // The hospital type is set on the data before the stay table is narrowed to it.
    data.setHospitalType(type);
    dataset::Table *stays = data.stacion();
    // Only the stays of the hospital type are in sight, as in the window.
    stays->setRange({type}, {type});
    // locate searches only within that range, so a stay of another type is reported as not found.
    if (!stays->locate(u"ID"_s, {double(id)})) {
        io.err << u"print-card: нет карты с ID "_s << id << u" среди карт типа стационара "_s << type << "\n";
        return 3;
    }
    QString error;
    // If preparing the card or writing the PDF fails, the reason is left in error and the command
    // returns 3.
    const auto card = reports::StatCardReport::PrepareReport(data, &error);
    if (!card || !reports::StatCardPainter::writePdf(*card, pdf, &error)) {
        io.err << u"print-card: "_s << error << "\n";
        return 3;
    }
    // Prints the PDF's absolute path and returns 0.
    io.out << QFileInfo(pdf).absoluteFilePath() << "\n";
    return 0;
}

const cli::CliRegistrar registrar({
    u"print-card"_s,
    u"print-card DIR ID [--type N] --pdf OUT.pdf"_s,
    u"writes the statistical card of the stay ID (among the stays of the hospital type) as the stay card prints it, "
    u"into a PDF file; the directory is opened as the program opens it"_s,
    runPrintCard,
    true,
});

} // namespace
