// A crash in the physics world: when it is handed over (only when it can be seen,
// and only once), how it flies off, and how the bodies and the models keep in step
// between crashes and while the rider lies as a ragdoll.
#include "engine/riders/bone_tree.h"
#include "engine/riders/car_body_data.h"
#include "engine/riders/crash_physics.h"
#include "engine/riders/ei_bike.h"
#include "engine/world/ei_camera.h"
#include "engine/world/engine_implementation.h"
#include "platform/gpu/camera.h"
#include "platform/physics/ragdoll.h"
#include "platform/physics/world.h"

using namespace mv2::scene;
using mv2::riders::MatrixToPhysics;

namespace {

constexpr float kAlwaysSeenDistance = 50;  // ft from the camera: seen whichever way it looks
constexpr float kViewDistance = 1000;      // ft: farther crashes are never seen
constexpr float kViewSphereRadius = 10;    // ft around the vehicle that must be in the view
constexpr float kImpulseRaise = 3;         // ft up and forward of the impulse point

Frame* frameOf(const std::unique_ptr<Clump>& clump) { return clump ? clump->frame() : nullptr; }

// Where the hull's body stands for a model placed at `model`: moved by the hull's
// centre, turned with the model.
mv2::physics::Matrix hullMatrix(const Matrix& model, V3d hullCentre) {
    mv2::physics::Matrix m = MatrixToPhysics(model);
    m.pos += m.rotate(hullCentre);
    return m;
}

int boneNumberOf(std::int32_t nodeId) { return (nodeId % 1000000) / 1000; }

}  // namespace

void EIBike::InitiatePhysics() {
    if (!riderClump || !riderHierarchy) return;
    if (crashed) {
        // A crash not seen the first frame it is looked at stays on the road.
        if (physicsPending && CrashCanBeSeen()) LaunchCrash();
        physicsPending = false;
    }
    KeepBodiesInStep();
}

bool EIBike::CrashCanBeSeen() const {
    if (controlMode == BikeControlMode::OwnRider) return true;
    const Frame* vehicle = frameOf(vehicleClump);
    const mv2::gpu::Camera* camera = engine && engine->camera ? engine->camera->GetRwCamera() : nullptr;
    if (!vehicle || !camera || !camera->frame()) return false;
    const V3d at = vehicle->ltm().pos;
    const float distance = length(at - camera->frame()->ltm().pos);
    if (distance <= kAlwaysSeenDistance) return true;
    return distance <= kViewDistance &&
           camera->frustumTestSphere({at, kViewSphereRadius}) != mv2::gpu::FrustumTest::Outside;
}

void EIBike::LaunchCrash() {
    SyncRiderToVehicle();
    ReleaseRagdoll();
    ragdollFrame.reset();

    const Matrix rider = riderClump->frame() ? riderClump->frame()->ltm() : Matrix::identity();
    // The skeleton's matrices are in the rider model's space until a ragdoll moves them.
    const std::vector<Matrix>& pose = riderHierarchy->matrices();
    const V3d forward = pose.empty() ? rider.at : transformVector(pose.front().at, rider);
    const V3d velocity = normalized(forward) * crashSpeed;

    if (crashBoneTree && crashHierarchy) crashHierarchy->updateMatrices();
    CreatePhysicsBodies(physicsWorld, true);

    // The vehicle is thrown from the hands (or the rider's middle), a little up and on.
    V3d impulseAt = rider.pos;
    const EIBoneTree* tree = RagdollTree();
    if (tree && tree->hierarchy && handGripBone.nodeIndex >= 0 && handGripBone.otherHandIndex >= 0) {
        const std::vector<Matrix>& bones = tree->hierarchy->matrices();
        const int a = handGripBone.nodeIndex % 100, b = handGripBone.otherHandIndex;
        if (a < static_cast<int>(bones.size()) && b < static_cast<int>(bones.size()))
            impulseAt = transformPoint((bones[a].pos + bones[b].pos) * 0.5f, rider);
    }
    impulseAt += (rider.up + rider.at) * kImpulseRaise;

    if (ragdoll && tree) {
        if (crashBoneTree && tree->root) EIBoneTree::ApplyToRagdoll(*ragdoll, *tree->root, rider);
        for (const auto& bone : ragdoll->bones()) bone->body().setVelocity(velocity);
        // From now on the skeleton is where the bones' bodies are.
        tree->hierarchy->boneSpace = HAnimHierarchy::BoneSpace::World;
        for (const auto& bone : ragdoll->bones()) mv2::riders::SetRagdollBoneTransformCB(*bone);
    }

    Frame* vehicle = frameOf(vehicleClump);
    Frame* collision = frameOf(collisionClump);
    if (vehicle && collision && vehicleBody) {
        collision->matrix() = vehicle->matrix();
        collision->matrix().orthonormalize();
        collision->updateObjects();
        vehicleBody->setMatrix(hullMatrix(collision->ltm(), hullCentre));
        vehicleBody->setVelocity(velocity);
        vehicleBody->addImpulse(velocity, impulseAt);
        // The bike and the rider it throws start inside each other; they must not push apart.
        if (ragdoll) vehicleBody->setCollisionGroup(ragdoll->collisionGroup());
        if (mv2::riders::CarBodyData* data = mv2::riders::CarBodyDataOf(*vehicleBody)) data->followsBody = true;
    }
    steerAngle = 0;
    physicsPending = false;
}

void EIBike::KeepBodiesInStep() {
    Frame* vehicle = frameOf(vehicleClump);
    Frame* collision = frameOf(collisionClump);
    if (!ragdoll) {
        // The body rides along with the vehicle; it carries no motion of its own
        // between frames, so nothing it touches is hit harder than the vehicle moves.
        if (vehicleBody && vehicle && collision) {
            collision->matrix() = vehicle->matrix();
            collision->updateObjects();
            vehicleBody->setMatrix(hullMatrix(collision->ltm(), hullCentre));
            vehicleBody->setVelocity({});
            vehicleBody->setOmega({});
            // Whatever woke it (a contact query, a car running into it), it rests again.
            if (physicsWorld && !vehicleBody->isFrozen()) physicsWorld->freezeBody(*vehicleBody);
        }
        return;
    }

    EIBoneTree* tree = RagdollTree();
    if (tree && tree->hierarchy) {
        HAnimHierarchy& skeleton = *tree->hierarchy;
        std::vector<Matrix>& matrices = skeleton.matrices();
        if (skeleton.boneSpace != HAnimHierarchy::BoneSpace::World) {
            // Something posed the skeleton again: the bones take their bodies' places back.
            skeleton.boneSpace = HAnimHierarchy::BoneSpace::World;
            for (const auto& bone : ragdoll->bones()) mv2::riders::SetRagdollBoneTransformCB(*bone);
        }
        // Bones without a body of their own hang on their parents as posed.
        const auto& nodes = skeleton.nodes();
        for (int i = 1; i < skeleton.numNodes(); ++i) {
            const std::size_t number = static_cast<std::size_t>(boneNumberOf(nodes[i].id) % 1000);
            if (number < ragdollBones.size() && ragdollBones[number].matrix == &matrices[i]) continue;
            const int parent = tree->FindParentIndex(i);
            if (!nodes[i].frame || parent < 0) continue;
            Matrix placed = multiply(nodes[i].frame->matrix(), matrices[parent]);
            placed.orthonormalize();
            matrices[i] = placed;
        }
    }
    if (vehicleBody && vehicle && collision) {
        vehicle->matrix() = collision->matrix();
        vehicle->updateObjects();
    }
}
