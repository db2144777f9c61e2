/*
 * Works out each frame where the ride camera stands and what it looks at, and lays out the touch
 * regions and overlay rectangles of the ride screen. UpdateFollowedRiderCamera chooses among the
 * spectator, obstacle, mounted and chase views, passing spectators on to PositionStaticCamera.
 * Riders, the peloton, splines and the ground are reached through CameraControlServices, whose
 * answers may be null. What lasts between frames, such as the chosen view, its start time and the
 * spline position, is kept in the game record.
 */
#include "engine/world/camera_control.h"

#include "engine/core/course_data_struct.h"
#include "engine/core/game_struct.h"

#include <algorithm>

namespace mv2::world {

using scene::Frame;
using scene::Matrix;
using scene::V3d;

namespace {

// Not owned: whoever registers the services keeps them alive, and their destructor clears this
// pointer.
CameraControlServices* g_services = nullptr;

// Course-index and sport values of the rules below.
constexpr int kSquareLogoCourse = 19;
constexpr int kRowingSport = 2;
constexpr int kRowingShell = 202;

// Beyond this (squared, in square feet: about 3162 ft) a spline point is never taken.
constexpr float kFarthestPointSquared = 1e7f;
// Counts the current point itself, so an update without a search looks at most nine points ahead.
constexpr int kPointsTestedWithoutSearch = 10;
constexpr float kChaseViewSeconds = 10;
constexpr int kChaseViewCount = 3;
constexpr float kObstacleOrbitAngle = 300;
constexpr int kCourseCameraView = 1;

// The C++ remainder keeps the sign of the index, so negative results are lifted by one count: with
// 10, 13 gives 3 and -3 gives 7. The count must be above zero. The 64-bit index lets callers add
// two ints without overflow.
int wrapIndex(int64_t index, int count) {
    const int64_t wrapped = index % count;
    return static_cast<int>(wrapped < 0 ? wrapped + count : wrapped);
}

float squaredDistance(V3d a, V3d b) { return scene::dot(a - b, a - b); }
float squaredHorizontalDistance(V3d a, V3d b) {
    const float dx = a.x - b.x, dz = a.z - b.z;
    return dx * dx + dz * dz;
}

// The frame's matrix turned level: its heading without height, up straight up.
Matrix levelled(const Matrix& m) {
    Matrix out = m;
    out.at = scene::normalized({m.at.x, 0, m.at.z});
    if (out.at == V3d{0, 0, 0}) out.at = {0, 0, 1};  // looking straight up or down: no heading
    out.up = {0, 1, 0};
    // Up and at are perpendicular unit vectors here, so this order gives a unit right axis:
    // heading along +z, right is +x.
    out.right = scene::normalized(scene::cross(out.up, out.at));
    out.update();
    return out;
}

// The course's chase offsets of a view: right, up and at.
V3d chaseOffsets(const _GameStruct& game, int view) {
    // Views count from 0 while the fields count from 01, so view 1 reads ChaseCam02. Any other
    // number falls back to the first set.
    switch (view) {
        case 1: return {game.ChaseCam02RightOffset, game.ChaseCam02UpOffset, game.ChaseCam02AtOffset};
        case 2: return {game.ChaseCam03RightOffset, game.ChaseCam03UpOffset, game.ChaseCam03AtOffset};
        default: return {game.ChaseCam01RightOffset, game.ChaseCam01UpOffset, game.ChaseCam01AtOffset};
    }
}

// Does nothing until the camera has a frame. The matrix is refreshed before the objects hanging on
// the frame are updated from it.
void placeCamera(EICamera& camera, const Matrix& placement) {
    mv2::gpu::Camera* render = camera.GetRwCamera();
    Frame* frame = render ? render->frame() : nullptr;
    if (!frame) return;
    frame->matrix() = placement;
    frame->matrix().update();
    frame->updateObjects();
}

// The course's camera locations: x, y, z each, as many as the record holds whole.
int courseCameraCount(const _GameStruct& game) {
    // Eight stored floats hold two whole locations, so a stated count of 3 is cut to 2.
    const int held = static_cast<int>(game.StaticCameras.size() / 3);
    return std::min(game.StaticCameraCount, held);
}
V3d courseCamera(const _GameStruct& game, int index) {
    // Location 2 starts at element 6. There is no range check, so the index must be below
    // courseCameraCount.
    const std::size_t at = static_cast<std::size_t>(index) * 3;
    return {game.StaticCameras[at], game.StaticCameras[at + 1], game.StaticCameras[at + 2]};
}

// Height and offset of the camera mounted on the rider, by vehicle kind.
struct MountedView {
    float height, offset;
};
MountedView mountedView(int vehicleKind) {
    switch (vehicleKind) {
        case 100:
        case 101: return {5.0f, 0};
        case 102: return {4.0f, 0};
        case 201:
        case 203: return {2.4f, 0.1f};
        case kRowingShell: return {1.0f, -1.0f};
        default: return {0, 0};
    }
}

// The chase view: the camera's height above the rider and its offset along the
// rider's heading (negative: behind), which the look-back swing turns about the rider.
struct ChaseView {
    float height, side;
};
// Round a rider held at an obstacle: 16 ft back and 5 ft up, swinging from 300 degrees.
constexpr ChaseView kObstacleView{5.0f, -16.0f};
// The rowing shell alone gets a positive offset, ahead of the rider, which turns negative while
// orbiting: 11 becomes -11 in the wide view. Everything else stays behind, 4 ft farther back when
// wide.
ChaseView chaseView(int sport, int vehicleKind, bool wide, bool orbiting) {
    if (sport == kRowingSport && vehicleKind == kRowingShell) {
        const float side = wide ? 11.0f : 7.0f;
        return {3.0f, orbiting ? -side : side};
    }
    if (sport == kRowingSport) return {3.0f, wide ? -13.0f : -9.0f};
    return {5.0f, wide ? -11.0f : -7.0f};
}

}  // namespace

// Splits the area into a 3 by 3 grid, numbered row by row. At 1920 by 1080 the cells step by 640
// and 360 and measure 639 by 359, and row 1, column 2 is region 5 at x 1280. Pixels left over by
// the integer division belong to no region.
std::array<TouchRegion, 9> LayOutTouchRegions(int width, int height, int top) {
    std::array<TouchRegion, 9> regions{};
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            TouchRegion& region = regions[static_cast<std::size_t>(row * 3 + column)];
            region.x = column * (width / 3);
            region.y = top + row * (height / 3);
            region.width = width / 3 - 1;
            region.height = height / 3 - 1;
        }
    }
    return regions;
}

