#pragma once

#include "platform/scene/texture.h"

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace mv2::ui2d {

// Where one character of a font sits in the font's glyph image, and how far it
// moves the pen, all at the font's own height.
struct Glyph {
    float advance = 0;                     // pen movement
    float left = 0, top = 0;               // from the pen on the baseline to the image's top left (y up)
    float width = 0, height = 0;           // size of the glyph's image
    float u0 = 0, v0 = 0, u1 = 0, v1 = 0;  // its place in the glyph texture
};

enum class Justify { Left, Centre, Right };

// A line of flowed text: its characters and where it starts, at the height asked for.
struct FlowLine {
    std::string text;
    float x = 0;  // left end, from the box's left
    float width = 0;
};

// A font: a TrueType face rendered once at its own height into a glyph texture.
// Widths scale linearly with the height they are asked for, with no hinting,
// so they are the same on every run and every machine.
class Font {
public:
    // A face file at a height in pixels; null when FreeType cannot read it.
    static std::shared_ptr<Font> open(const std::string& faceFile, float height);
    // A font by name from a font folder: "<folder><name>.met" names the face and
    // its height ("face=DejaVuSans.ttf", "height=16"); a face without a folder is
    // looked for beside the metrics file, then among the system's fonts.
    static std::shared_ptr<Font> read(std::string_view name, const std::string& folder);

    float height() const { return height_; }
    // How far the lowest letters reach below the baseline, at the font's own height (positive).
    float descent() const { return descent_; }
    // Width of the text drawn at `height` (the font's own height when 0).
    float stringWidth(std::string_view text, float height = 0) const;
    const Glyph* glyph(unsigned char c) const;
    const scene::TexturePtr& texture() const { return texture_; }

    // Breaks text into lines that fit `width` at `height`, at spaces (a word longer
    // than the line is cut), placing each line by the justification. Explicit
    // line breaks ("\n") end a line.
    std::vector<FlowLine> flow(std::string_view text, float width, float height, Justify justify) const;

private:
    Font() = default;
    float height_ = 0;
    float descent_ = 0;
    std::map<unsigned char, Glyph> glyphs_;
    scene::TexturePtr texture_;
};
using FontPtr = std::shared_ptr<Font>;

}  // namespace mv2::ui2d
