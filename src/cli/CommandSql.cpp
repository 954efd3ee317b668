// needs: medarok_localsql
#include "CliCommand.h"

#include <DbfTable.h>
#include <SqlDatabase.h>
#include <XbaseErrorText.h>

#include <QDate>
#include <QDir>
#include <QFileInfo>

namespace {

using localsql::SqlResult;
using localsql::SqlValueType;

// Null and invalid values print as empty text and dates print as dd.MM.yyyy. Doubles print with 15
// significant digits in 'g' form, so 0.1 prints as "0.1" and 1e20 prints as "1e+20". Bools print
// as T or F.
QString plainText(const QVariant &value)
{
    if (value.isNull() || !value.isValid())
        return {};
    switch (value.typeId()) {
    case QMetaType::QDate:
        return value.toDate().toString(QStringLiteral("dd.MM.yyyy"));
    case QMetaType::Double:
        return QString::number(value.toDouble(), 'g', 15);
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("T") : QStringLiteral("F");
    default:
        return value.toString();
    }
}

// A field is quoted only when it holds a comma, a quote, CR or LF. Inner quotes are doubled, so
// a"b becomes "a""b".
QString csvField(const QString &text)
{
    if (!text.contains(u',') && !text.contains(u'"') && !text.contains(u'\n') && !text.contains(u'\r'))
        return text;
    return u'"' + QString(text).replace(u'"', QStringLiteral("\"\"")) + u'"';
}

// The output is a header line of column names followed by one line per row, with every field
// passed through csvField.
void printCsv(const SqlResult &result, QTextStream &out)
{
    QStringList line;
    for (const auto &column : result.columns)
        line.append(csvField(column.name));
    out << line.join(u',') << '\n';
    for (const QVariantList &row : result.rows) {
        line.clear();
        for (const QVariant &value : row)
            line.append(csvField(plainText(value)));
        out << line.join(u',') << '\n';
    }
}

// There are two passes. The first measures each column from its header name and from every cell
// text, with line breaks turned into spaces; the second prints. A row is indexed by column
// position, so it must not hold more values than result.columns.
void printTable(const SqlResult &result, QTextStream &out)
{
    QList<qsizetype> widths;
    for (const auto &column : result.columns)
        widths.append(column.name.size());
    QList<QStringList> texts;
    for (const QVariantList &row : result.rows) {
        QStringList cells;
        for (int i = 0; i < row.size(); ++i) {
            cells.append(plainText(row[i]).replace(u'\n', u' ').replace(u'\r', u' '));
            widths[i] = std::max(widths[i], cells.last().size());
        }
        texts.append(cells);
    }
    auto print = [&](const QStringList &cells) {
        QStringList padded;
        for (int i = 0; i < cells.size(); ++i) {
            const SqlValueType type = result.columns[i].type;
            // Integer and Float columns are right-aligned so digits line up; all other columns are
            // left-aligned.
            const bool number = type == SqlValueType::Integer || type == SqlValueType::Float;
            padded.append(number ? cells[i].rightJustified(widths[i]) : cells[i].leftJustified(widths[i]));
        }
        QString line = padded.join(QStringLiteral(" | "));
        // Padding is trimmed from the end of the line, so a left-aligned last column leaves no
        // trailing spaces.
        while (line.endsWith(u' '))
            line.chop(1);
        out << line << '\n';
    };
    QStringList header;
    for (const auto &column : result.columns)
        header.append(column.name);
    print(header);
    QStringList rule;
    for (qsizetype w : widths)
        rule.append(QString(w, u'-'));
    // Each column gets dashes of its width, joined by "-+-" so the crosses fall under the " | "
    // separators.
    out << rule.join(QStringLiteral("-+-")) << '\n';
    for (const QStringList &cells : texts)
        print(cells);
    out << QStringLiteral("(строк: %1)").arg(result.rows.size()) << '\n';
}

int runSql(const QStringList &args, cli::CliIo &io)
{
    QStringList positional;
    QVariantMap parameters;
    bool csv = false;
    // --csv and --param may appear anywhere among the arguments. --param takes its value either
    // from the next argument or after "--param=", which is 8 characters long.
    for (int i = 0; i < args.size(); ++i) {
        const QString &arg = args[i];
        if (arg == u"--csv") {
            csv = true;
        } else if (arg == u"--param" || arg.startsWith(u"--param=")) {
            const QString assignment = arg == u"--param" ? args.value(++i) : arg.mid(8);
            const qsizetype eq = assignment.indexOf(u'=');
            // A --param given last reads an empty value, and "=5" has an empty name. Both are
            // refused here.
            if (eq <= 0) {
                io.err << "sql: --param wants name=value\n";
                return 2;
            }
            // Given as text: SQLite turns it into a number where it meets a numeric field, and a
            // dd.mm.yyyy text becomes a date.
            parameters.insert(assignment.left(eq).remove(u':'), assignment.mid(eq + 1));
        } else {
            positional.append(arg);
        }
    }
    // Exactly two positional arguments are expected: the directory and the statement.
    if (positional.size() != 2) {
        io.err << "usage: medarok-cli sql DIR \"statement\" [--param name=value ...] [--csv]\n";
        return 2;
    }
    // A statement that names no table would otherwise "succeed" on a directory that is not there.
    if (!QFileInfo(positional[0]).isDir()) {
        io.err << "sql: no directory " << QDir::toNativeSeparators(positional[0]) << '\n';
        return 3;
    }
    localsql::SqlDatabase db(positional[0]);
    const SqlResult result = db.exec(positional[1], parameters);
    // A writing statement mends what a killed writer left in its table first; a reading one writes nothing.
    for (const xbase::DbfRepair &repair : xbase::DbfTable::takeRepairs())
        io.err << xbase::repairText(repair) << '\n';
    if (!result.ok()) {
        // A multi-line error is folded onto one line with " / ".
        io.err << QString(result.errorString()).replace(u'\n', QStringLiteral(" / ")) << '\n';
        return 3;
    }
    // A Select prints its rows, an Alter prints a fixed message, and every other kind prints the
    // number of records changed.
    if (result.kind == localsql::StatementKind::Select) {
        if (csv)
            printCsv(result, io.out);
        else
            printTable(result, io.out);
    } else if (result.kind == localsql::StatementKind::Alter) {
        io.out << QStringLiteral("Структура таблицы изменена") << '\n';
    } else {
        io.out << QStringLiteral("Изменено записей: %1").arg(result.rowsAffected) << '\n';
    }
    return 0;
}

const cli::CliRegistrar registrar(cli::CliCommand{
    QStringLiteral("sql"), QStringLiteral("sql DIR \"statement\" [--param name=value ...] [--csv]"),
    QStringLiteral("runs a local-SQL statement over the DBF files of DIR and prints its rows or the rows changed; a "
                   "--param text is stored as typed and read as a date dd.mm.yyyy only beside a date field or in date "
                   "arithmetic; a stored number or date that cannot be read stops the statement, naming the table, the "
                   "record and the field"),
    runSql});

} // namespace
