// needs: medarok_spreadsheet
#include "CliCommand.h"

#include "CellRange.h"
#include "FormulaEvaluator.h"
#include "Sheet.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// Computes a formula the way a sheet cell does and prints what the cell would show. Cells the formula
// reads are given as CELL=VALUE; a value that reads as a number is a number, anything else is text.
int runSheetEval(const QStringList &args, cli::CliIo &io)
{
    if (args.isEmpty()) {
        io.err << "usage: medarok-cli sheet-eval FORMULA [CELL=VALUE ...]\n";
        return 2;
    }
    spreadsheet::Sheet sheet;
    for (const QString &given : args.mid(1)) {
        const qsizetype equals = given.indexOf(u'=');
        int row = 0;
        int col = 0;
        if (equals < 0 || !spreadsheet::CellRange::parseCell(given.left(equals), &row, &col) ||
            (row == spreadsheet::MaxRows && col == spreadsheet::MaxColumns)) {
            io.err << "sheet-eval: not a cell assignment: " << given << "\n";
            return 2;
        }
        const QString value = given.mid(equals + 1);
        double number = 0.0;
        if (spreadsheet::FormulaEvaluator::textToNumber(value, &number))
            sheet.setNumber(row, col, number);
        else
            sheet.setText(row, col, value);
    }
    // The formula takes the sheet's last cell, which leaves every other cell to the assignments.
    QString error;
    const bool parsed = sheet.setFormula(spreadsheet::MaxRows, spreadsheet::MaxColumns, args.first(), &error);
    io.out << sheet.shownText(spreadsheet::MaxRows, spreadsheet::MaxColumns) << "\n";
    if (!parsed) {
        io.err << "sheet-eval: " << error << "\n";
        return 1;
    }
    return 0;
}

const cli::CliRegistrar registrar({
    u"sheet-eval"_s,
    u"sheet-eval FORMULA [CELL=VALUE ...]"_s,
    u"compute a spreadsheet formula over the given cells and print what the cell shows"_s,
    runSheetEval,
});

} // namespace
