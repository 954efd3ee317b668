/*
 * Reads the CSV demo format. parseCsv() splits the text into rows of cells while honouring double
 * quotes. parse() strips a byte-order mark, turns the first row into field definitions through
 * fieldsFromSpecs(), and checks that every other row has exactly one cell per field.
 */
#include "CsvTable.h"

#include "TableLayouts.h"

namespace db {

QList<QStringList> CsvTable::parseCsv(const QString &text)
{
    QList<QStringList> lines;
    QStringList row;
    QString cell;
    bool quoted = false;
    bool any = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // Inside quotes, commas and line breaks are part of the cell text, and a doubled quote
        // stands for one quote: "a""b" gives a"b.
        if (quoted) {
            if (c == u'"' && i + 1 < text.size() && text.at(i + 1) == u'"') {
                cell += u'"';
                ++i;
            } else if (c == u'"') {
                quoted = false;
            } else {
                cell += c;
            }
            continue;
        }
        if (c == u'"') {
            quoted = true;
            any = true;
        } else if (c == u',') {
            row << cell;
            cell.clear();
            any = true;
        } else if (c == u'\n' || c == u'\r') {
            // CR LF counts as a single line break, and an empty line, with no quote, comma or
            // character, produces no row.
            if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n')
                ++i;
            if (any || !cell.isEmpty()) {
                row << cell;
                lines << row;
            }
            row.clear();
            cell.clear();
            any = false;
        } else {
            cell += c;
            any = true;
        }
    }
    // This flushes the last line, which needs no trailing newline.
    if (any || !cell.isEmpty()) {
        row << cell;
        lines << row;
    }
    return lines;
}

bool CsvTable::parse(const QString &text, CsvTable *table, QString *error)
{
    QString source = text;
    if (source.startsWith(QChar(0xFEFF)))
        source.remove(0, 1);
    const QList<QStringList> lines = parseCsv(source);
    if (lines.isEmpty()) {
        *error = QStringLiteral("empty file");
        return false;
    }
    table->fields = fieldsFromSpecs(lines.first(), error);
    if (table->fields.isEmpty())
        return false;
    table->rows = lines.mid(1);
    for (qsizetype i = 0; i < table->rows.size(); ++i) {
        if (table->rows[i].size() != table->fields.size()) {
            *error = QStringLiteral("line %1: %2 values for %3 fields")
                         .arg(i + 2)
                         .arg(table->rows[i].size())
                         .arg(table->fields.size());
            return false;
        }
    }
    return true;
}

} // namespace db
