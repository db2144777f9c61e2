// A crashed rider's bodies in the physics world: the vehicle's hull and the ragdoll
// built from the rider's skeleton, bone by bone.
#include "engine/core/working_folder.h"
#include "engine/riders/body_drag.h"
#include "engine/riders/bone_tree.h"
#include "engine/riders/car_body_data.h"
#include "engine/riders/crash_physics.h"
#include "engine/riders/ei_bike.h"
#include "engine/riders/ragdoll_limits.h"
#include "engine/world/world_files.h"
#include "platform/physics/ragdoll.h"
#include "platform/physics/shape.h"
#include "platform/physics/world.h"
#include "platform/scene/atomic.h"

#include <algorithm>
#include <cmath>

using namespace mv2::scene;
using mv2::riders::MatrixToPhysics;

namespace {

constexpr float kVehicleMass = 9.979199f;
constexpr float kVehicleInertiaMass = 6.9854393f;  // 0.7 of the mass, spread as through a box
constexpr float kMinBoneMass = 0.1f;
constexpr float kMinBoneMassForBody = 0.11f;  // lighter bones get no body
constexpr float kMinFirstBoneSize = 0.01f;
constexpr float kBoxBoneThickness = 0.3f;  // of the bone's z size
constexpr int kSpareBoneRecords = 10;

constexpr const char* kSpherePrimitive = "./BonePrimativeSphere.dff";
constexpr const char* kCapsulePrimitive = "./BonePrimativeCapsule.dff";
constexpr const char* kBoxPrimitive = "./BonePrimativeBox.dff";

bool isFinite(const Matrix& m) {
    return mv2::physics::isFinite(m.right) && mv2::physics::isFinite(m.up) && mv2::physics::isFinite(m.at) &&
           mv2::physics::isFinite(m.pos);
}

// A bone's shape and the primitive the debug view draws for it, with its scale.
struct BoneShape {
    std::shared_ptr<mv2::physics::Shape> shape;
    const char* primitive = nullptr;
    V3d primitiveScale;
};

// The debug view's primitive of a bone, on a frame of its own; empty when the
// primitive's file does not read.
void loadDebugModel(EIRagdollBone& record, const BoneShape& shape, V3d shift) {
    auto clump = mv2::world::LoadDFF(mv2::core::workingFile(shape.primitive).string(), "", false);
    if (!clump || clump->atomics().empty() || !clump->atomics().front()->frame()) return;
    record.debugClump = std::move(clump);
    record.debugModel = record.debugClump->atomics().front().get();
    record.debugScale = shape.primitiveScale;
    record.debugShift = shift;
}

// Every ragdoll bone sits at its joint; its shape lies at (0, dy/2, dz/2) from there.
Matrix shapeOffset(float dy, float dz) { return Matrix::translation({0, dy / 2, dz / 2}); }

// Bone numbers index the records modulo 1000; the records never move once the
// bodies point at them, so there is room for every number of the tree.
int highestBoneNumber(const EIBoneNode& node) {
    int highest = node.id % 1000;
    for (int i = 0; i < node.childCount; ++i)
        if (node.children[i]) highest = std::max(highest, highestBoneNumber(*node.children[i]));
    return highest;
}

Matrix* matrixSlot(EIBoneTree& tree, int index) {
    auto& matrices = tree.hierarchy->matrices();
    return index >= 0 && index < static_cast<int>(matrices.size()) ? &matrices[index] : nullptr;
}

}  // namespace

