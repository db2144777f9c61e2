/*
 * Moves the render camera by rewriting the matrix of its frame, and does nothing when there is no
 * such frame. The rider view and the course flythrough carry state from one call to the next:
 * `swingAngle` holds the look-back turn and `pitchOffset` the pitch lag, and both advance by the
 * frame time. Turns go through rotateInPlace, which keeps the position, and updateObjects follows
 * the matrix edits.
 */
#include "engine/core/mv2_game.h"
#include "engine/world/ei_camera.h"
#include "engine/world/engine_services.h"

#include <algorithm>
#include <cmath>

namespace {

using mv2::scene::CombineOp;
using mv2::scene::Frame;
using mv2::scene::Matrix;
using mv2::scene::V3d;

constexpr float kDegreesPerRadian = 57.29578f;
// 15 mph is 22 feet per second.
constexpr float kFeetPerSecondPerMph = 1.4666667f;
// The look-back swing turns at this rate and holds the rear view this long.
constexpr float kSwingDegreesPerSecond = 100.0f;
constexpr float kLookBackHoldSeconds = 4.0f;
// The rider view's pitch lags the rider's by at most this much.
constexpr float kMaxPitchLag = 10.0f;

// asin of a difference of two unit components, which can reach past 1 when the
// frame turns over between two frames; clamped so the angle stays a number.
float pitchDegrees(float difference) { return std::asin(std::clamp(difference, -1.0f, 1.0f)) * kDegreesPerRadian; }

// A broken matrix gives axes that no rotation should follow.
bool usableAxis(V3d axis) {
    // Unit axes stay within 1 but for rounding. Comparisons with NaN are false, so an axis that is
    // not a number is refused too.
    return std::fabs(axis.x) <= 1.1f && std::fabs(axis.y) <= 1.1f && std::fabs(axis.z) <= 1.1f;
}

// Turns the frame about an axis through its own position.
void rotateInPlace(Frame& frame, V3d axis, float degrees) {
    const V3d position = frame.matrix().pos;
    // Rotation is about the origin, so the frame is moved there and back; `position` is copied
    // first because the translation changes the matrix.
    frame.translate(-position, CombineOp::Post);
    frame.rotate(axis, degrees, CombineOp::Post);
    frame.translate(position, CombineOp::Post);
}

const Matrix& placement(const Frame& frame) { return frame.parent() ? frame.ltm() : frame.matrix(); }

}  // namespace

void EICamera::LookAt(V3d point) {
    Frame* frame = renderFrame();
    if (!frame) return;
    Matrix& m = frame->matrix();
    const V3d d = mv2::scene::normalized(point - m.pos);
    // Straight above or below there is no heading to take.
    if (d.x == 0 && d.z == 0) return;
    // The heading is built level first: d = (0, 0, 1) gives right (1, 0, 0) and up (0, 1, 0). Then
    // `at` tilts to the real direction while right stays level, so the view has no roll.
    m.right = mv2::scene::normalized({d.z, 0, -d.x});
    m.at = {-m.right.z, 0, m.right.x};
    m.up = mv2::scene::cross(m.at, m.right);
    m.update();
    m.at = d;
    m.up = mv2::scene::cross(m.at, m.right);
    m.update();
    frame->updateObjects();
}

void EICamera::PlaceAtFrame(const Frame& target, float height, float distance) {
    Frame* frame = renderFrame();
    if (!frame) return;
    Matrix& m = frame->matrix();
    m = placement(target);
    // World up replaces the target's own to take out its roll, while `at` keeps the pitch. A
    // target facing straight up or down would leave no right axis.
    m.up = {0, 1, 0};
    m.right = mv2::scene::normalized(mv2::scene::cross(m.up, m.at));
    m.up = mv2::scene::cross(m.at, m.right);
    m.update();
    frame->updateObjects();
    frame->translate({distance * m.at.x, distance * m.at.y + height, distance * m.at.z}, CombineOp::Post);
    frame->updateObjects();
}

