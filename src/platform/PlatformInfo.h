#pragma once

#include <QString>

namespace platform {

// Version of this build, major.minor.release.
QString buildVersion();

// No process of that number runs any more (false when that cannot be told).
bool processGone(qint64 pid);

} // namespace platform
