/*
 * Packs images of equal size and level count into the layers of shared array textures. A layer is
 * occupied while its weak pointer to an image is alive, so it becomes free through release or when
 * the image is destroyed. The place method takes a free layer first, then enlarges a matching
 * page, and only then makes a new one, calling itself again after either step. A slot names a page
 * and a layer, and both hold when a page grows, but the page's GL texture name changes and must be
 * read afresh.
 */
#include "platform/gpu/texture_pages.h"

#include "platform/gpu/gl.h"
#include "platform/gpu/gl_state.h"

#include <algorithm>

namespace mv2::gpu {
namespace {

constexpr int kFirstCapacity = 4;
// A 1024 x 1024 image without mip levels takes 4 MiB, so its page stops at 16 layers; with all 11
// levels it stops at 12.
constexpr std::size_t kPageBudget = 64u << 20;  // bytes of pixels a page may reach
constexpr int kMaxLayers = 256;

// Sums four bytes a pixel over the levels, no side falling below 1: 4 x 2 with three levels gives
// 32 + 8 + 4 = 44.
std::size_t layerBytes(int width, int height, int levels) {
    std::size_t bytes = 0;
    for (int level = 0; level < levels; ++level, width = std::max(1, width / 2), height = std::max(1, height / 2))
        bytes += static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
    return bytes;
}

// The longer side decides: 8 x 2 halves through 8, 4, 2 and 1, giving four levels.
int levelCount(int width, int height) {
    int levels = 1;
    for (int side = std::max(width, height); side > 1; side /= 2) ++levels;
    return levels;
}

// The most layers a page of this kind may hold.
int capacityLimit(const TexturePages::Page& page) {
    // This is a divisor below, so the page's width and height must be set and at least 1.
    const std::size_t perLayer = layerBytes(page.width, page.height, page.levels);
    // An image larger than the whole budget still gets a page of one layer.
    const int byBudget = static_cast<int>(std::max<std::size_t>(1, kPageBudget / perLayer));
    return std::max(1, std::min({byBudget, kMaxLayers, glLimits().maxArrayLayers}));
}

// On failure the page already has a new texture name and layer list, so the caller must undo or
// discard them.
bool allocate(TexturePages::Page& page, int capacity) {
    glGenTextures(1, &page.texture);
    GlState::current().editTexture(GL_TEXTURE_2D_ARRAY, page.texture);
    for (int level = 0, w = page.width, h = page.height; level < page.levels;
         ++level, w = std::max(1, w / 2), h = std::max(1, h / 2))
        glTexImage3D(GL_TEXTURE_2D_ARRAY, level, GL_RGBA8, w, h, capacity, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    // GL otherwise expects levels down to 1 x 1 and treats the texture as incomplete under a mip
    // filter.
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MAX_LEVEL, page.levels - 1);
    // Added entries are empty weak pointers, which count as expired and therefore free.
    page.layers.resize(static_cast<std::size_t>(capacity));
    return glGetError() == GL_NO_ERROR;
}

void upload(const TexturePages::Page& page, int layer, const scene::Image& image) {
    GlState::current().editTexture(GL_TEXTURE_2D_ARRAY, page.texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage3D(GL_TEXTURE_2D_ARRAY, 0, 0, 0, layer, image.width, image.height, 1, GL_RGBA, GL_UNSIGNED_BYTE,
                    image.pixels.data());
    if (page.levels == 1) return;
    // The levels are made on the CPU because glGenerateMipmap would rebuild those of every layer
    // in the array. The list starts below the full image, so item 0 goes to level 1.
    const auto levels = mipLevels(image);
    for (std::size_t i = 0; i < levels.size() && static_cast<int>(i) + 1 < page.levels; ++i)
        glTexSubImage3D(GL_TEXTURE_2D_ARRAY, static_cast<GLint>(i) + 1, 0, 0, layer, levels[i].width, levels[i].height,
                        1, GL_RGBA, GL_UNSIGNED_BYTE, levels[i].pixels.data());
}

}  // namespace

std::vector<scene::Image> mipLevels(const scene::Image& image) {
    std::vector<scene::Image> levels;
    const scene::Image* above = &image;
    while (above->width > 1 || above->height > 1) {
        scene::Image next;
        next.width = std::max(1, above->width / 2);
        next.height = std::max(1, above->height / 2);
        next.pixels.resize(static_cast<std::size_t>(next.width) * next.height * 4);
        for (int y = 0; y < next.height; ++y)
            for (int x = 0; x < next.width; ++x) {
                // When a side is already 1 both samples fall on the same pixel, which keeps the
                // average right for long, thin images.
                const int x0 = std::min(2 * x, above->width - 1), x1 = std::min(2 * x + 1, above->width - 1);
                const int y0 = std::min(2 * y, above->height - 1), y1 = std::min(2 * y + 1, above->height - 1);
                std::uint8_t* out = next.pixel(x, y);
                // Adding 2 rounds to nearest: 255, 255, 0 and 0 sum to 510 and give 128, where
                // plain division would give 127.
                for (int c = 0; c < 4; ++c)
                    out[c] = static_cast<std::uint8_t>((above->pixel(x0, y0)[c] + above->pixel(x1, y0)[c] +
                                                        above->pixel(x0, y1)[c] + above->pixel(x1, y1)[c] + 2) /
                                                       4);
            }
        levels.push_back(std::move(next));
        // Adding to the vector may move the earlier images, so the pointer is taken again after
        // each addition.
        above = &levels.back();
    }
    return levels;
}

TexturePages::~TexturePages() {
    for (auto& page : pages_) deleteTexture(page->texture);
    if (white_) deleteTexture(white_->texture);
}

TexturePages::Slot TexturePages::place(const std::shared_ptr<const scene::Image>& image, bool mipmapped) {
    if (!image) return {};
    const int levels = mipmapped ? levelCount(image->width, image->height) : 1;
    Page* candidate = nullptr;
    for (auto& page : pages_) {
        if (page->width != image->width || page->height != image->height || page->levels != levels) continue;
        for (std::size_t layer = 0; layer < page->layers.size(); ++layer)
            if (page->layers[layer].expired()) {
                page->layers[layer] = image;
                upload(*page, static_cast<int>(layer), *image);
                return {page.get(), static_cast<int>(layer)};
            }
        // Only remembered for now, as a later page may still have a free layer, which costs less
        // than growing.
        if (static_cast<int>(page->layers.size()) < capacityLimit(*page)) candidate = page.get();
    }
    if (candidate) {
        // A candidate is below its limit, so growing adds at least one free layer and the repeated
        // call finds it.
        if (!grow(*candidate)) return {};
        return place(image, mipmapped);
    }
    auto page = std::make_unique<Page>();
    page->width = image->width, page->height = image->height, page->levels = levels;
    if (!allocate(*page, std::min(kFirstCapacity, capacityLimit(*page)))) {
        deleteTexture(page->texture);
        return {};
    }
    // Pages are held by pointer, so the addresses kept in slots survive when this list grows.
    pages_.push_back(std::move(page));
    return place(image, mipmapped);
}

bool TexturePages::grow(Page& page) {
    const unsigned old = page.texture;
    const auto occupants = page.layers;
    // Doubles up to the limit, so a page limited to 12 layers goes from 4 to 8 to 12.
    const int capacity = std::min(static_cast<int>(occupants.size()) * 2, capacityLimit(page));
    page.texture = 0;
    if (!allocate(page, capacity)) {
        deleteTexture(page.texture);
        // With the old texture and list back in place, the page goes on serving its present
        // images.
        page.texture = old;
        page.layers = occupants;
        return false;
    }
    // The layers keep their places (the textures naming them find them there).
    for (std::size_t layer = 0; layer < occupants.size(); ++layer) {
        // Pixels are sent again from the images rather than copied from the old texture; layers
        // whose image is gone stay free.
        const auto image = occupants[layer].lock();
        page.layers[layer] = image;
        if (image) upload(page, static_cast<int>(layer), *image);
    }
    unsigned doomed = old;
    deleteTexture(doomed);
    return true;
}

// The image must have the page's size, which TextureCache::layer checks before calling.
void TexturePages::refresh(const Slot& slot, const scene::Image& image) {
    if (slot) upload(*slot.page, slot.layer, image);
}

void TexturePages::release(const Slot& slot) {
    // Only the record is cleared; the old pixels stay in the texture until another image takes the
    // layer.
    if (slot && slot.layer < static_cast<int>(slot.page->layers.size())) slot.page->layers[slot.layer].reset();
}

// Made on first use and kept outside the page list, so place never gives its layer to an image.
const TexturePages::Page& TexturePages::white() {
    if (!white_) {
        white_ = std::make_unique<Page>();
        white_->width = white_->height = 1;
        allocate(*white_, 1);
        const scene::Image pixel{1, 1, {255, 255, 255, 255}};
        upload(*white_, 0, pixel);
    }
    return *white_;
}

}  // namespace mv2::gpu
