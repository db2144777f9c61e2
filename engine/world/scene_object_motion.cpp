#include "engine/world/frame_helpers.h"
#include "engine/world/scene_object.h"

#include <algorithm>
#include <array>
#include <cmath>

using mv2::scene::V3d;

namespace {

// Both strictly positive or both strictly negative.
bool sameSign(float a, float b) { return (a > 0 && b > 0) || (a < 0 && b < 0); }

// The distance reduced by the path's length while it exceeds it (nothing on a path
// without length, which would never end).
float wrapped(float distance, float length) {
    if (length <= 0) return distance;
    while (distance > length) distance -= length;
    return distance;
}

V3d horizontalUnit(V3d v) {
    mv2::scene::normalizeInPlace(v);
    v.y = 0;
    mv2::scene::normalizeInPlace(v);
    return v;
}

// The share of the way to a target that speed and bank take in a frame: at most the
// whole way, so a frame longer than 1 / kFollowRate does not swing them past it.
float followShare(float dt) { return std::min(dt * EISceneObject::kFollowRate, 1.0f); }

}  // namespace

void EISceneObject::Update(float dt, float leadDistance, float target) {
    float distance = pathDistance;
    targetSpeed = target;
    advanceKeyframes(dt);
    advanceUVAnimation(dt);
    if (speed != targetSpeed && targetSpeed > -0.5f) speed += (targetSpeed - speed) * followShare(dt);
    advanceDistance(dt, leadDistance, distance);
    if (path && pathLength > 0) placeOnPath(dt, distance);
}

void EISceneObject::advanceKeyframes(float dt) {
    if (!hierarchy || !animate) return;
    if (playOnce) {
        // Past the end the animation is no longer set: the last pose stays.
        animationTime += dt;
        if (animation && animationTime < animation->duration()) hierarchy->setCurrentTime(animationTime);
    } else {
        hierarchy->addAnimTime(dt);
    }
    hierarchy->updateMatrices();
}

void EISceneObject::advanceUVAnimation(float dt) {
    if (uvAnimMaterials.empty() || dt <= 0 || speed <= 0 || wheelCircumference <= 0) return;
    // One cycle per wheel turn of the distance covered.
    float covered = dt * speed * kFeetPerSecondPerMph;
    while (covered > wheelCircumference) covered -= wheelCircumference;
    uvAnimTime += covered / wheelCircumference * kUVCycle;
    if (uvAnimTime > kUVCycle) uvAnimTime -= kUVCycle;
    for (const auto& material : uvAnimMaterials) {
        if (!material) break;
        material->setUVAnimTime(uvAnimTime);
    }
}

void EISceneObject::advanceDistance(float dt, float leadDistance, float& distance) {
    if (speed > 0) {
        const float next = pathDistance + dt * speed * kFeetPerSecondPerMph;
        if (path && pathLength > 0) {
            // The object closes on the point 15 ft ahead of the lead distance.
            const float aim = leadDistance + kLeadAhead;
            if (next != aim) {
                speed = (aim - next) * dt + speed;
                pathDistance += speed * dt * kFeetPerSecondPerMph;
            }
        } else {
            pathDistance = next;
        }
        distance = pathDistance;
    } else if (targetSpeed < 0) {
        pathDistance = leadDistance;
        distance = wrapped(leadDistance, pathLength);
    }
}

void EISceneObject::placeOnPath(float dt, float distance) {
    mv2::scene::Frame* frame = clump ? clump->frame() : nullptr;
    if (!frame) return;
    if (distance > pathLength) distance -= pathLength;
    mv2::world::PositionFrameOnSpline(frame, path, pathLength, distance, 0, false, false);
    bankAngle = speed > 0 && banks ? computeBank(dt, true) : 0;
    if (lateralOffset != 0) {
        frame->translate(frame->matrix().right * lateralOffset, mv2::scene::CombineOp::Post);
        frame->updateObjects();
    }
    mv2::world::PlaceFrameOnGround(frame, collisionWorld, 0, true);
    // Level sideways: the right axis horizontal, at and up rebuilt around it.
    mv2::scene::Matrix& m = frame->matrix();
    m.right.y = 0;
    mv2::scene::normalizeInPlace(m.right);
    m.at = mv2::scene::normalized(mv2::scene::cross(m.right, m.up));
    m.up = mv2::scene::normalized(mv2::scene::cross(m.at, m.right));
    m.update();
    frame->updateObjects();
    if (std::fabs(bankAngle) > kLeastBank) {
        const V3d position = frame->matrix().pos;
        const V3d at = frame->matrix().at;
        frame->translate(-position, mv2::scene::CombineOp::Post);
        frame->rotate(at, bankAngle, mv2::scene::CombineOp::Post);
        frame->translate(position, mv2::scene::CombineOp::Post);
        frame->updateObjects();
    }
}

float EISceneObject::computeBank(float dt, bool wrap) {
    const mv2::scene::Matrix& own = clump->frame()->matrix();
    const float d0 = wrapped(pathDistance, pathLength);
    std::array<float, 4> offsets{-3, 3, 6, 9};
    if (speed > 12) {
        // Faster, the samples spread further along the path.
        const float e = speed - 12;
        offsets[0] -= e / 2;
        offsets[1] += e / 2;
        offsets[2] = offsets[1] + e;
        offsets[3] = offsets[2] + e;
    }
    float angleSum = 0;
    int sampled = 0;
    V3d lastAt{0, 0, 0};
    for (float& offset : offsets) {
        if (offset + d0 < 1) offset = 1;
        float x = offset + d0;
        if (x > pathLength) {
            if (!wrap) return 0;
            x -= pathLength;
        }
        const auto sample = path->findMatrix(mv2::scene::SplinePath::Smooth, x / pathLength, {0, 1, 0});
        if (!sample) continue;
        // The horizontal direction toward the sample (from it, for one behind).
        const V3d toward = offset < 0 ? own.pos - sample->pos : sample->pos - own.pos;
        const float k = mv2::scene::dot(sample->at, horizontalUnit(toward));
        angleSum += std::fabs(k) < 0.99984f ? mv2::scene::radToDeg(std::acos(k)) : 0.0f;
        ++sampled;
        lastAt = sample->at;
    }
    const float mean = sampled > 0 ? angleSum / static_cast<float>(sampled) : 0.0f;
    float bankTarget = mean == 0 ? 0 : mean * speed / 16;

    // Which way the path turns, from the object's heading and the last sample's.
    V3d a{own.at.x, 0, own.at.z}, b{lastAt.x, 0, lastAt.z};
    mv2::scene::normalizeInPlace(a);
    mv2::scene::normalizeInPlace(b);
    const bool zSame = sameSign(a.z, b.z), xSame = sameSign(a.x, b.x);
    const bool negate = (zSame && xSame && ((a.z > 0 && a.x > b.x) || (a.z < 0 && b.x > a.x))) ||
                        (zSame && !xSame && ((a.z > 0 && a.x > 0) || (a.z < 0 && a.x < 0))) ||
                        (!zSame && xSame && ((a.x > 0 && a.z < 0) || (a.x < 0 && a.z > 0)));
    if (negate) bankTarget = -bankTarget;
    bankTarget = std::clamp(bankTarget, -kMaxBank, kMaxBank);
    smoothedBank += (bankTarget - smoothedBank) * followShare(dt);
    return -smoothedBank;
}
