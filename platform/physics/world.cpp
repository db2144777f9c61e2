/*
 * Runs a Bullet dynamics world and owns the bodies and ragdolls in it. A step is split into short
 * pieces; before each, Bullet calls back so that the bodies' force callbacks can run, and once
 * after the last piece transforms are reported, bodies outside the bounds are frozen and touched
 * terrain faces are announced. Bullet objects lead back to their Body and Shape through user
 * pointers, on which pair filtering, ray casts and contact reports rely. Ragdolls have to go
 * before the bodies of their bones.
 */
#include "platform/physics/world.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "platform/physics/bullet_convert.h"
#include "platform/physics/ragdoll.h"
#include "platform/physics/terrain_mesh.h"
#include "platform/physics/world_impl.h"

namespace mv2::physics {

using detail::fromBt;
using detail::toBt;

namespace {

Body* bodyOf(const btCollisionObject* object) {
    return object ? static_cast<Body*>(object->getUserPointer()) : nullptr;
}

// The kind is tested before the downcast, since only a triangle mesh shape is a TerrainMesh.
const TerrainMesh* terrainOf(const btCollisionObject* object) {
    const auto* shape = static_cast<const Shape*>(object->getCollisionShape()->getUserPointer());
    if (!shape || shape->kind() != Shape::Kind::TriangleMesh) return nullptr;
    return static_cast<const TerrainMesh*>(shape);
}

// Collects contact points of a one-shot pair test, as seen from the first object.
struct ContactCollector : btCollisionWorld::ContactResultCallback {
    ContactCollector(const btCollisionObject* firstObject, std::span<Contact> contacts)
        : first(firstObject), out(contacts) {}

    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* obj0, int, int,
                             const btCollisionObjectWrapper*, int, int) override {
        // Bullet also reports points a hair apart; only touching counts.
        if (cp.getDistance() > 0 || count >= out.size()) return 0;
        // Bullet's normal lies on its second object and points towards its first.
        const bool swapped = obj0->getCollisionObject() != first;
        Contact c;
        // The point is taken on the second object's surface and the normal points towards the
        // first, whichever way round Bullet passed the pair.
        c.point = fromBt(swapped ? cp.m_positionWorldOnA : cp.m_positionWorldOnB);
        c.normal = fromBt(swapped ? -cp.m_normalWorldOnB : cp.m_normalWorldOnB);
        // Overlap is a negative distance in Bullet: -0.02 becomes a penetration of 0.02.
        c.penetration = -cp.getDistance();
        // Neighbouring triangles report their shared corner twice.
        for (std::size_t i = 0; i < count; ++i) {
            if (length(out[i].point - c.point) < 1e-3f) {
                // Points closer than 0.001 count as one, and the deeper penetration wins.
                out[i].penetration = std::max(out[i].penetration, c.penetration);
                return 0;
            }
        }
        out[count++] = c;
        return 0;
    }

    const btCollisionObject* first;
    // The caller's memory; once it is full, further points are dropped.
    std::span<Contact> out;
    std::size_t count = 0;
};

// Hands each hit to the filter and makes its answer the new end of the ray. Returning the hit's
// own fraction cuts the ray there, so farther bodies no longer count; returning 1 keeps its whole
// length.
struct FilteredRay : btCollisionWorld::RayResultCallback {
    explicit FilteredRay(const World::RayFilter& rayFilter) : filter(rayFilter) {}

    btScalar addSingleResult(btCollisionWorld::LocalRayResult& hit, bool normalInWorldSpace) override {
        Body* body = bodyOf(hit.m_collisionObject);
        // An unchanged fraction leaves the ray as it is, as if the object were not there.
        if (!body) return m_closestHitFraction;
        const btVector3 normal = normalInWorldSpace
                                     ? hit.m_hitNormalLocal
                                     : hit.m_collisionObject->getWorldTransform().getBasis() * hit.m_hitNormalLocal;
        float next = filter(*body, fromBt(normal), hit.m_hitFraction);
        // Written as a negated comparison so that it catches NaN as well as negative answers.
        if (!(next >= 0)) next = hit.m_hitFraction;  // a NaN from the filter must not end the cast oddly
        m_collisionObject = hit.m_collisionObject;
        m_closestHitFraction = next;
        return next;
    }

    const World::RayFilter& filter;
};

}  // namespace

// Decides whether Bullet may pair two objects at all. Both masks must accept the other's group,
// and two bodies of the same non-zero group are kept apart, so a ragdoll's overlapping bones do
// not collide. Group 0 means no group: two such bodies do collide.
bool GroupFilter::needBroadphaseCollision(btBroadphaseProxy* a, btBroadphaseProxy* b) const {
    const bool masks = (a->m_collisionFilterGroup & b->m_collisionFilterMask) != 0 &&
                       (b->m_collisionFilterGroup & a->m_collisionFilterMask) != 0;
    if (!masks) return false;
    const Body* bodyA = bodyOf(static_cast<const btCollisionObject*>(a->m_clientObject));
    const Body* bodyB = bodyOf(static_cast<const btCollisionObject*>(b->m_clientObject));
    return !(bodyA && bodyB && bodyA->collisionGroup() != 0 && bodyA->collisionGroup() == bodyB->collisionGroup());
}

