#pragma once

#include "TStac.h"

namespace sheet {

class SheetRules;

// The sheet windows as the stay card opens them for its current sheet: the standard sheet (kind 0) or the
// service sheet (kind 1), each made for the call. True when the window closed with "Сохранить".
staycard::TStac::SheetWindow sheetWindows(db::TData &data, SheetRules &rules);

} // namespace sheet
