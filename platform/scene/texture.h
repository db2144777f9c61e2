#pragma once

#include "platform/scene/image.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace mv2::scene {

class TexDictionary;

// Filter modes keep the numbers stored files and callers use (4 mip-linear,
// 6 linear-mip-linear).
enum class FilterMode : std::uint32_t {
    None = 0,
    Nearest = 1,
    Linear = 2,
    MipNearest = 3,
    MipLinear = 4,
    LinearMipNearest = 5,
    LinearMipLinear = 6,
};

enum class AddressMode : std::uint32_t { None = 0, Wrap = 1, Mirror = 2, Clamp = 3, Border = 4 };

// A named image with its sampling settings. Textures are shared: a dictionary
// and every material that uses one hold a reference (use_count is its reference count).
class Texture {
public:
    static std::shared_ptr<Texture> create(std::string name, std::shared_ptr<Image> image = nullptr);

    const std::string& name() const { return name_; }
    void setName(std::string name) { name_ = std::move(name); }
    const std::string& maskName() const { return maskName_; }
    void setMaskName(std::string name) { maskName_ = std::move(name); }

    // The pixels; null for a texture whose image file was not found (it draws as plain white).
    const std::shared_ptr<Image>& image() const { return image_; }
    void setImage(std::shared_ptr<Image> image) { image_ = std::move(image); }

    FilterMode filter() const { return filter_; }
    void setFilter(FilterMode mode) { filter_ = mode; }
    AddressMode addressU() const { return addressU_; }
    AddressMode addressV() const { return addressV_; }
    void setAddressing(AddressMode u, AddressMode v) { addressU_ = u, addressV_ = v; }
    int anisotropy() const { return anisotropy_; }
    bool mipmapped() const { return mipmapped_; }
    void setMipmapped(bool on) { mipmapped_ = on; }
    void setAnisotropy(int level) { anisotropy_ = level; }

    // The dictionary holding it, or null.
    TexDictionary* dictionary() const { return dictionary_; }

    // Counts changes of the pixels in place (a video frame written into the image),
    // so the device knows to send them again.
    std::uint64_t revision() const { return revision_; }
    void markChanged() { ++revision_; }

private:
    friend class TexDictionary;
    explicit Texture(std::string name) : name_(std::move(name)) {}
    std::string name_, maskName_;
    std::shared_ptr<Image> image_;
    FilterMode filter_ = FilterMode::Linear;
    AddressMode addressU_ = AddressMode::Wrap, addressV_ = AddressMode::Wrap;
    int anisotropy_ = 1;
    bool mipmapped_ = false;
    std::uint64_t revision_ = 0;
    TexDictionary* dictionary_ = nullptr;
};
using TexturePtr = std::shared_ptr<Texture>;

// While on, textures read from image files are marked to get mipmaps (the device
// makes them when it uploads the image). Off at start.
void setMipmapping(bool on);
bool mipmapping();

// The folders images are read from: a list separated by ";" (folders written
// with "\" or "/"), each tried in order.
void setImagePath(std::string_view folders);
const std::string& imagePath();
// The folders of the image path in order, each ending with a separator (an empty
// entry stands for the current folder).
std::vector<std::string> imagePathFolders();

// Reads a texture by name: from the current dictionary when it holds one of that
// name, else from an image file of that name (".png", ".dds" or ".bmp") in the
// image path, which then joins the current dictionary. Null when neither exists.
TexturePtr readTexture(std::string_view name, std::string_view maskName = {});

// The reader behind readTexture's file search; a device may put its own in place
// (the previous one is returned so it can be chained or restored).
using TextureReadCallback = std::function<TexturePtr(std::string_view name, std::string_view maskName)>;
TextureReadCallback setTextureReadCallback(TextureReadCallback callback);
TexturePtr readTextureFromImagePath(std::string_view name, std::string_view maskName);

}  // namespace mv2::scene
