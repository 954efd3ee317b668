#pragma once

class QWidget;

namespace db {
class TData;
}
namespace staycard {
class Tkontr;
}

namespace sheet {

// The controls of a sheet window sized to what they hold, so the window stays compact: dates and codes as wide
// as their text, drop-downs by their list rather than their longest name, the treatment-action lists in one row.
void fitSheetControls(QWidget *window);

// Gives the data the texts still being typed in the window's edits, before its closing checks read them.
void commitTypedEdits(QWidget *window);

// The check results window of a sheet window; its discard gives up the card's unsaved changes.
staycard::Tkontr *makeCheckResults(QWidget *window, db::TData &data);

} // namespace sheet
