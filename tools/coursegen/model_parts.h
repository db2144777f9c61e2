#pragma once

#include "platform/scene/anim_clip.h"
#include "platform/scene/clump.h"
#include "platform/scene/geometry.h"

#include <string>

namespace mv2::coursegen {

// The pieces the generated models are made of.

scene::MaterialPtr texturedMaterial(const std::string& texture);
// Adds an axis-aligned box to a geometry with one material; with `bone` each of
// its corners follows that bone of the geometry's skin alone.
void addBox(scene::Geometry& g, scene::V3d centre, scene::V3d half, std::uint16_t material, int bone = -1);
// A geometry of one textured box, lit, with normals and its bounding sphere.
scene::GeometryPtr boxGeometry(const std::string& texture, scene::V3d centre, scene::V3d half);
// A wheel of `radius`: a disc in the y-z plane facing along x, seen from both sides;
// its material turns its texture by the UV animation "spokes".
scene::GeometryPtr wheelGeometry(const std::string& texture, float radius);
// A child frame placed at `at`, named in its user data as the rider code finds parts.
scene::Frame& namedChild(scene::Frame& parent, const std::string& name, scene::V3d at);
// The root bone (id 0) of a model's skeleton: a child of the model's own frame at its
// origin, so that the clips pose the parts below it while whoever places the model
// keeps the model's frame.
scene::Frame& rootBone(scene::Frame& modelFrame);
// Puts on `rootBone` the skeleton of the bones from it down, its clips written into
// the bone frames.
void attachSkeleton(scene::Frame& rootBone);
// An atomic of the geometry on `frame`, added to the clump.
void addAtomic(scene::Clump& clump, scene::GeometryPtr geometry, scene::Frame& frame);
// A model of one box standing on its frame (collision models, props).
std::unique_ptr<scene::Clump> boxModel(const std::string& texture, scene::V3d centre, scene::V3d half);

inline scene::AnimKey key(float time, scene::Quat rotation, scene::V3d translation) {
    return {time, rotation, translation};
}
// The length of clip n (1-based): the pace grows with the clip number.
float clipDuration(int n);

}  // namespace mv2::coursegen
