/*
 * Keeps GL copies of scene textures in step with their images, sending pixels only when something
 * has changed. Entries are keyed by the texture's address and confirmed through a weak pointer,
 * since an address can be used again. Both bind and layer first look for a raster, then check the
 * image, and then compare image identity, size and revision with what was last sent. The two forms
 * keep separate records, so bringing one up to date does not mark the other as current.
 */
#include "platform/gpu/texture_cache.h"

#include "platform/gpu/gl.h"
#include "platform/gpu/gl_state.h"
#include "platform/gpu/raster.h"

namespace mv2::gpu {

bool wantsMipmaps(const scene::Texture& texture) {
    // Relies on the filter modes that use mip levels standing at MipNearest or after it in the
    // enumeration.
    return texture.mipmapped() || texture.filter() >= scene::FilterMode::MipNearest;
}

TextureCache::~TextureCache() {
    // The pages are a member and still exist while this body runs, so the layers can be released
    // here.
    for (auto& [key, entry] : entries_) dropForms(entry);
}

void TextureCache::dropForms(Entry& entry) {
    deleteTexture(entry.gl);
    pages_.release(entry.slot);
    // An emptied slot cannot be released a second time, when its layer may already belong to
    // another image.
    entry.slot = {};
}

// Callers rule out a null texture first. The returned reference stays valid while other entries
// are added, as map nodes do not move.
TextureCache::Entry& TextureCache::entryFor(const scene::TexturePtr& texture) {
    Entry& entry = entries_[texture.get()];
    if (entry.texture.lock() != texture) {
        // Another texture at the same address: nothing of the old one applies.
        dropForms(entry);
        entry = {};
        entry.texture = texture;
    }
    return entry;
}

void TextureCache::setRaster(const scene::TexturePtr& texture, std::shared_ptr<Raster> raster) {
    if (!texture) return;
    // The image's copies are left alone, so after a null raster an unchanged image is used again
    // without being sent.
    entryFor(texture).raster = std::move(raster);
}

bool TextureCache::showsRaster(const scene::TexturePtr& texture) const {
    if (!texture) return false;
    const auto it = entries_.find(texture.get());
    // The last test rejects an entry left by a dead texture at the same address; find is used so
    // that asking adds no entry.
    return it != entries_.end() && it->second.raster && it->second.texture.lock() == texture;
}

unsigned TextureCache::bind(const scene::TexturePtr& texture, int unit, const SamplerState* sampling) {
    GlState& gl = GlState::current();
    if (!texture) {
        gl.bindTexture(unit, GL_TEXTURE_2D, 0);
        return 0;
    }
    const SamplerState state = sampling ? *sampling : SamplerState::of(*texture);
    if (showsRaster(texture)) {
        const Raster& raster = *entries_.find(texture.get())->second.raster;
        const unsigned name = raster.glTexture();
        gl.bindSampled(unit, GL_TEXTURE_2D, name, state, raster.mipmapped());
        return name;
    }
    const auto image = texture->image();
    // An image whose pixels do not fill its size (or that the device cannot hold) is
    // not sent: the drawing goes untextured rather than reading past the pixels.
    if (!image || !uploadable(*image)) {
        gl.bindTexture(unit, GL_TEXTURE_2D, 0);
        return 0;
    }
    Entry& entry = entryFor(texture);
    // The block below makes a new texture only if deleteTexture has set the name to 0. A destroyed
    // image locks to null and so counts as changed too.
    if (entry.gl && entry.image.lock() != image) deleteTexture(entry.gl);  // a new image
    const bool mipmaps = wantsMipmaps(*texture);
    if (!entry.gl) {
        glGenTextures(1, &entry.gl);
        gl.editTexture(GL_TEXTURE_2D, entry.gl);
        uploadImage(*image, true);
        entry.image = image;
        entry.revision = texture->revision();
        entry.width = image->width, entry.height = image->height;
        entry.mipmaps = false;
    } else if (entry.revision != texture->revision()) {
        // An image resized in place needs new storage; otherwise its pixels go over the old.
        const bool resized = entry.width != image->width || entry.height != image->height;
        gl.editTexture(GL_TEXTURE_2D, entry.gl);
        uploadImage(*image, resized);
        entry.width = image->width, entry.height = image->height;
        entry.revision = texture->revision();
        // The smaller levels were made from the old pixels and must be built again if they are
        // wanted.
        entry.mipmaps = false;
    }
    // Switching an unchanged texture to a mip filter comes straight here: the levels are built
    // without sending the pixels again.
    if (mipmaps && !entry.mipmaps) {
        gl.editTexture(GL_TEXTURE_2D, entry.gl);
        glGenerateMipmap(GL_TEXTURE_2D);
        entry.mipmaps = true;
    }
    gl.bindSampled(unit, GL_TEXTURE_2D, entry.gl, state, entry.mipmaps);
    return entry.gl;
}

TexturePages::Slot TextureCache::layer(const scene::TexturePtr& texture) {
    if (!texture || showsRaster(texture)) return {};
    const auto image = texture->image();
    if (!image || !uploadable(*image)) return {};
    Entry& entry = entryFor(texture);
    const bool mipmaps = wantsMipmaps(*texture);
    // The image can change size in place while remaining the same object, so its size is compared
    // with the page's as well.
    const bool samePlace = entry.slot && entry.slotImage.lock() == image && entry.slot.page->width == image->width &&
                           entry.slot.page->height == image->height && (entry.slot.page->levels > 1) == mipmaps;
    if (!samePlace) {
        // A first use, a new or resized image, or mip levels now wanted: a layer of another page.
        pages_.release(entry.slot);
        // The old layer is released first so that it can be taken again at once. If placing fails
        // the slot is empty, and the next call tries again.
        entry.slot = pages_.place(image, mipmaps);
        entry.slotImage = image;
        entry.slotRevision = texture->revision();
    } else if (entry.slotRevision != texture->revision()) {
        // The layer stays the same, so slots handed out earlier remain right.
        pages_.refresh(entry.slot, *image);
        entry.slotRevision = texture->revision();
    }
    return entry.slot;
}

void TextureCache::purge() {
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (it->second.texture.expired()) {
            dropForms(it->second);
            // Erasing also lets go of the raster the entry shared; erase returns the next entry,
            // so the loop does not advance here.
            it = entries_.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace mv2::gpu
