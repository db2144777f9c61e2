/*
 * Checks the 2D layer from measuring to drawing. The font tests look only at numbers and at null
 * results: widths, heights, refused faces and the lines that flow returns. The canvas and charset
 * tests follow one path: a camera from the GPU fixture begins an update and clears, shapes or text
 * are drawn through the device's immediate context, the update ends, and the raster is read back
 * for comparison. Canvas coordinates grow upwards from the bottom left while rows of the read
 * image count from the top, so expected rows are written as the raster's height minus y.
 */
#include "platform/gpu/tests/gpu_fixture.h"
#include "platform/ui2d/canvas.h"
#include "platform/ui2d/charset.h"
#include "testing/temp_data_root.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace mv2::ui2d {
namespace {

const std::string kSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Two fonts opened separately from one face must agree exactly, not just nearly, because layout
// depends on widths being repeatable.
TEST(FontTest, StringWidthsAreTheSameOnEveryRunAndScaleWithHeight) {
    const auto a = Font::open(kSans, 16);
    const auto b = Font::open(kSans, 16);
    ASSERT_TRUE(a && b);
    for (const char* text : {" SPEED:", " 00.0 <00.0>", " 00:00:00.00", "The quick brown fox"}) {
        EXPECT_EQ(a->stringWidth(text), b->stringWidth(text)) << text;
        // The font's own height is 16, so asking for 32 must give twice the width; leaving the
        // height out means the font's own.
        EXPECT_FLOAT_EQ(a->stringWidth(text, 32), 2 * a->stringWidth(text)) << text;
        EXPECT_GT(a->stringWidth(text), 0);
    }
    EXPECT_EQ(a->stringWidth(""), 0);
    // Widths are plain sums of advances: a pair of letters gets no kerning that would make "ab"
    // differ from its parts.
    EXPECT_FLOAT_EQ(a->stringWidth("ab"), a->stringWidth("a") + a->stringWidth("b"));
    EXPECT_GT(a->stringWidth("W"), a->stringWidth("i"));
    EXPECT_EQ(a->height(), 16);
    EXPECT_GT(a->descent(), 0);
    EXPECT_TRUE(a->texture() && a->texture()->image());
    EXPECT_FALSE(Font::open("/nonexistent/face.ttf", 16));
    // A height of 0 is refused here, though the same 0 given to stringWidth stands for the font's
    // own height.
    EXPECT_FALSE(Font::open(kSans, 0));
}

TEST(FontTest, FontsAreReadByNameFromTheirMetricsFiles) {
    mv2::testing::TempDataRoot root;
    root.writeFile("fonts/t10.met", "face=DejaVuSans.ttf\nheight=10\n");
    // Each bad metrics file has one fault only: this one names the same face as t10 but no usable
    // height, and the next has a usable height but no such face.
    root.writeFile("fonts/broken.met", "face=DejaVuSans.ttf\nheight=0\n");
    root.writeFile("fonts/missing.met", "face=NoSuchFace.ttf\nheight=12\n");
    // The folder ends in a separator because the name is appended to it directly. The backslashes
    // check that such a spelling also finds the files where the system's separator is a slash.
    const std::string folder = root.path().string() + "\\fonts\\";
    const auto t10 = Font::read("t10", folder);
    ASSERT_TRUE(t10);
    EXPECT_EQ(t10->height(), 10);
    EXPECT_FALSE(Font::read("broken", folder));
    EXPECT_FALSE(Font::read("missing", folder));
    EXPECT_FALSE(Font::read("absent", folder));
}

// A bitmap face of one 16-pixel strike: FreeType reads it, but its glyphs come
// as one bit a pixel and it cannot scale.
std::string bitmapFace() {
    // The strings form a BDF font with a single glyph, code 65 ("A"), in a box 8 pixels wide and
    // 16 high.
    std::string text =
        "STARTFONT 2.1\nFONT -fixture-mono-medium-r-normal--16-160-75-75-c-80-iso10646-1\nSIZE 16 75 75\n"
        "FONTBOUNDINGBOX 8 16 0 -4\nSTARTPROPERTIES 3\nPIXEL_SIZE 16\nFONT_ASCENT 12\nFONT_DESCENT 4\n"
        "ENDPROPERTIES\nCHARS 1\nSTARTCHAR A\nENCODING 65\nSWIDTH 500 0\nDWIDTH 8 0\nBBX 8 16 0 -4\nBITMAP\n";
    // The row count must match the glyph box's height of 16; each "FF" sets the eight pixels of
    // one row.
    for (int row = 0; row < 16; ++row) text += "FF\n";
    return text + "ENDCHAR\nENDFONT\n";
}

TEST(FontTest, FaceFilesThatCannotScaleOrAreDamagedAreRefused) {
    mv2::testing::TempDataRoot root;
    std::ifstream sans(kSans, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::string whole((std::istreambuf_iterator<char>(sans)), std::istreambuf_iterator<char>());
    // Stops the test if the face could not be read, and makes sure that the first 4096 bytes
    // really are a truncated file.
    ASSERT_GT(whole.size(), 4096u);
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"bitmap.bdf", bitmapFace()},
        {"empty.ttf", ""},
        {"text.ttf", "not a font at all\n"},
        {"cut.ttf", whole.substr(0, 4096)},
    };
    for (const auto& c : cases) {
        root.writeFile(c.name, c.bytes);
        // The height asked for is that of the bitmap face's one strike, so that face is refused
        // for not scaling rather than for lacking the size.
        EXPECT_FALSE(Font::open((root.path() / c.name).string(), 16)) << c.name;
    }
}