// The borders are excluded on both sides: a region at x 0 with width 639 takes 1 to 638. A touch
// on a border or outside the grid gives -1.
int FindTouchRegion(std::span<const TouchRegion, 9> regions, int x, int y) {
    for (int i = 0; i < 9; ++i) {
        const TouchRegion& r = regions[static_cast<std::size_t>(i)];
        if (x > r.x && x < r.x + r.width && y > r.y && y < r.y + r.height) return i;
    }
    return -1;
}

// Sizes follow the screen height. At 700 the countdown squares are 100 wide and start at y 10,
// 112, 214 and 316. The logo is 66 high and 198 wide, or 350 square on the one course that asks
// for it, and stays 5 pixels from the right and bottom edges.
RideOverlayLayout LayOutRideOverlays(int width, int height, int courseIndex, bool verticalBorder) {
    RideOverlayLayout layout;
    const int side = height / 7;
    for (int i = 0; i < 4; ++i)
        layout.countdown[static_cast<std::size_t>(i)] = {width * 4 / 8 - 10, 10 + i * (side + 2), side, side};
    const int logoHeight = courseIndex == kSquareLogoCourse ? height / 2 : side * 2 / 3;
    const int logoWidth = courseIndex == kSquareLogoCourse ? height / 2 : 3 * logoHeight;
    layout.circleLogo = {width - 5 - logoWidth, height - 5 - logoHeight, logoWidth, logoHeight};
    layout.courseMapPercent = verticalBorder ? 80 : 100;
    return layout;
}

CameraRider::~CameraRider() = default;
CameraPeloton::~CameraPeloton() = default;

CameraControlServices::~CameraControlServices() {
    // Clears the pointer only if it is this object's, so destroying old services after new ones
    // were set leaves the new ones in place.
    if (g_services == this) g_services = nullptr;
}
namespace {
// Stands in while no services are registered, so callers of Get need no null test on the services
// themselves, only on what they return.
class NoCameraServices : public CameraControlServices {
public:
    CameraRider* Rider(int) override { return nullptr; }
    CameraPeloton* Peloton() override { return nullptr; }
    const scene::Spline* SplineForBike(int) override { return nullptr; }
    bool PlaceFrameOnGround(Frame&) override { return false; }
};
}  // namespace

CameraControlServices& CameraControlServices::Get() {
    static NoCameraServices defaults;
    return g_services ? *g_services : defaults;
}
// Passing null brings the empty default back.
void CameraControlServices::Set(CameraControlServices* services) { g_services = services; }

