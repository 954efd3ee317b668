/*
 * Builds the form 14 workbook template from a CSV of cells. It reads the cells, lays out one sheet
 * with fixed column widths, frames and formats the form's two tables and its title, and puts each
 * cell's text at its ROW and COL. The sheet is then saved as .xlsx through XlsxExporter.
 */
#include "DemoForm14Template.h"

#include "CsvTable.h"

#include "Sheet.h"
#include "XlsxExporter.h"

#include <QFile>

using namespace Qt::StringLiterals;

namespace db {

bool writeForm14Template(const QString &sourceCsv, const QString &target, QString *error)
{
    QFile file(sourceCsv);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.fileName() + u": "_s + file.errorString();
        return false;
    }
    CsvTable cells;
    QString why;
    if (!CsvTable::parse(QString::fromUtf8(file.readAll()), &cells, &why)) {
        if (error)
            *error = file.fileName() + u": "_s + why;
        return false;
    }
    using spreadsheet::CellFormat;
    using spreadsheet::CellRange;
    spreadsheet::Sheet sheet;
    sheet.setName(u"Ф14"_s);
    sheet.setColumnWidth(1, 12000);
    sheet.setColumnWidth(2, 1300);
    sheet.setColumnWidth(3, 3600);
    for (int col = 4; col <= 31; ++col)
        sheet.setColumnWidth(col, 2300);
    // The two tables of the form: lines with their column headings and numbers, framed.
    for (const CellRange &table : {CellRange::of(7, 1, 221, 31), CellRange::of(251, 1, 322, 29)}) {
        sheet.setBorders(table, true, true);
        // Each table's first two rows are its heading, wrapped and centred, with the top row bold;
        // column 1 below the heading wraps its long line names.
        const CellRange heading = CellRange::of(table.top, table.left, table.top + 1, table.right);
        sheet.setWrap(heading, true);
        sheet.setAlignment(heading, CellFormat::HAlign::Center, CellFormat::VAlign::Center);
        sheet.setBold(CellRange::of(table.top, table.left, table.top, table.right), true);
        sheet.setWrap(CellRange::of(table.top + 2, 1, table.bottom, 1), true);
    }
    // The title spans columns 1 to 20 of row 1 and wraps inside the merged cell.
    sheet.merge(CellRange::of(1, 1, 1, 20));
    sheet.setWrap(CellRange::cell(1, 1), true);
    for (const int row : {1, 3, 222, 250})
        sheet.setBold(CellRange::cell(row, 1), true);
    // Each CSV row is ROW, COL, TEXT; a missing column reads as empty text, and so as 0 for a row
    // or column number.
    for (const QStringList &cell : cells.rows) {
        const int row = cell.value(0).toInt();
        const int col = cell.value(1).toInt();
        sheet.setText(row, col, cell.value(2));
    }
    sheet.pageSetup().orientation = spreadsheet::PageSetup::Orientation::Landscape;
    sheet.pageSetup().fitToWidth = true;
    // The old file is removed first so the exporter writes a new one.
    QFile::remove(target);
    return spreadsheet::XlsxExporter::save(sheet, target, error);
}

} // namespace db
