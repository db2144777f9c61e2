/*
 * Turns DDS file bytes into an Image and back. Decoding reads the 128-byte header through le32,
 * returns null for whatever it does not handle, and only then walks the pixels, putting each
 * through channel with the header's masks. Encoding writes one fixed layout, 32 bits with blue in
 * the lowest byte, which decodeDds reads back to the same bytes while the sides are within its
 * limits.
 */
#include "platform/scene/image.h"

#include <bit>

namespace mv2::scene {
namespace {

constexpr std::size_t kHeaderSize = 128;  // "DDS " and the 124-byte surface description
constexpr std::uint32_t kPixelFormatRgb = 0x40;
constexpr std::uint32_t kPixelFormatAlpha = 0x1;

// Four bytes must exist at `at`, which decodeDds ensures by its size test. The last byte is
// widened before the shift because 0x80 << 24 does not fit an int.
std::uint32_t le32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (std::uint32_t(b[at + 3]) << 24);
}
void put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// The 8-bit value of a channel under its mask (0 when the mask is empty).
std::uint8_t channel(std::uint32_t pixel, std::uint32_t mask) {
    if (mask == 0) return 0;
    const int shift = std::countr_zero(mask);
    const std::uint32_t maximum = mask >> shift;
    // Scales to 0..255, rounding down: under mask 0xF800 the maximum is 31, so a field of 16
    // becomes 16 * 255 / 31 = 131. An 8-bit field comes out unchanged.
    return static_cast<std::uint8_t>(((pixel & mask) >> shift) * 255 / maximum);
}

}  // namespace

// Uncompressed surfaces of 24 or 32 bits per pixel with channel masks (the form
// our course generator writes lightmaps in). Block-compressed surfaces are refused.
std::shared_ptr<Image> decodeDds(const std::vector<std::uint8_t>& b) {
    if (b.size() < kHeaderSize || b[0] != 'D' || b[1] != 'D' || b[2] != 'S' || b[3] != ' ') return nullptr;
    const auto height = static_cast<int>(le32(b, 12));
    const auto width = static_cast<int>(le32(b, 16));
    const std::uint32_t formatFlags = le32(b, 80);
    const std::uint32_t bits = le32(b, 88);
    const std::uint32_t rMask = le32(b, 92), gMask = le32(b, 96), bMask = le32(b, 100), aMask = le32(b, 104);
    if (!(formatFlags & kPixelFormatRgb) || (bits != 24 && bits != 32)) return nullptr;
    if (width <= 0 || height <= 0 || width > kMaxImageSide || height > kMaxImageSide) return nullptr;
    // The pixels must be in the file before room is made for them.
    const std::size_t bytesPerPixel = bits / 8;
    // Divides rather than multiplies, so no header value can overflow the test. A 2x2 surface at
    // 24 bits needs 12 bytes: 12 / 3 / 2 = 2 rows pass, while 11 bytes give 1 row and are refused.
    if ((b.size() - kHeaderSize) / bytesPerPixel / width < static_cast<std::size_t>(height)) return nullptr;
    auto image = Image::create(width, height);
    if (!image) return nullptr;
    // Without this test a surface with no alpha would come out fully transparent, as channel gives
    // 0 for an empty mask.
    const bool hasAlpha = (formatFlags & kPixelFormatAlpha) && aMask != 0;
    const std::uint8_t* src = b.data() + kHeaderSize;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x, src += bytesPerPixel) {
            std::uint32_t pixel = src[0] | (src[1] << 8) | (src[2] << 16);
            if (bytesPerPixel == 4) pixel |= std::uint32_t(src[3]) << 24;
            std::uint8_t* dst = image->pixel(x, y);
            dst[0] = channel(pixel, rMask);
            dst[1] = channel(pixel, gMask);
            dst[2] = channel(pixel, bMask);
            dst[3] = hasAlpha ? channel(pixel, aMask) : 255;
        }
    }
    return image;
}

std::vector<std::uint8_t> encodeDds(const Image& image) {
    std::vector<std::uint8_t> b(kHeaderSize + image.pixels.size(), 0);
    b[0] = 'D';
    b[1] = 'D';
    b[2] = 'S';
    b[3] = ' ';
    put32(b, 4, 124);
    put32(b, 8, 0x100F);  // caps, height, width, pitch, pixel format
    put32(b, 12, static_cast<std::uint32_t>(image.height));
    put32(b, 16, static_cast<std::uint32_t>(image.width));
    put32(b, 20, static_cast<std::uint32_t>(image.width) * 4);
    put32(b, 76, 32);
    put32(b, 80, kPixelFormatRgb | kPixelFormatAlpha);
    put32(b, 88, 32);
    put32(b, 92, 0x00FF0000);
    put32(b, 96, 0x0000FF00);
    put32(b, 100, 0x000000FF);
    put32(b, 104, 0xFF000000);
    put32(b, 108, 0x1000);  // texture
    std::uint8_t* dst = b.data() + kHeaderSize;
    for (std::size_t i = 0; i < image.pixels.size(); i += 4, dst += 4) {
        // Pixels are held red first, but the red mask 0x00FF0000 selects the third byte of a
        // little-endian word, so red and blue swap places.
        dst[0] = image.pixels[i + 2];
        dst[1] = image.pixels[i + 1];
        dst[2] = image.pixels[i];
        dst[3] = image.pixels[i + 3];
    }
    return b;
}

}  // namespace mv2::scene
