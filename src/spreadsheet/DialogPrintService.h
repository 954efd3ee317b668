#pragma once

#include "PrintService.h"

#include <QString>

namespace spreadsheet {

// The printer dialog, shown through the program's message service (tests script its answer).
class DialogPrintService : public PrintService
{
public:
    DialogPrintService() = default;
    // The dialog starts on printing to this PDF file; the user may still choose a printer.
    explicit DialogPrintService(const QString &pdfFileName) : m_pdfFileName(pdfFileName) {}

    bool preparePrinter(QPrinter &printer, QWidget *parent) override;

private:
    QString m_pdfFileName;
};

} // namespace spreadsheet
