#pragma once

// The steering of the machines that report a raw position (PEAK sensors, the
// Korvane box, the Kinetics trainer): the first reading after a start is
// taken as straight ahead, then the dead zone, the turn multiplier and the
// reverse switch of the rider's settings apply.

namespace ergolink {

// `offsetFromCentre` is the raw reading minus the sensor's nominal centre.
// Sets nSteerOffset on the first reading (while it is 999). The turn is kept
// within the steering range of -128..128.
int turnFromRawSteering(int offsetFromCentre);

}  // namespace ergolink
