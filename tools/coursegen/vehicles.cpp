/*
 * Builds simple box and wheel models of a boat, a pedal car and handlebars, with the clips that
 * move them. Each of these builders starts from rig(), hangs geometry on its frames, calls
 * finish() and then gives the clump away. Builder and clip share the offset constant of the moving
 * part, because the clip's keys hold a position as well as a turn. The collision box uses no rig.
 */
#include "tools/coursegen/vehicles.h"

#include "tools/coursegen/model_parts.h"

namespace mv2::coursegen {
using namespace mv2::scene;
namespace {

// A clip of a root bone that stands still and one bone turning `degrees` about
// `axis` and back over the clip, at `at` relative to the root.
std::shared_ptr<AnimClip> sweepClip(int n, V3d axis, float degrees, V3d at) {
    const float duration = clipDuration(n);
    // Track 0 belongs to the root bone and track 1 to the moving part, the order of the bones in
    // the rig.
    std::vector<std::vector<AnimKey>> tracks(2);
    tracks[0] = {key(0, {}, {0, 0, 0})};
    // The last turn equals the first, so a repeated clip does not jump. With 35 degrees the keys
    // are 0, 35, 0, -35 and 0, a quarter of the duration apart.
    const float turns[] = {0, 1, 0, -1, 0};
    for (int k = 0; k <= 4; ++k)
        tracks[1].push_back(
            key(duration * static_cast<float>(k) / 4, Quat::fromAxisAngle(axis, degrees * turns[k]), at));
    return AnimClip::create(duration, std::move(tracks));
}

// The model's frame, its root bone, and a moving part on bone 1 (id 1000).
struct Rig {
    // The only owning member: the pointers below reach into the frame tree set on this clump.
    std::unique_ptr<Clump> clump = Clump::create();
    Frame* root = nullptr;
    Frame* bones = nullptr;
    Frame* part = nullptr;
};
// Returning the Rig moves the unique_ptr and not the clump behind it, so the frame pointers stay
// valid.
Rig rig(V3d partAt) {
    Rig r;
    r.clump->setFrame(Frame::create());
    r.root = r.clump->frame();
    r.bones = &rootBone(*r.root);
    r.part = &namedChild(*r.bones, "Moving Part", partAt);
    r.part->setHAnimId(1000);
    return r;
}
// Each builder calls this last, once its frames and geometry are in place.
void finish(Rig& r) { attachSkeleton(*r.bones); }

struct BoatShape {
    float halfLength, halfWidth;
};
BoatShape shapeOf(BoatKind kind) {
    switch (kind) {
        case BoatKind::Kayak: return {6, 1.1f};
        case BoatKind::RowingShell: return {13, 0.9f};
        case BoatKind::SurfSki: return {9, 0.8f};
    }
    // Reached only by a value outside the enumerators.
    return {6, 1};
}

constexpr V3d kPaddleAt{0, 1.6f, 0.5f};
constexpr V3d kPedalsAt{0, 0.6f, 0.8f};
constexpr V3d kHandsAt{0, -0.2f, 0};
constexpr float kCarWheelRadius = 0.6f;

}  // namespace

std::unique_ptr<Clump> boat(BoatKind kind, const std::string& baseTexture) {
    const BoatShape shape = shapeOf(kind);
    Rig r = rig(kPaddleAt);
    Frame& hull = namedChild(*r.root, "Hull", {0, 0, 0});
    // Centre height and half height are both 0.25, so the hull reaches from 0 to 0.5 and stands on
    // the origin.
    addAtomic(*r.clump, boxGeometry(baseTexture, {0, 0.25f, 0}, {shape.halfWidth, 0.25f, shape.halfLength}), hull);
    // The paddle across the boat, or the oars out to both sides for the shell.
    const float reach = kind == BoatKind::RowingShell ? 5.0f : 3.0f;
    // Reach is a half size: the oars span 10 units, the paddle 6.
    addAtomic(*r.clump, boxGeometry("Paddle", {0, 0, 0}, {reach, 0.05f, 0.15f}), *r.part);
    finish(r);
    // The explicit move is needed because a member of a local is not moved implicitly, and a
    // unique_ptr cannot be copied.
    return std::move(r.clump);
}

std::shared_ptr<AnimClip> boatClip(int n) { return sweepClip(n, {0, 1, 0}, 35, kPaddleAt); }

std::unique_ptr<Clump> pedalCar(const std::string& baseTexture) {
    Rig r = rig(kPedalsAt);
    Frame& body = namedChild(*r.root, "Body", {0, 0, 0});
    addAtomic(*r.clump, boxGeometry(baseTexture, {0, 1.0f, 0}, {1.3f, 0.4f, 2.4f}), body);
    addAtomic(*r.clump, boxGeometry(baseTexture, {0, 0, 0}, {0.3f, 0.05f, 0.2f}), *r.part);
    // One geometry serves all four road wheels; only their frames differ.
    const auto wheel = wheelGeometry("Wheel", kCarWheelRadius);
    // The wheel centres lie one radius above the ground, so the wheels touch it. At 1.5 to each
    // side they stand outside the body, whose half width is 1.3.
    const struct {
        const char* name;
        V3d at;
    } wheels[] = {{"Wheel Front Left", {-1.5f, kCarWheelRadius, 1.8f}},
                  {"Wheel Rear Left", {-1.5f, kCarWheelRadius, -1.8f}},
                  {"Wheel Front Right", {1.5f, kCarWheelRadius, 1.8f}},
                  {"Wheel Rear Right", {1.5f, kCarWheelRadius, -1.8f}}};
    for (const auto& w : wheels) addAtomic(*r.clump, wheel, namedChild(*r.root, w.name, w.at));
    // Hangs below the body and not the root, so it follows any movement of the body.
    Frame& steering = namedChild(body, "Steering Wheel", {0, 1.8f, 1.0f});
    addAtomic(*r.clump, wheelGeometry("Wheel", 0.4f), steering);
    finish(r);
    return std::move(r.clump);
}

std::shared_ptr<AnimClip> pedalCarClip(int n) { return sweepClip(n, {1, 0, 0}, 90, kPedalsAt); }

std::unique_ptr<Clump> roadHandlebars() {
    Rig r = rig(kHandsAt);
    // The bars sit on the root frame itself and stay still while the hands rock 3 degrees to each
    // side.
    addAtomic(*r.clump, boxGeometry("RoadBikeBase", {0, 0, 0}, {0.7f, 0.05f, 0.05f}), *r.root);
    addAtomic(*r.clump, boxGeometry("Glove", {0, 0, 0}, {0.6f, 0.08f, 0.1f}), *r.part);
    finish(r);
    return std::move(r.clump);
}

std::shared_ptr<AnimClip> roadHandlebarsClip(int n) { return sweepClip(n, {0, 0, 1}, 3, kHandsAt); }

// Raising the centre by half.y puts the underside at 0: a half height of 0.9 gives a box from 0 to
// 1.8.
std::unique_ptr<Clump> vehicleCollision(V3d half) { return boxModel("Collision", {0, half.y, 0}, half); }

}  // namespace mv2::coursegen