void EICamera::RotateAboutOwnAxis(float angle, int axis) {
    Frame* frame = renderFrame();
    if (!frame || axis < 0 || axis > 2) return;
    while (angle >= 360) angle -= 360;
    const Matrix& m = frame->matrix();
    const V3d direction = mv2::scene::normalized(axis == 0 ? m.right : axis == 1 ? m.up : m.at);
    if (!usableAxis(direction)) return;
    rotateInPlace(*frame, direction, angle);
    frame->updateObjects();
}

bool EICamera::UpdateRiderViewCamera(const Frame& riderFrame, float height, float offset, float /*unused0*/,
                                     float /*unused1*/, float dt) {
    Frame* frame = renderFrame();
    if (!frame) return false;
    // Kept because the pitch damping at the end compares the last view with the new one.
    const Matrix old = frame->matrix();
    frame->matrix() = placement(riderFrame);
    frame->updateObjects();
    if (height != 0) {
        frame->translate(frame->matrix().up * height, CombineOp::Post);
        frame->updateObjects();
    }
    if (offset != 0) {
        // Turned round, the view sits a foot further back, so the rider's own model
        // stays out of the picture; the pull-back grows with the turn away from ahead.
        const float theta = swingAngle;
        const float turned = std::min(theta, 360 - theta) / 180.0f;
        const float radians = mv2::scene::degToRad(theta);
        const Matrix& m = frame->matrix();
        // With an offset of 2 at 180 degrees the sine is 0 and the cosine -1, so the view moves -2
        // - 1 = -3 along `at`, three feet behind.
        frame->translate(m.right * (offset * std::sin(radians)) + m.at * (offset * std::cos(radians) - turned),
                         CombineOp::Post);
        frame->updateObjects();
    }

    if (lookBack) {
        // The clamps land the swing on exactly 180, which the hold needs to start counting. A
        // look-back from 0 takes 1.8 seconds to turn, 4 to hold and 1.8 to return.
        if (swingAngle > 180)
            swingAngle = std::max(180.0f, swingAngle - kSwingDegreesPerSecond * dt);
        else if (swingAngle < 180)
            swingAngle = std::min(180.0f, swingAngle + kSwingDegreesPerSecond * dt);
        else if ((lookBackTime += dt) >= kLookBackHoldSeconds) {
            lookBack = false;
            lookBackTime = 0;
        }
    } else if (swingAngle > 0) {
        swingAngle = std::max(0.0f, swingAngle - kSwingDegreesPerSecond * dt);
    }
    if (swingAngle != 0) {
        const V3d up = mv2::scene::normalized(frame->matrix().up);
        if (usableAxis(up)) rotateInPlace(*frame, up, std::fmod(swingAngle, 360.0f));
    }

    // The matrix was just overwritten with the rider's, so the lag of earlier frames is put back
    // before measuring what remains.
    if (pitchOffset != 0) RotateAboutOwnAxis(-pitchOffset, 0);
    const float d = old.at.y - frame->matrix().at.y;
    float p = 0;
    if (std::fabs(d) > 0.005f) {
        p = pitchDegrees(d);
        // At dt 0.02 a difference of 5 degrees loses 1 and leaves 4 as lag.
        if (dt < 0.08f) p -= p * dt * 10;
        p = std::clamp(p, -kMaxPitchLag, kMaxPitchLag);
        if (std::fabs(p) > 0.05f) {
            RotateAboutOwnAxis(-p, 0);
            pitchOffset += p;
        }
    }
    if (std::fabs(d) <= 0.005f || std::fabs(p) <= 0.05f) pitchOffset = 0;
    frame->updateObjects();
    return true;
}

