#include "platform/scene/image.h"

#include <png.h>

#include <cstring>

namespace mv2::scene {

std::shared_ptr<Image> decodePng(const std::vector<std::uint8_t>& bytes) {
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size())) return nullptr;
    // Deflate packs at most about 1032 bytes into one, and the smallest pixels take
    // one bit: a file cannot hold more pixels than that (with room to spare), so a
    // forged header that claims more is refused before room is made for them.
    constexpr double kMostPixelsPerByte = 8 * 1100.0;
    if (png.width == 0 || png.height == 0 || png.width > kMaxImageSide || png.height > kMaxImageSide ||
        static_cast<double>(png.width) * png.height > kMostPixelsPerByte * static_cast<double>(bytes.size())) {
        png_image_free(&png);
        return nullptr;
    }
    png.format = PNG_FORMAT_RGBA;
    auto image = Image::create(static_cast<int>(png.width), static_cast<int>(png.height));
    if (!image || !png_image_finish_read(&png, nullptr, image->pixels.data(), 0, nullptr)) {
        png_image_free(&png);
        return nullptr;
    }
    return image;
}

std::optional<std::vector<std::uint8_t>> encodePng(const Image& image) {
    if (image.width <= 0 || image.height <= 0) return std::nullopt;
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.width);
    png.height = static_cast<png_uint_32>(image.height);
    png.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    if (!png_image_write_to_memory(&png, nullptr, &size, 0, image.pixels.data(), 0, nullptr)) return std::nullopt;
    std::vector<std::uint8_t> bytes(size);
    if (!png_image_write_to_memory(&png, bytes.data(), &size, 0, image.pixels.data(), 0, nullptr)) return std::nullopt;
    bytes.resize(size);
    return bytes;
}

}  // namespace mv2::scene
