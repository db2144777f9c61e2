#include "online/core/park_miller.h"

namespace mv2::online {

namespace {

uint32_t state = 1;

// Folds a value whose bit 31 is set back below the modulus.
uint32_t foldSign(uint32_t v) { return (v & 0x80000000u) ? (v & 0x7FFFFFFFu) + 1 : v; }

}  // namespace

void OnlineRandSeed(uint32_t seed) { state = seed == 0 ? 1 : (seed & 0x7FFFFFFFu); }

int32_t OnlineRandNext() {
    // Schrage-style split so that the product never needs 64 bits; unsigned
    // arithmetic keeps the sign tests free of overflow.
    const uint32_t hi = (state >> 16) * 16807u;
    uint32_t lo = (state & 0xFFFFu) * 16807u + ((hi & 0x7FFFu) << 16);
    lo = foldSign(lo);
    lo += hi >> 15;
    lo = foldSign(lo);
    state = lo;
    return static_cast<int32_t>(state);
}

int32_t OnlineRandRange(int32_t low, int32_t high) {
    if (low == high) return low;
    const uint32_t span = static_cast<uint32_t>(high) - static_cast<uint32_t>(low);
    const uint32_t next = static_cast<uint32_t>(OnlineRandNext());
    return static_cast<int32_t>(static_cast<uint32_t>(low) + next % span);
}

}  // namespace mv2::online
