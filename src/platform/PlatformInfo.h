#pragma once

#include <QString>

namespace platform {

// Version of this build, major.minor.release.
QString buildVersion();

} // namespace platform
