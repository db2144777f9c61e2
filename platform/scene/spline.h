#pragma once

#include "platform/scene/matrix.h"

#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace mv2::scene {

class Stream;
struct StreamRefusal;

// An open B-spline runs from its first control point to its last; a closed one
// is a loop through the neighbourhood of all its points, so fraction 0 and 1 meet.
enum class SplineType : std::uint32_t { Open = 1, Closed = 2 };

// How a fraction maps onto the curve. Smooth: the fraction of the curve's length,
// so equal steps of the fraction cover equal distances (what riders and cameras
// need, who measure the course in feet). NiceEnds: the fraction of the parameter,
// each control-point segment taking an equal share whatever its length.
enum class SplinePath { Smooth = 10, NiceEnds = 20 };

// A uniform cubic B-spline through world-space control points.
class Spline {
public:
    // Null when there are fewer than two control points.
    static std::unique_ptr<Spline> create(SplineType type, std::span<const V3d> points);

    SplineType type() const { return type_; }
    int numControlPoints() const { return static_cast<int>(points_.size()); }
    std::optional<V3d> controlPoint(int index) const;
    bool setControlPoint(int index, V3d point);
    const std::vector<V3d>& controlPoints() const { return points_; }

    // Length of the curve in world units.
    float length() const { return cumulative_.back(); }

    // The point at a fraction of the way along. A closed spline takes any fraction
    // (it wraps); an open one fails outside 0..1.
    std::optional<V3d> findPosition(SplinePath path, float fraction) const;
    // The placement at a fraction: at along the curve, right = normalise(up x at),
    // up rebuilt as at x right, position on the curve.
    std::optional<Matrix> findMatrix(SplinePath path, float fraction, V3d up = {0, 1, 0}) const;

    // Our spline chunk (see docs/formats.md). Reading finds the chunk first, and
    // fails (null, the reason in the stream's refusal()) when the chunk is cut short
    // or holds a spline that create() refuses. readFile fails also when the file does
    // not open; `refusal`, when given, then says where and why.
    bool streamWrite(Stream& stream) const;
    static std::unique_ptr<Spline> streamRead(Stream& stream);
    bool writeFile(std::string_view path) const;
    static std::unique_ptr<Spline> readFile(std::string_view path, StreamRefusal* refusal = nullptr);

private:
    Spline(SplineType type, std::vector<V3d> points);
    int segmentCount() const;
    V3d point(int index) const;  // with the phantom end points of an open spline
    V3d evaluate(int segment, float t) const;
    V3d derivative(int segment, float t) const;
    // The segment and local parameter at a fraction; nullopt outside an open spline.
    std::optional<std::pair<int, float>> locate(SplinePath path, float fraction) const;
    void measure();

    SplineType type_;
    std::vector<V3d> points_;
    // Arc length at each of kSamplesPerSegment steps through every segment, from 0.
    std::vector<float> cumulative_;
};

}  // namespace mv2::scene
