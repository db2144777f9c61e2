#pragma once

#include "platform/scene/texture.h"

#include <map>
#include <memory>

namespace mv2::gpu {

class Raster;

// The GPU copies of scene textures: uploaded on first use with the texture's
// filter and address modes (and mipmaps when it asks for them), dropped once the
// scene texture is gone.
class TextureCache {
public:
    ~TextureCache();
    // The GL texture for a scene texture; 0 for one without an image or raster.
    unsigned bind(const scene::TexturePtr& texture);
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
        std::uint64_t revision = 0;
        unsigned gl = 0;
        int width = 0, height = 0;  // of the pixels sent
        scene::FilterMode filter{};
        scene::AddressMode u{}, v{};
    };
    void applySampling(Entry& entry, const scene::Texture& texture);
    std::map<const scene::Texture*, Entry> entries_;
};

}  // namespace mv2::gpu
