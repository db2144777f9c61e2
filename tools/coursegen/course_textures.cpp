/*
 * Draws the course's textures pixel by pixel from formulas of x and y. No random generator or
 * clock takes part, so a texture has the same bytes on every run. The picture functions differ
 * only in the colour they work out, and they store it through one helper that also makes the pixel
 * opaque.
 */
#include "tools/coursegen/course_textures.h"

namespace mv2::coursegen {
using scene::Image;
namespace {

constexpr int kSize = 64;

// A repeatable pseudo-random byte for a pixel, so the grass has some grain.
std::uint8_t grain(int x, int y) {
    // Unsigned arithmetic wraps on overflow, which this hash relies on; signed ints would make it
    // undefined. The result is the top byte, where the multiplications have mixed the most bits.
    std::uint32_t h = static_cast<std::uint32_t>(x) * 374761393u + static_cast<std::uint32_t>(y) * 668265263u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return static_cast<std::uint8_t>(h >> 24);
}

void set(Image& image, int x, int y, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    std::uint8_t* p = image.pixel(x, y);
    p[0] = r, p[1] = g, p[2] = b, p[3] = 255;
}

}  // namespace

std::shared_ptr<Image> grassImage() {
    auto image = Image::create(kSize, kSize);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            // n runs from 0 to 31, so red stays within 40 to 55, green within 110 to 141 and blue
            // within 30 to 40, and no cast overflows.
            const int n = grain(x, y) / 8;
            set(*image, x, y, static_cast<std::uint8_t>(40 + n / 2), static_cast<std::uint8_t>(110 + n),
                static_cast<std::uint8_t>(30 + n / 3));
        }
    return image;
}

std::shared_ptr<Image> roadImage() {
    auto image = Image::create(kSize, kSize);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            // The dash is 4 pixels wide with 30 on either side. Rows 0 to 7 are painted and 8 to
            // 15 bare; 64 rows hold four such pairs, so the dashes continue evenly when the
            // texture repeats along the road.
            const bool centreLine = x >= 30 && x <= 33 && (y / 8) % 2 == 0;
            const bool edge = x <= 2 || x >= kSize - 3;
            const std::uint8_t grey = static_cast<std::uint8_t>(70 + grain(x, y) / 16);
            if (centreLine || edge)
                set(*image, x, y, 235, 235, 220);
            else
                set(*image, x, y, grey, grey, grey);
        }
    return image;
}

std::shared_ptr<Image> skyImage() {
    auto image = Image::create(kSize, kSize);
    // Red climbs from 90 to 153 and green from 140 to 203 as y grows, so the blue pales towards
    // the last row.
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
            set(*image, x, y, static_cast<std::uint8_t>(90 + y), static_cast<std::uint8_t>(140 + y), 230);
    return image;
}

std::shared_ptr<Image> lightmapImage() {
    auto image = Image::create(kSize, kSize);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            // Diagonal bands from 200 to 231. The period of 32 divides 64, so the bands also meet
            // across the image's edges.
            const auto light = static_cast<std::uint8_t>(200 + (x + y) % 32);
            set(*image, x, y, light, light, light);
        }
    return image;
}

std::shared_ptr<Image> solidImage(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    auto image = Image::create(16, 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) set(*image, x, y, red, green, blue);
    return image;
}

}  // namespace mv2::coursegen
