#pragma once

#include "ModeWindow.h"
#include "TStac.h"

class TOpenForm;

// The stay card as the main window's mode window: its menu merged into the menu bar, its texts in the status
// line, its unsaved work asked about when the program closes.
class StayCardWindow : public staycard::TStac, public ModeWindow
{
    Q_OBJECT

public:
    StayCardWindow(db::TData &data, TOpenForm *form);

    bool hasUnsavedWork() const override { return TStac::hasUnsavedWork(); }
    void saveWork() override { bSaveClick(); }
};
