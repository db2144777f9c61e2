#pragma once

#include <cstdint>

namespace mv2::scene {

// A colour of 8-bit channels, as materials and prelight colours store it.
struct RGBA {
    std::uint8_t red = 255, green = 255, blue = 255, alpha = 255;
    friend constexpr bool operator==(const RGBA&, const RGBA&) = default;
};

// A colour of real channels 0..1, as lights use it.
struct RGBAReal {
    float red = 1, green = 1, blue = 1, alpha = 1;
    friend constexpr bool operator==(const RGBAReal&, const RGBAReal&) = default;
};

}  // namespace mv2::scene
