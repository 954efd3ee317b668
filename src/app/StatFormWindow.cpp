/*
 * Fits the statistical forms into the main window. Its menu is merged into the form's menu bar,
 * its status texts go to the form, and its progress drives the status-line gauge.
 */
#include "StatFormWindow.h"

#include "OpenForm.h"

#include <QProgressBar>

StatFormWindow::StatFormWindow(db::TData &data, TOpenForm *form) : TStatForm(data)
{
    form->mergeModeMenu(menu());
    connect(this, &TStatForm::statusMessage, form, &TOpenForm::showStatus);
    QProgressBar *gauge = form->statusGauge();
    connect(this, &TStatForm::progress, gauge, [gauge](int value, int maximum) {
        // The range is set anew on each signal, so a run with a different maximum still shows
        // correctly.
        gauge->setRange(0, maximum);
        gauge->setValue(value);
    });
}
