#pragma once

#include <QString>

namespace spreadsheet {

// Page setup kept with a sheet. Header and footer texts use the spreadsheet codes "&P" (page number),
// "&N" (number of pages) and "&&" (an ampersand); they are centred on the page.
struct PageSetup
{
    enum class Orientation { Portrait, Landscape };

    QString header;
    QString footer;
    Orientation orientation = Orientation::Portrait;
    // A sheet wider than the page is scaled down to the page width instead of printing extra columns
    // of pages.
    bool fitToWidth = false;

    // Expands the codes for one page.
    static QString expand(const QString &pattern, int page, int pageCount);
};

} // namespace spreadsheet
