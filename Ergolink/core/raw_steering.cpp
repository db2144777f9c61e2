/*
 * Maps a raw sensor offset to a signed turn, keeping the learned centre in the shared live record
 * between calls.
 */
#include "Ergolink/core/raw_steering.h"

#include "Ergolink/core/external_inputs.h"
#include "Ergolink/core/live_record.h"
#include "Ergolink/core/safe_convert.h"

namespace ergolink {

namespace {

constexpr int kSteerLimit = 128;
constexpr int kCentreNotSet = 999;

}  // namespace

int turnFromRawSteering(int offsetFromCentre) {
    ComStuff& c = g_ComStuff;
    // A first reading of 40 stores -40, so 40 then gives 0 and 50 gives 10 before the dead zone.
    if (c.nSteerOffset == kCentreNotSet) c.nSteerOffset = -offsetFromCentre;
    const int t = applyDeadZone(offsetFromCentre + c.nSteerOffset, c.nDeadZone);
    const int turn = clampedTrunc(static_cast<float>(t) * c.fTurnMultiplier, -kSteerLimit, kSteerLimit);
    return c.bReverseSteering ? -turn : turn;
}

}  // namespace ergolink
