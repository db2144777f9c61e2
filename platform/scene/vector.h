#pragma once

#include <cmath>

namespace mv2::scene {

// A point or direction in world units (feet). The world is right-handed with y up.
struct V3d {
    float x = 0, y = 0, z = 0;

    friend constexpr V3d operator+(V3d a, V3d b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
    friend constexpr V3d operator-(V3d a, V3d b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
    friend constexpr V3d operator-(V3d a) { return {-a.x, -a.y, -a.z}; }
    friend constexpr V3d operator*(V3d a, float s) { return {a.x * s, a.y * s, a.z * s}; }
    friend constexpr V3d operator*(float s, V3d a) { return a * s; }
    constexpr V3d& operator+=(V3d b) { return *this = *this + b; }
    constexpr V3d& operator-=(V3d b) { return *this = *this - b; }
    friend constexpr bool operator==(V3d a, V3d b) = default;
};

constexpr float dot(V3d a, V3d b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
constexpr V3d cross(V3d a, V3d b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
inline float length(V3d a) { return std::sqrt(dot(a, a)); }
constexpr V3d lerp(V3d a, V3d b, float t) { return a + (b - a) * t; }

// Scales `v` to unit length in place and returns its former length. A zero vector
// stays zero (length 0), so callers can tell that there was no direction.
inline float normalizeInPlace(V3d& v) {
    const float len = length(v);
    if (len > 0) v = v * (1.0f / len);
    return len;
}
inline V3d normalized(V3d v) {
    normalizeInPlace(v);
    return v;
}

constexpr float kPi = 3.14159265358979323846f;
constexpr float degToRad(float degrees) { return degrees * (kPi / 180.0f); }
constexpr float radToDeg(float radians) { return radians * (180.0f / kPi); }

}  // namespace mv2::scene
