#pragma once

#include "platform/scene/frame.h"

namespace mv2::riders {

using scene::V3d;

// `v` with its height removed, scaled to unit length (zero when it has no
// horizontal part).
inline V3d Flattened(V3d v) {
    v.y = 0;
    scene::normalizeInPlace(v);
    return v;
}

// Turns a frame about the world's up axis through its own position.
inline void TurnAboutWorldUp(scene::Frame& frame, float degrees) {
    const V3d at = frame.matrix().pos;
    frame.translate(-at, scene::CombineOp::Post);
    frame.rotate({0, 1, 0}, degrees, scene::CombineOp::Post);
    frame.translate(at, scene::CombineOp::Post);
}

// Moves a frame by `distance` ft along a direction in its parent's space.
inline void MoveAlong(scene::Frame& frame, V3d direction, float distance) {
    frame.translate(direction * distance, scene::CombineOp::Post);
}

}  // namespace mv2::riders
