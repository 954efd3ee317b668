#pragma once

namespace platform {

// The standard error stream goes to a terminal (a user watching), not to a file or a pipe.
bool stderrIsTerminal();

} // namespace platform
