#pragma once

#include "TStatForm.h"

class TOpenForm;

// The statistical forms as the main window's mode window: its menu in the menu bar, its progress on the status
// line's gauge.
class StatFormWindow : public reports::TStatForm
{
    Q_OBJECT

public:
    StatFormWindow(db::TData &data, TOpenForm *form);
};
