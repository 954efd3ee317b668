#pragma once

namespace xbase {

// Lets a crash test kill the process at a named point of a write, as `kill -9` would: with the environment
// variable MEDAROK_CRASH_AT set to "name" (or "name:N" for its N-th passage). Built only with
// MEDAROK_CRASH_POINTS; otherwise it does nothing.
void crashPoint(const char *name);

} // namespace xbase
