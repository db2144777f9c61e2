#pragma once

#include <cstdint>

namespace mv2::online {

// The client-wide minimal-standard generator (Park-Miller, multiplier 16807,
// modulus 2^31 - 1). It is predictable by design and serves only values whose
// sequence is observable (ids, shuffles); secrets come from os_random.h.
// Main thread only.

// The state becomes the seed with its top bit cleared, or 1 for a seed of 0.
void OnlineRandSeed(uint32_t seed);
// The next state, in 1 .. 2^31 - 2.
int32_t OnlineRandNext();
// low when low equals high (without a step), else low + next mod (high - low),
// computed on unsigned 32-bit values.
int32_t OnlineRandRange(int32_t low, int32_t high);

}  // namespace mv2::online
