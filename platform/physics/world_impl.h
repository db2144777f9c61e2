#pragma once

// The Bullet objects behind a World. Internal to the physics layer.

#include <btBulletDynamicsCommon.h>

#include "platform/physics/world.h"

namespace mv2::physics {

// Broadphase filter: Bullet's group and mask test, and no pairs inside one
// collision group (the bones of a ragdoll).
struct GroupFilter : btOverlapFilterCallback {
    bool needBroadphaseCollision(btBroadphaseProxy* a, btBroadphaseProxy* b) const override;
};

struct World::Impl {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld dynamics{&dispatcher, &broadphase, &solver, &config};
    GroupFilter filter;
};

}  // namespace mv2::physics
