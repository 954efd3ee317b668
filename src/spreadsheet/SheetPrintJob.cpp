/*
 * Runs one print job. The sheet's page setup goes to a high-resolution printer before the service
 * prepares it, so the service starts from the sheet's orientation and margins. A job in which no
 * page was printed counts as failed.
 */
#include "SheetPrintJob.h"

#include "PrintService.h"
#include "Sheet.h"
#include "SheetPrinter.h"

#include <QPrinter>

namespace spreadsheet {

SheetPrintJob::Result SheetPrintJob::print(const Sheet &sheet, PrintService &service, QWidget *parent, QString *error)
{
    QPrinter printer(QPrinter::HighResolution);
    SheetPrinter::applyPageSetup(sheet, &printer);
    if (!service.preparePrinter(printer, parent))
        return Result::Cancelled;
    // SheetPrinter returns 0 only when the painter could not start on the printer.
    return SheetPrinter::print(sheet, &printer, error) > 0 ? Result::Printed : Result::Failed;
}

} // namespace spreadsheet
