/*
 * Builds the empty registry sheet from nothing: page setup, column widths, the heading lines, and
 * three rows of column headings with merged blocks, borders and centring. The cells for the
 * institution, the period and the payer are merged and formatted here but left empty for the
 * compilation to fill. The sheet is cleared first, so nothing from an earlier registry survives,
 * and its last row is set to the heading's last row.
 */
#include "RegistryTemplate.h"

#include "Sheet.h"

using namespace Qt::Literals::StringLiterals;
using spreadsheet::CellFormat;
using spreadsheet::CellRange;

namespace registry {

void RegistryTemplate::setUp(spreadsheet::Sheet &sheet)
{
    // Clearing first is what lets setUp run on a sheet that already holds a registry, with its
    // texts and merges.
    sheet.clear();
    sheet.setName(u"Sheet1"_s);
    auto &page = sheet.pageSetup();
    page.orientation = spreadsheet::PageSetup::Orientation::Landscape;
    page.header.clear();
    page.footer = u"Страница &P"_s;
    page.fitToWidth = true;

    // Widths in 1/256 of a digit's width.
    const int widths[Columns] = {5, 16, 18, 8, 9, 7, 5, 6, 24, 15, 8, 9, 9, 8, 9, 9, 8, 9, 9};
    // Columns are numbered from 1 while the array starts at 0. For example, column 9 takes
    // widths[8] = 24, stored as 24 * 256 = 6144.
    for (int col = 1; col <= Columns; ++col)
        sheet.setColumnWidth(col, widths[col - 1] * 256);

    // The caption sits in column 2, and the institution's own cell starts at column 4 of the same
    // row.
    sheet.setText(1, 2, u"Наименование учреждения"_s);
    // The institution cell spans columns 4 to 12 of row 1, the same span that is made bold with
    // the caption.
    sheet.merge(CellRange::of(InstitutionRow, InstitutionColumn, InstitutionRow, 12));
    sheet.setBold(CellRange::of(1, 1, 1, 12), true);

    sheet.setText(2, 1,
                  u"Реестр пролеченных больных, на койках круглосуточного пребывания\n"
                  u"за счет средств бюджета, платных услуг и прочих источников"_s);
    // The two-line title spans all 19 columns. It needs wrap to show its embedded line break.
    sheet.merge(CellRange::of(2, 1, 2, Columns));
    sheet.setBold(CellRange::cell(2, 1), true);
    sheet.setWrap(CellRange::cell(2, 1), true);
    sheet.setAlignment(CellRange::cell(2, 1), CellFormat::HAlign::Center, CellFormat::VAlign::Center);
    // The period line on row 4 is merged across the full width and aligned to the bottom. It stays
    // empty until a compilation writes it.
    sheet.merge(CellRange::of(PeriodRow, PeriodColumn, PeriodRow, Columns));
    sheet.setAlignment(CellRange::cell(PeriodRow, PeriodColumn), CellFormat::HAlign::Center,
                       CellFormat::VAlign::Bottom);
    sheet.setText(6, 1, u"Вид оплаты: "_s);
    sheet.merge(CellRange::of(6, 1, 6, 2));
    sheet.setAlignment(CellRange::cell(6, 1), CellFormat::HAlign::Right, CellFormat::VAlign::Bottom);
    // The payer cell covers columns 3 to 5 of row 6 and is bold. The label before it is merged
    // over columns 1 to 2 and right-aligned, so the two read as one phrase.
    sheet.merge(CellRange::of(PaymentRow, PaymentColumn, PaymentRow, 5));
    sheet.setBold(CellRange::cell(PaymentRow, PaymentColumn), true);

    // Each entry is a block of cells with the text for its top-left cell. The entry without text
    // only merges row 8 over columns 6 to 10, above the bed-day, profile and result headings.
    const struct
    {
        int row, col, lastRow, lastCol;
        const char16_t *text;
    } headings[] = {
        {8, 1, 10, 1, u"№\nп/п"},
        {8, 2, 10, 2, u"Вид\nсерия,\nномер\nдокумента"},
        {8, 3, 10, 3, u"Фамилия И.О.\nдата рождения"},
        {8, 4, 8, 5, u"Основное заболевание"},
        {8, 6, 8, 10, nullptr},
        {9, 4, 10, 4, u"Шифр\nМКБ-10"},
        {9, 5, 10, 5, u"Шифр\nМЭС"},
        {9, 6, 9, 8, u"Проведено выписанными койко-дней"},
        {9, 9, 10, 9, u"Профиль\nкоек"},
        {9, 10, 10, 10, u"Результат\nлечения"},
        {10, 6, 10, 6, u"Факт"},
        {10, 7, 10, 7, u"по\nМЭС"},
        {10, 8, 10, 8, u"в т.ч.\nсверх\nМЭС"},
    };
    for (const auto &h : headings) {
        // Only blocks larger than one cell are merged. Single cells such as row 10, column 6 only
        // get their text.
        if (h.lastRow > h.row || h.lastCol > h.col)
            sheet.merge(CellRange::of(h.row, h.col, h.lastRow, h.lastCol));
        if (h.text)
            sheet.setText(h.row, h.col, QString::fromUtf16(h.text));
    }
    // These are three groups of three columns for the accompanying diseases. Column 11 gives
    // number 1, 14 gives 2 and 17 gives 3, by (col - 11) / 3 + 1. Each title merges rows 8 to 9
    // over its three columns, and the last group ends at column 19.
    for (const int col : {11, 14, 17}) {
        const QString number = QString::number((col - 11) / 3 + 1);
        sheet.setText(8, col, u"Сопутствующее\nзаболевание №"_s + number);
        sheet.merge(CellRange::of(8, col, 9, col + 2));
        sheet.setText(10, col, u"Шифр\nМКБ-10"_s);
        sheet.setText(10, col + 1, u"Шифр\nМЭС"_s);
        sheet.setText(10, col + 2, u"Код\nлечебных\nдействий"_s);
    }
    // Borders, wrap and centring are applied to the whole heading block, rows 8 to 10, once all
    // its texts and merges are in place.
    const CellRange heading = CellRange::of(8, 1, 10, Columns);
    sheet.setBorders(heading, true, true);
    sheet.setWrap(heading, true);
    sheet.setAlignment(heading, CellFormat::HAlign::Center, CellFormat::VAlign::Center);
    // Sets the sheet's last row to 10, the heading's last row, just above FirstDataRow.
    sheet.setLastRow(FirstDataRow - 1);
}

} // namespace registry
