#pragma once

#include "engine/riders/rider_random.h"

#include <optional>
#include <span>

namespace mv2::riders {

// What the course world works out when it spreads the traffic over its paths.

// A random slot r, 1 <= r < slotCount, at least `minGap` slots away from every slot
// in `taken` (cars keep two slots apart, walkers one). A slot drawn that is too close
// gives way to the next one that is free, counting on round the range, so the
// search ends after one round: nullopt when no slot is left.
std::optional<int> ChooseTrafficSlot(RiderRandom& random, int slotCount, std::span<const int> taken, int minGap);

// How many of `vehicles` a path carries: at most one per `feetPerVehicle` of its
// length, scaled by its density percent. 0 for a path without length.
int TrafficBudget(int vehicles, float pathLength, float feetPerVehicle, int densityPercent);

}  // namespace mv2::riders
