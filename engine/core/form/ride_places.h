#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace mv2::core {

inline constexpr int kRideSlots = 32;

// The race places of the riders in slot order: 1 the leader, 0 no rider. A rider
// ranks ahead of the existing riders before it whose session distance is strictly
// smaller, and takes the best of their places; it pushes them one place down. Equal
// distances keep the lower slot ahead. Places run 1..n over the n riders there are,
// whichever slots are empty. `leader` receives, when given, the slot of the rider who
// took place 1 last (the leader once all are ranked), or -1 without riders.
std::array<int32_t, kRideSlots> RankRiders(const std::array<std::optional<float>, kRideSlots>& sessionDistances,
                                           int* leader = nullptr);

}  // namespace mv2::core
