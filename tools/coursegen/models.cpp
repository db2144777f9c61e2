/*
 * Assembles the road bike, its collision box, plain box props and the clips that move the bike,
 * and passes the rider on to the shared body code. The bike has two groups of parts: those under
 * the root bone are posed by clips, while the frame and wheels hang from the model's own frame and
 * are not. Clip tracks are tied to the skeleton by order, and the wheel's texture animation by
 * name, so a change to the model has to be carried into the clip functions too.
 */
#include "tools/coursegen/models.h"

#include "tools/coursegen/model_parts.h"
#include "tools/coursegen/rider_bodies.h"

#include <cmath>

namespace mv2::coursegen {
using namespace mv2::scene;
namespace {

// The wheel hubs sit at this height, so the tyres touch the ground at y = 0; the collision box
// takes its length from these two values as well.
constexpr float kWheelRadius = 1.1f;
constexpr float kWheelBase = 3.4f;

// The road rider sits on the saddle, over the crank and a little behind it.
const BodyShape kRoadRider{3.2f, 0.6f, 1};

// The bike's frame of tubes, saddle and bars, each an axis-aligned box.
GeometryPtr frameGeometry(const std::string& texture) {
    struct Tube {
        V3d centre, half;
    };
    const Tube tubes[] = {
        {{0, 2.75f, 0.2f}, {0.05f, 0.05f, 0.95f}},    // top tube
        {{0, 2.1f, -0.5f}, {0.05f, 0.7f, 0.05f}},     // seat tube
        {{0, 2.1f, 1.15f}, {0.05f, 0.7f, 0.05f}},     // head tube and fork
        {{0, 1.45f, 0.3f}, {0.05f, 0.05f, 0.85f}},    // down tube
        {{0, 1.1f, -1.1f}, {0.04f, 0.04f, 0.6f}},     // chain stay
        {{0, 2.95f, -0.55f}, {0.12f, 0.05f, 0.25f}},  // saddle
        {{0, 2.85f, 1.2f}, {0.35f, 0.04f, 0.04f}},    // bars
    };
    auto g = Geometry::create(geometry_flag::Positions | geometry_flag::Textured | geometry_flag::Light);
    g->materials = {texturedMaterial(texture)};
    // All seven boxes go into one geometry with one material, 56 vertices and 84 triangles in
    // total, so the bike's frame is drawn as a single atomic.
    for (const Tube& tube : tubes) addBox(*g, tube.centre, tube.half, 0);
    g->computeVertexNormals();
    g->computeBoundingSphere();
    return g;
}

}  // namespace

std::unique_ptr<Clump> roadBike(const std::string& baseTexture) {
    auto clump = Clump::create();
    clump->setFrame(Frame::create());
    Frame& root = *clump->frame();
    Frame& bones = rootBone(root);
    Frame& body = namedChild(root, "Frame", {0, 0, 0});
    // The crank hangs from the bone frame, not from the model's frame, because only frames below
    // the root bone belong to the skeleton.
    Frame& crank = namedChild(bones, "Crank", {0, 1.0f, 0});
    crank.setHAnimId(1000);
    Frame& front = namedChild(root, "Wheel Front Left", {0, kWheelRadius, kWheelBase / 2});
    Frame& rear = namedChild(root, "Wheel Rear Left", {0, kWheelRadius, -kWheelBase / 2});
    // A child of the body frame, so the bottle follows if that frame is moved.
    Frame& bottle = namedChild(body, "Waterbottle", {0, 1.9f, 0.3f});

    auto add = [&](GeometryPtr g, Frame& frame) {
        auto atomic = Atomic::create(std::move(g));
        atomic->setFrame(&frame);
        clump->addAtomic(std::move(atomic));
    };
    add(frameGeometry(baseTexture), body);
    add(boxGeometry(baseTexture, {0, 0, 0}, {0.2f, 0.05f, 0.4f}), crank);
    // Both wheels share this one geometry; only their frames differ, so an edit to it shows on
    // front and rear alike.
    const auto wheel = wheelGeometry("Wheel", kWheelRadius);
    add(wheel, front);
    add(wheel, rear);
    add(boxGeometry("Bottle", {0, 0, 0}, {0.08f, 0.2f, 0.08f}), bottle);

    // Has to come after the crank got its id above, or the skeleton would be built without it.
    attachSkeleton(bones);
    return clump;
}

// The box stands on the ground, 3.2 ft high and 0.6 wide. Its half length is 1.7 + 1.1 = 2.8 ft,
// so it reaches from the front edge of the front wheel to the back edge of the rear one.
std::unique_ptr<Clump> roadBikeCollision() {
    auto clump = Clump::create();
    clump->setFrame(Frame::create());
    auto atomic = Atomic::create(boxGeometry("Collision", {0, 1.6f, 0}, {0.3f, 1.6f, kWheelBase / 2 + kWheelRadius}));
    atomic->setFrame(clump->frame());
    clump->addAtomic(std::move(atomic));
    return clump;
}

std::unique_ptr<Clump> boxProp(const std::string& texture, V3d half) {
    auto clump = Clump::create();
    clump->setFrame(Frame::create());
    // Centring at half.y puts the underside at y = 0, so a prop placed on the road stands on it
    // and doesn't sink in by half.
    auto atomic = Atomic::create(boxGeometry(texture, {0, half.y, 0}, half));
    atomic->setFrame(clump->frame());
    clump->addAtomic(std::move(atomic));
    return clump;
}

std::shared_ptr<AnimClip> roadBikeClip(int n) {
    // Root bone stands still; the crank turns one revolution per clip, faster for higher clips.
    const float duration = 1.3333f * 12 / (6 + n);
    // One track per bone in the skeleton's order: the root bone, then the crank.
    std::vector<std::vector<AnimKey>> tracks(2);
    tracks[0] = {key(0, {}, {0, 0, 0})};
    // Quarter turns are needed because a rotation between two keys takes the shorter way, and a
    // single step of 360 degrees would not move at all. For n = 6 the keys lie at about 0, 0.33,
    // 0.67, 1 and 1.33 s, with 0 to -360 degrees. The height of 1 ft repeats the crank's position
    // in roadBike, since the clip writes the bone's whole pose; change both together.
    for (int k = 0; k <= 4; ++k)
        tracks[1].push_back(key(duration * k / 4, Quat::fromAxisAngle({1, 0, 0}, -90.0f * k), {0, 1.0f, 0}));
    return AnimClip::create(duration, std::move(tracks));
}

std::shared_ptr<UVAnimDictionary> roadBikeUVAnims() {
    auto dictionary = UVAnimDictionary::create();
    UVTransform turned = kUVIdentity;
    turned[4] = 1;  // the spoke texture slides one width per second
    // On a repeating texture, a shift of one full width looks the same as none, so the jump from
    // the last key back to the first can't be seen.
    dictionary->add(std::make_shared<UVAnim>("spokes", 1.0f, std::vector<UVKey>{{0, kUVIdentity}, {1, turned}}));
    return dictionary;
}

std::unique_ptr<Clump> rider(const std::string& texture) { return riderBody(texture, kRoadRider); }

// Uses the same body shape as rider(), so that the clip's pose fits the body it is played on.
std::shared_ptr<AnimClip> riderClip(int n) { return riderBodyClip(BodyMotion::Cycling, kRoadRider, n); }

}  // namespace mv2::coursegen