bool EIBike::CreatePhysicsBodies(mv2::physics::World* newWorld, bool withRagdoll) {
    if (!physicsWorld) physicsWorld = newWorld;
    if (!physicsWorld) return false;

    if (!vehicleBody && collisionClump) {
        mv2::riders::HullBuild hull;
        for (const auto& atomic : collisionClump->atomics())
            mv2::riders::BuildConvexHullCB(*atomic, collisionClump->frame(), hull);
        if (mv2::riders::FinishConvexHull(hull)) {
            hullCentre = hull.hullCentre;
            Matrix at = vehicleClump && vehicleClump->frame() ? vehicleClump->frame()->ltm() : Matrix::identity();
            at.pos += transformVector(hullCentre, at);
            vehicleBody = physicsWorld->createBody(hull.hull, MatrixToPhysics(at));
            const V3d d = hull.boxMax - hull.boxMin;
            constexpr float k = kVehicleInertiaMass / 12;
            vehicleBody->setMassMatrix(kVehicleMass, (d.y * d.y + d.z * d.z) * k, (d.x * d.x + d.z * d.z) * k,
                                       (d.x * d.x + d.y * d.y) * k);
            mv2::riders::AttachCarBodyData(*vehicleBody, collisionClump.get(), hullCentre, &vehicleBody);
            vehicleBody->setForceCallback(mv2::riders::ApplyGravityCB);
            vehicleBody->setAutoFreeze(false);
        }
    }
    // The hull rests while the rider rides: it follows the vehicle (KeepBodiesInStep)
    // and answers contact queries, but takes no part in the steps until a crash
    // throws it. Awake, every rider's hull would meet the course every substep.
    if (vehicleBody) {
        if (withRagdoll)
            physicsWorld->unfreezeBody(*vehicleBody);
        else
            physicsWorld->freezeBody(*vehicleBody);
    }

    if (!withRagdoll) return vehicleBody != nullptr;
    EIBoneTree* tree = RagdollTree();
    if (!tree || !tree->root || tree->root->childCount == 0 || !tree->root->children[0]) return false;
    if (ragdoll) ReleaseRagdoll();

    EIBoneNode& first = *tree->root->children[0];
    Matrix* slot = matrixSlot(*tree, first.animBoneIndex);
    const Matrix placement = riderClump && riderClump->frame() ? riderClump->frame()->ltm() : Matrix::identity();
    if (!slot) return false;
    // The first bone's skeleton matrix placed where the rider model stands.
    Matrix matrix = multiply(*slot, placement);
    matrix.orthonormalize();
    if (!isFinite(matrix)) return false;

    rootBoneId = first.id;
    handGripBone.otherHandIndex = -1;
    boneLayout = first.childCount == 2 ? 1 : 0;
    ragdoll = physicsWorld->createRagdoll();
    const int records = std::max(tree->GetBoneCount() + kSpareBoneRecords, highestBoneNumber(*tree->root) + 1);
    ragdollBones.assign(static_cast<std::size_t>(records), EIRagdollBone{});
    ragdoll->setForceCallback(mv2::riders::ApplyGravityCB);
    ragdoll->setTransformCallback(mv2::riders::SetRagdollBoneTransformCB);

    BoneExtents box = *first.extents;
    EIRagdollBone& record = ragdollBones[first.id % 1000];
    record = {};
    record.matrix = slot;
    if (tree->root.get() != &first) {
        ragdollBones[tree->root->id % 1000] = {};
        ragdollBones[tree->root->id % 1000].matrix = slot;
    }
    float length = first.length;
    if (length < kMinFirstBoneSize) length += kMinFirstBoneSize, box[0] += kMinFirstBoneSize;
    for (int axis = 1; axis <= 2; ++axis)
        if (box[axis] - box[axis + 3] < kMinFirstBoneSize) box[axis] += kMinFirstBoneSize;
    const float dy = box[1] - box[4], dz = box[2] - box[5];

    BoneShape shape;
    if (length < dy) {
        const V3d radii = boneLayout == 1 ? V3d{length, dy, dz} : V3d{dy, dy, dy};
        shape = {mv2::physics::Shape::sphere(radii.x, radii.y, radii.z, MatrixToPhysics(shapeOffset(dy, dz))),
                 kSpherePrimitive, radii};
    } else {
        shape = {mv2::physics::Shape::capsule(dy, length, MatrixToPhysics(shapeOffset(dy, dz))),
                 kCapsulePrimitive,
                 {length / 2, dy, dz}};
    }
    mv2::physics::RagdollBone* bone =
        ragdoll->addBone(nullptr, &record, std::max(first.mass, kMinBoneMass), MatrixToPhysics(matrix), shape.shape);
    if (!bone) {
        ReleaseRagdoll();
        return false;
    }
    bone->setId(first.id);
    bone->body().setAutoFreeze(false);
    physicsWorld->unfreezeBody(bone->body());
    loadDebugModel(record, shape, {-length / 2, 0, 0});
    first.matrix = slot;
    record.box = box;

    for (int i = 0; i < first.childCount; ++i)
        if (first.children[i]) AddRagdollBone(*first.children[i], first.id, first.animBoneIndex);
    ragdollFrame = Frame::create();
    EIBoneTree::DumpNode(*tree->root, "");
    return vehicleBody != nullptr;
}

