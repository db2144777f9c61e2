/*
 * Writes and reads textures and their images as nested chunks. A texture chunk holds a Struct
 * chunk of four 32-bit settings, the name, the mask name and, if the fourth setting is non-zero,
 * an image chunk; the image chunk wraps a Struct of its own. The readers take the fields in
 * exactly the order the writers put them, so both sides must change together. A failure at any
 * step makes a writer return false and a reader return null.
 */
#include "platform/scene/texture_stream.h"

#include "platform/scene/chunk.h"

namespace mv2::scene {
namespace {
constexpr std::uint32_t kPixelDepth = 32;
}

// The pixels follow three 32-bit numbers: width, height and depth. No byte count is stored, and
// the reader works it out as width * height * 4, so the pixel buffer must have that length: 24
// bytes for a 3 by 2 image.
bool writeImageChunk(Stream& stream, const Image& image) {
    return writeChunk(stream, chunk_id::Image, [&](Stream& out) {
        return writeChunk(out, chunk_id::Struct, [&](Stream& s) {
            return s.writeU32(static_cast<std::uint32_t>(image.width)) &&
                   s.writeU32(static_cast<std::uint32_t>(image.height)) && s.writeU32(kPixelDepth) &&
                   s.write(image.pixels.data(), image.pixels.size());
        });
    });
}

std::shared_ptr<Image> readImageChunk(Stream& stream) {
    auto chunk = openChunk(stream, chunk_id::Image);
    if (!chunk) return nullptr;
    auto body = openChunk(*chunk, chunk_id::Struct);
    if (!body) return nullptr;
    const auto width = body->readU32();
    const auto height = body->readU32();
    const auto depth = body->readU32();
    // depth is an optional, and an empty one compares unequal to the constant, so a failed read is
    // refused here as well.
    if (!width || !height || depth != kPixelDepth || *width > kMaxImageSide || *height > kMaxImageSide) return nullptr;
    // Widened before multiplying so that the product is not worked out in 32 bits.
    const std::size_t size = std::size_t{*width} * *height * 4;
    // Comes before Image::create so that a short chunk claiming a large image is refused without
    // allocating its pixels.
    if (!body->has(size)) return nullptr;
    auto image = Image::create(static_cast<int>(*width), static_cast<int>(*height));
    if (!image || !body->readExact(image->pixels.data(), size)) return nullptr;
    return image;
}

// Anisotropy, the mipmapped flag and the revision are not stored; a texture read back has their
// defaults of 1, false and 0.
bool writeTextureChunk(Stream& stream, const Texture& texture) {
    return writeChunk(stream, chunk_id::Texture, [&](Stream& out) {
        return writeChunk(out, chunk_id::Struct,
                          [&](Stream& s) {
                              return s.writeU32(static_cast<std::uint32_t>(texture.filter())) &&
                                     s.writeU32(static_cast<std::uint32_t>(texture.addressU())) &&
                                     s.writeU32(static_cast<std::uint32_t>(texture.addressV())) &&
                                     s.writeU32(texture.image() ? 1 : 0);
                          }) &&
               writeStringChunk(out, texture.name()) && writeStringChunk(out, texture.maskName()) &&
               (!texture.image() || writeImageChunk(out, *texture.image()));
    });
}

TexturePtr readTextureChunk(Stream& stream) {
    auto chunk = openChunk(stream, chunk_id::Texture);
    if (!chunk) return nullptr;
    auto settings = openChunk(*chunk, chunk_id::Struct);
    if (!settings) return nullptr;
    const auto filter = settings->readU32();
    const auto u = settings->readU32();
    const auto v = settings->readU32();
    const auto hasImage = settings->readU32();
    auto name = readStringChunk(*chunk);
    auto mask = readStringChunk(*chunk);
    // The limits are the highest enumerators, LinearMipLinear (6) and Border (4); they keep the
    // casts below to named modes. A new mode needs its limit raised here.
    if (!filter || !u || !v || !hasImage || !name || !mask || *filter > 6 || *u > 4 || *v > 4) return nullptr;
    std::shared_ptr<Image> image;
    if (*hasImage) {
        image = readImageChunk(*chunk);
        // A promised image that cannot be read fails the whole texture, unlike a zero flag, which
        // gives a texture without an image.
        if (!image) return nullptr;
    }
    auto texture = Texture::create(std::move(*name), std::move(image));
    texture->setMaskName(std::move(*mask));
    texture->setFilter(static_cast<FilterMode>(*filter));
    texture->setAddressing(static_cast<AddressMode>(*u), static_cast<AddressMode>(*v));
    return texture;
}

}  // namespace mv2::scene
