#pragma once

#include <QObject>

class QProgressBar;
class QWidget;

namespace db {
class TData;
}

namespace registry {

class TRPrint;
class TSReestr;

// The registry from the main menu: the dialog asks for the period and the payer, the sheet is compiled with
// the main window's gauge showing how far it got, and the print window shows it. Both windows live as long as
// the main window, so the print window keeps the last registry.
class RegistryCompilation : public QObject
{
    Q_OBJECT

public:
    // The windows are children of `mainWindow`.
    RegistryCompilation(db::TData &data, QWidget *mainWindow);

    void run(QProgressBar *gauge);

    TSReestr *dialog() const { return m_dialog; }
    TRPrint *printWindow() const { return m_print; }

private:
    db::TData &m_data;
    QWidget *m_mainWindow;
    TSReestr *m_dialog;
    TRPrint *m_print;
};

} // namespace registry