World::World() : impl_(std::make_unique<Impl>()) {
    btDiscreteDynamicsWorld& dynamics = impl_->dynamics;
    // Gravity is the force callbacks' business (applyGravity); Bullet's own stays
    // on record for anything that asks the world.
    dynamics.setGravity(btVector3(0, -kGravity, 0));
    dynamics.getPairCache()->setOverlapFilterCallback(&impl_->filter);
    // The final true makes this a pre-tick callback, so forces are in place before Bullet
    // integrates. The world is registered by address and must therefore stay where it is.
    dynamics.setInternalTickCallback(
        [](btDynamicsWorld* w, btScalar) { static_cast<World*>(w->getWorldUserInfo())->applyForces(); }, this, true);
}

World::~World() {
    while (!ragdolls_.empty()) destroyRagdoll(ragdolls_.back().get());
    // Only plain bodies are left here. Each destructor callback runs while its body is still whole
    // and in the world.
    while (!bodies_.empty()) {
        Body* body = bodies_.back().get();
        if (body->destructorCallback_) body->destructorCallback_(*body);
        impl_->dynamics.removeRigidBody(body->bullet());
        bodies_.pop_back();
    }
}

Body* World::createBody(std::shared_ptr<const Shape> shape, const Matrix& matrix) {
    if (!shape) return nullptr;
    bodies_.push_back(std::unique_ptr<Body>(new Body(*this, std::move(shape), matrix)));
    Body* body = bodies_.back().get();
    impl_->dynamics.addRigidBody(body->bullet());
    // Must follow addRigidBody, which gives the body the world's gravity; otherwise that would be
    // added to the pull from the force callback.
    body->bullet()->setGravity(btVector3(0, 0, 0));
    return body;
}

void World::destroyBody(Body* body) {
    // A bone goes with its ragdoll, whose joints hold it.
    if (!body || body->ragdollBone()) return;
    // Bodies of another world are not found and are left alone. The pointer must still be valid,
    // as it was read above.
    auto it = std::find_if(bodies_.begin(), bodies_.end(), [&](const auto& b) { return b.get() == body; });
    if (it == bodies_.end()) return;
    if (body->destructorCallback_) body->destructorCallback_(*body);
    impl_->dynamics.removeRigidBody(body->bullet());
    bodies_.erase(it);
}

Ragdoll* World::createRagdoll() {
    // Each ragdoll takes a new group number, so its own bones ignore each other but still hit
    // those of other ragdolls.
    ragdolls_.push_back(std::unique_ptr<Ragdoll>(new Ragdoll(*this, nextGroup_++)));
    return ragdolls_.back().get();
}

void World::destroyRagdoll(Ragdoll* ragdoll) {
    auto it = std::find_if(ragdolls_.begin(), ragdolls_.end(), [&](const auto& r) { return r.get() == ragdoll; });
    if (it == ragdolls_.end()) return;
    // Taken out of the list before erasing, so that the ragdoll outlives its entry until the bones
    // are collected.
    std::unique_ptr<Ragdoll> doomed = std::move(*it);
    ragdolls_.erase(it);
    // The ragdoll removes its joints; then its bones are plain bodies to destroy.
    std::vector<Body*> boneBodies;
    // Gathered before the reset, because the list of bones goes away with the ragdoll while the
    // bodies belong to the world.
    for (const auto& bone : doomed->bones()) boneBodies.push_back(&bone->body());
    doomed.reset();
    for (Body* body : boneBodies) {
        // Without this destroyBody would still take the body for a bone and return at once.
        body->bone_ = nullptr;
        destroyBody(body);
    }
}

void World::step(float dt) {
    // The negated test also turns away NaN.
    if (!(dt > 0)) return;
    // Time beyond the longest step is dropped, not caught up later.
    dt = std::min(dt, kMaxStep);
    // Rounding up keeps each piece within kMaxSubstep: if that were 0.02, a step of 0.05 would
    // give ceil(2.5) = 3 pieces of about 0.0167.
    const int pieces = static_cast<int>(std::ceil(dt / kMaxSubstep));
    const float piece = dt / pieces;
    // Bullet's variable step (no substeps of its own): each call runs the force
    // callbacks once, integrates and clears the forces.
    for (int i = 0; i < pieces; ++i) impl_->dynamics.stepSimulation(piece, 0);
    afterStep();
}

void World::applyForces() {
    for (const auto& body : bodies_) {
        // Frozen and static bodies are passed over, so their force callbacks are not called.
        if (body->bullet()->getInvMass() > 0 && body->bullet()->isActive()) body->applyForces();
    }
}

