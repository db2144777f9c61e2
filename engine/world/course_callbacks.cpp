/*
 * Edits and sorts the scene data of a course: textures between dictionaries, triangles into the
 * collision mesh, atomics into merged clumps, and the colours and size of geometry. Most functions
 * stand alone and change their arguments in place. The exception is range copying, where
 * CloneAtomicRanges carries one AtomicRangeCopy through its walk so that CloneAtomicRange can
 * count atomics. Geometry is shared between an atomic and its copies, so an edit to it shows on
 * all of them.
 */
#include "engine/world/course_callbacks.h"

#include "platform/gpu/camera.h"
#include "platform/scene/atomic.h"
#include "platform/scene/geometry.h"
#include "platform/scene/material.h"

#include <algorithm>

using mv2::scene::V3d;

namespace {

constexpr int kMostMapAnisotropy = 4;
constexpr float kSkyDomeShare = 0.9f;  // of the far clip distance

}  // namespace

// Both tests respect letter case, and substr returns what there is of a name shorter than three
// characters.
bool IsLightmapName(std::string_view name) {
    return !name.empty() && (name.find("0000") != std::string_view::npos || name.substr(0, 3) == "LM_");
}

void GatherLightmapTextures(mv2::scene::TexDictionary& from, mv2::scene::TexDictionary& to) {
    from.forAllTextures([&](const mv2::scene::TexturePtr& texture) {
        if (IsLightmapName(texture->name())) to.add(texture);
        return true;
    });
}

// Uses the test of GatherLightmapTextures with the opposite answer, so no texture qualifies for
// both; unnamed ones qualify for neither and stay in `from`.
void GatherCourseTextures(mv2::scene::TexDictionary& from, mv2::scene::TexDictionary& to) {
    from.forAllTextures([&](const mv2::scene::TexturePtr& texture) {
        if (!texture->name().empty() && !IsLightmapName(texture->name())) to.add(texture);
        return true;
    });
}

void DestroyTextureReferences(mv2::scene::TexDictionary& dictionary) {
    dictionary.forAllTextures([&](const mv2::scene::TexturePtr& texture) {
        dictionary.remove(*texture);
        return true;
    });
}

void SetMapTextureFilter(mv2::scene::Texture& texture, int deviceMaxAnisotropy) {
    // Must come before setFilter, which overwrites the mode tested here. A device maximum of 16
    // gives 4, a maximum of 2 gives 2, and 0 leaves the anisotropy as it was.
    if (texture.filter() == mv2::scene::FilterMode::LinearMipLinear && deviceMaxAnisotropy > 0)
        texture.setAnisotropy(std::min(deviceMaxAnisotropy, kMostMapAnisotropy));
    texture.setFilter(mv2::scene::FilterMode::MipLinear);
}

void AddSectorTriangles(const mv2::scene::WorldSector& sector, mv2::physics::TerrainMesh::Builder& builder) {
    builder.beginPart();
    std::vector<std::uint32_t> indices;
    indices.reserve(sector.triangles.size() * 3);
    for (const auto& triangle : sector.triangles)
        indices.insert(indices.end(), triangle.vertices.begin(), triangle.vertices.end());
    builder.addTriangles(sector.vertices, indices);
}

void CloneAtomicRange(mv2::scene::Atomic& atomic, AtomicRangeCopy& context) {
    // The count advances before the early return, so skipped atomics use up an index too. With
    // limit 2 and five atomics, mode 0 copies indices 0 and 1, and any other mode copies 2, 3 and
    // 4.
    const int index = context.index++;
    const bool wanted = context.mode == 0 ? index < context.limit : index >= context.limit;
    mv2::scene::Clump* into = context.into;
    if (!wanted || !into || !into->frame()) return;
    auto copy = atomic.clone();
    // The copy's own frame, below the merged clump's, keeps the atomic's world placement.
    auto frame = mv2::scene::Frame::create();
    const mv2::scene::Matrix world = atomic.frame() ? atomic.frame()->ltm() : mv2::scene::Matrix::identity();
    const auto toClump = mv2::scene::invert(into->frame()->ltm());
    // Takes the clump's placement out, since the new frame hangs below it: with no rotation, a
    // clump at x = 10 and an atomic at x = 12 give a local x of 2. A clump matrix without an
    // inverse leaves the world matrix as the local one.
    frame->matrix() = toClump ? mv2::scene::multiply(world, *toClump) : world;
    copy->setFrame(&into->frame()->addChild(std::move(frame)));
    into->addAtomic(std::move(copy));
}

