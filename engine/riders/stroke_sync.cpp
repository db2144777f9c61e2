#include "engine/riders/stroke_sync.h"

#include <cmath>
#include <initializer_list>

namespace mv2::riders {

namespace {

constexpr float kHoldStep = 0.005f;  // s of clip a held picture still moves in a frame

float wrapped(float phase, float length) {
    if (!(length > 0)) return 0;
    phase = std::fmod(phase, length);
    return phase < 0 ? phase + length : phase;
}

// The skater: between strokes the picture is held at the side's half of the stride;
// at a stroke it is brought to the mark, held when ahead, caught up when behind.
float skaterStep(StrokeState& s, int mark, float m1, float m2, float length, float g, float t, float dt) {
    if (mark != kLeftStrokeMark && mark != kRightStrokeMark) {
        const float next = wrapped(s.phase + t, length);
        const bool inFirstHalf = next > m1 && next <= m2;
        if ((s.side == 0) == inFirstHalf) t = kHoldStep;
        s.phase = wrapped(s.phase + t, length);
        return t;
    }
    s.side = mark == kLeftStrokeMark ? 0 : 1;
    s.phase = s.side == 0 ? m1 : m2;
    if (std::fabs(s.phase - g) > kHoldStep) {
        const float lag = s.phase - g;
        if (lag < 0)
            t = kHoldStep;
        else if (lag < t)
            t = lag;
        else if (lag > t + dt)
            t = t + dt;
    }
    s.phase = wrapped(s.phase + t, length);
    return t;
}

}  // namespace

StrokeState& SharedStroke() {
    static StrokeState state;
    return state;
}

float SynchroniseStroke(StrokeState& s, StrokeStyle style, int mark, float length, float g, float t, float dt) {
    if (style == StrokeStyle::None || !(length > 0)) return t;
    const bool twoSided = style != StrokeStyle::OneSidedBoat;
    const float m1 = (twoSided ? 0.4f : 0.6f) * length;
    const float m2 = (twoSided ? 0.9f : 1.2f) * length;
    const float m3 = 1.4f * length;
    if (style == StrokeStyle::Skater) return skaterStep(s, mark, m1, m2, length, g, t, dt);

    s.phase = wrapped(s.phase + t, length);
    const bool left = twoSided && mark == kLeftStrokeMark;
    const bool right = mark == kRightStrokeMark;
    if (!left && !right) return t;
    // The picture lags the stroke when the mark lies beyond it: it plays a little
    // faster this frame, and a little slower when ahead.
    const auto nudge = [&](float mk, float beyond, float by) {
        s.phase = mk;
        if (std::fabs(mk - g) > beyond) t += mk > g ? by : -by;
    };
    if (style == StrokeStyle::OneSidedBoat) {
        if (m1 > 0 && std::fabs(m1 - g) > dt) t += m1 > g ? dt * 0.2f : -dt * 0.2f;
        s.phase = m1;
        return t;
    }
    if (right) s.started = true;
    if (s.started) {
        nudge(left ? m1 : m2, t, dt * 0.5f);
    } else {
        float nearest = m1;
        for (float mk : {m2, m3})
            if (std::fabs(mk - s.phase) < std::fabs(nearest - s.phase)) nearest = mk;
        nudge(nearest, dt, dt * 0.2f);
    }
    return t;
}

}  // namespace mv2::riders