void EIBike::AddRagdollBone(EIBoneNode& node, int parentId, int parentAnimBoneIndex) {
    EIBoneTree* tree = RagdollTree();
    if (!ragdoll || !tree) return;
    const auto addChildren = [&](int id, int index) {
        for (int i = 0; i < node.childCount; ++i)
            if (node.children[i]) AddRagdollBone(*node.children[i], id, index);
    };
    const BoneExtents& box = *node.extents;
    const float length = node.length, dy = box[1] - box[4], dz = box[2] - box[5];
    Matrix local;
    Matrix* slot = matrixSlot(*tree, node.animBoneIndex);
    mv2::physics::RagdollBone* parent = ragdoll->findBone(parentId);
    const bool solid = length != 0 && dy != 0 && dz != 0 && node.mass > kMinBoneMassForBody;
    if (!solid || !slot || !parent || !tree->GetBoneMatrix(node.animBoneIndex, parentAnimBoneIndex, local)) {
        addChildren(parentId, parentAnimBoneIndex);  // they hang on the nearest bone that has a body
        return;
    }
    local.orthonormalize();
    if (!isFinite(local)) return addChildren(parentId, parentAnimBoneIndex);

    const int number = node.id % 1000;
    const Matrix offset = shapeOffset(dy, dz);
    BoneShape shape;
    if (mv2::riders::IsRagdollBoxBone(number, boneLayout)) {
        const float thin = kBoxBoneThickness * dz;
        shape = {
            mv2::physics::Shape::box(length, thin, thin, MatrixToPhysics(offset)), kBoxPrimitive, {length, thin, thin}};
    } else if (length >= dy) {
        shape = {
            mv2::physics::Shape::capsule(dy, length, MatrixToPhysics(offset)), kCapsulePrimitive, {length / 2, dy, dz}};
    } else {
        shape = {
            mv2::physics::Shape::sphere(length, dy, dz, MatrixToPhysics(offset)), kSpherePrimitive, {length, dy, dz}};
    }
    EIRagdollBone& record = ragdollBones[static_cast<std::size_t>(number)];
    record = {};
    record.matrix = slot;
    mv2::physics::RagdollBone* bone =
        ragdoll->addBone(parent, &record, std::max(node.mass, kMinBoneMass), MatrixToPhysics(local), shape.shape);
    if (!bone) {
        record = {};
        return addChildren(parentId, parentAnimBoneIndex);
    }
    bone->setId(node.id);
    if (mv2::physics::RagdollBone* root = ragdoll->findBone(rootBoneId)) {
        root->body().setAutoFreeze(false);
        physicsWorld->unfreezeBody(root->body());
    }
    loadDebugModel(record, shape, {});
    node.matrix = slot;
    record.box = box;

    const mv2::riders::RagdollJointLimits limits = mv2::riders::RagdollJointLimitsFor(number, boneLayout);
    bone->setLimits({1, 0, 0}, degToRad(limits.minCone), degToRad(limits.maxCone), degToRad(limits.twist), {0, 0, 1}, 0,
                    0);
    // The hand that does not hold the bottle, for where a crash throws the bike.
    if (mv2::riders::IsRagdollHandBone(number, boneLayout) && handGripBone.nodeIndex >= 0 &&
        handGripBone.nodeIndex % 100 != node.animBoneIndex)
        handGripBone.otherHandIndex = node.animBoneIndex;

    addChildren(node.id, node.animBoneIndex);
}

EIBoneTree* EIBike::RagdollTree() const { return crashBoneTree ? crashBoneTree.get() : boneTree.get(); }

void EIBike::DestroyRagdollBones() {
    // The bones stop pointing at their records, so a step before the ragdoll goes
    // writes nowhere.
    if (ragdoll)
        for (const auto& bone : ragdoll->bones()) bone->body().setUserData(nullptr);
    ragdollBones.clear();  // each record's debug model goes with it
    if (vehicleBody && physicsWorld) physicsWorld->freezeBody(*vehicleBody);
}

void EIBike::WakeRagdoll() {
    if (!crashed || !ragdoll) return;
    if (mv2::physics::RagdollBone* first = ragdoll->findBone(rootBoneId)) {
        first->body().setAutoFreeze(false);
        physicsWorld->unfreezeBody(first->body());
    }
}

// The ragdoll leaves the world with its bones; the skeletons it posed go back to
// their own space, so the next animation step or draw does not read world matrices.
void EIBike::ReleaseRagdoll() {
    ReleaseDraggedBody();
    if (!ragdoll) return;
    DestroyRagdollBones();
    if (physicsWorld) physicsWorld->destroyRagdoll(ragdoll);
    ragdoll = nullptr;
    for (const auto& tree : {boneTree.get(), crashBoneTree.get()})
        if (tree && tree->hierarchy) tree->hierarchy->updateMatrices();
}