TEST(FontTest, EveryShippedFontReads) {
    for (const char* name : {"polar",
                             "ftext",
                             "t10",
                             "t12",
                             "t14",
                             "t16",
                             "t18",
                             "t20",
                             "t22",
                             "t24",
                             "arial8",
                             "arial10",
                             "arial12",
                             "arial14",
                             "arial16",
                             "helvetica",
                             "times_new_roman10",
                             "times_new_roman12",
                             "times_new_roman14",
                             "times_new_roman16",
                             "courier_new8",
                             "courier_new12",
                             "courier_new14",
                             "courier_new16",
                             "courier"}) {
        const auto font = Font::read(name, MV2_FONT_FOLDER);
        // Stops at the first font that does not read, since the next line uses the pointer; the
        // message names the font.
        ASSERT_TRUE(font) << name;
        EXPECT_GT(font->stringWidth(" 00.0 <00.0>"), 0) << name;
    }
}

TEST(FontTest, FlowBreaksAtSpacesAndJustifies) {
    const auto font = Font::open(kSans, 16);
    const float word = font->stringWidth("Loading");
    // Two and a half words of room: one "Loading" fits with space to spare, but the five-word
    // sentence needs several lines.
    const float box = word * 2.5f;
    const auto left = font->flow("Loading course data please wait", box, 16, Justify::Left);
    ASSERT_GE(left.size(), 2u);
    for (const auto& line : left) {
        EXPECT_LE(line.width, box);
        EXPECT_EQ(line.x, 0);
        // The space at which a line breaks belongs to neither line, so no line may begin or end
        // with one.
        EXPECT_NE(line.text.front(), ' ');
        EXPECT_NE(line.text.back(), ' ');
    }
    const auto centred = font->flow("Loading", box, 16, Justify::Centre);
    ASSERT_EQ(centred.size(), 1u);
    // With a word of width w the box is 2.5w, leaving 1.5w free: centring starts the line at
    // 0.75w, and right justification below at 1.5w.
    EXPECT_FLOAT_EQ(centred[0].x, (box - word) / 2);
    const auto right = font->flow("Loading", box, 16, Justify::Right);
    EXPECT_FLOAT_EQ(right[0].x, box - word);
    // A word longer than the line is cut; explicit breaks end lines.
    const auto cut = font->flow("Loading", word / 2, 16, Justify::Left);
    // Half a word of room forces a cut inside the word. Joining the pieces must give the word
    // back, so the cut loses no letter and adds no hyphen.
    EXPECT_GE(cut.size(), 2u);
    std::string joined;
    for (const auto& line : cut) joined += line.text;
    EXPECT_EQ(joined, "Loading");
    // Both letters would fit on one line, so only the explicit break can make two.
    EXPECT_EQ(font->flow("a\nb", box, 16, Justify::Left).size(), 2u);
}

