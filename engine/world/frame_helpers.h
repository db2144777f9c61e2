#pragma once

#include "platform/scene/clump.h"
#include "platform/scene/spline.h"
#include "platform/scene/world.h"

namespace mv2::world {

using scene::V3d;

// Geometric operations on frames that the rendering device offers to riders,
// vehicles, cameras, scene objects and trees, most of them every frame. Units are
// feet and degrees; y is up. Unless said otherwise an operation rewrites the frame's
// modelling matrix, marks it changed and lets the frame's objects follow.

// Axis numbers of the operations that move or turn a frame along its own axes.
enum FrameAxis : int { kAxisRight = 0, kAxisUp = 1, kAxisAt = 2 };

// Puts the frame at `distance` along a spline of `length` feet (the distance wrapped
// into the course first) and heads it toward the point 5 ft further on, its right axis
// kept level, then moves it `lateralOffset` ft along its right axis. In the last 5 ft
// the heading comes from the spline's own matrix instead. With `reverse` the frame
// faces back along the spline and its right axis turns with it, so an offset lands on
// the same side of the frame's own heading. The frame keeps its own height unless
// `setHeight`. False, and the frame untouched, without a frame or spline, with a
// length not above 0, a distance that is not a number, or a spline that has no point
// there.
bool PositionFrameOnSpline(scene::Frame* frame, const scene::Spline* spline, float length, float distance,
                           float lateralOffset, bool reverse, bool setHeight);

// Turns the frame toward `target`. Without an up vector the frame stays level and turns
// about the vertical only; with one, its up axis becomes `up` and it turns about that.
// With `pitch` it then points straight at the target. A target with no direction from
// the frame (straight above or below for the level turn, or on the frame itself)
// leaves that step's orientation as it was.
void FrameLookAt(scene::Frame* frame, V3d target, bool pitch, const V3d* up = nullptr);

// Drops the frame onto the world's collision geometry so that it stands
// `heightOffset` ft above the ground, its up axis along the ground's normal: pitched
// with the slope, and rolled with it too when `tilt` is set. The ground is looked for
// by vertical lines from 1, 6, 1000 and 10000 ft above the frame, each 10000 ft long;
// a second line along the normal refines the height. False, with the frame exactly as
// it was, when there is no ground (or no world or frame).
bool PlaceFrameOnGround(scene::Frame* frame, scene::World* world, float heightOffset, bool tilt);

// Moves the frame `distance` ft along its own right, up or at axis. Nothing for another
// axis number or without a frame.
void TranslateFrameAlongAxis(scene::Frame* frame, float distance, int axis);

// Turns the frame about its own right, up or at axis, through its position, by
// `degrees` (counter-clockwise looking down the axis; reduced below 360). Nothing for
// another axis number, an angle that is not a number or without a frame.
void RotateFrameAboutOwnAxis(scene::Frame* frame, float degrees, int axis);

// The squared distance between the position of the frame's modelling matrix and a
// point, over the axes a selector picks: 0 x, 1 y, 2 z, 3 x and y, 4 x and z (the
// horizontal distance), 5 y and z, 6 all three; 0 for any other selector or without a
// frame. Clumps and atomics are measured by the frame they hang on.
float FrameDistanceSquared(const scene::Frame* frame, V3d point, int axes);
float FrameDistanceSquared(const scene::Clump* clump, V3d point, int axes);
float FrameDistanceSquared(const scene::Atomic* atomic, V3d point, int axes);

// The squared distance of a point from the line through the frame's world position
// along its at axis; 0 for a point straight ahead, behind or on the frame.
float FrameAxisDistanceSquared(const scene::Frame* frame, V3d point);

}  // namespace mv2::world
