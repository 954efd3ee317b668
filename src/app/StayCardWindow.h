#pragma once

#include "TStac.h"

class TOpenForm;

// The stay card as the main window's mode window: its menu merged into the menu bar, its texts in the status
// line.
class StayCardWindow : public staycard::TStac
{
    Q_OBJECT

public:
    StayCardWindow(db::TData &data, TOpenForm *form);
};
