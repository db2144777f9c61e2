/*
 * Turns a line or sphere query into a walk over the scene world's triangles. Each method packs its
 * shape into an Intersection, and Forward relays the triangles found to the caller's callback
 * together with that query.
 */
#include "engine/riders/scene_collision_world.h"

#include "platform/scene/collision.h"

namespace mv2::riders {

namespace {

// Hands each triangle of a scene walk to the query's callback; the walk ends when
// the callback answers null.
struct Forward {
    // Refers to a local of the calling method, so neither a Forward nor the callback may keep it
    // after the walk.
    const Intersection& query;
    CollisionCallback callback;
    void* data;
    bool operator()(const scene::CollisionTriangle& triangle, scene::WorldSector& sector, float distance) const {
        return callback(query, &sector, &triangle, distance, data) != nullptr;
    }
};

}  // namespace

void SceneCollisionWorld::forAllLineIntersections(const Line& line, CollisionCallback callback, void* data) const {
    // Without a callback there is nothing to report to, and Forward would call through null.
    if (!callback) return;
    Intersection query;
    query.type = Intersection::Type::Line;
    query.line = line;
    scene::forAllIntersections(*world_, line, Forward{query, callback, data});
}

void SceneCollisionWorld::forAllSphereIntersections(const Sphere& sphere, CollisionCallback callback,
                                                    void* data) const {
    if (!callback) return;
    Intersection query;
    query.type = Intersection::Type::Sphere;
    query.sphere = sphere;
    scene::forAllIntersections(*world_, sphere, Forward{query, callback, data});
}

}  // namespace mv2::riders
