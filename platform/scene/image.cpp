/*
 * Loads and saves images by choosing a codec from the path's extension; the file's content plays
 * no part in the choice. Reading pulls the whole file into memory and then decodes it, and writing
 * encodes in memory before the path is opened. Failures come back as null or false.
 */
#include "platform/scene/image.h"

#include "platform/scene/stream.h"

#include <algorithm>
#include <cctype>

namespace mv2::scene {
namespace {

enum class ImageKind { Png, Bmp, Dds, Unknown };

ImageKind kindOf(std::string_view path) {
    // The last dot counts, so "a.old.DDS" is a dds file, while a path without a dot is unknown.
    const auto dot = path.rfind('.');
    if (dot == std::string_view::npos) return ImageKind::Unknown;
    std::string ext(path.substr(dot + 1));
    // Taken as unsigned char because tolower is undefined for negative values other than EOF.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    if (ext == "png") return ImageKind::Png;
    if (ext == "bmp") return ImageKind::Bmp;
    if (ext == "dds") return ImageKind::Dds;
    return ImageKind::Unknown;
}

}  // namespace

std::shared_ptr<Image> Image::create(int width, int height) {
    if (width <= 0 || height <= 0 || width > kMaxImageSide || height > kMaxImageSide) return nullptr;
    auto image = std::make_shared<Image>();
    image->width = width;
    image->height = height;
    // Zero bytes make each pixel black and fully transparent. At the largest size this is 16384 *
    // 16384 * 4 bytes, or 1 GiB.
    image->pixels.assign(static_cast<std::size_t>(width) * height * 4, 0);
    return image;
}

std::shared_ptr<Image> readImage(std::string_view path) {
    const ImageKind kind = kindOf(path);
    if (kind == ImageKind::Unknown) return nullptr;
    const auto stream = openFileStream(path, FileMode::Read);
    if (!stream) return nullptr;
    const auto size = stream->remaining();
    // This tests whether the size is known, not whether it is zero; an empty file goes on to the
    // decoder.
    if (!size) return nullptr;
    const auto bytes = stream->readBytes(static_cast<std::size_t>(*size));
    if (!bytes) return nullptr;
    switch (kind) {
        case ImageKind::Png: return decodePng(*bytes);
        case ImageKind::Bmp: return decodeBmp(*bytes);
        case ImageKind::Dds: return decodeDds(*bytes);
        case ImageKind::Unknown: break;
    }
    return nullptr;
}

bool writeImage(const Image& image, std::string_view path) {
    std::optional<std::vector<std::uint8_t>> bytes;
    switch (kindOf(path)) {
        case ImageKind::Png: bytes = encodePng(image); break;
        case ImageKind::Bmp: bytes = encodeBmp(image); break;
        case ImageKind::Dds: bytes = encodeDds(image); break;
        case ImageKind::Unknown: return false;
    }
    // An encoder that gives nothing stops here, before writeFileWith is called, so the path is
    // left untouched.
    if (!bytes) return false;
    // Through writeFileWith, so bytes a full disk refuses make a failure, not a short file.
    return writeFileWith(path, [&](Stream& s) { return s.write(bytes->data(), bytes->size()); });
}

}  // namespace mv2::scene
