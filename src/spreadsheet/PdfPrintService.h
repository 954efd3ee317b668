#pragma once

#include "PrintService.h"

#include <QString>

namespace spreadsheet {

// Prints to a PDF file without a dialog.
class PdfPrintService : public PrintService
{
public:
    explicit PdfPrintService(const QString &fileName) : m_fileName(fileName) {}
    bool preparePrinter(QPrinter &printer, QWidget *parent) override;

private:
    QString m_fileName;
};

} // namespace spreadsheet
