/*
 * Lays out the printed census on a spreadsheet sheet. Rows 1 and 2 hold the heading and the
 * department line. The multi-level title block starts at row 4, and neighbouring columns that
 * share a title prefix get one merged cell. The model's rows follow, the closing line included,
 * taken from CensusModel::text so the print matches the screen. Borders, column widths, landscape
 * orientation and fit-to-width finish the page.
 */
#include "CensusPrint.h"

#include "CensusModel.h"
#include "MultiTitleHeaderView.h"

#include "Sheet.h"

using namespace Qt::Literals::StringLiterals;

namespace census {

QString CensusPrint::textAbove(const QString &department, const QDate &day)
{
    // Padding or cutting the name to exactly 100 characters puts " за " and the date at the same
    // position for every department.
    return u"Отделение: "_s + department.leftJustified(100, u' ', true) + u" за "_s + day.toString(u"dd.MM.yyyy"_s);
}

spreadsheet::Sheet CensusPrint::sheet(const CensusModel &model, const Heading &heading)
{
    using spreadsheet::CellFormat;
    using spreadsheet::CellRange;
    spreadsheet::Sheet sheet;
    const int columns = model.columnCount();
    QList<QStringList> titles;
    // The title block is as deep as the deepest title. A round-the-clock census has four-level
    // titles such as N6, so its block fills rows 4 to 7.
    int levels = 1;
    for (int c = 0; c < columns; ++c) {
        titles << model.columnList().at(c).title.split(widgets::MultiTitleHeaderView::separator());
        levels = std::max(levels, int(titles.last().size()));
    }

    // The page header and the text above the grid.
    sheet.setText(1, 1, (heading.institution + u" "_s + heading.typeWords).trimmed());
    sheet.merge(CellRange{1, 1, 1, columns});
    sheet.setBold(CellRange{1, 1, 1, columns}, true);
    sheet.setAlignment(CellRange{1, 1, 1, columns}, CellFormat::HAlign::Center, CellFormat::VAlign::Center);
    sheet.setText(2, 1, textAbove(heading.department, heading.day));
    sheet.merge(CellRange{2, 1, 2, columns});

    // Titles: an upper level shared by neighbouring columns is one merged cell; a column's own title takes the rest
    // of the levels below it.
    const int top = 4;
    for (int c = 0; c < columns; ++c) {
        const QStringList &own = titles.at(c);
        for (int level = 0; level < own.size(); ++level) {
            const bool last = level == own.size() - 1;
            const int row = top + level;
            const QStringList prefix = own.mid(0, level + 1);
            // If the previous column has this same prefix, and the level is not its last one, that
            // column's merged cell already covers this one. A column's own last level never
            // continues, so it always gets its own cell.
            const bool continues = c > 0 && !last && titles.at(c - 1).size() - 1 > level &&
                                   titles.at(c - 1).mid(0, level + 1) == prefix;
            if (continues)
                continue;
            int right = c;
            // The cell extends right over each following column that has the same prefix and still
            // has levels below it.
            while (!last && right + 1 < columns && titles.at(right + 1).size() - 1 > level &&
                   titles.at(right + 1).mid(0, level + 1) == prefix)
                ++right;
            sheet.setText(row, c + 1, own.at(level).trimmed());
            // A column's own title reaches down to the bottom of the block. koiki_lst, with one
            // level out of four, fills rows 4 to 7; N3's own title fills rows 5 to 7 under the
            // shared movement cell at row 4.
            const int bottom = last ? top + levels - 1 : row;
            if (right > c || bottom > row)
                sheet.merge(CellRange{row, c + 1, bottom, right + 1});
        }
    }
    const CellRange titleBlock{top, 1, top + levels - 1, columns};
    sheet.setWrap(titleBlock, true);
    sheet.setAlignment(titleBlock, CellFormat::HAlign::Center, CellFormat::VAlign::Center);

    const int first = top + levels;
    for (int r = 0; r < model.rowCount(); ++r)
        for (int c = 0; c < columns; ++c) {
            const QString text = model.text(r, c);
            // Column 0 stays text, so the closing label survives. Every other cell is stored as a
            // number parsed from the shown text.
            if (c == 0)
                sheet.setText(first + r, c + 1, text);
            else
                sheet.setNumber(first + r, c + 1, text.toDouble());
        }
    // The last row written is the model's closing line, and it is made bold.
    const int last = first + model.rowCount() - 1;
    sheet.setBold(CellRange{last, 1, last, columns}, true);
    sheet.setBorders(CellRange{top, 1, last, columns}, true, true);

    sheet.setColumnWidth(1, 44 * 256);
    for (int c = 2; c <= columns; ++c)
        sheet.setColumnWidth(c, 11 * 256);
    sheet.pageSetup().orientation = spreadsheet::PageSetup::Orientation::Landscape;
    sheet.pageSetup().fitToWidth = true;
    return sheet;
}

} // namespace census
