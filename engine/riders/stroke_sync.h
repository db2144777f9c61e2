#pragma once

namespace mv2::riders {

// Keeps the own rider's stroke clip in step with the strokes a rowing, paddling or
// skating machine reports. The machine marks a completed stroke with a code in the
// value it stores for the gear: 999 a stroke (the right one where there are two),
// 998 the left one of a machine with two sides.

inline constexpr int kRightStrokeMark = 999;
inline constexpr int kLeftStrokeMark = 998;

// How a rider's stroke meets the machine's marks: skaters on the skating machine and
// kayaks and surf skis stroke on two sides, a rowing shell on one.
enum class StrokeStyle { None, Skater, TwoSidedBoat, OneSidedBoat };

// The stroke the picture should be at, shared by the engine (there is one own rider).
struct StrokeState {
    float phase = 0;  // s within the clip
    int side = 0;     // 0 after a left stroke, 1 after a right one
    bool started = false;
};
StrokeState& SharedStroke();

// The clip time step `t` for this frame, adjusted so that the picture (at `g` s into
// a clip of `length` s) meets the stroke marks: it catches up when it lags the
// machine's stroke and holds back when ahead. `mark` is the machine's code of this
// frame (998, 999 or anything else for none).
float SynchroniseStroke(StrokeState& state, StrokeStyle style, int mark, float length, float g, float t, float dt);

}  // namespace mv2::riders