void CloneAtomicRanges(mv2::scene::Clump& from, mv2::scene::Clump& into, int limit, int mode) {
    AtomicRangeCopy context{&into, 0, limit, mode};
    // The walk is of the atomics as they stood: copies added to `into` never join it.
    std::vector<mv2::scene::Atomic*> walk;
    for (const auto& atomic : from.atomics()) walk.push_back(atomic.get());
    for (mv2::scene::Atomic* atomic : walk) CloneAtomicRange(*atomic, context);
}

void SetMaterialColour(mv2::scene::Atomic& atomic, mv2::scene::RGBA colour) {
    mv2::scene::Geometry* geometry = atomic.geometry().get();
    if (!geometry) return;
    const bool opaqueWhite = colour.red == 255 && colour.green == 255 && colour.blue == 255 && colour.alpha == 255;
    // The flag is only switched on here; a later call with opaque white leaves it set.
    if (!opaqueWhite) geometry->flags |= mv2::scene::geometry_flag::ModulateMaterialColor;
    for (const auto& material : geometry->materials) {
        if (!material) continue;
        if (material->texture) {
            if (material->color.alpha == colour.alpha) break;
            material->color.alpha = colour.alpha;
        } else {
            if (material->color == colour) break;
            material->color = colour;
        }
    }
}

std::vector<V3d> CollectAtomicPositions(const mv2::scene::Clump& clump) {
    std::vector<V3d> positions;
    const auto& walk = clump.atomics();
    // Starting at 1 gives an empty list for a clump with one atomic or none. An atomic without a
    // frame still adds the origin, so entry i keeps matching atomic i + 1.
    for (std::size_t i = 1; i < walk.size(); ++i)
        positions.push_back(walk[i]->frame() ? walk[i]->frame()->ltm().pos : V3d{});
    return positions;
}

void FitSkyDome(mv2::scene::Atomic& atomic, const mv2::gpu::Camera& camera) {
    mv2::scene::Geometry* geometry = atomic.geometry().get();
    if (!geometry) return;
    for (auto& colour : geometry->prelit) colour = {255, 255, 255, 255};
    const float radius = geometry->morphTarget.boundingSphere.radius;
    const float target = kSkyDomeShare * camera.farClip;
    // With a far clip of 1000 and a radius of 300, target is 900 and s is 3. A radius of 0 skips
    // the scaling and its division, yet the sphere is still set to target.
    if (radius > 0) {
        const float s = target / radius;
        for (V3d& v : geometry->morphTarget.vertices) v = v * s;
    }
    geometry->morphTarget.boundingSphere = {{0, 0, 0}, target};
}

std::optional<mv2::scene::RGBA> FindSkyTop(const mv2::scene::Atomic& atomic) {
    const mv2::scene::Geometry* geometry = atomic.geometry().get();
    if (!geometry) return std::nullopt;
    const auto& vertices = geometry->morphTarget.vertices;
    // A vertex has to lie above minus the radius to count, and the strict comparison keeps the
    // first triangle among equally high ones.
    float highest = -atomic.boundingSphere().radius;
    const mv2::scene::Triangle* top = nullptr;
    for (const auto& triangle : geometry->triangles)
        for (const std::uint32_t v : triangle.vertices)
            if (v < vertices.size() && vertices[v].y > highest) {
                highest = vertices[v].y;
                top = &triangle;
            }
    if (!top || top->material >= geometry->materials.size()) return std::nullopt;
    const auto& material = geometry->materials[top->material];
    if (!material || !material->texture || !material->texture->image()) return std::nullopt;
    const auto& image = *material->texture->image();
    if (image.width < 1 || image.height < 1 || image.pixels.size() < 4) return std::nullopt;
    const std::uint8_t* p = image.pixel(0, 0);
    return mv2::scene::RGBA{p[0], p[1], p[2], p[3]};
}
