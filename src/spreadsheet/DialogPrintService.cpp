/*
 * Prepares the given printer through the program's printer dialog. When a PDF file name was given,
 * the printer is first set to PDF output into that file. The dialog's answer is the result.
 */
#include "DialogPrintService.h"

#include "MessageService.h"

#include <QPrinter>

namespace spreadsheet {

bool DialogPrintService::preparePrinter(QPrinter &printer, QWidget *parent)
{
    if (!m_pdfFileName.isEmpty()) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(m_pdfFileName);
    }
    return widgets::MessageService::choosePrinter(parent, &printer);
}

} // namespace spreadsheet
