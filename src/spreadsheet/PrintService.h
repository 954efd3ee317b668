#pragma once

class QPrinter;
class QWidget;

namespace spreadsheet {

// Chooses and sets up the printer for a print job. In the program it shows the printer dialog; tests
// and batch runs put in one that prints to a PDF file without asking.
class PrintService
{
public:
    virtual ~PrintService() = default;
    // False when the user cancelled: nothing is printed.
    virtual bool preparePrinter(QPrinter &printer, QWidget *parent) = 0;
};

} // namespace spreadsheet
