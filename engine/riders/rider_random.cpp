/*
 * Yields 15-bit pseudo-random values from a 32-bit state that wraps on unsigned overflow, and
 * hands callers either a borrowed generator or a default built on first use.
 */
#include "engine/riders/rider_random.h"

#include <ctime>

namespace mv2::riders {
namespace {
RiderRandom* g_random = nullptr;
}

RiderRandom& RiderRandom::Get() {
    static LinearRiderRandom fallback;
    return g_random ? *g_random : fallback;
}

void RiderRandom::Set(RiderRandom* random) { g_random = random; }

int LinearRiderRandom::Next() {
    state_ = state_ * 214013u + 2531011u;
    return static_cast<int>((state_ >> 16) & 0x7FFF);
}

void LinearRiderRandom::SeedFromClock() { state_ = static_cast<std::uint32_t>(std::time(nullptr)); }

}  // namespace mv2::riders
