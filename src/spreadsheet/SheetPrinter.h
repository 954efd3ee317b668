#pragma once

#include <QString>

class QPagedPaintDevice;

namespace spreadsheet {

class Sheet;

// Prints a sheet on a paged device (a printer, or a PDF writer): rows that do not fit go to the
// next page, the header and footer are centred on every page with "&P" as the page number, and a
// sheet set to fit the width is scaled down to the page width.
class SheetPrinter
{
public:
    // A4 in the sheet's orientation, with room for the header and footer.
    static void applyPageSetup(const Sheet &sheet, QPagedPaintDevice *device);
    // Prints on the device as it is set up; returns the number of pages, or 0 with error on failure.
    static int print(const Sheet &sheet, QPagedPaintDevice *device, QString *error = nullptr);
};

} // namespace spreadsheet
