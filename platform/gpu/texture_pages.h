#pragma once

#include "platform/scene/image.h"

#include <memory>
#include <vector>

namespace mv2::gpu {

// Images of one size laid into the layers of 2D array textures ("pages"), so that
// draws of atomics with different textures of that size bind nothing new: the draw
// names the layer. Switching textures between draws costs a software rasteriser as
// much as a dozen draws; switching layers costs nothing. A page grows (its layers
// sent again from their images) until it reaches its size budget; then another
// page of the same kind is begun.
class TexturePages {
public:
    struct Page {
        unsigned texture = 0;  // GL_TEXTURE_2D_ARRAY
        int width = 0, height = 0, levels = 1;
        std::vector<std::weak_ptr<const scene::Image>> layers;  // expired: free
    };
    struct Slot {
        Page* page = nullptr;
        int layer = 0;
        explicit operator bool() const { return page != nullptr; }
    };

    TexturePages() = default;
    ~TexturePages();
    TexturePages(const TexturePages&) = delete;
    TexturePages& operator=(const TexturePages&) = delete;

    // A layer holding the image (uploadable, 8 bits a channel), with a full mip chain
    // when asked; an empty slot when no page can be made.
    Slot place(const std::shared_ptr<const scene::Image>& image, bool mipmapped);
    // Sends the image's pixels again into its layer (same size).
    void refresh(const Slot& slot, const scene::Image& image);
    void release(const Slot& slot);
    // A one-layer page of one white pixel, for draws that sample nothing.
    const Page& white();
    std::size_t pageCount() const { return pages_.size(); }

private:
    bool grow(Page& page);
    std::vector<std::unique_ptr<Page>> pages_;
    std::unique_ptr<Page> white_;
};

// The mip levels below an image of 8 bits a channel, each half the size of the one
// above (a box filter), down to 1 x 1.
std::vector<scene::Image> mipLevels(const scene::Image& image);

}  // namespace mv2::gpu
