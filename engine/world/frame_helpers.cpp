#include "engine/world/frame_helpers.h"

#include "platform/scene/collision.h"

#include <cmath>

namespace mv2::world {

using scene::CombineOp;
using scene::Frame;
using scene::Matrix;
using scene::normalized;
using scene::normalizeInPlace;

namespace {

constexpr V3d kWorldUp{0, 1, 0};
// How far ahead along the spline the heading is taken from.
constexpr float kLookAhead = 5;
// The ground search: lines start this high above the frame and reach this far down.
constexpr float kProbeHeights[] = {1, 6, 1000, 10000};
constexpr float kProbeLength = 10000;
// The refining line starts this far out along the ground's normal and runs this long.
constexpr float kRefineStart = 5;
constexpr float kRefineLength = 100;

const Matrix& modelling(const Frame& frame) { return frame.matrix(); }

// A distance brought onto a course of `length` as adding or taking off whole laps
// one at a time would: from above it ends in (0, length], from below in [0, length).
// Done by division, so a distance many laps away (or a huge one) costs no loop.
float wrapIntoCourse(float s, float length) {
    if (s > length) {
        s = std::fmod(s, length);
        return s == 0 ? length : s;
    }
    if (s < 0) {
        s = std::fmod(s, length);
        return s < 0 ? s + length : 0;
    }
    return s;
}

V3d axisOf(const Matrix& m, int axis) { return axis == kAxisRight ? m.right : axis == kAxisUp ? m.up : m.at; }
bool isAxis(int axis) { return axis == kAxisRight || axis == kAxisUp || axis == kAxisAt; }

// The first of the vertical probes below `p` that meets the world, with the height
// it started from.
bool probeGround(scene::World& world, V3d p, scene::LineHits& hits, float& startHeight) {
    for (const float above : kProbeHeights) {
        const V3d start = p + V3d{0, above, 0};
        hits = scene::collectLineHits(world, {start, start - V3d{0, kProbeLength, 0}});
        if (hits.count > 0) {
            startHeight = start.y;
            return true;
        }
    }
    return false;
}

}  // namespace

bool PositionFrameOnSpline(Frame* frame, const scene::Spline* spline, float length, float distance, float lateralOffset,
                           bool reverse, bool setHeight) {
    if (!frame || !spline || !(length > 0) || !std::isfinite(length) || !std::isfinite(distance)) return false;
    const float s = wrapIntoCourse(distance, length);
    const auto here = spline->findMatrix(scene::SplinePath::Smooth, s / length, kWorldUp);
    if (!here) return false;

    Matrix& m = frame->matrix();
    m.pos.x = here->pos.x;
    m.pos.z = here->pos.z;
    if (setHeight) m.pos.y = here->pos.y;

    V3d right = m.right;
    if (length > s + kLookAhead) {
        const auto ahead = spline->findMatrix(scene::SplinePath::Smooth, (s + kLookAhead) / length, kWorldUp);
        V3d at = ahead ? ahead->pos - here->pos : V3d{};
        // The heading keeps the slope of the spline; a look-ahead point on top of
        // this one gives no heading, and the frame keeps the one it had.
        if (normalizeInPlace(at) > 0) {
            right = cross(kWorldUp, at);
            if (reverse) at = -at, right = -right;
            right.y = 0;
            normalizeInPlace(right);
            m.right = right;
            m.at = at;
            m.up = normalized(cross(at, right));
        }
    } else {
        right = reverse ? -here->right : here->right;
        right.y = 0;
        normalizeInPlace(right);
        m.right = right;
        m.at = normalized(cross(right, m.up));
        m.up = normalized(cross(m.at, right));
    }
    m.update();
    if (lateralOffset != 0) frame->translate(normalized(right) * lateralOffset, CombineOp::Post);
    frame->updateObjects();
    return true;
}

void FrameLookAt(Frame* frame, V3d target, bool pitch, const V3d* up) {
    if (!frame) return;
    V3d d = target - frame->ltm().pos;
    Matrix& m = frame->matrix();
    if (up) {
        d.y = 0;
        if (normalizeInPlace(d) > 0) {
            m.up = *up;
            m.right = normalized(cross(*up, d));
            m.at = cross(m.right, *up);
        }
    } else {
        V3d right = normalizeInPlace(d) > 0 ? cross(kWorldUp, d) : V3d{};
        if (normalizeInPlace(right) > 0) {
            m.right = right;
            m.at = cross(right, kWorldUp);
            m.up = cross(m.at, right);
        }
    }
    m.update();
    frame->updateObjects();
    if (!pitch) return;

    V3d toTarget = target - modelling(*frame).pos;
    if (normalizeInPlace(toTarget) == 0) return;
    V3d right = cross(modelling(*frame).up, toTarget);
    if (normalizeInPlace(right) == 0) return;
    Matrix& p = frame->matrix();
    p.right = right;
    p.up = cross(toTarget, right);
    p.at = cross(right, p.up);
    frame->updateObjects();
}

bool PlaceFrameOnGround(Frame* frame, scene::World* world, float heightOffset, bool tilt) {
    if (!frame || !world) return false;
    const Matrix saved = modelling(*frame);
    auto putBack = [&] {
        frame->matrix() = saved;
        frame->updateObjects();
        return false;
    };

    // Level first, so the probes and the turn below start from the frame's heading alone.
    Matrix& level = frame->matrix();
    level.at.y = 0;
    normalizeInPlace(level.at);
    level.right = normalized(cross(level.up, level.at));
    level.up = normalized(cross(level.at, level.right));
    level.update();

    const V3d p = level.pos;
    scene::LineHits ground;
    float startHeight = 0;
    if (!probeGround(*world, p, ground, startHeight)) return putBack();
    const float groundHeight = startHeight - ground.nearestFraction * kProbeLength;
    frame->translate({0, groundHeight - p.y + heightOffset, 0}, CombineOp::Post);

    const V3d n = ground.nearestNormal;
    const V3d start = modelling(*frame).pos + n * kRefineStart;
    const scene::LineHits refined = scene::collectLineHits(*world, {start, start - n * kRefineLength});
    if (refined.count == 0) return putBack();
    frame->translate({0, -(refined.nearestFraction * kRefineLength - kRefineStart - heightOffset), 0}, CombineOp::Post);

    Matrix& m = frame->matrix();
    m.up = normalized(refined.nearestNormal);
    m.right = normalized(cross(m.up, m.at));
    m.at = normalized(cross(m.right, m.up));
    m.update();
    if (!tilt) {
        // Pitch with the slope but no roll: the right axis stays level, and the up
        // axis is made square to it and the heading again (squaring the axes by the
        // up axis would bring the roll back).
        m.right.y = 0;
        normalizeInPlace(m.right);
        m.at = normalized(cross(m.right, m.up));
        m.up = cross(m.at, m.right);
    }
    m.orthonormalize();
    frame->updateObjects();
    return true;
}

void TranslateFrameAlongAxis(Frame* frame, float distance, int axis) {
    if (!frame || !isAxis(axis)) return;
    frame->translate(normalized(axisOf(modelling(*frame), axis)) * distance, CombineOp::Post);
}

void RotateFrameAboutOwnAxis(Frame* frame, float degrees, int axis) {
    if (!frame || !isAxis(axis) || !std::isfinite(degrees)) return;
    if (degrees >= 360) degrees = std::fmod(degrees, 360.0f);
    // The axis and the position are the frame's own, as its parent sees them, so the
    // turn goes about that axis through the frame's position whichever way it faces.
    const Matrix& m = modelling(*frame);
    const V3d p = m.pos;
    const V3d a = axisOf(m, axis);
    Matrix& turned = frame->matrix();
    turned.translate(-p, CombineOp::Post);
    turned.rotate(a, degrees, CombineOp::Post);
    turned.translate(p, CombineOp::Post);
    frame->updateObjects();
}

float FrameDistanceSquared(const Frame* frame, V3d point, int axes) {
    if (!frame) return 0;
    const V3d d = modelling(*frame).pos - point;
    const float x = d.x * d.x, y = d.y * d.y, z = d.z * d.z;
    switch (axes) {
        case 0: return x;
        case 1: return y;
        case 2: return z;
        case 3: return x + y;
        case 4: return x + z;
        case 5: return y + z;
        case 6: return x + y + z;
        default: return 0;
    }
}

float FrameDistanceSquared(const scene::Clump* clump, V3d point, int axes) {
    return clump ? FrameDistanceSquared(clump->frame(), point, axes) : 0;
}

float FrameDistanceSquared(const scene::Atomic* atomic, V3d point, int axes) {
    return atomic ? FrameDistanceSquared(atomic->frame(), point, axes) : 0;
}

float FrameAxisDistanceSquared(const Frame* frame, V3d point) {
    if (!frame) return 0;
    const Matrix& ltm = frame->ltm();
    V3d toPoint = point - ltm.pos;
    const float e = normalizeInPlace(toPoint);
    const float c = dot(ltm.at, toPoint);
    if (!(c > -0.9999f && c < 0.9999f)) return 0;
    return e * e - (c * e) * (c * e);
}

}  // namespace mv2::world
