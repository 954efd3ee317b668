#include "DialogPrintService.h"

#include <QPrintDialog>
#include <QPrinter>

namespace spreadsheet {

bool DialogPrintService::preparePrinter(QPrinter &printer, QWidget *parent)
{
    QPrintDialog dialog(&printer, parent);
    return dialog.exec() == QDialog::Accepted;
}

} // namespace spreadsheet
