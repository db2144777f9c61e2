#pragma once

#include <cstdint>
#include <ctime>

namespace mv2::water {

// Uniform whole numbers 0..32767, the kind the C library's generator draws; the look of
// a wave spectrum depends only on drawing those. Its own generator, so that a spectrum
// repeats for a seed on every machine (a test's fixed seed) and no other code shares
// its state.
class WaterRandom {
public:
    explicit WaterRandom(std::uint32_t seed) : state_(seed) {}
    int next() {
        state_ = state_ * 1103515245u + 12345u;
        return static_cast<int>((state_ / 65536u) % 32768u);
    }

private:
    std::uint32_t state_;
};

// The seed a spectrum takes from the calendar time: its four bytes, lowest first, as
// ((b0 x 257 + b1) x 257 + b2) x 257 + b3 in 32-bit arithmetic.
inline std::uint32_t seedFromCalendarTime(std::time_t t) {
    const auto v = static_cast<std::uint64_t>(t);
    std::uint32_t seed = v & 0xff;
    for (int byte = 1; byte < 4; ++byte) seed = seed * 257u + static_cast<std::uint32_t>((v >> (8 * byte)) & 0xff);
    return seed;
}

}  // namespace mv2::water
