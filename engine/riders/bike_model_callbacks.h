#pragma once

#include "platform/scene/clump.h"
#include "platform/scene/hanim.h"
#include "platform/scene/light.h"
#include "platform/scene/material.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace mv2::riders {

// The callbacks the rider loader runs over freshly loaded models: finding the
// vehicle's parts, gathering and retexturing materials, translucency, pipelines,
// normal maps, skeletons and lights, and destroying atomics.

// The vehicle parts by the "name" entry of their frames' user data: 0 "Wheel Front
// Left" or "Hub_Front", 1 "Wheel Rear Left" or "Hub_Rear", 2 "Wheel Front Right",
// 3 "Wheel Rear Right", 4 "Steering Wheel" or "Waterbottle". The entry's beginning
// is compared over the length of each known name, so "Wheel Front Left Hub" is
// part 0 too. The first frame found for a part keeps it.
using VehicleParts = std::array<scene::Frame*, 5>;
void FindWheelFramesCB(scene::Frame& frame, VehicleParts& parts);
// Runs FindWheelFramesCB over every frame of the model.
VehicleParts FindVehicleParts(scene::Clump& clump);

// Adds the geometry's material count to `count`.
void CountMaterialsCB(const scene::Atomic& atomic, int& count);
// Appends each material not yet in `materials` and gives its texture mip-linear
// filtering (addressing cleared).
void CollectMaterialsCB(scene::Atomic& atomic, std::vector<scene::Material*>& materials);

// Reads a texture by name: a name that is a file path (a rider's own texture) from
// that ".dds" file, any other name from the texture dictionary and the image path.
scene::TexturePtr ReadNamedTexture(const std::string& name);

// Every material whose texture is named `oldName` (exactly) and is not `newName`
// gets the texture `newName`, or, when that cannot be read, `newName` cut by its
// last three characters (the cut stays in newName for the materials after it); then
// its texture gets mip-linear filtering. A texture that cannot be read either way
// leaves the material as it was.
struct RetextureNames {
    std::string newName;
    std::string oldName;
};
void RetextureMaterialsCB(scene::Atomic& atomic, RetextureNames& names);
// Every material whose texture is not named `name` gets the texture `name`, or,
// when that cannot be read, `name` cut at its last "_". With `keepEquipment` (the
// skaters' style) textures whose name holds "quipment" stay.
void RetextureAllMaterialsCB(scene::Atomic& atomic, const std::string& name, bool keepEquipment);

// Material colours modulate the geometry and every material's alpha becomes 127.
void MakeTranslucentCB(scene::Atomic& atomic);
void SetAtomicPipelineCB(scene::Atomic& atomic, int pipeline);
// The first (normal map) and second (its environment map) texture slots of the
// normal-map effect on every material; a null texture empties the slot.
void SetNormalMapCB(scene::Atomic& atomic, const scene::TexturePtr& texture);
void SetEnvironmentMapCB(scene::Atomic& atomic, const scene::TexturePtr& texture);

// The first frame from `frame` down (depth first) that carries an animation
// hierarchy: the hierarchy is attached to the frames below it, made to write the
// pose into the frames and their world matrices, and given to the skinned atomics
// of `clump` that have no skeleton yet. Null when no frame carries one.
std::shared_ptr<scene::HAnimHierarchy> FindHierarchyCB(scene::Frame& frame, scene::Clump& clump);

// The first light of the kind among the world's lights, or null.
scene::Light* FindDirectionalLightCB(const std::vector<scene::Light*>& lights);
scene::Light* FindAmbientLightCB(const std::vector<scene::Light*>& lights);

// Takes the atomic out of its model and off its frame and destroys it.
void DestroyAtomicCB(scene::Atomic& atomic);
// DestroyAtomicCB over every atomic of the model.
void DestroyAllAtomics(scene::Clump& clump);

// The first atomic hanging on a frame, or null.
scene::Atomic* FirstAtomicOf(scene::Frame& frame);

}  // namespace mv2::riders
