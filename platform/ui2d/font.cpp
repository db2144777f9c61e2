/*
 * Rasterises a scalable face into a single atlas texture and lays text out from the glyph metrics
 * gathered on the way. read() finds a face through its metrics file and hands it to open(), which
 * makes two passes: one measures and places the glyphs, the other copies their coverage and turns
 * positions into texture coordinates. From then on stringWidth sums advances, and flow relies on
 * it to break and align lines. Other heights are reached by scaling those metrics, without
 * rasterising again.
 */
#include "platform/ui2d/font.h"

#include "platform/ini/ini.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace mv2::ui2d {
namespace fs = std::filesystem;
namespace {

// Printable ASCII. Other codes get no glyph, so measuring and drawing pass over them.
constexpr int kFirstCharacter = 32, kLastCharacter = 126;
constexpr int kAtlasWidth = 512;
constexpr const char* kSystemFontFolder = "/usr/share/fonts/truetype/dejavu/";

// Releases the FreeType objects on each return path of open(). The face belongs to the library and
// therefore goes first.
struct FreeTypeFace {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    ~FreeTypeFace() {
        if (face) FT_Done_Face(face);
        if (library) FT_Done_FreeType(library);
    }
};

}  // namespace

std::shared_ptr<Font> Font::open(const std::string& faceFile, float height) {
    // Written as a negated range so that NaN is refused as well.
    if (!(height >= 1 && height <= 256)) return nullptr;
    FreeTypeFace ft;
    if (FT_Init_FreeType(&ft.library) || FT_New_Face(ft.library, faceFile.c_str(), 0, &ft.face)) return nullptr;
    // Widths must scale linearly with the height: a face of bitmap strikes cannot.
    if (!FT_IS_SCALABLE(ft.face)) return nullptr;
    const auto pixels = static_cast<FT_UInt>(std::lround(height));
    if (FT_Set_Pixel_Sizes(ft.face, 0, pixels)) return nullptr;

    auto font = std::shared_ptr<Font>(new Font());
    font->height_ = height;
    // FreeType gives the descender in 1/64 pixel, negative below the baseline: -192 becomes a
    // descent of 3.
    font->descent_ = -static_cast<float>(ft.face->size->metrics.descender) / 64.0f;
    // First pass: the glyphs' sizes, to lay out the atlas in rows.
    struct Bitmap {
        int width, rows;
        std::vector<std::uint8_t> coverage;
    };
    std::map<unsigned char, Bitmap> bitmaps;
    // Placement starts at 1 and leaves a pixel between glyphs, so linear filtering does not pick
    // up a neighbour's edge.
    int x = 1, y = 1, rowHeight = 0;
    for (int c = kFirstCharacter; c <= kLastCharacter; ++c) {
        // Outlines only (no embedded bitmap strikes), rendered as one byte a pixel.
        if (FT_Load_Char(ft.face, static_cast<FT_ULong>(c), FT_LOAD_RENDER | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP))
            continue;
        const FT_GlyphSlot slot = ft.face->glyph;
        Bitmap bitmap{static_cast<int>(slot->bitmap.width), static_cast<int>(slot->bitmap.rows), {}};
        // A bitmap of another layout, or wider than an atlas row, gets no image; the
        // glyph keeps its advance, so widths stay right.
        if (slot->bitmap.pixel_mode != FT_PIXEL_MODE_GRAY || slot->bitmap.pitch < bitmap.width ||
            bitmap.width > kAtlasWidth - 2)
            bitmap.width = bitmap.rows = 0;
        for (int r = 0; r < bitmap.rows; ++r)
            for (int col = 0; col < bitmap.width; ++col)
                bitmap.coverage.push_back(slot->bitmap.buffer[r * slot->bitmap.pitch + col]);
        // A glyph that would cross the right edge opens a new row: at x 500 a width of 12 needs
        // 513, so x returns to 1 and y moves below the tallest glyph of the row.
        if (x + bitmap.width + 1 > kAtlasWidth) x = 1, y += rowHeight + 1, rowHeight = 0;
        Glyph g;
        // The linear advance is 16.16 fixed point and unhinted, so it keeps its fraction and
        // scales evenly.
        g.advance = static_cast<float>(slot->linearHoriAdvance) / 65536.0f;
        g.left = static_cast<float>(slot->bitmap_left);
        g.top = static_cast<float>(slot->bitmap_top);
        g.width = static_cast<float>(bitmap.width);
        g.height = static_cast<float>(bitmap.rows);
        // These hold pixel positions for now; the atlas height needed to normalise them is known
        // only after the last glyph is placed.
        g.u0 = static_cast<float>(x), g.v0 = static_cast<float>(y);
        font->glyphs_[static_cast<unsigned char>(c)] = g;
        x += bitmap.width + 1;
        rowHeight = std::max(rowHeight, bitmap.rows);
        bitmaps[static_cast<unsigned char>(c)] = std::move(bitmap);
    }
    const int atlasHeight = y + rowHeight + 1;
    auto image = scene::Image::create(kAtlasWidth, atlasHeight);
    if (!image) return nullptr;
    for (auto& [c, g] : font->glyphs_) {
        const Bitmap& b = bitmaps[c];
        // The pixel position has to be taken before the division below overwrites u0 and v0.
        const int gx = static_cast<int>(g.u0), gy = static_cast<int>(g.v0);
        for (int r = 0; r < b.rows; ++r)
            for (int col = 0; col < b.width; ++col) {
                std::uint8_t* p = image->pixel(gx + col, gy + r);
                // Colour stays white and coverage goes into alpha, leaving the tint to the vertex
                // colour.
                p[0] = p[1] = p[2] = 255;
                p[3] = b.coverage[static_cast<std::size_t>(r) * b.width + col];
            }
        g.u0 /= kAtlasWidth, g.v0 /= static_cast<float>(atlasHeight);
        // Builds on the u0 and v0 just normalised: a glyph at x 128 and 16 wide spans u 0.25 to
        // 0.28125.
        g.u1 = g.u0 + g.width / kAtlasWidth, g.v1 = g.v0 + g.height / static_cast<float>(atlasHeight);
    }
    font->texture_ = scene::Texture::create(fs::path(faceFile).stem().string(), image);
    font->texture_->setFilter(scene::FilterMode::Linear);
    font->texture_->setAddressing(scene::AddressMode::Clamp, scene::AddressMode::Clamp);
    return font;
}

