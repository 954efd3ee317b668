#pragma once

#include "PrintService.h"

namespace spreadsheet {

// The printer dialog.
class DialogPrintService : public PrintService
{
public:
    bool preparePrinter(QPrinter &printer, QWidget *parent) override;
};

} // namespace spreadsheet