// Finds the control point nearest to the position, then the point a set distance ahead of it, and
// stores that one's ground position as the camera target. A search tests every point; otherwise
// only a few from the last one onward are tried, so a jump backward or far ahead needs a search.
void UpdateCurrSplinePosAndCameraTarget(const CameraContext& context, int slot, V3d position, bool search) {
    const scene::Spline* spline = context.services.SplineForBike(slot);
    const int n = spline ? spline->numControlPoints() : 0;
    if (n <= 0) return;
    const std::vector<V3d>& points = spline->controlPoints();
    _GameStruct::SplineSearch& state = context.game.SplineSearchState;

    // When no point lies within this limit, a search ends at point 0, while the short test keeps
    // the current point.
    float best = kFarthestPointSquared;
    if (search) {
        int nearest = 0;
        for (int i = 0; i < n; ++i) {
            const float d = squaredDistance(points[static_cast<std::size_t>(i)], position);
            if (d < best) {
                best = d;
                nearest = i;
            }
        }
        state.currentPoint = nearest;
    } else {
        // The stored index may come from a longer spline, so it is wrapped first. From point 95 of
        // 100 the test covers 95 to 99 and then 0 to 4.
        const int start = wrapIndex(state.currentPoint, n);
        int nearest = start;
        for (int k = 0; k < kPointsTestedWithoutSearch && k < n; ++k) {
            const int i = (start + k) % n;
            const float d = squaredDistance(points[static_cast<std::size_t>(i)], position);
            if (d < best) {
                best = d;
                nearest = i;
            }
        }
        state.currentPoint = nearest;
    }

    // The spline is treated as a loop: point 98 with 5 points of look-ahead on 100 gives target 3.
    const int target = wrapIndex(static_cast<int64_t>(state.currentPoint) + state.lookAheadPoints, n);
    // The target coordinates still hold while the target point is unchanged, so the ground is
    // looked up only when it moves on.
    if (target == state.targetPoint) return;
    state.targetPoint = target;
    // The ground lookup works on a frame, so a temporary one carries the point there and the
    // result is read back from it.
    auto scratch = Frame::create();
    scratch->matrix().pos = points[static_cast<std::size_t>(target)];
    scratch->matrix().update();
    context.services.PlaceFrameOnGround(*scratch);
    const V3d dropped = scratch->ltm().pos;
    state.targetX = dropped.x;
    state.targetY = dropped.y;
    state.targetZ = dropped.z;
}

// Uses the course's fixed camera locations when they are enabled and present, otherwise the
// drifting chase views. The rider must exist even in peloton mode, where the peloton's frame is
// followed instead.
void PositionStaticCamera(const CameraContext& context, int slot) {
    CameraRider* rider = context.services.Rider(slot);
    if (!rider) return;
    CameraPeloton* peloton = context.pelotonMode ? context.services.Peloton() : nullptr;
    const Frame* reference = peloton ? peloton->GetCameraFrame() : rider->GetCameraTarget(kCourseCameraView);
    if (!reference) return;
    const Matrix& ref = reference->ltm();
    _GameStruct& game = context.game;
    EICamera& camera = context.camera;

    const int locations = context.course.UseCameraLocation ? courseCameraCount(game) : 0;
    if (locations > 0) {
        // Only the next location is compared with the current one, by horizontal distance, so the
        // camera moves on by at most one location a call and wraps after the last. An index out of
        // range starts again at 0.
        int current = game.ChaseCamIndex >= 0 && game.ChaseCamIndex < locations ? game.ChaseCamIndex : 0;
        const int next = current + 1 < locations ? current + 1 : 0;
        if (squaredHorizontalDistance(ref.pos, courseCamera(game, next)) <
            squaredHorizontalDistance(ref.pos, courseCamera(game, current)))
            current = next;
        game.ChaseCamIndex = current;
        // Starts from the camera's present matrix and replaces only the position; LookAt then
        // supplies the direction.
        Matrix placement = camera.GetCameraMatrix();
        placement.pos = courseCamera(game, current);
        placeCamera(camera, placement);
        camera.LookAt(ref.pos + ref.up * 4.0f);
        return;
    }

    // The drifting chase views: the camera slides back and out from the rider for as
    // long as a view lasts.
    float elapsed = 0;
    V3d offsets;
    if (peloton) {
        // The peloton brings its own offsets, and `elapsed` stays 0, so no drift is added to them
        // below.
        peloton->SetCameraHold(camera.orbitHeld);
        offsets = peloton->GetCameraOffset();
    } else {
        // A time of zero or less means that no view has started yet, so the first one begins now.
        if (game.ChaseCamSwitchTime <= 0) game.ChaseCamSwitchTime = context.clock;
        // While the orbit is held the view's time stands still.
        if (camera.orbitHeld) game.ChaseCamSwitchTime += context.frameDelta;
        elapsed = context.clock - game.ChaseCamSwitchTime;
        int view = game.ChaseCamIndex >= 0 && game.ChaseCamIndex < kChaseViewCount ? game.ChaseCamIndex : 0;
        // After more than 10 seconds the next of the three views begins with its clock at zero,
        // going from view 2 back to view 0.
        if (!camera.orbitHeld && elapsed > kChaseViewSeconds) {
            view = (view + 1) % kChaseViewCount;
            game.ChaseCamSwitchTime = context.clock;
            elapsed = 0;
        }
        game.ChaseCamIndex = view;
        offsets = chaseOffsets(game, view);
    }
    // Levelled so that slopes and leaning do not tilt the offsets; they follow the heading only.
    Matrix placement = levelled(ref);
    // The sideways offset grows by 5 percent a second and the one along the heading shrinks by 10
    // percent. After 5 seconds, 4 right and -20 along have become 5 and -10.
    placement.pos = ref.pos + placement.right * (offsets.x + 0.05f * offsets.x * elapsed) + placement.up * offsets.y +
                    placement.at * (offsets.z - 0.1f * offsets.z * elapsed);
    placeCamera(camera, placement);
    const V3d lookAt = peloton ? reference->ltm().pos + V3d{0, 2, 0} : ref.pos + ref.up * 2.0f;
    camera.LookAt(lookAt);
}

