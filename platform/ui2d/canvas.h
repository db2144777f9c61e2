#pragma once

#include "platform/gpu/device.h"
#include "platform/ui2d/font.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mv2::ui2d {

// What shapes and text are drawn with: a colour (and texture) and, for strokes, a width.
struct Brush {
    Brush() = default;
    Brush(scene::RGBA c, scene::TexturePtr t = nullptr, float w = 1) : colour(c), texture(std::move(t)), width(w) {}

    scene::RGBA colour{255, 255, 255, 255};
    scene::TexturePtr texture;
    float width = 1;
    // Colours at the corners of what a fill covers (bottom left, top left, bottom
    // right, top right), blended across it; unset, the fill takes `colour`.
    std::optional<std::array<scene::RGBA, 4>> corners;

    // One colour everywhere, or four for the corners.
    void setRGBA(scene::RGBA c) { colour = c, corners.reset(); }
    void setRGBA(scene::RGBA bottomLeft, scene::RGBA topLeft, scene::RGBA bottomRight, scene::RGBA topRight) {
        colour = bottomLeft;
        corners = std::array<scene::RGBA, 4>{bottomLeft, topLeft, bottomRight, topRight};
    }
};

// Outlines made of straight segments: each moveTo starts a new one.
class Path {
public:
    void moveTo(float x, float y);
    void lineTo(float x, float y);
    void close();
    void rect(float x, float y, float width, float height);
    bool empty() const { return outlines_.empty(); }
    // The box around every point: {x, y, width, height}; all 0 for an empty path.
    std::array<float, 4> boundingBox() const;

    struct Outline {
        std::vector<std::array<float, 2>> points;
        bool closed = false;
    };
    const std::vector<Outline>& outlines() const { return outlines_; }

private:
    std::vector<Outline> outlines_;
};

// A 2D affine transform: (x, y) -> (a x + c y + e, b x + d y + f).
struct Transform2D {
    float a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
    std::array<float, 2> apply(float x, float y) const { return {a * x + c * y + e, b * x + d * y + f}; }
    Transform2D then(const Transform2D& next) const;  // this first, then next
};

// The 2D toolkit over the current camera: a metric that maps a rectangle of
// 2D units onto the camera's raster (by default its pixels, origin at the
// bottom left, y up), a transform stack, paths stroked or filled with a
// brush, and text.
class Canvas {
public:
    explicit Canvas(gpu::Immediate& immediate) : immediate_(immediate) {}

    // The area of 2D units the raster shows; (0, 0, width, height) of the raster when unset.
    void setMetric(float x, float y, float width, float height);

    void push();
    // Does nothing when only the base transform is left.
    void pop();
    void setIdentity();
    void translate(float x, float y);
    void scale(float x, float y);
    void rotate(float degrees);
    const Transform2D& transform() const { return stack_.back(); }
    // The raster's outline in the current units (through the metric and the transform).
    Path deviceClipPath() const;

    void stroke(const Path& path, const Brush& brush);
    // Fills each outline as a convex polygon (its first point fanned to the others).
    void fill(const Path& path, const Brush& brush);

    // Draws text with its box's bottom left at (x, y) at `height` (the font's own
    // when 0); returns the width drawn.
    float drawString(const Font& font, std::string_view text, float x, float y, float height, const Brush& brush);
    // Flows text into the box (x, y bottom left, width, height) from its top line down,
    // returning the text that did not fit.
    std::string flowText(const Font& font, std::string_view text, float height, float x, float y, float width,
                         float boxHeight, Justify justify, const Brush& brush);

private:
    std::array<float, 2> toPixels(float x, float y) const;
    std::vector<Transform2D> stack_{Transform2D{}};
    bool metricSet_ = false;
    float metric_[4] = {0, 0, 1, 1};
    gpu::Immediate& immediate_;
};

}  // namespace mv2::ui2d
