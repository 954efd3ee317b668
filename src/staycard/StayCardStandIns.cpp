#include "StayCardStandIns.h"

namespace staycard {

bool StayCardStandIns::kontrolRecStandIn(int /*reportClean*/)
{
    return true;
}

} // namespace staycard