// GoogleTest builds a new fixture for each test, so each has its own frame for its cameras.
class CanvasTest : public gpu::testing::GpuTest {
protected:
    std::unique_ptr<scene::Frame> frame = scene::Frame::create();
};

TEST_F(CanvasTest, ShapesAndTextLandWhereTheMetricAndTransformPutThem) {
    auto camera = makeCamera(100, 50, *frame);
    ASSERT_TRUE(camera->beginUpdate());
    camera->clear({0, 0, 0, 255}, gpu::clear_flag::Image);
    Canvas canvas(device->immediate());
    // Pixels with the origin at the bottom left: a red box 10..30 x 5..15 from the bottom.
    Path box;
    box.rect(10, 5, 20, 10);
    canvas.fill(box, {{255, 0, 0, 255}, nullptr, 1});
    // The same box moved by the transform stack, then the stack popped again.
    canvas.push();
    // Moves the box to 60..80 x 25..35, whose centre (70, 30) is sampled below.
    canvas.translate(50, 20);
    canvas.fill(box, {{0, 0, 255, 255}, nullptr, 1});
    // Without this the stroke and the text that follow would be shifted too.
    canvas.pop();
    // A white horizontal stroke 3 px wide at y 45 from the bottom.
    Path line;
    line.moveTo(0, 45);
    line.lineTo(100, 45);
    // The stroke is centred on its path and covers y 43.5 to 46.5, so the sampled row, y 44 to 45,
    // lies wholly inside it.
    canvas.stroke(line, {{255, 255, 255, 255}, nullptr, 3});
    const auto font = Font::open(kSans, 16);
    const float drawn = canvas.drawString(*font, "HUD", 70, 2, 0, {{0, 255, 0, 255}, nullptr, 1});
    EXPECT_FLOAT_EQ(drawn, font->stringWidth("HUD"));
    camera->endUpdate();

    const auto image = camera->raster->readPixels();
    using gpu::testing::expectPixel;
    expectPixel(*image, 20, 50 - 10, {255, 0, 0}, 0);      // inside the red box
    // Height 25 is above the red box's top at 15, and x 20 is left of the moved copy, so only the
    // cleared background may show.
    expectPixel(*image, 20, 50 - 25, {0, 0, 0}, 0);        // above it
    expectPixel(*image, 70, 50 - 30, {0, 0, 255}, 0);      // the moved copy
    expectPixel(*image, 50, 50 - 45, {255, 255, 255}, 0);  // the stroke
    int green = 0;
    // Scans the lowest 18 rows from the text's start to the right edge. Faint edge pixels are left
    // out by asking for green above 100.
    for (int y = 50 - 18; y < 50; ++y)
        for (int x = 70; x < 100; ++x) green += image->pixel(x, y)[1] > 100 && image->pixel(x, y)[0] < 50;
    EXPECT_GT(green, 20) << "the text's strokes";

    // A metric of 0..1 on both axes maps onto the whole raster.
    ASSERT_TRUE(camera->beginUpdate());
    camera->clear({0, 0, 0, 255}, gpu::clear_flag::Image);
    // From here x 0.5 means the middle of the 100-pixel raster, so the rectangle covers columns 0
    // to 49: column 25 is filled and column 75 stays clear.
    canvas.setMetric(0, 0, 1, 1);
    Path half;
    half.rect(0, 0, 0.5f, 1);
    canvas.fill(half, {{255, 255, 0, 255}, nullptr, 1});
    camera->endUpdate();
    const auto metric = camera->raster->readPixels();
    expectPixel(*metric, 25, 25, {255, 255, 0}, 0);
    expectPixel(*metric, 75, 25, {0, 0, 0}, 0);
}

