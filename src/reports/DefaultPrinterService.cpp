/*
 * Sends printing to the system's default printer when one is named. Otherwise the user chooses
 * through the message service.
 */
#include "DefaultPrinterService.h"

#include "MessageService.h"

#include <QPrinter>
#include <QPrinterInfo>

namespace reports {

DefaultPrinterService::DefaultPrinterService()
    : m_defaultPrinter([] { return QPrinterInfo::defaultPrinter().printerName(); })
{
}

bool DefaultPrinterService::preparePrinter(QPrinter &printer, QWidget *parent)
{
    const QString name = m_defaultPrinter();
    // An empty name means there is no default printer. The user's choice in the dialog then
    // decides the result, with false meaning cancelled.
    if (name.isEmpty())
        return widgets::MessageService::choosePrinter(parent, &printer);
    printer.setOutputFormat(QPrinter::NativeFormat);
    printer.setPrinterName(name);
    return true;
}

} // namespace reports
