#pragma once

class QWidget;

namespace sheet {

// The controls of a sheet window sized to what they hold, so the window stays compact: dates and codes as wide
// as their text, drop-downs by their list rather than their longest name, the treatment-action lists in one row.
void fitSheetControls(QWidget *window);

} // namespace sheet
