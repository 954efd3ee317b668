#include "StayCardWindow.h"

#include "OpenForm.h"

StayCardWindow::StayCardWindow(db::TData &data, TOpenForm *form) : TStac(data)
{
    form->mergeModeMenu(menu());
    connect(this, &TStac::statusMessage, form, &TOpenForm::showStatus);
    connect(this, &TStac::institutionLevelRefresh, form, &TOpenForm::updateInstitutionLevel);
}