TEST_F(CanvasTest, CornerColoursBlendAcrossAFillAndTheClipPathIsTheRaster) {
    auto camera = makeCamera(100, 50, *frame);
    ASSERT_TRUE(camera->beginUpdate());
    camera->clear({0, 0, 0, 255}, gpu::clear_flag::Image);
    Canvas canvas(device->immediate());
    Path bbox = canvas.deviceClipPath();
    EXPECT_EQ(bbox.boundingBox(), (std::array<float, 4>{0, 0, 100, 50}));
    canvas.push();
    canvas.translate(10, 5);
    canvas.scale(2, 2);
    // The clip box is reported in the canvas's current coordinates, as x, y, width and height.
    // Undoing the transform gives (0 - 10) / 2 = -5 and (0 - 5) / 2 = -2.5, with the size halved
    // from 100 x 50 to 50 x 25.
    EXPECT_EQ(canvas.deviceClipPath().boundingBox(), (std::array<float, 4>{-5, -2.5f, 50, 25}));
    canvas.pop();
    Path whole;
    whole.rect(0, 0, 100, 50);
    Brush brush;
    // Red on the left, blue on the right.
    brush.setRGBA({255, 0, 0, 255}, {255, 0, 0, 255}, {0, 0, 255, 255}, {0, 0, 255, 255});
    canvas.fill(whole, brush);
    camera->endUpdate();
    const auto image = camera->raster->readPixels();
    // The blend is linear: at column 2 red is about 255 * 0.975 = 249, and in the middle both
    // colours are near 127, so the limits leave room for rounding.
    EXPECT_GT(image->pixel(2, 25)[0], 240);
    EXPECT_GT(image->pixel(97, 25)[2], 240);
    EXPECT_NEAR(image->pixel(50, 25)[0], 128, 6);
    EXPECT_NEAR(image->pixel(50, 25)[2], 128, 6);
    // Setting a single colour must also drop the four corner colours, or the old blend would go on
    // being used.
    brush.setRGBA({1, 2, 3, 4});
    EXPECT_FALSE(brush.corners);
    EXPECT_EQ(Path().boundingBox(), (std::array<float, 4>{0, 0, 0, 0}));
}

TEST_F(CanvasTest, CharsetPrintsFixedCellsOverItsBackground) {
    const auto charset = Charset::create({255, 255, 255, 255}, {0, 0, 128, 255});
    ASSERT_TRUE(charset);
    EXPECT_GT(charset->cellWidth(), 4);
    auto camera = makeCamera(120, 40, *frame);
    ASSERT_TRUE(camera->beginUpdate());
    camera->clear({0, 0, 0, 255}, gpu::clear_flag::Image);
    // The position is not flipped in the scan below: the printed cells are looked for from row 4
    // down, so this y counts from the top, unlike the canvas's.
    charset->print(device->immediate(), "FPS 60", 4, 4);
    camera->endUpdate();
    const auto image = camera->raster->readPixels();
    int white = 0, blue = 0;
    for (int y = 4; y < 20; ++y)
        for (int x = 4; x < 4 + static_cast<int>(charset->cellWidth() * 6); ++x) {
            const auto* p = image->pixel(x, y);
            // A pixel counts as text when its red is high and as background only at the exact
            // background blue with no red; a half-blended edge counts as neither.
            white += p[0] > 200;
            blue += p[2] == 128 && p[0] == 0;
        }
    EXPECT_GT(white, 10);
    EXPECT_GT(blue, 100);
    gpu::testing::expectPixel(*image, 110, 30, {0, 0, 0}, 0);  // beyond the printed cells
}

}  // namespace
}  // namespace mv2::ui2d
