#pragma once

class QString;
class QWidget;

namespace db {
class TData;
}

namespace spreadsheet {
class PrintService;
}

namespace reports {

// "Печать" of the stay card: the statistical card of the current stay, one A4 page as a rule, to the printer the
// service sets up.
class StatCardPrint
{
public:
    enum class Result { Printed, Cancelled, Failed };

    static Result printCurrentCard(db::TData &data, spreadsheet::PrintService &service, QWidget *parent,
                                   QString *error);
    // The same for the stay card's button: the default printer, or the printer dialog when there is none; a failure
    // is shown to the user.
    static void bPrintClick(db::TData &data, QWidget *parent);
};

} // namespace reports
