/*
 * Prints the current stay's statistical card. The card is prepared first, then a high-resolution
 * printer gets the card's page layout, the print service may reconfigure it or cancel, and the
 * painter draws the card. A failure carries a message in *error, while a cancellation carries
 * none.
 */
#include "StatCardPrint.h"

#include "DefaultPrinterService.h"
#include "FailureReport.h"
#include "StatCardPainter.h"
#include "StatCardReport.h"

#include <QPrinter>

using namespace Qt::Literals::StringLiterals;

namespace reports {

StatCardPrint::Result StatCardPrint::printCurrentCard(db::TData &data, spreadsheet::PrintService &service,
                                                      QWidget *parent, QString *error)
{
    // When preparing the card fails, PrepareReport is given the error pointer and the result is
    // Failed.
    const auto card = StatCardReport::PrepareReport(data, error);
    if (!card)
        return Result::Failed;
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(StatCard::headings().join(u' '));
    printer.setPageLayout(StatCardPainter::pageLayout());
    if (!service.preparePrinter(printer, parent))
        return Result::Cancelled;
    // The dialog may have offered another paper; the card is laid out for A4 portrait.
    printer.setPageLayout(StatCardPainter::pageLayout());
    // A painter result of 0 is taken to mean the job never started.
    if (StatCardPainter::paint(*card, printer) == 0) {
        if (error)
            *error = u"Не удалось начать печать на принтере "_s + printer.printerName();
        return Result::Failed;
    }
    return Result::Printed;
}

void StatCardPrint::bPrintClick(db::TData &data, QWidget *parent)
{
    DefaultPrinterService service;
    QString error;
    // Only Failed reaches the user. Printed and Cancelled pass silently.
    if (printCurrentCard(data, service, parent, &error) == Result::Failed)
        forms::reportFailure(parent, error);
}

} // namespace reports
