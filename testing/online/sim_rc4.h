#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

namespace mv2::testing {

// RC4 as the simulated servers use it (the published algorithm), kept apart from
// the client's own implementation.
struct SimRc4 {
    uint8_t i = 0, j = 0, s[256] = {};

    void key(const uint8_t* k, size_t n) {
        for (int x = 0; x < 256; ++x) s[x] = static_cast<uint8_t>(x);
        uint8_t y = 0;
        for (int x = 0; x < 256; ++x) {
            y = static_cast<uint8_t>(y + s[x] + k[x % n]);
            std::swap(s[x], s[y]);
        }
        i = j = 0;
    }
    void apply(uint8_t* data, size_t n) {
        for (size_t x = 0; x < n; ++x) {
            i = static_cast<uint8_t>(i + 1);
            j = static_cast<uint8_t>(j + s[i]);
            std::swap(s[i], s[j]);
            data[x] ^= s[static_cast<uint8_t>(s[i] + s[j])];
        }
    }
};

}  // namespace mv2::testing