void World::afterStep() {
    for (const auto& body : bodies_) {
        btRigidBody* rigid = body->bullet();
        if (rigid->getInvMass() <= 0 || !rigid->isActive()) continue;
        // A body that something woke must not fall asleep when its owner said never.
        if (!body->autoFreeze() && rigid->getActivationState() != DISABLE_DEACTIVATION)
            rigid->forceActivationState(DISABLE_DEACTIVATION);
        // This may run the owner's callback while bodies_ is being walked, so that callback must
        // not create or destroy bodies.
        body->reportTransform();
        if (sized_) {
            const Vec3 p = body->matrix().pos;
            // Only the body's origin is tested, with the borders counting as inside. A NaN
            // position fails the comparisons and is frozen too.
            const bool inside = p.x >= sizeMin_.x && p.y >= sizeMin_.y && p.z >= sizeMin_.z && p.x <= sizeMax_.x &&
                                p.y <= sizeMax_.y && p.z <= sizeMax_.z;
            if (!inside) freezeBody(*body);
        }
    }
    // Faces of a terrain that bodies touch, each once per body and step.
    btCollisionDispatcher& dispatcher = impl_->dispatcher;
    for (int i = 0; i < dispatcher.getNumManifolds(); ++i) {
        const btPersistentManifold* manifold = dispatcher.getManifoldByIndexInternal(i);
        if (manifold->getNumContacts() == 0) continue;
        // Bullet may put the terrain on either side of a contact pair, so both are tried.
        for (int side = 0; side < 2; ++side) {
            const btCollisionObject* terrainObject = side == 0 ? manifold->getBody0() : manifold->getBody1();
            const btCollisionObject* otherObject = side == 0 ? manifold->getBody1() : manifold->getBody0();
            const TerrainMesh* terrain = terrainOf(terrainObject);
            const Body* other = bodyOf(otherObject);
            // A frozen body keeps its contacts but took no part in the step.
            if (!terrain || !other || !terrain->faceCallback() || !otherObject->isActive()) continue;
            std::set<std::pair<int, int>> reported;
            for (int j = 0; j < manifold->getNumContacts(); ++j) {
                const btManifoldPoint& pt = manifold->getContactPoint(j);
                const int part = side == 0 ? pt.m_partId0 : pt.m_partId1;
                const int index = side == 0 ? pt.m_index0 : pt.m_index1;
                // The index counts triangles of three indices each: a part with 6 indices has
                // triangles 0 and 1, and index 2 is skipped because 2 * 3 >= 6.
                if (part < 0 || index < 0 || std::size_t(part) >= terrain->partCount() ||
                    std::size_t(index) * 3 >= terrain->part(part).indices.size())
                    continue;
                if (!reported.insert({part, index}).second) continue;
                const auto corners = terrain->corners(part, index);
                const Vec3 face[3] = {*corners[0], *corners[1], *corners[2]};
                // Runs while the contact pairs are being walked, so the callback must not change
                // the set of bodies.
                terrain->faceCallback()(*other, face);
            }
        }
    }
}

// Forced because a plain change of state would not take effect on a body set never to deactivate.
void World::freezeBody(Body& body) { body.bullet()->forceActivationState(ISLAND_SLEEPING); }

void World::unfreezeBody(Body& body) {
    body.bullet()->forceActivationState(body.autoFreeze() ? ACTIVE_TAG : DISABLE_DEACTIVATION);
    // The resting time starts again from zero, so the body does not fall asleep at once on time
    // gathered earlier.
    body.bullet()->setDeactivationTime(0);
}

void World::setSize(Vec3 min, Vec3 max) {
    sized_ = true;
    sizeMin_ = min;
    sizeMax_ = max;
}

void World::rayCast(Vec3 from, Vec3 to, const RayFilter& filter) const {
    // Returns without calling the filter; a ray of no length has no direction to test.
    if (!filter || !isFinite(from) || !isFinite(to) || from == to) return;
    FilteredRay ray(filter);
    impl_->dynamics.rayTest(toBt(from), toBt(to), ray);
}

int World::collide(const Body& a, const Body& b, std::span<Contact> out) const {
    // Through stand-ins: Bullet skips pairs of sleeping bodies, and frozen or static
    // bodies must still answer.
    if (&a == &b) return 0;
    return collide(*a.shape(), a.matrix(), *b.shape(), b.matrix(), out);
}

int World::collide(const Shape& a, const Matrix& matrixA, const Shape& b, const Matrix& matrixB,
                   std::span<Contact> out) const {
    if (out.empty()) return 0;
    // These exist only for this test and are never added to the world, so the bodies' own state is
    // not touched.
    btCollisionObject objectA, objectB;
    objectA.setCollisionShape(a.bulletShape());
    objectA.setWorldTransform(toBt(matrixA));
    objectB.setCollisionShape(b.bulletShape());
    objectB.setWorldTransform(toBt(matrixB));
    ContactCollector collector(&objectA, out);
    impl_->dynamics.contactPairTest(&objectA, &objectB, collector);
    return static_cast<int>(collector.count);
}

float NearestBodyWithMass::operator()(Body& hit, Vec3 hitNormal, float hitFraction) {
    // Bodies without mass are not recorded, and at equal fractions the first one found stays.
    if (hit.mass() != 0 && hitFraction < fraction) {
        body = &hit;
        fraction = hitFraction;
        normal = hitNormal;
    }
    return hitFraction;
}

}  // namespace mv2::physics