// The cases are tried in order of precedence: spectator, obstacle, then the mounted or chase view.
// False means a spectator view or no rider; true is returned even when the rider has no camera
// target.
bool UpdateFollowedRiderCamera(const CameraContext& context, int slot, const ChaseCameraRequest& request) {
    EICamera& camera = context.camera;
    if (context.spectator) {
        // Set before positioning, which reads the held state to stop the view's clock.
        camera.SetOrbitHeld(request.orbitHeld);
        CameraPeloton* peloton = context.pelotonMode ? context.services.Peloton() : nullptr;
        PositionStaticCamera(context, peloton ? peloton->GetFocusRiderIndex() : slot);
        return false;
    }
    CameraRider* rider = context.services.Rider(slot);
    if (!rider) return false;
    const float speed = context.ownSpeed, dt = context.frameDelta;

    if (request.obstacleView) {
        camera.SetOrbiting(true);
        camera.SetOrbitAngle(kObstacleOrbitAngle);
        camera.SetOrbitHeld(true);
        if (const Frame* target = rider->GetCameraTarget(kCourseCameraView))
            camera.UpdateRiderViewCamera(*target, kObstacleView.height, kObstacleView.side, 0, speed, dt);
        return true;
    }

    const bool crashed = rider->Crashed();
    if (crashed) {
        // A body the mouse holds keeps the camera still; otherwise it circles the fallen rider.
        camera.SetOrbitHeld(request.grabbedBody);
        camera.SetOrbiting(!request.grabbedBody);
    } else {
        camera.SetOrbitHeld(request.orbitHeld);
        camera.SetOrbiting(request.orbiting);
    }
    const int pov = context.course.POV;
    // Only the last digit of the view number picks the mode, so 12 acts as mode 2 and 20 as mode
    // 0. The full number still goes to GetCameraTarget.
    const int mode = wrapIndex(pov, 10);
    const int kind = rider->VehicleKind();
    // Mode 2 is a mounted view except for the rowing shell, which gets the chase view. A crashed
    // rider is shown from the chase view in every mode.
    if ((mode == 0 || (mode == 2 && kind != kRowingShell)) && !crashed) {
        const MountedView view = mountedView(kind);
        if (const Frame* target = rider->GetCameraTarget(pov))
            camera.UpdateRiderViewCamera(*target, view.height, view.offset, 0, speed, dt);
        mv2::gpu::Camera* render = camera.GetRwCamera();
        // Done after the camera has moved, so the handlebars are placed from this frame's camera
        // position.
        if (rider->ControlMode() == 0 && render && render->frame())
            rider->PlaceHandlebarsAtCamera(*render->frame(), dt);
        return true;
    }
    const ChaseView view = chaseView(context.game.Sport, kind, context.game.WideAspectRatio, request.orbiting);
    if (const Frame* target = rider->GetCameraTarget(pov))
        camera.UpdateRiderViewCamera(*target, view.height, view.side, 0, speed, dt);
    return true;
}

}  // namespace mv2::world
