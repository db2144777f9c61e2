#pragma once

#include "platform/scene/texture.h"

#include <functional>
#include <memory>
#include <vector>

namespace mv2::scene {

class Stream;

// A set of textures found by name (ignoring case). A texture belongs to at most
// one dictionary; adding it to another moves it.
class TexDictionary {
public:
    static std::shared_ptr<TexDictionary> create();
    ~TexDictionary();

    // The dictionary that readTexture looks in and adds to. Null is allowed.
    static std::shared_ptr<TexDictionary> current();
    static void setCurrent(std::shared_ptr<TexDictionary> dictionary);

    TexturePtr find(std::string_view name) const;
    void add(const TexturePtr& texture);
    // Takes a texture out; false when it is not in this dictionary.
    bool remove(const Texture& texture);
    // Visits every texture in the order added; a copy of the list is walked, so the
    // visitor may move textures elsewhere. Return false to stop.
    void forAllTextures(const std::function<bool(const TexturePtr&)>& visit) const;
    int count() const { return static_cast<int>(textures_.size()); }

    // Our texture-dictionary chunk, images included (docs/formats.md).
    bool streamWrite(Stream& stream) const;
    static std::shared_ptr<TexDictionary> streamRead(Stream& stream);

private:
    TexDictionary() = default;
    std::vector<TexturePtr> textures_;
};

}  // namespace mv2::scene
