#include "PlatformInfo.h"

namespace platform {

QString buildVersion()
{
    return QStringLiteral(MEDAROK_VERSION);
}

} // namespace platform
