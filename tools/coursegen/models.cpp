#include "tools/coursegen/models.h"

#include "platform/scene/hanim.h"

#include <cmath>

namespace mv2::coursegen {
using namespace mv2::scene;
namespace {

constexpr float kWheelRadius = 1.1f;
constexpr float kWheelBase = 3.4f;

MaterialPtr texturedMaterial(const std::string& texture) {
    auto material = Material::create();
    material->texture = Texture::create(texture);
    return material;
}

// Adds an axis-aligned box to a geometry with one material.
void addBox(Geometry& g, V3d centre, V3d half, std::uint16_t material, int bone = -1) {
    const auto base = static_cast<std::uint32_t>(g.morphTarget.vertices.size());
    for (int i = 0; i < 8; ++i) {
        const V3d corner{i & 1 ? half.x : -half.x, i & 2 ? half.y : -half.y, i & 4 ? half.z : -half.z};
        g.morphTarget.vertices.push_back(centre + corner);
        g.texCoords[0].push_back({i & 1 ? 1.0f : 0.0f, i & 2 ? 1.0f : 0.0f});
        if (bone >= 0) {
            g.skin->boneIndices.push_back({static_cast<std::uint8_t>(bone), 0, 0, 0});
            g.skin->weights.push_back({1, 0, 0, 0});
        }
    }
    // Faces as quads of corner numbers, each listed counter-clockwise from outside.
    const int faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    for (const auto& f : faces) {
        g.triangles.push_back({{base + f[0], base + f[1], base + f[2]}, material});
        g.triangles.push_back({{base + f[0], base + f[2], base + f[3]}, material});
    }
}

// A wheel: a disc of segments in the y-z plane, facing along x.
GeometryPtr wheelGeometry(const std::string& texture) {
    auto g = Geometry::create(geometry_flag::Positions | geometry_flag::Textured | geometry_flag::Light);
    g->materials = {texturedMaterial(texture)};
    g->materials[0]->effects = material_effect::UVAnimation;
    g->materials[0]->uvAnimNames = {"spokes"};
    constexpr int kSegments = 16;
    g->morphTarget.vertices.push_back({0, 0, 0});
    g->texCoords[0].push_back({0.5f, 0.5f});
    for (int i = 0; i < kSegments; ++i) {
        const float a = 2 * kPi * i / kSegments;
        g->morphTarget.vertices.push_back({0, kWheelRadius * std::sin(a), kWheelRadius * std::cos(a)});
        g->texCoords[0].push_back({0.5f + 0.5f * std::cos(a), 0.5f + 0.5f * std::sin(a)});
    }
    for (std::uint32_t i = 0; i < kSegments; ++i) {
        const std::uint32_t a = 1 + i, b = 1 + (i + 1) % kSegments;
        g->triangles.push_back({{0, a, b}, 0});
        g->triangles.push_back({{0, b, a}, 0});  // seen from both sides
    }
    g->computeVertexNormals();
    g->computeBoundingSphere();
    return g;
}

GeometryPtr boxGeometry(const std::string& texture, V3d centre, V3d half) {
    auto g = Geometry::create(geometry_flag::Positions | geometry_flag::Textured | geometry_flag::Light);
    g->materials = {texturedMaterial(texture)};
    addBox(*g, centre, half, 0);
    g->computeVertexNormals();
    g->computeBoundingSphere();
    return g;
}

Frame& namedChild(Frame& parent, const std::string& name, V3d at) {
    Frame& child = parent.addChild(Frame::create());
    child.translate(at, CombineOp::Replace);
    child.userData().set("name", {name});
    return child;
}

AnimKey key(float time, Quat rotation, V3d translation) { return {time, rotation, translation}; }

// The rider's bones: number, parent number, place relative to the parent, size.
struct Bone {
    int number, parent;
    bool handGrip;
    V3d offset, half;
};
const Bone kRiderBones[] = {
    {0, 0, false, {0, 3.2f, -0.6f}, {0.5f, 0.3f, 0.3f}},        // pelvis, on the saddle
    {1, 0, false, {0, 0.8f, 0.5f}, {0.4f, 0.7f, 0.3f}},         // spine, leaning forward
    {2, 1, false, {0, 0.9f, 0.2f}, {0.3f, 0.3f, 0.3f}},         // head
    {3, 1, false, {-0.5f, 0.4f, 0.5f}, {0.1f, 0.1f, 0.6f}},     // left arm
    {4, 1, true, {0.5f, 0.4f, 0.5f}, {0.1f, 0.1f, 0.6f}},       // right arm, holds the bottle
    {5, 0, false, {-0.3f, -0.3f, 0.2f}, {0.15f, 0.9f, 0.15f}},  // left leg
    {6, 0, false, {0.3f, -0.3f, 0.2f}, {0.15f, 0.9f, 0.15f}},   // right leg
};

std::int32_t boneId(const Bone& bone) { return (bone.handGrip ? 1000000 : 0) + bone.number * 1000 + bone.parent; }

}  // namespace

std::unique_ptr<Clump> roadBike(const std::string& baseTexture) {
    auto clump = Clump::create();
    clump->setFrame(Frame::create());
    Frame& root = *clump->frame();
    root.setHAnimId(0);
    Frame& body = namedChild(root, "Frame", {0, 0, 0});
    Frame& crank = namedChild(root, "Crank", {0, 1.0f, 0});
    crank.setHAnimId(1000);
    Frame& front = namedChild(root, "Wheel Front Left", {0, kWheelRadius, kWheelBase / 2});
    Frame& rear = namedChild(root, "Wheel Rear Left", {0, kWheelRadius, -kWheelBase / 2});
    Frame& bottle = namedChild(body, "Waterbottle", {0, 1.9f, 0.3f});

    auto add = [&](GeometryPtr g, Frame& frame) {
        auto atomic = Atomic::create(std::move(g));
        atomic->setFrame(&frame);
        clump->addAtomic(std::move(atomic));
    };
    add(boxGeometry(baseTexture, {0, 2.2f, 0}, {0.08f, 0.6f, 1.3f}), body);
    add(boxGeometry(baseTexture, {0, 0, 0}, {0.2f, 0.05f, 0.4f}), crank);
    const auto wheel = wheelGeometry("Wheel");
    add(wheel, front);
    add(wheel, rear);
    add(boxGeometry("Bottle", {0, 0, 0}, {0.08f, 0.2f, 0.08f}), bottle);

    root.setHierarchy(
        HAnimHierarchy::createFromFrames(root, hanim_flag::UpdateModellingMatrices | hanim_flag::UpdateLtms));
    return clump;
}

std::unique_ptr<Clump> roadBikeCollision() {
    auto clump = Clump::create();
    clump->setFrame(Frame::create());
    auto atomic = Atomic::create(boxGeometry("Collision", {0, 1.6f, 0}, {0.3f, 1.6f, kWheelBase / 2 + kWheelRadius}));
    atomic->setFrame(clump->frame());
    clump->addAtomic(std::move(atomic));
    return clump;
}

std::shared_ptr<AnimClip> roadBikeClip(int n) {
    // Root bone stands still; the crank turns one revolution per clip, faster for higher clips.
    const float duration = 1.3333f * 12 / (6 + n);
    std::vector<std::vector<AnimKey>> tracks(2);
    tracks[0] = {key(0, {}, {0, 0, 0})};
    for (int k = 0; k <= 4; ++k)
        tracks[1].push_back(key(duration * k / 4, Quat::fromAxisAngle({1, 0, 0}, -90.0f * k), {0, 1.0f, 0}));
    return AnimClip::create(duration, std::move(tracks));
}

std::shared_ptr<UVAnimDictionary> roadBikeUVAnims() {
    auto dictionary = UVAnimDictionary::create();
    UVTransform turned = kUVIdentity;
    turned[4] = 1;  // the spoke texture slides one width per second
    dictionary->add(std::make_shared<UVAnim>("spokes", 1.0f, std::vector<UVKey>{{0, kUVIdentity}, {1, turned}}));
    return dictionary;
}

std::unique_ptr<Clump> rider(const std::string& texture) {
    auto clump = Clump::create();
    clump->setFrame(Frame::create());
    Frame& root = *clump->frame();
    std::vector<Frame*> bones;
    std::vector<Matrix> bindPose;  // each bone's placement in model space
    for (const Bone& bone : kRiderBones) {
        Frame& parent = bone.number == 0 ? root : *bones[bone.parent];
        Frame& frame = parent.addChild(Frame::create());
        frame.translate(bone.offset, CombineOp::Replace);
        frame.setHAnimId(boneId(bone));
        bones.push_back(&frame);
        const Matrix parentPose = bone.number == 0 ? Matrix::identity() : bindPose[bone.parent];
        bindPose.push_back(multiply(frame.matrix(), parentPose));
    }
    auto g = Geometry::create(geometry_flag::Positions | geometry_flag::Textured | geometry_flag::Light |
                              geometry_flag::ModulateMaterialColor);
    g->materials = {texturedMaterial(texture)};
    g->skin = std::make_shared<Skin>();
    g->skin->boneCount = static_cast<int>(std::size(kRiderBones));
    for (const Bone& bone : kRiderBones) {
        addBox(*g, bindPose[bone.number].pos, bone.half, 0, bone.number);
        g->skin->inverseBindMatrices.push_back(*invert(bindPose[bone.number]));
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

std::shared_ptr<AnimClip> riderClip(int n) {
    // The legs swing against each other; the pace grows with the clip number.
    const float duration = 1.3333f * 12 / (6 + n);
    std::vector<std::vector<AnimKey>> tracks;
    for (const Bone& bone : kRiderBones) {
        std::vector<AnimKey> track;
        const bool leg = bone.number == 5 || bone.number == 6;
        for (int k = 0; k <= 4; ++k) {
            const float swing = leg ? 25.0f * std::sin(kPi * k / 2) * (bone.number == 5 ? 1 : -1) : 0;
            track.push_back(key(duration * k / 4, Quat::fromAxisAngle({1, 0, 0}, swing), bone.offset));
        }
        tracks.push_back(std::move(track));
    }
    return AnimClip::create(duration, std::move(tracks));
}

}  // namespace mv2::coursegen
