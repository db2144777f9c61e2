/*
 * Stores and restores materials and works out their combined texture-coordinate animation.
 * Textures and animations are written by name only; reading looks the names up again, so what a
 * material gets depends on the textures and the animation dictionary available at that moment. The
 * list functions at the end carry a geometry's materials, whose order matters because triangles
 * refer to them by position.
 */
#include "platform/scene/material.h"

#include "platform/scene/chunk.h"
#include "platform/scene/uv_anim.h"

namespace mv2::scene {
namespace {

// No texture is written as an empty name, which textureNamed turns back into a null pointer.
std::string_view nameOf(const TexturePtr& texture) { return texture ? std::string_view(texture->name()) : ""; }

// A texture named in a stored file: the one readTexture finds, or a stand-in of
// that name without an image, so the name survives for the callers that look at it.
TexturePtr textureNamed(const std::string& name, const std::string& mask) {
    if (name.empty()) return nullptr;
    if (auto texture = readTexture(name, mask)) return texture;
    auto standIn = Texture::create(name);
    standIn->setMaskName(mask);
    return standIn;
}

}  // namespace

UVTransform Material::uvTransform() const {
    UVTransform t = kUVIdentity;
    // Without the effect bit the animations are ignored, although setUVAnimTime still moves their
    // time.
    if (!hasEffect(material_effect::UVAnimation)) return t;
    for (const auto& anim : uvAnims)
        if (anim) t = combine(t, anim->transform());
    return t;
}

void Material::setUVAnimTime(float seconds) {
    for (const auto& anim : uvAnims)
        if (anim) anim->setTime(seconds);
}

bool Material::streamWrite(Stream& stream) const {
    return writeChunk(stream, chunk_id::Material, [&](Stream& out) {
        const bool fields = writeChunk(out, chunk_id::Struct, [&](Stream& s) {
            return s.writeU8(color.red) && s.writeU8(color.green) && s.writeU8(color.blue) && s.writeU8(color.alpha) &&
                   s.writeReal(surface.ambient) && s.writeReal(surface.specular) && s.writeReal(surface.diffuse) &&
                   s.writeU32(effects) && s.writeReal(envCoefficient) && s.writeU32(dualSourceBlend) &&
                   s.writeU32(dualDestBlend) && s.writeU32(static_cast<std::uint32_t>(uvAnimNames.size()));
        });
        if (!fields) return false;
        // The order of these five names, followed by the mask name, is what streamRead relies on
        // when it indexes its six strings. Only the base texture's mask is stored.
        for (const auto& layer : {texture, envMap, dualTexture, normalMap, normalEnvMap})
            if (!writeStringChunk(out, nameOf(layer))) return false;
        if (!writeStringChunk(out, texture ? std::string_view(texture->maskName()) : "")) return false;
        // The names are written rather than the animations found for them, so a name the
        // dictionary did not know survives being read and written again.
        for (const auto& name : uvAnimNames)
            if (!writeStringChunk(out, name)) return false;
        return true;
    });
}

std::shared_ptr<Material> Material::streamRead(Stream& stream) {
    auto chunk = openChunk(stream, chunk_id::Material);
    if (!chunk) return nullptr;
    auto fields = openChunk(*chunk, chunk_id::Struct);
    if (!fields) return nullptr;
    auto m = create();
    // Declarators in one statement are initialised from left to right, so the bytes are taken in
    // stored order. A value missing from a short chunk comes back empty, and the single test below
    // catches it.
    const auto r = fields->readU8(), g = fields->readU8(), b = fields->readU8(), a = fields->readU8();
    const auto ambient = fields->readReal(), specular = fields->readReal(), diffuse = fields->readReal();
    const auto effects = fields->readU32();
    const auto coefficient = fields->readReal();
    const auto source = fields->readU32(), dest = fields->readU32();
    const auto uvCount = fields->readU32();
    if (!r || !g || !b || !a || !ambient || !specular || !diffuse || !effects || !coefficient || !source || !dest ||
        !uvCount)
        return nullptr;
    m->color = {*r, *g, *b, *a};
    m->surface = {*ambient, *specular, *diffuse};
    m->effects = *effects;
    m->envCoefficient = *coefficient;
    m->dualSourceBlend = *source;
    m->dualDestBlend = *dest;

    // Slots 0 to 4 are the base, environment, dual, normal and normal-environment textures; slot 5
    // is the base texture's mask.
    std::string names[6];
    for (auto& name : names) {
        auto text = readStringChunk(*chunk);
        if (!text) return nullptr;
        name = std::move(*text);
    }
    // Each name needs at least a chunk header, so a count too large for the bytes left is refused
    // before the loop. The product is taken in 64 bits because a large 32-bit count could
    // overflow.
    if (!chunk->has(std::uint64_t{*uvCount} * kChunkHeaderSize)) return nullptr;
    for (std::uint32_t i = 0; i < *uvCount; ++i) {
        auto name = readStringChunk(*chunk);
        if (!name) return nullptr;
        m->uvAnimNames.push_back(std::move(*name));
    }
    m->texture = textureNamed(names[0], names[5]);
    m->envMap = textureNamed(names[1], "");
    m->dualTexture = textureNamed(names[2], "");
    m->normalMap = textureNamed(names[3], "");
    m->normalEnvMap = textureNamed(names[4], "");
    // Names that are not found are skipped, so uvAnims may be shorter than uvAnimNames and their
    // indices need not match: of three names with only the last known, that animation sits at
    // index 0. With no current dictionary uvAnims stays empty.
    if (const auto dictionary = UVAnimDictionary::current()) {
        for (const auto& name : m->uvAnimNames)
            if (auto anim = dictionary->find(name)) m->uvAnims.push_back(std::move(anim));
    }
    return m;
}

bool writeMaterialList(Stream& stream, const std::vector<MaterialPtr>& materials) {
    // Entries are dereferenced without a test, so the list must hold no null material.
    return writeListChunk(stream, chunk_id::MaterialList, materials.size(),
                          [&](Stream& out, std::size_t i) { return materials[i]->streamWrite(out); });
}

std::optional<std::vector<MaterialPtr>> readMaterialList(Stream& stream) {
    auto chunk = openChunk(stream, chunk_id::MaterialList);
    if (!chunk) return std::nullopt;
    const auto count = readListCount(*chunk);
    if (!count) return std::nullopt;
    std::vector<MaterialPtr> materials;
    for (std::uint32_t i = 0; i < *count; ++i) {
        auto material = Material::streamRead(*chunk);
        // One unreadable material refuses the whole list, since leaving it out would shift the
        // later ones away from the indices triangles use. An empty list is a valid result and
        // differs from nullopt.
        if (!material) return std::nullopt;
        materials.push_back(std::move(material));
    }
    return materials;
}

}  // namespace mv2::scene
