#pragma once

class QWidget;

namespace widgets {

// Gives each control under `root` that a label names (its buddy) and that has no accessible name of its own
// the label's text, so that screen readers say what the staff read beside it. The toolkit finds a buddy label
// only beside the control, which misses controls set in a box of their own.
void nameControlsAfterLabels(QWidget *root);

} // namespace widgets
