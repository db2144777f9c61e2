// The wheels of a vehicle: steering and leaning, pivoting about a wheel, the lines
// the wheels sweep and the trigger lines they cross.
#include "engine/riders/ei_bike.h"
#include "engine/riders/frame_turns.h"
#include "engine/world/frame_helpers.h"
#include "platform/scene/collision.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

using mv2::scene::Frame;
using mv2::scene::V3d;

namespace {

// Works on the frames of a vehicle and its wheels, with separate branches for two and four wheels.
// Steering and pivoting write to those frames, while the swept lines and the trigger test read the
// wheels' world positions, so they describe the pose left by the last move. PivotAboutWheel also
// brings wheelSpheres up to date, because a two-wheeler's pivot is taken from them.
constexpr float kLeastLean = 0.005f, kLeastWheelTurn = 0.0005f;  // degrees
constexpr float kMostWheelTurn = 30;
constexpr float kFeetPerSecondPerMph = 1.4666667f;
constexpr float kTriggerHeight = 3;  // ft above a bike's rear wheel a trigger line is still caught

// Turns a frame about a world-space axis through a world-space point.
void turnAbout(Frame& frame, V3d axis, float degrees, V3d point) {
    // The point goes to the origin, the turn is made there and the point is moved back; without
    // the two moves the frame would swing round the world's origin. Axis and point are taken by
    // value, so vectors read from the frame's own matrix stay fixed meanwhile.
    frame.translate(-point, mv2::scene::CombineOp::Post);
    frame.rotate(axis, degrees, mv2::scene::CombineOp::Post);
    frame.translate(point, mv2::scene::CombineOp::Post);
}

void store(float line[6], V3d start, V3d end) {
    line[0] = start.x, line[1] = start.y, line[2] = start.z;
    line[3] = end.x, line[4] = end.y, line[5] = end.z;
}

void moveEnd(float line[6], int end, V3d by) {
    line[end * 3] += by.x, line[end * 3 + 1] += by.y, line[end * 3 + 2] += by.z;
}

bool crosses(V3d start, V3d delta, V3d a, V3d b, V3d c) {
    return mv2::scene::intersectLineTriangle(start, delta, a, b, c).has_value();
}

}  // namespace

void EIBike::SteerWheels(float angle) {
    if (wheelCount < 4) {
        Frame* vehicle = vehicleClump ? vehicleClump->frame() : nullptr;
        if (vehicle && std::fabs(angle) > kLeastLean)
            mv2::world::RotateFrameAboutOwnAxis(vehicle, angle, mv2::world::kAxisAt);
        return;
    }
    // Written as a negation so that a NaN angle is turned away too; clamp would let it through.
    if (!steeringFrame || !(std::fabs(angle) > kLeastWheelTurn)) return;
    angle = std::clamp(angle, -kMostWheelTurn, kMostWheelTurn);
    for (Frame* wheel : {wheelFrames[0], wheelFrames[2]})
        if (wheel) mv2::world::RotateFrameAboutOwnAxis(wheel, -angle, mv2::world::kAxisUp);
    mv2::world::RotateFrameAboutOwnAxis(steeringFrame, -2 * angle, mv2::world::kAxisUp);
}

void EIBike::PivotAboutWheel(int wheel, float angle, float /*dt*/, int axis) {
    Frame* vehicle = vehicleClump ? vehicleClump->frame() : nullptr;
    if (!vehicle || wheel < 0 || wheel > 3 || !wheelFrames[wheel]) return;
    mv2::scene::Matrix& m = vehicle->matrix();
    V3d pivot;
    if (wheelCount == 4) {
        if (wheel % 2 == 0 && wheelFrames[0] && wheelFrames[2]) {
            pivot = (wheelFrames[0]->ltm().pos + wheelFrames[2]->ltm().pos) * 0.5f;
        } else if (axis == 0) {
            pivot = m.pos - m.at * (wheelBase[0] / 2);
        } else {
            pivot = m.pos + m.right * (wheelBase[1] / 2 * (wheel == 1 ? -1.0f : 1.0f));
        }
    } else {
        // A two-wheeler is stood upright first, the wheel kept where it touches.
        const V3d heading = mv2::riders::Flattened(m.at);
        // Cosine between the vehicle's up and its level heading, 0 when it is not pitched. With
        // the nose 10 degrees up, c is -0.174, acos gives 100 degrees and angle drops by 10, so
        // the pitch removed here is made again in the turn below.
        const float c = dot(m.up, heading);
        if (std::fabs(c) > 0.001f) {
            m.up = {0, 1, 0};
            m.at = mv2::scene::normalized(cross(m.right, m.up));
            angle -= mv2::scene::radToDeg(std::acos(std::clamp(c, -1.0f, 1.0f))) - 90;
            vehicle->updateObjects();
            // The wheel's world position must already show the upright pose, hence the
            // updateObjects before this line.
            vehicle->translate(wheelSpheres[wheel].center - wheelFrames[wheel]->ltm().pos, mv2::scene::CombineOp::Post);
            vehicle->updateObjects();
            RefreshWheelContacts();
        }
        pivot = wheelSpheres[wheel].center;
    }
    // Copied before the turn, since m refers to the vehicle's live matrix.
    const V3d axes[3] = {m.right, m.up, m.at};
    turnAbout(*vehicle, axes[std::clamp(axis, 0, 2)], angle, pivot);
    vehicle->updateObjects();
    for (int i = 0; i < 4; ++i)
        if (i != wheel && wheelFrames[i]) wheelSpheres[i].center = wheelFrames[i]->ltm().pos;
}

// Fills the first rows of lines and returns how many: 1 for two wheels, 3 for four, 0 otherwise.
int EIBike::GetSweptWheelLines(float lines[3][6], float dt) const {
    const Frame* vehicle = vehicleClump ? vehicleClump->frame() : nullptr;
    if (!vehicle || (wheelCount != 2 && wheelCount != 4)) return 0;
    const auto at = [&](int i) { return wheelFrames[i] ? wheelFrames[i]->ltm().pos : vehicle->ltm().pos; };
    const mv2::scene::Matrix& m = vehicle->ltm();
    int count = 1;
    if (wheelCount == 2) {
        store(lines[0], at(0), at(1));
    } else {
        store(lines[1], at(1), at(0));
        store(lines[2], at(3), at(2));
        const V3d shift = m.right * (wheelBase[2] / 2);
        store(lines[0], at(3) + shift, at(2) + shift);
        count = 3;
    }
    const float v = speed != 0 ? speed : autoRideSpeed;
    if (v == 0) return count;
    // Feet covered in this frame: 20 mph for 0.05 s gives about 1.47 ft.
    const V3d move = m.at * (v * dt * kFeetPerSecondPerMph);
    if (count == 3)
        for (int k : {1, 2}) moveEnd(lines[k], v > 0 ? 1 : 0, move);
    moveEnd(lines[0], v > 0 ? 0 : 1, move);
    return count;
}

bool EIBike::HitsTriggerLine(V3d start, V3d delta) const {
    const auto at = [&](int i) { return wheelFrames[i] ? wheelFrames[i]->ltm().pos : V3d{}; };
    // Two wheels span just a line, so a point above wheel 1 makes an upright triangle to test
    // against.
    if (wheelCount == 2) return crosses(start, delta, at(0), at(1), at(1) + V3d{0, kTriggerHeight, 0});
    if (wheelCount < 4) return false;
    return crosses(start, delta, at(0), at(1), at(2)) || crosses(start, delta, at(0), at(1), at(3));
}
