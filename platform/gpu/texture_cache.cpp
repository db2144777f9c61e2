#include "platform/gpu/texture_cache.h"

#include "platform/gpu/gl.h"
#include "platform/gpu/raster.h"

namespace mv2::gpu {
namespace {

GLint minFilter(scene::FilterMode mode, bool mipmapped) {
    using scene::FilterMode;
    if (!mipmapped) return mode == FilterMode::Nearest || mode == FilterMode::MipNearest ? GL_NEAREST : GL_LINEAR;
    switch (mode) {
        case FilterMode::Nearest: return GL_NEAREST;
        case FilterMode::MipNearest: return GL_NEAREST_MIPMAP_NEAREST;
        case FilterMode::MipLinear: return GL_NEAREST_MIPMAP_LINEAR;
        case FilterMode::LinearMipNearest: return GL_LINEAR_MIPMAP_NEAREST;
        case FilterMode::LinearMipLinear: return GL_LINEAR_MIPMAP_LINEAR;
        default: return GL_LINEAR;
    }
}

GLint wrap(scene::AddressMode mode) {
    switch (mode) {
        case scene::AddressMode::Mirror: return GL_MIRRORED_REPEAT;
        case scene::AddressMode::Clamp: return GL_CLAMP_TO_EDGE;
        case scene::AddressMode::Border: return GL_CLAMP_TO_BORDER;
        default: return GL_REPEAT;
    }
}

}  // namespace

TextureCache::~TextureCache() {
    for (auto& [key, entry] : entries_) glDeleteTextures(1, &entry.gl);
}

void TextureCache::applySampling(Entry& entry, const scene::Texture& texture) {
    const bool mipmapped = texture.mipmapped() || (texture.filter() >= scene::FilterMode::MipNearest);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minFilter(texture.filter(), mipmapped));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER,
                    texture.filter() == scene::FilterMode::Nearest ? GL_NEAREST : GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap(texture.addressU()));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap(texture.addressV()));
    entry.filter = texture.filter();
    entry.u = texture.addressU();
    entry.v = texture.addressV();
}

void TextureCache::setRaster(const scene::TexturePtr& texture, std::shared_ptr<Raster> raster) {
    if (!texture) return;
    Entry& entry = entries_[texture.get()];
    if (entry.texture.lock() != texture) {
        if (entry.gl) glDeleteTextures(1, &entry.gl);
        entry = {};
        entry.texture = texture;
    }
    entry.raster = std::move(raster);
}

unsigned TextureCache::bind(const scene::TexturePtr& texture) {
    if (!texture) return 0;
    if (const auto it = entries_.find(texture.get());
        it != entries_.end() && it->second.raster && it->second.texture.lock() == texture) {
        glBindTexture(GL_TEXTURE_2D, it->second.raster->glTexture());
        return it->second.raster->glTexture();
    }
    const auto image = texture->image();
    // An image whose pixels do not fill its size (or that the device cannot hold) is
    // not sent: the drawing goes untextured rather than reading past the pixels.
    if (!image || !uploadable(*image)) {
        glBindTexture(GL_TEXTURE_2D, 0);
        return 0;
    }
    Entry& entry = entries_[texture.get()];
    if (entry.gl && (entry.texture.lock() != texture || entry.image.lock() != image)) {
        glDeleteTextures(1, &entry.gl);  // another texture at the same address, or a new image
        entry = {};
    }
    if (!entry.gl) {
        glGenTextures(1, &entry.gl);
        glBindTexture(GL_TEXTURE_2D, entry.gl);
        uploadImage(*image, true);
        glGenerateMipmap(GL_TEXTURE_2D);
        entry.texture = texture;
        entry.image = image;
        entry.revision = texture->revision();
        entry.width = image->width, entry.height = image->height;
        applySampling(entry, *texture);
    } else {
        glBindTexture(GL_TEXTURE_2D, entry.gl);
        if (entry.revision != texture->revision()) {
            // An image resized in place needs new storage; otherwise its pixels go over the old.
            const bool resized = entry.width != image->width || entry.height != image->height;
            uploadImage(*image, resized);
            entry.width = image->width, entry.height = image->height;
            if (resized || texture->mipmapped() || texture->filter() >= scene::FilterMode::MipNearest)
                glGenerateMipmap(GL_TEXTURE_2D);
            entry.revision = texture->revision();
        }
        if (entry.filter != texture->filter() || entry.u != texture->addressU() || entry.v != texture->addressV())
            applySampling(entry, *texture);
    }
    if (texture->anisotropy() > 1)
        glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY, static_cast<float>(texture->anisotropy()));
    return entry.gl;
}

void TextureCache::purge() {
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (it->second.texture.expired()) {
            glDeleteTextures(1, &it->second.gl);
            it = entries_.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace mv2::gpu
