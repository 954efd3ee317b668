#pragma once

#include "Sheet.h"

#include <QDialog>

#include <memory>

namespace spreadsheet {
class PrintService;
}

namespace Ui {
class TRPrint;
}

namespace registry {

// The registry print window: the compiled sheet, saved as an Excel workbook or printed. The sheet stays with the
// window between compilations.
class TRPrint : public QDialog
{
    Q_OBJECT

public:
    explicit TRPrint(QWidget *parent = nullptr);
    ~TRPrint() override;

    spreadsheet::Sheet &sheet() { return m_sheet; }
    // Shows the sheet as it is now.
    void refresh();
    // Where the save dialog opens.
    void setStartDirectory(const QString &directory) { m_startDirectory = directory; }
    // The printer chooser; the program's printer dialog unless replaced.
    void setPrintService(std::unique_ptr<spreadsheet::PrintService> service);

    void bSaveClick();
    void bPrintClick();

private:
    std::unique_ptr<Ui::TRPrint> m_ui;
    spreadsheet::Sheet m_sheet;
    QString m_startDirectory;
    std::unique_ptr<spreadsheet::PrintService> m_printService;
};

} // namespace registry
