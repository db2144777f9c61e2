#include "tools/coursegen/rider_bodies.h"

#include "platform/scene/hanim.h"
#include "tools/coursegen/model_parts.h"

#include <cmath>

namespace mv2::coursegen {
using namespace mv2::scene;
namespace {

// A bone: its parent's index, its place relative to the parent and its box.
struct Bone {
    int parent;
    V3d offset, half;
};
// Index 0 is the pelvis; its offset comes from the body's shape.
const Bone kBones[kBodyBones] = {
    {-1, {}, {0.45f, 0.25f, 0.3f}},                // 0 pelvis
    {0, {-0.3f, -0.2f, 0}, {0.15f, 0.4f, 0.15f}},  // 1 left thigh
    {1, {0, -0.9f, 0}, {0.12f, 0.4f, 0.12f}},      // 2 left shin
    {2, {0, -0.9f, 0.1f}, {0.12f, 0.08f, 0.25f}},  // 3 left foot
    {0, {0.3f, -0.2f, 0}, {0.15f, 0.4f, 0.15f}},   // 4 right thigh
    {4, {0, -0.9f, 0}, {0.12f, 0.4f, 0.12f}},      // 5 right shin
    {5, {0, -0.9f, 0.1f}, {0.12f, 0.08f, 0.25f}},  // 6 right foot
    {0, {0, 0.45f, 0}, {0.4f, 0.25f, 0.25f}},      // 7 lower spine
    {7, {0, 0.5f, 0}, {0.4f, 0.25f, 0.25f}},       // 8 upper spine
    {8, {0, 0.45f, 0}, {0.45f, 0.25f, 0.3f}},      // 9 chest
    {9, {-0.3f, 0.2f, 0}, {0.15f, 0.08f, 0.08f}},  // 10 left clavicle
    {10, {-0.3f, -0.1f, 0}, {0.1f, 0.35f, 0.1f}},  // 11 left upper arm
    {11, {0, -0.7f, 0}, {0.08f, 0.3f, 0.08f}},     // 12 left forearm
    {12, {0, -0.6f, 0}, {0.08f, 0.1f, 0.08f}},     // 13 left hand
    {9, {0.3f, 0.2f, 0}, {0.15f, 0.08f, 0.08f}},   // 14 right clavicle
    {14, {0.3f, -0.1f, 0}, {0.1f, 0.35f, 0.1f}},   // 15 right upper arm
    {15, {0, -0.7f, 0}, {0.08f, 0.3f, 0.08f}},     // 16 right forearm
    {16, {0, -0.6f, 0}, {0.08f, 0.1f, 0.08f}},     // 17 right hand
    {9, {0, 0.35f, 0}, {0.1f, 0.12f, 0.1f}},       // 18 neck
    {18, {0, 0.2f, 0}, {0.1f, 0.1f, 0.1f}},        // 19 upper neck
    {19, {0, 0.35f, 0}, {0.3f, 0.3f, 0.3f}},       // 20 head
};

// Bone numbers are skeleton index + 1 but for the pelvis (0), so that bones on the
// pelvis name parent 0 and no bone takes number 1, which the ragdoll's tree keeps
// for the pelvis's own stand-in.
int boneNumber(int index) { return index == 0 ? 0 : index + 1; }
std::int32_t boneId(int index) {
    const int parent = kBones[index].parent < 0 ? 0 : boneNumber(kBones[index].parent);
    return (index == kHandGripBoneIndex ? 1000000 : 0) + boneNumber(index) * 1000 + parent;
}

V3d offsetOf(int index, const BodyShape& shape) {
    if (index == 0) return {0, shape.pelvisHeight, -shape.pelvisBack};
    return kBones[index].offset * shape.scale;
}

// Degrees about x of a bone at phase s (-1..1 over the stroke) for a motion.
float swing(BodyMotion motion, int index, float s, float& lean) {
    lean = 0;
    const bool left = index >= 1 && index <= 3, leftArm = index >= 10 && index <= 13;
    const float side = left || leftArm ? 1.0f : -1.0f;
    switch (motion) {
        case BodyMotion::Cycling:
            if (index == 7) return 35;                                 // bent over the bars
            if (index == 11 || index == 15) return -55;                // reaching forward
            if (index == 1 || index == 4) return -60 + 25 * s * side;  // thighs pedal
            if (index == 2 || index == 5) return 50 - 25 * s * side;
            return 0;
        case BodyMotion::Running:
            if (index == 1 || index == 4) return 35 * s * side;
            if (index == 2 || index == 5) return 30 + 25 * s * side;
            if (index == 11 || index == 15) return -30 * s * side;
            if (index == 12 || index == 16) return -60;
            return 0;
        case BodyMotion::Paddling:
            if (index == 1 || index == 4) return -85;  // sitting in the boat
            if (index == 2 || index == 5) return 10;
            if (index == 11 || index == 15) return -70 + 30 * s * side;  // the stroke
            if (index == 9) lean = 25 * s;                               // the trunk turns with it
            return 0;
        case BodyMotion::Driving:
            if (index == 1 || index == 4) return -75 + 15 * s * side;
            if (index == 2 || index == 5) return 40 - 15 * s * side;
            if (index == 11 || index == 15) return -45;
            return 0;
    }
    return 0;
}

}  // namespace

std::unique_ptr<Clump> riderBody(const std::string& texture, const BodyShape& shape) {
    auto clump = Clump::create();
    clump->setFrame(Frame::create());
    Frame& root = *clump->frame();
    std::vector<Frame*> bones;
    std::vector<Matrix> bindPose;  // each bone's placement in model space
    for (int i = 0; i < kBodyBones; ++i) {
        Frame& parent = i == 0 ? root : *bones[kBones[i].parent];
        Frame& frame = parent.addChild(Frame::create());
        frame.translate(offsetOf(i, shape), CombineOp::Replace);
        frame.setHAnimId(boneId(i));
        bones.push_back(&frame);
        const Matrix parentPose = i == 0 ? Matrix::identity() : bindPose[kBones[i].parent];
        bindPose.push_back(multiply(frame.matrix(), parentPose));
    }
    auto g = Geometry::create(geometry_flag::Positions | geometry_flag::Textured | geometry_flag::Light |
                              geometry_flag::ModulateMaterialColor);
    g->materials = {texturedMaterial(texture)};
    g->skin = std::make_shared<Skin>();
    g->skin->boneCount = kBodyBones;
    for (int i = 0; i < kBodyBones; ++i) {
        addBox(*g, bindPose[i].pos, kBones[i].half * shape.scale, 0, i);
        g->skin->inverseBindMatrices.push_back(*invert(bindPose[i]));
    }
    g->computeVertexNormals();
    g->computeBoundingSphere();
    auto atomic = Atomic::create(std::move(g));
    atomic->setFrame(&root);
    atomic->pipeline = atomic_pipeline::Skinned;
    clump->addAtomic(std::move(atomic));
    bones[0]->setHierarchy(
        HAnimHierarchy::createFromFrames(*bones[0], hanim_flag::UpdateModellingMatrices | hanim_flag::UpdateLtms));
    return clump;
}

std::shared_ptr<AnimClip> riderBodyClip(BodyMotion motion, const BodyShape& shape, int n) {
    const float duration = clipDuration(n);
    std::vector<std::vector<AnimKey>> tracks;
    for (int i = 0; i < kBodyBones; ++i) {
        std::vector<AnimKey> track;
        for (int k = 0; k <= 4; ++k) {
            const float s = std::sin(kPi * static_cast<float>(k) / 2);
            float turn = 0;
            const float pitch = swing(motion, i, s, turn);
            const Quat rotation =
                Quat::fromMatrix(multiply(Matrix::rotation({1, 0, 0}, pitch), Matrix::rotation({0, 1, 0}, turn)));
            track.push_back(key(duration * static_cast<float>(k) / 4, rotation, offsetOf(i, shape)));
        }
        tracks.push_back(std::move(track));
    }
    return AnimClip::create(duration, std::move(tracks));
}

}  // namespace mv2::coursegen
