#pragma once

#include "PrintService.h"

#include <QString>

#include <functional>

namespace reports {

// Prints straight to the system's default printer; where none is configured the printer dialog is offered
// instead (with printing to a PDF file among its choices), through the program's message service.
class DefaultPrinterService : public spreadsheet::PrintService
{
public:
    // The default printer's name, empty when there is none; the system's by default.
    using DefaultPrinter = std::function<QString()>;

    DefaultPrinterService();
    explicit DefaultPrinterService(DefaultPrinter defaultPrinter) : m_defaultPrinter(std::move(defaultPrinter)) {}

    bool preparePrinter(QPrinter &printer, QWidget *parent) override;

private:
    DefaultPrinter m_defaultPrinter;
};

} // namespace reports
