/*
 * Evaluates a uniform cubic B-spline by fraction and keeps a table of arc lengths so that equal
 * fractions can mean equal distances. The constructor and setControlPoint fill the table through
 * measure, and locate searches it to turn a fraction into a segment and a local parameter.
 * Position and placement queries both go through locate before evaluating the curve. The table
 * must match the control points, so whatever changes points_ has to measure again. Streams hold
 * only the type and the points; reading goes through create, which rebuilds the table.
 */
#include "platform/scene/spline.h"

#include "platform/scene/chunk.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace mv2::scene {
namespace {

// Steps per segment of the arc-length table: enough for a course spline whose
// control points stand a few feet apart to give distances to well under an inch.
constexpr int kSamplesPerSegment = 16;
// Lets an open spline accept a fraction that rounding has pushed just past an end; locate then
// clamps it to 0..1.
constexpr float kFractionSlack = 1e-5f;

// Type, point count, then three reals per point.
constexpr std::uint32_t kSplineHeaderSize = 8;
constexpr std::uint32_t kPointSize = 12;

}  // namespace

// Both point() and the mirrored ends need two points. A non-finite coordinate would spread into
// the running length and leave the table unfit for searching.
std::unique_ptr<Spline> Spline::create(SplineType type, std::span<const V3d> points) {
    if (points.size() < 2 || (type != SplineType::Open && type != SplineType::Closed)) return nullptr;
    for (const V3d& p : points)
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return nullptr;
    return std::unique_ptr<Spline>(new Spline(type, {points.begin(), points.end()}));
}

Spline::Spline(SplineType type, std::vector<V3d> points) : type_(type), points_(std::move(points)) { measure(); }

std::optional<V3d> Spline::controlPoint(int index) const {
    if (index < 0 || index >= numControlPoints()) return std::nullopt;
    return points_[index];
}

bool Spline::setControlPoint(int index, V3d point) {
    if (index < 0 || index >= numControlPoints()) return false;
    points_[index] = point;
    measure();
    return true;
}

// Four points make four segments when closed, the last leading back to the first, and three when
// open.
int Spline::segmentCount() const {
    const int n = numControlPoints();
    return type_ == SplineType::Closed ? n : n - 1;
}

V3d Spline::point(int index) const {
    const int n = numControlPoints();
    // The remainder of a negative index is negative in C++, hence the second step: with n = 4,
    // index -1 gives -1, then 3, then 3.
    if (type_ == SplineType::Closed) return points_[((index % n) + n) % n];
    // Mirrored phantom points make the open curve start and end on its end points.
    if (index < 0) return points_[0] * 2 - points_[1];
    // At the end of the curve the weights are 1/6, 4/6, 1/6, so with this mirrored point the
    // neighbours cancel and exactly the last control point is left.
    if (index >= n) return points_[n - 1] * 2 - points_[n - 2];
    return points_[index];
}

// The four weights add up to 1 for every t, so moving all control points moves the curve equally.
// At t = 0 they are 1/6, 4/6, 1/6 and 0, which is why the curve generally passes near its inner
// points and not through them.
V3d Spline::evaluate(int segment, float t) const {
    const float u = 1 - t, t2 = t * t, t3 = t2 * t;
    const float b0 = u * u * u / 6, b1 = (3 * t3 - 6 * t2 + 4) / 6, b2 = (-3 * t3 + 3 * t2 + 3 * t + 1) / 6,
                b3 = t3 / 6;
    return point(segment - 1) * b0 + point(segment) * b1 + point(segment + 1) * b2 + point(segment + 2) * b3;
}

// The slope of evaluate() per unit of t, not per unit of length. The weights add up to 0; at t = 0
// they are -1/2, 0, 1/2 and 0, half the step between the two neighbours.
V3d Spline::derivative(int segment, float t) const {
    const float u = 1 - t, t2 = t * t;
    const float d0 = -u * u / 2, d1 = (3 * t2 - 4 * t) / 2, d2 = (-3 * t2 + 2 * t + 1) / 2, d3 = t2 / 2;
    return point(segment - 1) * d0 + point(segment) * d1 + point(segment + 1) * d2 + point(segment + 2) * d3;
}

void Spline::measure() {
    const int segments = segmentCount();
    // The leading 0 is the distance at the start, so entry i belongs to parameter i /
    // kSamplesPerSegment. Three segments give 3 * 16 + 1 = 49 entries, and the last is the full
    // length.
    cumulative_.assign(1, 0.0f);
    cumulative_.reserve(static_cast<std::size_t>(segments) * kSamplesPerSegment + 1);
    V3d previous = evaluate(0, 0);
    // Summed in double so that many short chords do not pile up rounding error; each entry is
    // narrowed only when stored.
    double total = 0;
    for (int s = 0; s < segments; ++s) {
        for (int k = 1; k <= kSamplesPerSegment; ++k) {
            const V3d next = evaluate(s, static_cast<float>(k) / kSamplesPerSegment);
            total += scene::length(next - previous);
            cumulative_.push_back(static_cast<float>(total));
            previous = next;
        }
    }
}

