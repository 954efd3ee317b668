#pragma once

namespace db {

// The home region's code in the fund's territory coding: its residents are the hospital's local patients.
inline constexpr char16_t kHomeTerritory[] = u"1137";

} // namespace db
