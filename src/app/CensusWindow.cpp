/*
 * Builds the daily census window and adds its menu to the main window.
 */
#include "CensusWindow.h"

#include "OpenForm.h"

CensusWindow::CensusWindow(db::TData &data, TOpenForm *form) : TToDay(data)
{
    form->mergeModeMenu(menu());
}