std::optional<std::pair<int, float>> Spline::locate(SplinePath path, float fraction) const {
    if (!std::isfinite(fraction)) return std::nullopt;
    if (type_ == SplineType::Closed) {
        // Wraps to the part after the whole number: 1.25 becomes 0.25, -0.25 becomes 0.75, and 1
        // becomes 0, the same place on a loop.
        fraction -= std::floor(fraction);
    } else {
        if (fraction < -kFractionSlack || fraction > 1 + kFractionSlack) return std::nullopt;
        fraction = std::clamp(fraction, 0.0f, 1.0f);
    }
    const int segments = segmentCount();
    double parameter;  // in segments, 0 .. segments
    // A curve without length, with all its points in one place, has no distances to search, so it
    // falls back to the plain parameter.
    if (path == SplinePath::NiceEnds || length() <= 0) {
        parameter = static_cast<double>(fraction) * segments;
    } else {
        const float wanted = fraction * length();
        const auto above = std::upper_bound(cumulative_.begin(), cumulative_.end(), wanted);
        // The first entry beyond the wanted distance closes the step that holds it. At the full
        // length no entry is beyond, and the clamp picks the last step.
        const std::size_t i = std::clamp<std::size_t>(above - cumulative_.begin(), 1, cumulative_.size() - 1);
        const float start = cumulative_[i - 1], span = cumulative_[i] - start;
        const double within = span > 0 ? (wanted - start) / span : 0.0;
        // With three segments, a distance halfway between entries 20 and 21 gives 20.5 / 16 =
        // 1.28125, that is segment 1 at t = 0.28125.
        parameter = (static_cast<double>(i - 1) + std::clamp(within, 0.0, 1.0)) / kSamplesPerSegment;
    }
    // At the very end the parameter equals the segment count; capping the segment turns 3.0 of
    // three segments into segment 2 at t = 1.
    const int segment = std::min(static_cast<int>(parameter), segments - 1);
    return std::pair{segment, static_cast<float>(parameter - segment)};
}

std::optional<V3d> Spline::findPosition(SplinePath path, float fraction) const {
    const auto at = locate(path, fraction);
    if (!at) return std::nullopt;
    return evaluate(at->first, at->second);
}

std::optional<Matrix> Spline::findMatrix(SplinePath path, float fraction, V3d up) const {
    const auto at = locate(path, fraction);
    if (!at) return std::nullopt;
    Matrix m;
    m.pos = evaluate(at->first, at->second);
    m.at = derivative(at->first, at->second);
    if (normalizeInPlace(m.at) == 0) {
        // Coinciding control points stop the curve for an instant; look a little further on.
        m.at = normalized(evaluate(at->first, std::min(at->second + 0.01f, 1.0f)) - m.pos);
        // Looking ahead finds nothing when the curve stays put or t is already 1, so a fixed
        // direction stands in.
        if (scene::length(m.at) == 0) m.at = {0, 0, 1};
    }
    m.up = up;
    // Builds right from up and at, then replaces up, so the given up is only a hint. If it runs
    // parallel to the curve, a perpendicular is chosen instead.
    m.orthonormalize();
    return m;
}

bool Spline::streamWrite(Stream& stream) const {
    // Four points make a body of 8 + 4 * 12 = 56 bytes; the outer chunk also counts the header of
    // the struct nested in it.
    const auto bodySize = kSplineHeaderSize + kPointSize * static_cast<std::uint32_t>(points_.size());
    if (!writeChunkHeader(stream, chunk_id::Spline, kChunkHeaderSize + bodySize) ||
        !writeChunkHeader(stream, chunk_id::Struct, bodySize) || !stream.writeU32(static_cast<std::uint32_t>(type_)) ||
        !stream.writeU32(static_cast<std::uint32_t>(points_.size())))
        return false;
    for (const V3d& p : points_)
        if (!stream.writeReal(p.x) || !stream.writeReal(p.y) || !stream.writeReal(p.z)) return false;
    return true;
}

std::unique_ptr<Spline> Spline::streamRead(Stream& stream) {
    const auto outer = findChunk(stream, chunk_id::Spline);
    if (!outer) return nullptr;
    const std::uint64_t fieldsStart = stream.position();
    const auto inner = expectChunk(stream, chunk_id::Struct, kSplineHeaderSize);
    if (!inner) return nullptr;
    // The subtraction is capped because the sizes are unsigned: an outer chunk smaller than a
    // header would otherwise wrap to a huge allowance.
    if (inner->size > outer->size - std::min(outer->size, kChunkHeaderSize)) {
        stream.refuseAt(fieldsStart, "fields that run past the spline chunk", chunk_id::Struct);
        return nullptr;
    }
    const std::uint64_t countsStart = stream.position();
    const auto type = stream.readU32();
    const auto count = stream.readU32();
    if (!type || !count) return nullptr;
    // Checked before the points are allocated, and by division because count * 12 could overflow
    // 32 bits. A 56-byte body has room for (56 - 8) / 12 = 4 points.
    if (*count > (inner->size - kSplineHeaderSize) / kPointSize) {
        stream.refuseAt(countsStart + 4, std::to_string(*count) + " control points that cannot fit in the spline",
                        chunk_id::Struct);
        return nullptr;
    }
    std::vector<V3d> points(*count);
    if (!stream.readWords(std::span(points))) return nullptr;
    // The type is cast unchecked because create() turns away values other than Open and Closed.
    auto spline = create(static_cast<SplineType>(*type), points);
    if (!spline)
        stream.refuseAt(countsStart,
                        "a spline that is neither open nor closed, has fewer than two points or a point that is "
                        "not a finite number",
                        chunk_id::Struct);
    return spline;
}

bool Spline::writeFile(std::string_view path) const {
    return writeFileWith(path, [&](Stream& s) { return streamWrite(s); });
}

std::unique_ptr<Spline> Spline::readFile(std::string_view path, StreamRefusal* refusal) {
    return readFileWith(
        path, [](Stream& s) { return streamRead(s); }, refusal);
}

}  // namespace mv2::scene
