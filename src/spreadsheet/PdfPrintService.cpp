/*
 * Sets the printer to write a PDF file under the stored name, with no dialog and no way to cancel.
 */
#include "PdfPrintService.h"

#include <QPrinter>

namespace spreadsheet {

bool PdfPrintService::preparePrinter(QPrinter &printer, QWidget *)
{
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(m_fileName);
    return true;
}

} // namespace spreadsheet
