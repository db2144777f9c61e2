/*
 * Prepares loaded rider models by walking their frames, atomics and materials. Part and skeleton
 * searches go depth first over the frames, while the material functions share one visitor that
 * skips atomics without geometry and null materials. Both retexture functions load through
 * ReadNamedTexture, which keeps file textures in the current dictionary so that later requests can
 * share them. Changes are made in place, so a material or geometry used by several atomics changes
 * for each of them.
 */
#include "engine/riders/bike_model_callbacks.h"

#include "platform/scene/image.h"
#include "platform/scene/tex_dictionary.h"

#include <algorithm>
#include <string_view>

namespace mv2::riders {
using namespace mv2::scene;
namespace {

struct PartName {
    std::string_view name;
    int slot;
};
// The slot numbers index VehicleParts, so a new row must stay within its five entries.
constexpr PartName kPartNames[] = {
    {"Wheel Front Left", 0},  {"Hub_Front", 0},        {"Wheel Rear Left", 1}, {"Hub_Rear", 1},
    {"Wheel Front Right", 2}, {"Wheel Rear Right", 3}, {"Steering Wheel", 4},  {"Waterbottle", 4},
};

void setMipLinear(Texture& texture) {
    texture.setFilter(FilterMode::MipLinear);
    texture.setAddressing(AddressMode::None, AddressMode::None);
}

template <typename Visit>
void forEachMaterial(Atomic& atomic, Visit&& visit) {
    if (!atomic.geometry()) return;
    for (const MaterialPtr& material : atomic.geometry()->materials)
        if (material) visit(*material);
}

bool isFilePath(const std::string& name) { return !name.empty() && name.front() == '/'; }

Light* firstLightOf(const std::vector<Light*>& lights, LightType type) {
    for (Light* light : lights)
        if (light && light->type() == type) return light;
    return nullptr;
}

}  // namespace

void FindWheelFramesCB(Frame& frame, VehicleParts& parts) {
    const UserDataArray* names = frame.userData().find("name");
    if (!names || names->values.empty()) return;
    const std::string_view entry = names->firstString();
    for (const PartName& part : kPartNames) {
        // substr stops at the end of a short entry, so an entry shorter than the known name just
        // compares unequal. A slot already filled is left alone, which keeps the first frame
        // found.
        if (entry.substr(0, part.name.size()) == part.name && !parts[part.slot]) {
            parts[part.slot] = &frame;
            return;
        }
    }
}

VehicleParts FindVehicleParts(Clump& clump) {
    VehicleParts parts{};
    if (clump.frame()) forEachFrameDepthFirst(*clump.frame(), [&](Frame& f) { FindWheelFramesCB(f, parts); });
    return parts;
}

// Counts each atomic's list as it stands, so shared materials count again and null entries count
// too. The result can therefore be larger than the list CollectMaterialsCB builds.
void CountMaterialsCB(const Atomic& atomic, int& count) {
    if (atomic.geometry()) count += static_cast<int>(atomic.geometry()->materials.size());
}

// The list holds plain pointers and owns nothing, so the geometries must keep their materials
// alive while it is in use. The search also spares a shared material a second filter setup.
void CollectMaterialsCB(Atomic& atomic, std::vector<Material*>& materials) {
    forEachMaterial(atomic, [&](Material& material) {
        if (std::find(materials.begin(), materials.end(), &material) != materials.end()) return;
        materials.push_back(&material);
        if (material.texture) setMipLinear(*material.texture);
    });
}

TexturePtr ReadNamedTexture(const std::string& name) {
    if (!isFilePath(name)) return readTexture(name);
    const auto dictionary = TexDictionary::current();
    // The lookup uses the path without ".dds", the same name the texture is created under below,
    // so a second request can find the first one's texture. Without a current dictionary the file
    // is read on each call.
    if (dictionary)
        if (TexturePtr known = dictionary->find(name)) return known;
    auto image = readImage(name + ".dds");
    if (!image) return nullptr;
    TexturePtr texture = Texture::create(name, std::move(image));
    if (dictionary) dictionary->add(texture);
    return texture;
}

void RetextureMaterialsCB(Atomic& atomic, RetextureNames& names) {
    forEachMaterial(atomic, [&](Material& material) {
        if (!material.texture || material.texture->name() != names.oldName) return;
        if (material.texture->name() == names.newName) return;
        TexturePtr texture = ReadNamedTexture(names.newName);
        if (!texture && names.newName.size() > 3) {
            // For example, "Jersey_02" becomes "Jersey". The length test above ensures that at
            // least one character is left.
            names.newName.resize(names.newName.size() - 3);
            texture = ReadNamedTexture(names.newName);
        }
        if (!texture) return;
        material.texture = std::move(texture);
        setMipLinear(*material.texture);
    });
}

void RetextureAllMaterialsCB(Atomic& atomic, const std::string& name, bool keepEquipment) {
    forEachMaterial(atomic, [&](Material& material) {
        if (material.texture) {
            const std::string& current = material.texture->name();
            if (current == name) return;
            // The missing first letter lets the test match both "Equipment" and "equipment".
            if (keepEquipment && current.find("quipment") != std::string::npos) return;
        }
        TexturePtr texture = ReadNamedTexture(name);
        if (!texture) {
            // For example, "Rider_Body_Red" falls back to "Rider_Body". The name itself is not
            // changed, so the next material tries the full name first, unlike in
            // RetextureMaterialsCB.
            const std::size_t underscore = name.rfind('_');
            if (underscore != std::string::npos) texture = ReadNamedTexture(name.substr(0, underscore));
        }
        if (texture) material.texture = std::move(texture);
    });
}

void MakeTranslucentCB(Atomic& atomic) {
    if (!atomic.geometry()) return;
    atomic.geometry()->flags |= geometry_flag::ModulateMaterialColor;
    // 127 of 255 is about half opaque; the geometry flag set above is what brings the material
    // colour into the drawing.
    forEachMaterial(atomic, [](Material& material) { material.color.alpha = 127; });
}

void SetAtomicPipelineCB(Atomic& atomic, int pipeline) { atomic.pipeline = pipeline; }

void SetNormalMapCB(Atomic& atomic, const TexturePtr& texture) {
    forEachMaterial(atomic, [&](Material& material) { material.normalMap = texture; });
}

void SetEnvironmentMapCB(Atomic& atomic, const TexturePtr& texture) {
    forEachMaterial(atomic, [&](Material& material) { material.normalEnvMap = texture; });
}

std::shared_ptr<HAnimHierarchy> FindHierarchyCB(Frame& frame, Clump& clump) {
    std::shared_ptr<HAnimHierarchy> found;
    Frame* owner = nullptr;
    // The walk has no early exit, so the test on found is what keeps the first hierarchy; owner
    // remembers its frame for the attach call.
    forEachFrameDepthFirst(frame, [&](Frame& f) {
        if (!found && f.hierarchy()) found = f.hierarchy(), owner = &f;
    });
    if (!found) return nullptr;
    found->attach(*owner);
    found->flags |= hanim_flag::UpdateModellingMatrices | hanim_flag::UpdateLtms;
    for (const auto& atomic : clump.atomics())
        if (atomic->geometry() && atomic->geometry()->skin && !atomic->hierarchy) atomic->hierarchy = found;
    return found;
}

Light* FindDirectionalLightCB(const std::vector<Light*>& lights) {
    return firstLightOf(lights, LightType::Directional);
}
Light* FindAmbientLightCB(const std::vector<Light*>& lights) { return firstLightOf(lights, LightType::Ambient); }

// Without a clump the atomic only loses its frame and is not destroyed. With one, removeAtomic
// hands back ownership and the unused result dies at the end of the statement, so the caller's
// reference must not be used afterwards.
void DestroyAtomicCB(Atomic& atomic) {
    atomic.setFrame(nullptr);
    if (Clump* clump = atomic.clump()) clump->removeAtomic(atomic);  // the returned atomic goes here
}

// Takes the front atomic afresh each time, because every removal changes the list and would upset
// an iterator over it.
void DestroyAllAtomics(Clump& clump) {
    while (clump.numAtomics() > 0) DestroyAtomicCB(*clump.atomics().front());
}

Atomic* FirstAtomicOf(Frame& frame) {
    // A frame can carry other kinds of objects, so the kind test must come before the static_cast.
    for (FrameObject* object : frame.objects())
        if (object->kind() == FrameObjectKind::Atomic) return static_cast<Atomic*>(object);
    return nullptr;
}

}  // namespace mv2::riders
