/*
 * Draws a free slot for a vehicle and limits how many a path may carry; the slots already taken
 * come from the caller.
 */
#include "engine/riders/traffic_placement.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace mv2::riders {

std::optional<int> ChooseTrafficSlot(RiderRandom& random, int slotCount, std::span<const int> taken, int minGap) {
    const int choices = slotCount - 1;  // slots 1 .. slotCount - 1
    if (choices <= 0) return std::nullopt;
    const auto isFree = [&](int slot) {
        return std::none_of(taken.begin(), taken.end(), [&](int t) { return std::abs(slot - t) < minGap; });
    };
    const int first = random.Below(choices);
    for (int step = 0; step < choices; ++step) {
        // With 6 slots and a first draw of 3 the order is 4, 5, 1, 2, 3; slot 0 is not offered.
        const int slot = 1 + (first + step) % choices;
        if (isFree(slot)) return slot;
    }
    return std::nullopt;
}

int TrafficBudget(int vehicles, float pathLength, float feetPerVehicle, int densityPercent) {
    if (!(pathLength > 0) || !(feetPerVehicle > 0) || vehicles <= 0 || densityPercent <= 0) return 0;
    const float room = std::floor(pathLength / feetPerVehicle);
    // Compared as floats first, so a huge room is not cast to int.
    const int capped = room < static_cast<float>(vehicles) ? static_cast<int>(room) : vehicles;
    return static_cast<int>(static_cast<long long>(capped) * densityPercent / 100);
}

}  // namespace mv2::riders
