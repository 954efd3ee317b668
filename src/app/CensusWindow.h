#pragma once

#include "TToDay.h"

class TOpenForm;

// The daily census as the main window's mode window, its menu merged into the menu bar.
class CensusWindow : public census::TToDay
{
    Q_OBJECT

public:
    CensusWindow(db::TData &data, TOpenForm *form);
};