std::shared_ptr<Font> Font::read(std::string_view name, const std::string& folder) {
    std::string base = folder;
    std::replace(base.begin(), base.end(), '\\', '/');
    if (!base.empty() && base.back() != '/') base += '/';
    // The metrics file holds plain "key=value" lines; read as the one section of an INI text.
    std::ifstream in(base + std::string(name) + ".met", std::ios::binary);
    if (!in) return nullptr;
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto metrics = ini::IniFile::parse("[font]\n" + text);
    const std::string face = metrics.getString("font", "face", "");
    const int height = metrics.getInt("font", "height", 0);
    // Missing keys fall back to an empty face and height 0, so an incomplete metrics file ends
    // here.
    if (face.empty() || height <= 0) return nullptr;
    // A relative face is looked for beside the metrics file before the system folder.
    const std::vector<std::string> candidates =
        fs::path(face).is_absolute() ? std::vector<std::string>{face}
                                     : std::vector<std::string>{base + face, std::string(kSystemFontFolder) + face};
    for (const std::string& candidate : candidates) {
        std::error_code ec;
        // The first existing file decides: if open() refuses it, the next candidate is not tried.
        if (fs::is_regular_file(candidate, ec)) return open(candidate, static_cast<float>(height));
    }
    return nullptr;
}

const Glyph* Font::glyph(unsigned char c) const {
    const auto it = glyphs_.find(c);
    // The pointer leads into the font's own table, so it must not outlive the font.
    return it == glyphs_.end() ? nullptr : &it->second;
}

float Font::stringWidth(std::string_view text, float height) const {
    const float scale = height > 0 ? height / height_ : 1;
    float width = 0;
    for (const char c : text)
        if (const Glyph* g = glyph(static_cast<unsigned char>(c))) width += g->advance;
    return width * scale;
}

// Breaks greedily: each word joins the current line while the measured width allows, and a line
// feed ends the line even when it is empty.
std::vector<FlowLine> Font::flow(std::string_view text, float width, float height, Justify justify) const {
    std::vector<FlowLine> lines;
    // Trailing spaces go before measuring, or they would shift centred and right-aligned lines. A
    // line of 60 in a width of 100 starts at 20 when centred and at 40 when right-aligned.
    auto finish = [&](std::string line) {
        while (!line.empty() && line.back() == ' ') line.pop_back();
        const float w = stringWidth(line, height);
        const float x = justify == Justify::Left ? 0 : justify == Justify::Centre ? (width - w) / 2 : width - w;
        lines.push_back({std::move(line), x, w});
    };
    std::string line;
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '\n') {
            finish(std::move(line));
            // A moved-from string has an unspecified value, so it is cleared before reuse.
            line.clear();
            ++i;
            continue;
        }
        // The next word and the spaces before it.
        std::size_t end = i;
        while (end < text.size() && text[end] == ' ') ++end;
        while (end < text.size() && text[end] != ' ' && text[end] != '\n') ++end;
        std::string word(text.substr(i, end - i));
        // Spaces are kept between words but dropped at the start of a line. For a run of spaces
        // alone the search gives npos, which erases the whole word.
        if (line.empty()) word.erase(0, word.find_first_not_of(' '));
        if (line.empty() && stringWidth(word, height) > width) {
            // A word wider than the line is cut into pieces that fit (one character at least).
            while (!word.empty()) {
                // Starting at one character guarantees progress even when a single glyph is wider
                // than the line.
                std::size_t n = 1;
                while (n < word.size() && stringWidth(word.substr(0, n + 1), height) <= width) ++n;
                // The last piece stays open so that following words can join it: where four
                // characters fit, "abcdefghij" finishes "abcd" and "efgh" and carries on with
                // "ij".
                if (n == word.size()) break;
                finish(word.substr(0, n));
                word.erase(0, n);
            }
            line = word;
            i = end;
        } else if (line.empty() || stringWidth(line + word, height) <= width) {
            line += word;
            i = end;
        } else {
            // The word itself is not consumed; the next pass meets it with an empty line, where it
            // is placed or cut, so the loop cannot stall.
            finish(std::move(line));
            line.clear();
            while (i < text.size() && text[i] == ' ') ++i;
        }
    }
    // Empty text, or a line feed at the very end, adds no extra line.
    if (!line.empty()) finish(std::move(line));
    return lines;
}

}  // namespace mv2::ui2d
