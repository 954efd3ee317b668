#pragma once

#include "TStac.h"

namespace sheet {

class SheetRules;

// The sheet windows as the stay card opens them for its current sheet: the standard sheet (kind 0) or the
// service sheet (kind 1), each made for the call. True when the window closed with "Сохранить". A new service
// sheet given up takes the services already saved under it along.
staycard::TStac::SheetWindow sheetWindows(db::TData &data, SheetRules &rules);

} // namespace sheet
