#pragma once

namespace widgets {

// Makes screen readers say a drop-down list's accessible name (the label beside it) as its name and what it
// shows as its value. The toolkit on Unix gives the shown text as the name, so "Профиль коек" would be heard as
// "Терапевтические". Installed once, for every combo box made afterwards; the data-aware lists call it.
void installAccessibleComboBoxes();

} // namespace widgets
