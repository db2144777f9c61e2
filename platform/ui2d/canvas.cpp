/*
 * Turns paths and text given in 2D units into pixel triangles for the immediate renderer. Points
 * pass through toPixels, which applies the top of the transform stack, then the metric, then flips
 * y, so the state set before a drawing call decides where its geometry lands. The raster size is
 * read from the current camera at each conversion, so the camera has to be current while drawing.
 * Brush colours travel in the vertices; a texture, where one is used, goes with the batch.
 */
#include "platform/ui2d/canvas.h"

#include <algorithm>
#include <cmath>

namespace mv2::ui2d {

void Path::moveTo(float x, float y) { outlines_.push_back({{{x, y}}, false}); }

// On an empty path the point becomes the start of a new outline. A closed outline is still the
// last one, so a separate shape needs its own moveTo first.
void Path::lineTo(float x, float y) {
    if (outlines_.empty())
        moveTo(x, y);
    else
        outlines_.back().points.push_back({x, y});
}

void Path::close() {
    if (!outlines_.empty()) outlines_.back().closed = true;
}

void Path::rect(float x, float y, float width, float height) {
    moveTo(x, y);
    lineTo(x + width, y);
    lineTo(x + width, y + height);
    lineTo(x, y + height);
    close();
}

std::array<float, 4> Path::boundingBox() const {
    bool any = false;
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    for (const auto& outline : outlines_)
        for (const auto& p : outline.points) {
            // The first point seeds both corners; starting from the zeros would stretch each box
            // to take in the origin.
            if (!any) x0 = x1 = p[0], y0 = y1 = p[1], any = true;
            x0 = std::min(x0, p[0]), x1 = std::max(x1, p[0]), y0 = std::min(y0, p[1]), y1 = std::max(y1, p[1]);
        }
    return {x0, y0, x1 - x0, y1 - y0};
}

Transform2D Transform2D::then(const Transform2D& n) const {
    // The matrix product next * this. Order matters: swapping the operands gives a different
    // transform as soon as a scale or rotation meets an offset.
    return {n.a * a + n.c * b, n.b * a + n.d * b,       n.a * c + n.c * d,
            n.b * c + n.d * d, n.a * e + n.c * f + n.e, n.b * e + n.d * f + n.f};
}

void Canvas::setMetric(float x, float y, float width, float height) {
    // toPixels divides by both sizes, so a zero one is ignored and the earlier metric stays. A
    // negative size passes and mirrors that axis.
    if (!(width != 0 && height != 0)) return;
    metric_[0] = x, metric_[1] = y, metric_[2] = width, metric_[3] = height;
    metricSet_ = true;
}

void Canvas::push() { stack_.push_back(stack_.back()); }
void Canvas::pop() {
    // The base entry must remain, because the other methods read stack_.back() without checking.
    if (stack_.size() > 1) stack_.pop_back();
}
void Canvas::setIdentity() { stack_.back() = {}; }
// The new step goes in front of the current transform, so the latest call acts on points first:
// after translate(10, 0) and scale(2, 2), the point (1, 0) lands at (12, 0), not (22, 0).
void Canvas::translate(float x, float y) { stack_.back() = Transform2D{1, 0, 0, 1, x, y}.then(stack_.back()); }
void Canvas::scale(float x, float y) { stack_.back() = Transform2D{x, 0, 0, y, 0, 0}.then(stack_.back()); }
void Canvas::rotate(float degrees) {
    // Positive angles turn counterclockwise while y points up: 90 degrees takes (1, 0) to (0, 1).
    const float r = degrees * 3.14159265f / 180, cs = std::cos(r), sn = std::sin(r);
    stack_.back() = Transform2D{cs, sn, -sn, cs, 0, 0}.then(stack_.back());
}

// With metric (0, 0, 100, 100) on a 640 by 480 raster, the transformed point (50, 25) becomes
// pixel (320, 360). Without a metric the divisions cancel and only the y flip remains. Without a
// camera a 1 by 1 raster keeps the divisors nonzero.
std::array<float, 2> Canvas::toPixels(float x, float y) const {
    const auto [tx, ty] = stack_.back().apply(x, y);
    const gpu::Camera* camera = gpu::Camera::current();
    const float w = camera ? static_cast<float>(camera->raster->width()) : 1;
    const float h = camera ? static_cast<float>(camera->raster->height()) : 1;
    const float mx = metricSet_ ? metric_[0] : 0, my = metricSet_ ? metric_[1] : 0;
    const float mw = metricSet_ ? metric_[2] : w, mh = metricSet_ ? metric_[3] : h;
    // 2D units have y up from the bottom; the raster's pixels count from the top.
    return {(tx - mx) / mw * w, h - (ty - my) / mh * h};
}

Path Canvas::deviceClipPath() const {
    const gpu::Camera* camera = gpu::Camera::current();
    const float w = camera ? static_cast<float>(camera->raster->width()) : 0;
    const float h = camera ? static_cast<float>(camera->raster->height()) : 0;
    const float mx = metricSet_ ? metric_[0] : 0, my = metricSet_ ? metric_[1] : 0;
    const float mw = metricSet_ ? metric_[2] : w, mh = metricSet_ ? metric_[3] : h;
    // The raster's corners in metric units, then back through the transform.
    const Transform2D& t = stack_.back();
    const float det = t.a * t.d - t.b * t.c;
    Path path;
    // A transform that flattens the plane, such as scale(0, 1), has no inverse, and w is 0 without
    // a camera; both give an empty path.
    if (det == 0 || w == 0) return path;
    // Inverts the transform: takes off the offset, then applies the inverse 2 by 2 matrix. With
    // scale 2 and offset 10, unit 30 goes back to 2 * 20 / 4 = 10.
    auto back = [&](float ux, float uy) -> std::array<float, 2> {
        const float x = ux - t.e, y = uy - t.f;
        return {(t.d * x - t.c * y) / det, (-t.b * x + t.a * y) / det};
    };
    const auto p0 = back(mx, my), p1 = back(mx + mw, my), p2 = back(mx + mw, my + mh), p3 = back(mx, my + mh);
    path.moveTo(p0[0], p0[1]);
    path.lineTo(p1[0], p1[1]);
    path.lineTo(p2[0], p2[1]);
    path.lineTo(p3[0], p3[1]);
    path.close();
    return path;
}

void Canvas::stroke(const Path& path, const Brush& brush) {
    for (const auto& outline : path.outlines()) {
        auto points = outline.points;
        // Repeating the first point adds the closing edge. With two points that edge would only
        // retrace the first one.
        if (outline.closed && points.size() > 2) points.push_back(points.front());
        std::vector<gpu::Im2DVertex> quads;
        for (std::size_t i = 1; i < points.size(); ++i) {
            // Ends are converted before widening, so brush.width counts pixels and no transform or
            // metric scales it. A horizontal segment of width 4 reaches 2 pixels to each side.
            const auto p0 = toPixels(points[i - 1][0], points[i - 1][1]);
            const auto p1 = toPixels(points[i][0], points[i][1]);
            const float dx = p1[0] - p0[0], dy = p1[1] - p0[1], len = std::sqrt(dx * dx + dy * dy);
            // A segment without length has no direction, and dividing by len would put NaN into
            // the vertices.
            if (len == 0) continue;
            // The segment widened to the brush width, as two triangles.
            const float nx = -dy / len * brush.width / 2, ny = dx / len * brush.width / 2;
            const gpu::Im2DVertex a{p0[0] + nx, p0[1] + ny, brush.colour}, b{p0[0] - nx, p0[1] - ny, brush.colour},
                c{p1[0] + nx, p1[1] + ny, brush.colour}, d{p1[0] - nx, p1[1] - ny, brush.colour};
            quads.insert(quads.end(), {a, b, c, c, b, d});
        }
        immediate_.render2D(gpu::PrimitiveType::TriList, quads);
    }
}

namespace {

std::uint8_t mix(std::uint8_t a, std::uint8_t b, float t) {
    // The bytes are promoted to int, so b - a may be negative: from 200 to 100 at t 0.25 gives
    // 175. The clamp keeps the result within a byte.
    return static_cast<std::uint8_t>(std::lround(a + (b - a) * std::clamp(t, 0.0f, 1.0f)));
}

scene::RGBA mix(scene::RGBA a, scene::RGBA b, float t) {
    return {mix(a.red, b.red, t), mix(a.green, b.green, t), mix(a.blue, b.blue, t), mix(a.alpha, b.alpha, t)};
}

}  // namespace

void Canvas::fill(const Path& path, const Brush& brush) {
    // One box serves the whole path, so colours and texture run on across its outlines instead of
    // restarting in each.
    const auto box = path.boundingBox();
    for (const auto& outline : path.outlines()) {
        if (outline.points.size() < 3) continue;
        std::vector<gpu::Im2DVertex> fan;
        for (const auto& p : outline.points) {
            const auto px = toPixels(p[0], p[1]);
            // The corner colours blend across the path's box; texture coordinates span it too.
            const float s = box[2] > 0 ? (p[0] - box[0]) / box[2] : 0;
            const float t = box[3] > 0 ? (p[1] - box[1]) / box[3] : 0;
            scene::RGBA colour = brush.colour;
            if (brush.corners) {
                const auto& c = *brush.corners;
                // The inner mixes go up the left and right edges by t; the outer one goes across
                // by s.
                colour = mix(mix(c[0], c[1], t), mix(c[2], c[3], t), s);
            }
            // v runs downwards, as in the font atlas, so it is 0 at the top of the box.
            fan.push_back({px[0], px[1], colour, s, 1 - t});
        }
        immediate_.render2D(gpu::PrimitiveType::TriFan, fan, brush.texture);
    }
}

float Canvas::drawString(const Font& font, std::string_view text, float x, float y, float height, const Brush& brush) {
    const float scale = height > 0 ? height / font.height() : 1;
    float pen = x;
    // descent() is the positive distance below the baseline, so lifting the pen by it puts the
    // box's bottom, not the baseline, at y.
    const float baseline = y + font.descent() * scale;
    std::vector<gpu::Im2DVertex> quads;
    for (const char c : text) {
        const Glyph* g = font.glyph(static_cast<unsigned char>(c));
        // A character without a glyph draws nothing and takes no width, which matches
        // Font::stringWidth.
        if (!g) continue;
        if (g->width > 0 && g->height > 0) {
            const float left = pen + g->left * scale, top = baseline + g->top * scale;
            const float right = left + g->width * scale, bottom = top - g->height * scale;
            const auto tl = toPixels(left, top), tr = toPixels(right, top);
            const auto bl = toPixels(left, bottom), br = toPixels(right, bottom);
            const gpu::Im2DVertex a{tl[0], tl[1], brush.colour, g->u0, g->v0},
                b{tr[0], tr[1], brush.colour, g->u1, g->v0}, cc{bl[0], bl[1], brush.colour, g->u0, g->v1},
                d{br[0], br[1], brush.colour, g->u1, g->v1};
            quads.insert(quads.end(), {a, b, cc, cc, b, d});
        }
        pen += g->advance * scale;
    }
    // The glyphs share one atlas, so the string goes out as a single batch. The brush gives only
    // its colour here; its texture and corners are not used.
    immediate_.render2D(gpu::PrimitiveType::TriList, quads, font.texture());
    return pen - x;
}

std::string Canvas::flowText(const Font& font, std::string_view text, float height, float x, float y, float width,
                             float boxHeight, Justify justify, const Brush& brush) {
    const float lineHeight = height > 0 ? height : font.height();
    const auto lines = font.flow(text, width, lineHeight, justify);
    float top = y + boxHeight;
    std::size_t used = 0;
    for (const auto& line : lines) {
        // The small tolerance keeps rounding from dropping a last line that exactly fits. A box 30
        // high with lines of 12 takes two, as the third would end 6 below it.
        if (top - lineHeight < y - 0.001f) break;
        drawString(font, line.text, x + line.x, top - lineHeight, lineHeight, brush);
        top -= lineHeight;
        ++used;
    }
    // What did not fit: the text from the first line not drawn on.
    std::string rest;
    // Lines are rejoined with single spaces, so the remainder carries none of the source's line
    // breaks.
    for (std::size_t i = used; i < lines.size(); ++i) rest += (rest.empty() ? "" : " ") + lines[i].text;
    return rest;
}

}  // namespace mv2::ui2d
