#pragma once

#include <QString>

class QWidget;

namespace spreadsheet {

class PrintService;
class Sheet;

// Prints a sheet the way the forms and registries do: the page setup of the sheet goes to the printer,
// the service lets the user choose the printer (or picks one), then the pages are printed.
class SheetPrintJob
{
public:
    enum class Result { Printed, Cancelled, Failed };

    static Result print(const Sheet &sheet, PrintService &service, QWidget *parent = nullptr, QString *error = nullptr);
};

} // namespace spreadsheet
