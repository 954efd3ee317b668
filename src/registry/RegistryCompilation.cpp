/*
 * Drives one registry run. It shows TSReestr, adds TData's hospital type to the request, and
 * compiles into the print window's sheet while the gauge tracks progress. It then reports no data
 * or a failure, or opens the print window. Both windows are made once in the constructor as
 * children of the main window and reused on every run.
 */
#include "RegistryCompilation.h"

#include "RegistryCompiler.h"
#include "TRPrint.h"
#include "TSReestr.h"

#include "FailureReport.h"
#include "MessageService.h"
#include "TData.h"

#include <QApplication>
#include <QProgressBar>

using widgets::MessageService;

namespace registry {

RegistryCompilation::RegistryCompilation(db::TData &data, QWidget *mainWindow)
    : QObject(mainWindow), m_data(data), m_mainWindow(mainWindow), m_dialog(new TSReestr(data, mainWindow)),
      m_print(new TRPrint(mainWindow))
{
}

void RegistryCompilation::run(QProgressBar *gauge)
{
    if (MessageService::execDialog(m_dialog) != QDialog::Accepted)
        return;
    RegistryRequest request = m_dialog->request();
    request.hospitalType = m_data.hospitalType();

    if (gauge) {
        gauge->setRange(0, 100);
        gauge->setValue(0);
        gauge->setVisible(true);
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The gauge is updated only when the percent changes, so events are processed about a hundred
    // times at most, however many stays there are. User input is left queued until compiling ends.
    const auto result = RegistryCompiler(m_data).compile(request, m_print->sheet(), [gauge](int percent) {
        if (gauge && gauge->value() != percent) {
            gauge->setValue(percent);
            // The window keeps painting while the rows are written.
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        }
    });
    QApplication::restoreOverrideCursor();
    if (gauge) {
        gauge->setValue(0);
        gauge->setVisible(false);
    }
    switch (result.outcome) {
    case RegistryCompiler::Outcome::NoData:
        MessageService::information(m_mainWindow, RegistryCompiler::noDataMessage());
        return;
    case RegistryCompiler::Outcome::Failed:
        // The view is refreshed to show the sheet as compile left it, but the print window is not
        // opened.
        m_print->refresh();
        forms::reportFailure(m_mainWindow, result.error);
        return;
    case RegistryCompiler::Outcome::Compiled:
        break;
    }
    m_print->setStartDirectory(m_data.dataDir());
    m_print->refresh();
    MessageService::execDialog(m_print);
}

} // namespace registry
