/*
 * Converts matrices between the scene and physics layers, feeds simulated bones back into the
 * skeleton, and builds a vehicle's convex hull. The hull takes two steps on one HullBuild:
 * BuildConvexHullCB gathers the points of one atomic per call, then FinishConvexHull shifts them
 * and makes the shape. The second step must come last and run once, since it rewrites the gathered
 * points in place.
 */
#include "engine/riders/crash_physics.h"

#include "engine/riders/bone_tree.h"
#include "platform/physics/body.h"
#include "platform/physics/ragdoll.h"
#include "platform/physics/shape.h"
#include "platform/scene/atomic.h"
#include "platform/scene/frame.h"
#include "platform/scene/geometry.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace mv2::riders {
using namespace mv2::scene;

physics::Matrix MatrixToPhysics(const Matrix& m) {
    physics::Matrix out;
    out.right = m.right;
    out.up = m.up;
    out.at = m.at;
    out.pos = m.pos;
    return out;
}

void MatrixFromPhysics(const physics::Matrix& m, Matrix& out) {
    out.right = m.right;
    out.up = m.up;
    out.at = m.at;
    out.pos = m.pos;
    out.update();
}

void ApplyGravityCB(physics::Body& body) { physics::applyGravity(body); }

void SetRagdollBoneTransformCB(physics::RagdollBone& bone) {
    auto* record = static_cast<EIRagdollBone*>(bone.body().userData());
    // A bone whose record has no matrix slot moves only in the physics world.
    if (!record || !record->matrix) return;
    MatrixFromPhysics(bone.globalMatrix(), *record->matrix);
}

void BuildConvexHullCB(Atomic& atomic, const Frame* modelFrame, HullBuild& context) {
    const GeometryPtr& geometry = atomic.geometry();
    if (!geometry) return;
    // A part hung below the model's root frame is taken into the root's space.
    std::optional<Matrix> toModel;
    // If the root matrix has no inverse, toModel stays empty and the corners go in untransformed.
    if (atomic.frame() && modelFrame && atomic.frame() != modelFrame) {
        const auto rootInverse = invert(modelFrame->ltm());
        if (rootInverse) toModel = multiply(atomic.frame()->ltm(), *rootInverse);
    }
    const std::vector<V3d>& vertices = geometry->morphTarget.vertices;
    for (const Triangle& triangle : geometry->triangles)
        for (std::uint32_t index : triangle.vertices) {
            if (index >= vertices.size()) continue;
            context.points.push_back(toModel ? transformPoint(vertices[index], *toModel) : vertices[index]);
        }
    if (context.boundingSphere.radius == 0) context.boundingSphere = geometry->morphTarget.boundingSphere;
}

bool FinishConvexHull(HullBuild& context) {
    std::vector<physics::Vec3>& points = context.points;
    if (points.empty()) return false;
    float lowest = 9999;
    for (const V3d& p : points) lowest = std::min(lowest, p.y);
    if (lowest != 0)
        for (V3d& p : points) p.y -= lowest;  // the hull rests on y = 0
    V3d mean;
    for (const V3d& p : points) mean += p;
    // Corners shared by several triangles were gathered once per triangle and weigh that often in
    // the mean. Heights of -1 and 3 are lifted to 0 and 4, average 2, and end up at -2 and 2, so
    // hullCentre is measured in the lifted model.
    mean = mean * (1.0f / static_cast<float>(points.size()));
    context.hullCentre = mean;
    context.boxMin = context.boxMax = points.front() - mean;
    for (V3d& p : points) {
        p -= mean;
        context.boxMin = {std::min(context.boxMin.x, p.x), std::min(context.boxMin.y, p.y),
                          std::min(context.boxMin.z, p.z)};
        context.boxMax = {std::max(context.boxMax.x, p.x), std::max(context.boxMax.y, p.y),
                          std::max(context.boxMax.z, p.z)};
    }
    context.hull = physics::Shape::convexHull(points);
    return context.hull != nullptr;
}

}  // namespace mv2::riders
