#pragma once

#include "platform/physics/terrain_mesh.h"
#include "platform/scene/clump.h"
#include "platform/scene/color.h"
#include "platform/scene/tex_dictionary.h"
#include "platform/scene/world.h"

#include <optional>
#include <vector>

namespace mv2::gpu {
class Camera;
}

// The small operations course loading and the course render hand to the scene layer
// and the physics: texture filters over a dictionary, the collision mesh's triangles,
// copies of atomic ranges into merged clumps, material colours and the sky dome.

// A course lightmap by its name: "LM_" at its start or "0000" anywhere (00000000, LM_3,
// grass0000); an empty name is none.
bool IsLightmapName(std::string_view name);
// Moves the course's lightmaps out of `from` into `to`.
void GatherLightmapTextures(mv2::scene::TexDictionary& from, mv2::scene::TexDictionary& to);
// Moves every other named texture of `from` into `to`.
void GatherCourseTextures(mv2::scene::TexDictionary& from, mv2::scene::TexDictionary& to);
// Lets go of every texture of the dictionary (the materials that hold one keep it).
void DestroyTextureReferences(mv2::scene::TexDictionary& dictionary);
// Course maps are sampled mip-linear; a texture that was linear-mip-linear first gets
// the device's largest anisotropy, at most 4, when the device has any.
void SetMapTextureFilter(mv2::scene::Texture& texture, int deviceMaxAnisotropy);

// Every triangle of a world sector into the course mesh, as one part of it (the
// builder passes over triangles without area).
void AddSectorTriangles(const mv2::scene::WorldSector& sector, mv2::physics::TerrainMesh::Builder& builder);

// Copies of a clump's atomics into a merged node's clump, by their index in the
// clump's walk: mode 0 those below `limit`, mode 1 those at or beyond it. Each copy
// shares the geometry and hangs on a frame of its own that keeps the atomic's world
// placement.
struct AtomicRangeCopy {
    mv2::scene::Clump* into = nullptr;
    int index = 0;
    int limit = 0;
    int mode = 0;
};
void CloneAtomicRange(mv2::scene::Atomic& atomic, AtomicRangeCopy& context);
void CloneAtomicRanges(mv2::scene::Clump& from, mv2::scene::Clump& into, int limit, int mode);

// The colour of every material of the atomic's geometry: only the alpha of a textured
// one, the whole colour of the others; the walk ends at the first material that has
// it already. The geometry's modulate flag goes on unless the colour is opaque white.
void SetMaterialColour(mv2::scene::Atomic& atomic, mv2::scene::RGBA colour);

// The world positions of a model's atomics but the first, in the clump's walk order
// (the markers of a course spline modelled as a row of atomics).
std::vector<mv2::scene::V3d> CollectAtomicPositions(const mv2::scene::Clump& clump);

// Fits a sky dome to the camera: prelight white, the geometry scaled to 0.9 of the far
// clip distance around the origin.
void FitSkyDome(mv2::scene::Atomic& atomic, const mv2::gpu::Camera& camera);
// The sky's top colour: the first texel of the texture of the triangle with the
// highest vertex; nothing without such a triangle, material, texture or image.
std::optional<mv2::scene::RGBA> FindSkyTop(const mv2::scene::Atomic& atomic);
