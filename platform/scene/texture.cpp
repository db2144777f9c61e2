/*
 * Finds textures by name and holds the settings that steer the search. readTexture asks the
 * current dictionary first, then the installed callback, and adds what the callback returns to
 * that dictionary. The default callback tries image files folder by folder along the image path.
 * Path and callback are copied under a mutex before a search uses them, so the lock is not held
 * during file access; the mipmapping switch is atomic and needs no lock.
 */
#include "platform/scene/texture.h"

#include "platform/scene/fs_manager.h"
#include "platform/scene/tex_dictionary.h"

#include <atomic>
#include <mutex>

namespace mv2::scene {
namespace {

struct TextureReading {
    std::mutex mutex;
    std::string imagePath;
    TextureReadCallback callback = readTextureFromImagePath;
    std::atomic<bool> mipmapping{false};
};

TextureReading& reading() {
    static TextureReading state;
    return state;
}

std::vector<std::string> folders(const std::string& path) {
    std::vector<std::string> list;
    std::size_t start = 0;
    // The test is <= so that an empty path or a trailing ";" still gives its empty entry: "a;"
    // becomes "a/" and "".
    while (start <= path.size()) {
        const auto end = std::min(path.find(';', start), path.size());
        std::string folder = path.substr(start, end - start);
        if (!folder.empty() && folder.back() != '\\' && folder.back() != '/') folder += '/';
        list.push_back(folder);  // an empty entry is the current folder
        start = end + 1;
    }
    return list;
}

}  // namespace

TexturePtr Texture::create(std::string name, std::shared_ptr<Image> image) {
    TexturePtr texture(new Texture(std::move(name)));
    texture->image_ = std::move(image);
    return texture;
}

void setImagePath(std::string_view path) {
    std::lock_guard lock(reading().mutex);
    reading().imagePath = std::string(path);
}

const std::string& imagePath() { return reading().imagePath; }

std::vector<std::string> imagePathFolders() {
    std::lock_guard lock(reading().mutex);
    return folders(reading().imagePath);
}

void setMipmapping(bool on) { reading().mipmapping = on; }
bool mipmapping() { return reading().mipmapping; }

TextureReadCallback setTextureReadCallback(TextureReadCallback callback) {
    std::lock_guard lock(reading().mutex);
    auto previous = std::move(reading().callback);
    // An empty callback puts the file reader back, so the stored callback can be called without a
    // check.
    reading().callback = callback ? std::move(callback) : readTextureFromImagePath;
    return previous;
}

TexturePtr readTextureFromImagePath(std::string_view name, std::string_view maskName) {
    std::string path;
    {
        std::lock_guard lock(reading().mutex);
        path = reading().imagePath;
    }
    // Folders come before extensions: with the path "a;b", a/x.bmp wins over b/x.png. A file that
    // exists but cannot be read is passed over and the search goes on.
    for (const std::string& folder : folders(path)) {
        for (const char* extension : {".png", ".dds", ".bmp"}) {
            const std::string file = folder + std::string(name) + extension;
            if (!FileSystemManager::instance().exists(file)) continue;
            if (auto image = readImage(file)) {
                auto texture = Texture::create(std::string(name), std::move(image));
                texture->setMaskName(std::string(maskName));
                texture->setMipmapped(mipmapping());
                // Asks the texture, not the global switch again, so that flag and filter agree
                // even if the switch changes in between.
                if (texture->mipmapped()) texture->setFilter(FilterMode::LinearMipLinear);
                return texture;
            }
        }
    }
    return nullptr;
}

TexturePtr readTexture(std::string_view name, std::string_view maskName) {
    if (name.empty()) return nullptr;
    const auto dictionary = TexDictionary::current();
    if (dictionary) {
        // A match is returned whatever its mask name; maskName counts only when the callback runs.
        if (auto known = dictionary->find(name)) return known;
    }
    TextureReadCallback callback;
    {
        std::lock_guard lock(reading().mutex);
        // Copied so the call happens outside the lock: the default reader takes the same
        // non-recursive mutex and would deadlock.
        callback = reading().callback;
    }
    auto texture = callback(name, maskName);
    // A texture the callback has already placed in a dictionary stays there, since add would move
    // it.
    if (texture && dictionary && !texture->dictionary()) dictionary->add(texture);
    return texture;
}

}  // namespace mv2::scene
