/*
 * Fits the stay card into the main window. It adds card printing, the merged menu and status
 * texts, and forwards the institution-level refresh to the form.
 */
#include "StayCardWindow.h"

#include "OpenForm.h"
#include "StatCardPrint.h"

StayCardWindow::StayCardWindow(db::TData &data, TOpenForm *form) : TStac(data)
{
    setCardPrint([&data](QWidget *parent) { reports::StatCardPrint::bPrintClick(data, parent); });
    form->mergeModeMenu(menu());
    connect(this, &TStac::statusMessage, form, &TOpenForm::showStatus);
    connect(this, &TStac::institutionLevelRefresh, form, &TOpenForm::updateInstitutionLevel);
}
