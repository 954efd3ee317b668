// needs: medarok_reports_core
#include "CliCommand.h"

#include "Form14Builder.h"
#include "StatFormBuilder.h"

#include "FileNames.h"
#include "Sheet.h"
#include "SqlDatabase.h"
#include "Terminal.h"
#include "XlsxExporter.h"
#include "XlsxTemplate.h"

#include <QDir>
#include <QFileInfo>


using namespace Qt::Literals::StringLiterals;

namespace {

const QString Usage = u"usage: medarok-cli form DIR 30|14ds|14 --from dd.mm.yyyy --to dd.mm.yyyy [--type N] [--xlsx OUT]\n"_s;

// The hospital type the program would start with: the one stored in Init.dbf.
int storedHospitalType(const QString &dir)
{
    localsql::SqlDatabase sql(dir);
    const localsql::SqlResult result = sql.exec(u"select path from init where trim(id) = 'tipstac'"_s);
    // Only the first column of the first row is used, trimmed. A failed query, no row or a
    // non-number gives 0.
    const int type = result.ok() && !result.rows.isEmpty() ? result.rows.first().value(0).toString().trimmed().toInt() : 0;
    // Any type outside 1–4, including 0, becomes 1; a stored 7, for example, gives 1.
    return type >= 1 && type <= 4 ? type : 1;
}

// Builds a statistical form for a period as the statistical forms window does and writes it as a workbook.
int runForm(const QStringList &args, cli::CliIo &io)
{
    io.out.setEncoding(QStringConverter::Utf8);
    io.err.setEncoding(QStringConverter::Utf8);
    QStringList positional;
    QDate from, to;
    int type = 0;
    QString output;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &arg = args.at(i);
        // Every -- argument takes the next one as its value. So an unknown option is refused only
        // after its value has been consumed, and an option at the end is a usage error.
        if (arg.startsWith(u"--")) {
            if (i + 1 >= args.size()) {
                io.err << Usage;
                return 2;
            }
            const QString value = args.at(++i);
            if (arg == u"--from" || arg == u"--to") {
                const QDate date = QDate::fromString(value, u"dd.MM.yyyy"_s);
                if (!date.isValid()) {
                    io.err << Usage;
                    return 2;
                }
                (arg == u"--from" ? from : to) = date;
            } else if (arg == u"--type") {
                bool ok = false;
                type = value.toInt(&ok);
                // --type must be 1 to 4. When it is absent, type stays 0 and the stored type is
                // used instead.
                if (!ok || type < 1 || type > 4) {
                    io.err << Usage;
                    return 2;
                }
            } else if (arg == u"--xlsx") {
                output = value;
            } else {
                io.err << Usage;
                return 2;
            }
        } else {
            // Bare arguments must be exactly DIR and then the form kind; both are checked after
            // the loop.
            positional.append(arg);
        }
    }
    const QStringList kinds = {u"30"_s, u"14ds"_s, u"14"_s};
    // The kind is matched case-insensitively, so 14DS works. --xlsx is required for every kind
    // except 14, which has a default file in DIR.
    if (positional.size() != 2 || !kinds.contains(positional[1].toLower()) || !from.isValid() || !to.isValid()
        || (output.isEmpty() && positional[1] != u"14")) {
        io.err << Usage;
        return 2;
    }
    // DIR is made absolute so that the builders and the default output path do not depend on the
    // working directory.
    const QString dir = QDir(positional[0]).absolutePath();
    if (!QDir(dir).exists()) {
        io.err << u"form: нет каталога "_s << positional[0] << "\n";
        return 3;
    }
    // Both builders are given DIR's sprav subdirectory, and form 14 takes its template path from
    // it.
    const QString sprav = QDir(dir).filePath(u"sprav"_s);
    if (type == 0)
        type = storedHospitalType(dir);
    // Progress is drawn only when stderr is a terminal, so redirected stderr gets no
    // carriage-return lines.
    const bool terminal = platform::stderrIsTerminal();
    // Each update rewrites one line using \r. With a known total it shows a percentage, so 250 of
    // 1000 shows 25%; otherwise it shows the raw count. The trailing spaces clear any leftover
    // characters.
    const auto progress = [&](const QString &stage, qint64 done, qint64 total) {
        if (!terminal)
            return;
        if (total > 0)
            io.err << '\r' << stage << ": " << (done * 100 / total) << "%   ";
        else
            io.err << '\r' << stage << ": " << done << "   ";
        io.err.flush();
    };
    // Ends the progress line, so that an error or the output path starts on a fresh line.
    const auto endProgress = [&] {
        if (terminal)
            io.err << '\n';
    };

    const QString kind = positional[1].toLower();
    // Form 14 fills an xlsx template, while forms 30 and 14ds are built into a Sheet and then
    // exported.
    if (kind == u"14") {
        reports::Form14Builder builder(dir);
        builder.setProgress(progress);
        const QString templatePath = reports::Form14Builder::templatePath(sprav);
        // The default file name is made from the period and placed in DIR.
        if (output.isEmpty())
            output = QDir(dir).filePath(reports::Form14Builder::resultFileName(from, to));
        spreadsheet::XlsxTemplate book;
        const bool built = builder.build(templatePath, from, to, book);
        // Called whether or not the build succeeded, so a following message starts on its own
        // line.
        endProgress();
        if (!built) {
            // Builder errors may span several lines; they are joined with " / ".
            io.err << u"form: "_s << builder.errorString().replace(u'\n', u" / "_s) << "\n";
            return 3;
        }
        if (!book.saveAs(output)) {
            io.err << u"form: "_s << book.errorString() << "\n";
            return 3;
        }
    } else {
        // type decides the hospital type the builder works for, whether it came from --type or
        // from Init.dbf.
        reports::StatFormBuilder builder(dir, sprav, type);
        builder.setProgress(progress);
        spreadsheet::Sheet sheet;
        const bool built = builder.build(kind == u"30" ? reports::StatForm::Form30 : reports::StatForm::Form14ds, from,
                                         to, sheet);
        endProgress();
        if (!built) {
            io.err << u"form: "_s << builder.errorString().replace(u'\n', u" / "_s) << "\n";
            return 3;
        }
        QString error;
        if (!spreadsheet::XlsxExporter::save(sheet, output, &error)) {
            io.err << u"form: "_s << error << "\n";
            return 3;
        }
    }
    // Prints the workbook's absolute path and returns 0.
    io.out << QFileInfo(output).absoluteFilePath() << "\n";
    return 0;
}

// Registers the form command, its usage line, its help text and runForm.
const cli::CliRegistrar registrar({
    u"form"_s,
    u"form DIR 30|14ds|14 --from dd.mm.yyyy --to dd.mm.yyyy [--type N] [--xlsx OUT]"_s,
    u"builds statistical form 30 (24-hour hospital), 14-ДС (day hospitals) or 14 for the period as the statistical "
    u"forms window does and writes it as an Excel workbook; form 14 goes to F14_ddmmyyyy_ddmmyyyy.xlsx in DIR unless "
    u"--xlsx names another file; prints the workbook's path"_s,
    runForm,
});

} // namespace
