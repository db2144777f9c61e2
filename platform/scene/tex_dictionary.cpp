/*
 * Keeps textures in a vector in the order added and finds them by a linear scan. The vector holds
 * shared references, while a texture carries a raw pointer back to its dictionary; add, remove and
 * the destructor keep the two sides in step. Streaming writes a counted list, and reading rebuilds
 * it through add so that the back pointers get set.
 */
#include "platform/scene/tex_dictionary.h"

#include "platform/scene/chunk.h"
#include "platform/scene/current_slot.h"
#include "platform/scene/texture_stream.h"

#include <algorithm>
#include <cctype>

namespace mv2::scene {
namespace {

// The bytes are compared as unsigned char because std::tolower is undefined for negative values
// other than EOF.
bool sameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

CurrentSlot<TexDictionary>& currentSlot() {
    static CurrentSlot<TexDictionary> slot;
    return slot;
}

}  // namespace

std::shared_ptr<TexDictionary> TexDictionary::create() { return std::shared_ptr<TexDictionary>(new TexDictionary()); }

TexDictionary::~TexDictionary() {
    // A texture may outlive its dictionary through other references; a stale pointer here would
    // make a later add call remove on a destroyed object.
    for (const auto& texture : textures_) texture->dictionary_ = nullptr;
}

std::shared_ptr<TexDictionary> TexDictionary::current() { return currentSlot().get(); }

void TexDictionary::setCurrent(std::shared_ptr<TexDictionary> dictionary) { currentSlot().set(std::move(dictionary)); }

// Names are not checked for duplicates on add, so of two matching textures the one added first is
// returned.
TexturePtr TexDictionary::find(std::string_view name) const {
    for (const auto& texture : textures_)
        if (sameName(texture->name(), name)) return texture;
    return nullptr;
}

void TexDictionary::add(const TexturePtr& texture) {
    if (!texture || texture->dictionary_ == this) return;
    // Must come before the new pointer is set, since remove resets it to null.
    if (texture->dictionary_) texture->dictionary_->remove(*texture);
    texture->dictionary_ = this;
    textures_.push_back(texture);
}

bool TexDictionary::remove(const Texture& texture) {
    const auto it =
        std::find_if(textures_.begin(), textures_.end(), [&](const auto& t) { return t.get() == &texture; });
    if (it == textures_.end()) return false;
    (*it)->dictionary_ = nullptr;
    // Comes last because erasing may drop the final reference and destroy the texture.
    textures_.erase(it);
    return true;
}

void TexDictionary::forAllTextures(const std::function<bool(const TexturePtr&)>& visit) const {
    const auto textures = textures_;
    for (const auto& texture : textures)
        if (!visit(texture)) return;
}

bool TexDictionary::streamWrite(Stream& stream) const {
    return writeListChunk(stream, chunk_id::TexDictionary, textures_.size(),
                          [&](Stream& out, std::size_t i) { return writeTextureChunk(out, *textures_[i]); });
}

std::shared_ptr<TexDictionary> TexDictionary::streamRead(Stream& stream) {
    auto body = findAndOpenChunk(stream, chunk_id::TexDictionary);
    if (!body) return nullptr;
    const auto count = readListCount(*body);
    if (!count) return nullptr;
    auto dictionary = create();
    for (std::uint32_t i = 0; i < *count; ++i) {
        auto texture = readTextureChunk(*body);
        // One unreadable texture gives up the whole dictionary rather than returning part of it.
        if (!texture) return nullptr;
        dictionary->add(texture);
    }
    return dictionary;
}

}  // namespace mv2::scene
