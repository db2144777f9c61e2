/*
 * Converts Windows bitmaps held in memory to an Image and back, swapping the file's blue, green,
 * red order for the image's red, green, blue, alpha. Decoding checks the header, the pixel range
 * and the palette's place before it reads pixels, and returns null for what it refuses. Encoding
 * produces a single form, 24 bits without a palette. The small helpers join and split
 * little-endian numbers byte by byte, so the host's byte order does not matter.
 */
#include "platform/scene/image.h"

#include <cstdlib>
#include <cstring>

namespace mv2::scene {
namespace {

// The caller must have checked that at + 3 is inside the data. The top byte is widened to unsigned
// first, because a value of 128 or more shifted by 24 would not fit in a signed int.
std::uint32_t le32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (std::uint32_t(b[at + 3]) << 24);
}
std::uint16_t le16(const std::vector<std::uint8_t>& b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}
void put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

constexpr std::size_t kFileHeaderSize = 14;
constexpr std::size_t kInfoHeaderSize = 40;

}  // namespace

// Uncompressed Windows bitmaps of 8 (palette), 24 or 32 bits per pixel, stored
// bottom-up (positive height) or top-down (negative height).
std::shared_ptr<Image> decodeBmp(const std::vector<std::uint8_t>& b) {
    // This size check covers the fixed header offsets read below, the furthest being the four
    // bytes at 46.
    if (b.size() < kFileHeaderSize + kInfoHeaderSize || b[0] != 'B' || b[1] != 'M') return nullptr;
    const std::uint32_t dataOffset = le32(b, 10);
    const std::uint32_t infoSize = le32(b, 14);
    const auto width = static_cast<std::int32_t>(le32(b, 18));
    const auto signedHeight = static_cast<std::int32_t>(le32(b, 22));
    const std::uint16_t bits = le16(b, 28);
    const std::uint32_t compression = le32(b, 30);
    // INT32_MIN is excluded because it has no positive counterpart for std::abs to return.
    if (infoSize < kInfoHeaderSize || width <= 0 || signedHeight == 0 || signedHeight == INT32_MIN) return nullptr;
    if ((bits != 8 && bits != 24 && bits != 32) || (compression != 0 && !(compression == 3 && bits == 32)))
        return nullptr;
    const int height = std::abs(signedHeight);
    if (width > kMaxImageSide || height > kMaxImageSide) return nullptr;
    // The pixels must be in the file before room is made for them: a damaged
    // header must not cost a gigabyte.
    const std::size_t rowBytes = (static_cast<std::size_t>(width) * bits / 8 + 3) & ~std::size_t{3};
    // Comparing with the space after dataOffset avoids a sum that could wrap, and the first test
    // keeps that subtraction from going below zero.
    if (dataOffset > b.size() || rowBytes * height > b.size() - dataOffset) return nullptr;
    auto image = Image::create(width, height);
    if (!image) return nullptr;
    std::uint32_t paletteSize = 0;
    const std::size_t paletteAt = kFileHeaderSize + infoSize;
    if (bits == 8) {
        paletteSize = le32(b, 46);
        // A count of 0 stands for the full 256 entries, and a larger one is cut to 256.
        if (paletteSize == 0 || paletteSize > 256) paletteSize = 256;
        // The palette must end before the pixels start. With the palette at 54 and the pixels at
        // 1078 there is room for 1024 / 4 = 256 entries.
        if (paletteAt > dataOffset || (dataOffset - paletteAt) / 4 < paletteSize) return nullptr;
    }
    for (int row = 0; row < height; ++row) {
        // In a bottom-up file of height 4, row 0 of the file is y 3 of the image.
        const int y = signedHeight > 0 ? height - 1 - row : row;
        const std::uint8_t* src = b.data() + dataOffset + rowBytes * row;
        for (int x = 0; x < width; ++x) {
            std::uint8_t* dst = image->pixel(x, y);
            const std::uint8_t* bgr;
            std::uint8_t alpha = 255;
            if (bits == 8) {
                const std::uint32_t index = src[x];
                // A palette may have fewer than 256 entries, so one index past its end refuses the
                // whole image.
                if (index >= paletteSize) return nullptr;
                bgr = b.data() + paletteAt + index * 4;
            } else {
                bgr = src + x * (bits / 8);
                if (bits == 32) alpha = bgr[3];
            }
            dst[0] = bgr[2];
            dst[1] = bgr[1];
            dst[2] = bgr[0];
            dst[3] = alpha;
        }
    }
    return image;
}

// 24 bits per pixel, bottom-up: what every viewer opens. Alpha is dropped.
std::vector<std::uint8_t> encodeBmp(const Image& image) {
    // Rows are padded to a multiple of 4 bytes: a width of 3 needs 9 bytes and takes 12.
    const std::size_t rowBytes = (static_cast<std::size_t>(image.width) * 3 + 3) & ~std::size_t{3};
    const std::size_t dataOffset = kFileHeaderSize + kInfoHeaderSize;
    // The zero fill also supplies the row padding and the header fields not set below, such as
    // compression 0.
    std::vector<std::uint8_t> b(dataOffset + rowBytes * image.height, 0);
    b[0] = 'B';
    b[1] = 'M';
    put32(b, 2, static_cast<std::uint32_t>(b.size()));
    put32(b, 10, static_cast<std::uint32_t>(dataOffset));
    put32(b, 14, kInfoHeaderSize);
    put32(b, 18, static_cast<std::uint32_t>(image.width));
    put32(b, 22, static_cast<std::uint32_t>(image.height));
    // This field and the next are two bytes wide; their high bytes stay zero.
    b[26] = 1;
    b[28] = 24;
    put32(b, 34, static_cast<std::uint32_t>(rowBytes * image.height));
    for (int y = 0; y < image.height; ++y) {
        // The image's top row goes last in the file, to match the positive height.
        std::uint8_t* dst = b.data() + dataOffset + rowBytes * (image.height - 1 - y);
        for (int x = 0; x < image.width; ++x) {
            const std::uint8_t* p = image.pixel(x, y);
            dst[x * 3] = p[2];
            dst[x * 3 + 1] = p[1];
            dst[x * 3 + 2] = p[0];
        }
    }
    return b;
}

}  // namespace mv2::scene