void EICamera::OrientCameraViaMouse(int dx, int dy) {
    Frame* frame = renderFrame();
    if (!frame) return;
    Matrix& m = frame->matrix();
    // Pitch and roll are flattened at every call, so dy sets an angle from level and does not add
    // up: 300 gives 30 degrees, and 60 is the most.
    m.right.y = 0;
    m.at.y = 0;
    mv2::scene::normalizeInPlace(m.right);
    mv2::scene::normalizeInPlace(m.at);
    m.up = mv2::scene::cross(m.at, m.right);
    m.update();
    bool turned = false;
    if (std::abs(dx) > 10 || dy != 0) {
        const float t = std::min(static_cast<float>(std::abs(dx)) * 0.1f, 80.0f);
        const float u = std::min(static_cast<float>(std::abs(dy)) * 0.1f, 60.0f);
        const EIEngineServices* services = EIEngineServices::Get();
        const auto timing = services ? services->FrameTiming() : std::nullopt;
        const float fps = timing ? timing->framesPerSecond : 0;
        if (std::abs(dx) > 10 && fps > 0) {
            // The sideways turn is a rate: at 60 frames a second dx 200 gives 20 * 2 / 60, about
            // 0.67 degrees a frame or 40 a second.
            rotateInPlace(*frame, m.up, (dx > 0 ? t : -t) * 2 / fps);
            turned = true;
        }
        if (dy != 0) {
            // The right axis is read again because the sideways turn has changed it.
            rotateInPlace(*frame, frame->matrix().right, dy > 0 ? -u : u);
            turned = true;
        }
    }
    frame->updateObjects();
    if (turned) {
        frame->matrix().orthonormalize();
        frame->updateObjects();
    }
}

void EICamera::MoveCameraViaSpeed(float speedMph, const void* /*collisionWorld*/, EITerrain* terrain) {
    EIEngineServices* services = EIEngineServices::Get();
    const auto timing = services ? services->FrameTiming() : std::nullopt;
    Frame* frame = renderFrame();
    if (!timing || timing->frameDelta == 0 || !frame) return;
    _GameStruct* game = MV2Game::GetGameData();
    if (!terrain || !game) {
        // Free flight along the view, through whatever stands in the way.
        const V3d at = mv2::scene::normalized(frame->matrix().at);
        frame->translate(at * (speedMph * kFeetPerSecondPerMph * timing->frameDelta), CombineOp::Post);
        frame->updateObjects();
        return;
    }
    // The course-following flythrough: the camera rides the course 5 feet up.
    auto course = Frame::create();
    course->matrix() = frame->matrix();
    if (game->FreeCameraPlaced) {
        services->ClearOwnSpeed();
        pitchOffset = 0;
        if (game->FreeCameraStarted) {
            // Done before the placement below, which takes this distance; a flight just started
            // joins the course at the point nearest the camera.
            game->FreeCameraDistance = services->FindNearestCourseDistance(*terrain, 0, frame->matrix().pos);
            game->FreeCameraStarted = false;
        }
    }
    services->PlaceFrameOnCourse(*terrain, game->OwnSlot, *course, game->FreeCameraDistance, 5);
    const Matrix& on = course->matrix();
    if (game->FreeCameraPlaced) {
        game->FreeCameraPlaced = false;
        frame->matrix() = on;
    }
    // The course gives the place and the heading; the camera keeps its own pitch.
    Matrix& m = frame->matrix();
    m.pos = on.pos;
    // Right loses its y, which removes roll; up is rebuilt before `at` because it needs the old
    // `at`, which carries the pitch.
    m.right = mv2::scene::normalized({on.right.x, 0, on.right.z});
    m.up = mv2::scene::cross(m.at, m.right);
    m.at = mv2::scene::cross(m.right, m.up);
    m.update();
    frame->updateObjects();
    if (pitchOffset != 0) RotateAboutOwnAxis(pitchOffset, 0);
    // A gap of 20 degrees to the course's pitch at a frame time of 0.02 gives a turn of 20 * 0.02
    // * 10 = 4 degrees.
    const float p = std::clamp(pitchDegrees(frame->matrix().at.y - on.at.y) * timing->frameDelta * 10.0f, -kMaxPitchLag,
                               kMaxPitchLag);
    if (std::fabs(p) > 0.1f) {
        RotateAboutOwnAxis(p, 0);
        pitchOffset += p;
    }
    frame->updateObjects();
}
