#pragma once

#include "platform/gpu/sampler_state.h"
#include "platform/gpu/texture_pages.h"
#include "platform/scene/texture.h"

#include <map>
#include <memory>

namespace mv2::gpu {

class Raster;

// The GPU copies of scene textures, made on first use and dropped once the scene
// texture is gone. A texture has up to two forms: a 2D texture (for effects,
// immediate mode and textures that show a raster) and a layer of a texture page
// (for the renderer's own program, which then switches no texture between atomics).
// Each form is sent again when the texture is marked changed, and is sampled with
// the texture's filter, addressing and anisotropy.
class TextureCache {
public:
    ~TextureCache();
    // Binds the 2D form to a texture unit with the texture's sampling (or `sampling`)
    // and returns its GL name; 0 (and unit emptied) for a texture without an image
    // or raster.
    unsigned bind(const scene::TexturePtr& texture, int unit = 0, const SamplerState* sampling = nullptr);
    // Where the texture's pixels lie in the pages; an empty slot for a texture without
    // an uploadable image, and for one that shows a raster (drawn through `bind`).
    TexturePages::Slot layer(const scene::TexturePtr& texture);
    bool showsRaster(const scene::TexturePtr& texture) const;
    TexturePages& pages() { return pages_; }

    // Lets a texture show a raster's pixels (a camera texture: a reflection, a
    // shadow); null gives it back its image.
    void setRaster(const scene::TexturePtr& texture, std::shared_ptr<Raster> raster);
    // Frees the copies of textures that no longer exist.
    void purge();
    std::size_t size() const { return entries_.size(); }

private:
    struct Entry {
        std::weak_ptr<scene::Texture> texture;
        std::weak_ptr<scene::Image> image;
        std::shared_ptr<Raster> raster;
        // The 2D form.
        unsigned gl = 0;
        std::uint64_t revision = 0;
        int width = 0, height = 0;  // of the pixels sent
        bool mipmaps = false;
        // The page form.
        TexturePages::Slot slot;
        std::weak_ptr<scene::Image> slotImage;
        std::uint64_t slotRevision = 0;
    };
    Entry& entryFor(const scene::TexturePtr& texture);
    void dropForms(Entry& entry);
    std::map<const scene::Texture*, Entry> entries_;
    TexturePages pages_;
};

// Whether a texture's sampling wants mip levels.
bool wantsMipmaps(const scene::Texture& texture);

}  // namespace mv2::gpu
