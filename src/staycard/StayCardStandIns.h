#pragma once

namespace staycard {

// Stand-ins for the parts of the stay card that arrive with their own subsystems; each is replaced by the real
// entry point, and until then does nothing a user could mistake for the real work.
struct StayCardStandIns
{
    // The card check: a stand-in that finds nothing, so a card can be saved and left.
    static bool kontrolRecStandIn(int reportClean);
};

} // namespace staycard
