/*
 * Builds the 2D layer, lays it out again after a size change and takes it down. Construction goes
 * from screen size to canvas and brush, fonts, font metrics, panel pictures and rows, and each
 * step reads what the steps before it stored. Resize runs the same chain from the screen size on,
 * but reads only the three size-dependent fonts again, and only when the engine is not full
 * screen. A construction that stops early leaves ok false, which Create turns into a null result.
 */
#include "engine/world/ei2d.h"

#include "engine/core/debug_log.h"
#include "engine/core/mv2_game.h"
#include "engine/world/render_engine.h"

#include <algorithm>

namespace {

constexpr const char* kSourcePath = ".\\ClassBuilder\\EI2D";
void logLayer(const char* text, int line) { WriteDebugLog(text, kSourcePath, line, false, 0, true); }

bool kardosaMode() {
    const _GlobalDataStruct* global = MV2Game::GetGlobalData();
    return global && global->KardosaMode;
}

// The fonts read by name whatever the screen: slot, name.
constexpr std::pair<int, const char*> kFixedFonts[] = {
    {0, "polar"},
    {1, "ftext"},
    {2, "t10"},
    {6, "helvetica"},
    {7, "times_new_roman10"},
    {8, "times_new_roman12"},
    {9, "times_new_roman14"},
    {10, "times_new_roman16"},
    {11, "courier_new8"},
    {12, "courier_new12"},
    {13, "courier_new14"},
    {14, "courier_new16"},
    {15, "courier"},
};

}  // namespace

// Names for slots 3, 4 and 5, in that order. Above 640 only the exact heights listed match, and
// any other takes the last line: 720 gives t12, arial10 and t14, just as 1080 does.
std::array<std::string, 3> CreationFontNames(int h, bool kardosa) {
    if (h <= 640) return {"t10", "arial8", "t12"};
    if (h == 768) return {"t14", "arial12", "t16"};
    if (h == 800) return {kardosa ? "t10" : "t16", "arial14", kardosa ? "t22" : "t18"};
    if (h == 1024 || h == 1050)
        return {kardosa ? "t14" : "t18", h == 1024 ? "arial16" : "arial10", kardosa ? "t24" : "t20"};
    return {"t12", "arial10", "t14"};
}

// Works by ranges where the creation table wants exact heights, so 720 falls in the step up to 768
// and gives t14, arial12 and t16. The exhibit flag changes only the first name, and only for
// heights from 769 to 800.
std::array<std::string, 3> ResizeFontNames(int h, bool kardosa) {
    const char* font3 = h <= 640    ? "t10"
                        : h <= 768  ? "t14"
                        : h <= 800  ? (kardosa ? "t14" : "t16")
                        : h <= 1050 ? "t10"
                                    : "t12";
    const char* font4 = h <= 640    ? "arial8"
                        : h <= 768  ? "arial12"
                        : h <= 800  ? "arial14"
                        : h <= 1024 ? "arial16"
                                    : "arial10";
    const char* font5 = h <= 640 ? "t12" : h <= 768 ? "t16" : h <= 800 ? "t18" : h <= 1024 ? "t20" : "t14";
    return {font3, font4, font5};
}

// A constructor cannot return null, so the layer is built first and judged by ok afterwards; a
// failed one is destroyed on return. The constructor is private, which is why plain new is used
// and not std::make_unique.
std::unique_ptr<EI2D> EI2D::Create(mv2::gpu::Camera* cam, float aspect, HudLines* lines) {
    std::unique_ptr<EI2D> layer(new EI2D(cam, aspect, lines));
    if (!layer->ok) return nullptr;
    return layer;
}

EI2D::EI2D(mv2::gpu::Camera* cam, float aspect, HudLines* lines) : hudLines(lines) {
    // This array has no initialiser in the class, so it is filled before the first early return.
    rowVisible.fill(true);
    if (!readScreenSize(cam)) return;
    charset = mv2::ui2d::Charset::create(colourWhite, colourBlack);
    // readScreenSize returns true only with both sizes above zero, so neither division is by zero.
    scaleX = aspect / static_cast<float>(screenWidth);
    scaleY = 1.0f / static_cast<float>(screenHeight);
    mv2::world::RenderEngine* engine = mv2::world::RenderEngine::current();
    mv2::gpu::Device* device = engine ? engine->device() : nullptr;
    // Without a started device there is no toolkit to open and no brush to make.
    if (!device) {
        logLayer("EI2D. *** Rt2dBrushCreate() FAILED!", __LINE__);
        return;
    }
    canvas_ = std::make_unique<mv2::ui2d::Canvas>(device->immediate());
    brush = std::make_unique<mv2::ui2d::Brush>();
    readFonts();
    // layOutMetrics pushes the canvas state before it looks at the fonts, so the failing path has
    // to pop as well as the normal one.
    if (!layOutMetrics()) {
        canvas_->pop();
        return;
    }
    float firstPanelHeight = 0;
    narrowSwitches(firstPanelHeight);
    if (kardosaMode())
        makeKardosaScreens(true);
    else
        makeFramePieces(firstPanelHeight);
    layOutRows();
    barHeight = 2 * lineStep + 10;
    panelHeight = panelTop = 0;
    // The middle of a bar that touches the top edge, with y counted upwards. A lineStep of 17
    // gives a bar 44 high, centred 22 pixels below the top.
    barY = static_cast<float>(screenHeight) - barHeight / 2;
    nameColumnWidth = 0;
    // Set only after the last step that can fail, so every earlier return leaves it false.
    ok = true;
    canvas_->pop();
}

// canvas_ is declared last and would by default be destroyed first. The explicit resets let the
// overlays, fonts and brush go before the canvas they were used with. profileSpline is only
// cleared, since it does not own what it points to.
EI2D::~EI2D() {
    profileSamples.clear();
    ownedProfileSpline.reset();
    profileSpline = nullptr;
    for (auto* piece :
         {&frameUL, &frameUR, &frameLL, &frameLR, &frameTop, &frameBottom, &frameLeft, &frameRight, &frameBack})
        piece->reset();
    clearScreens();
    for (auto& font : fonts) font.reset();
    brush.reset();
    canvas_.reset();
    charset.reset();
}

// Takes the size from the video mode in full screen and from the camera's raster in a window. Both
// sizes start at zero, so at creation a windowed camera without a raster ends at the last test.
// The camera is stored before that test.
bool EI2D::readScreenSize(mv2::gpu::Camera* cam) {
    mv2::world::RenderEngine* engine = mv2::world::RenderEngine::current();
    const auto mode = engine ? engine->videoModeInfo(engine->currentVideoMode()) : std::nullopt;
    if (!mode) {
        logLayer("EI2D. *** RwEngineGetVideoModeInfo() FAILED!", __LINE__);
        return false;
    }
    if (!cam) {
        logLayer("EI2D. *** pCamera = NULL!", __LINE__);
        return false;
    }
    camera = cam;
    if (!mode->windowed()) {
        screenWidth = mode->width;
        screenHeight = mode->height;
    } else if (cam->raster) {
        screenWidth = cam->raster->width();
        screenHeight = cam->raster->height();
    }
    // A camera without a raster has no screen to lay out on.
    if (screenWidth <= 0 || screenHeight <= 0) {
        logLayer("EI2D. *** pCamera = NULL!", __LINE__);
        return false;
    }
    return true;
}

void EI2D::readFonts() {
    // One arm is a temporary, so the whole expression yields one, and binding it to a const
    // reference keeps it alive until the function ends.
    const std::string& folder = hudLines ? hudLines->fontFolder : std::string("fonts\\");
    for (const auto& [slot, name] : kFixedFonts)
        fonts[static_cast<std::size_t>(slot)] = mv2::ui2d::Font::read(name, folder);
    const auto sized = CreationFontNames(screenHeight, kardosaMode());
    // The fixed table leaves slots 3 to 5 free for these names, which brings the filled range to 0
    // to 15.
    for (int i = 0; i < 3; ++i) fonts[static_cast<std::size_t>(3 + i)] = mv2::ui2d::Font::read(sized[i], folder);
    if (!fonts[4] && sized[1] == "arial8") logLayer("EI2D: after arial8: FAILED", __LINE__);
    bindFonts();
}

// Frees each old font before its successor is read. Until bindFonts runs at the end, labelFont,
// listFont and the other plain pointers still refer to the freed fonts, so nothing may draw or
// measure in between.
void EI2D::reReadSizedFonts() {
    logLayer("Resizing fonts (windowed)", __LINE__);
    const std::string& folder = hudLines ? hudLines->fontFolder : std::string("fonts\\");
    const auto sized = ResizeFontNames(screenHeight, kardosaMode());
    for (int i = 0; i < 3; ++i) {
        auto& slot = fonts[static_cast<std::size_t>(3 + i)];
        slot.reset();
        slot = mv2::ui2d::Font::read(sized[i], folder);
    }
    bindFonts();
}

// Points the named fonts at their slots without owning them, so it must follow every change to the
// slots. A missing slot 4 falls back to slot 3 for lists. The label, value and large heights are
// left to layOutMetrics, which first checks that those fonts exist.
void EI2D::bindFonts() {
    labelFont = valueFont = fonts[3].get();
    largeFont = fonts[5].get();
    smallFont = fonts[2].get();
    listFont = fonts[4] ? fonts[4].get() : fonts[3].get();
    smallHeight = smallFont ? smallFont->height() : 0;
    listHeight = listFont ? listFont->height() : 0;
    polarHeight = fonts[0] ? fonts[0]->height() : 0;
}

float EI2D::width(const std::string& text, const mv2::ui2d::Font* font, float height) const {
    return font ? font->stringWidth(text, height) : 0;
}

// Returns with the canvas state still pushed, whether it succeeds or not, and the caller must pop
// it once its own layout work is done.
bool EI2D::layOutMetrics() {
    // Every 2D coordinate from here on is a pixel from the bottom left, y up.
    canvas_->push();
    canvas_->setIdentity();
    canvas_->setMetric(0, 0, static_cast<float>(screenWidth), static_cast<float>(screenHeight));
    if (!labelFont || !valueFont || !largeFont) {
        logLayer("EI2D. *** Font load FAILED!", __LINE__);
        return false;
    }
    labelHeight = labelFont->height();
    valueHeight = valueFont->height();
    largeHeight = largeFont->height();
    lineStep = labelHeight + 1;
    screenWidthF = static_cast<float>(screenWidth);
    const std::string& extraValue = hudLines ? hudLines->extraValue : std::string();
    const std::string& extraLabel = hudLines ? hudLines->extraLabel : std::string();
    // Works leftwards from the right edge, using the extra line's texts as templates for the
    // column widths. On a screen 1024 wide, a value of 60 and a label of 100 put valueX at 964 and
    // labelX at 864.
    valueX = screenWidthF - width(extraValue, valueFont, valueHeight);
    labelX = labelX2 = valueX - width(extraLabel, labelFont, valueHeight);
    bannerX = 0;
    bannerWidth = screenWidthF;
    // Starts the text left of the middle by the width of its first five characters and leading
    // space, so the screen's centre falls inside the word. The widths are measured at twice the
    // value height.
    pauseX = screenWidthF / 2 - width(" <PAU", labelFont, 2 * valueHeight);
    pauseEndX = pauseX + width(" <PAUSED> ", labelFont, 2 * valueHeight);
    barHeight = 2 * lineStep + 10;
    return true;
}

// Switches off the lines that do not apply to sport 1 or 2, directly in the shared HudLines, and
// does not switch them on again for another sport. It must run before layOutRows, which gives rows
// only to lines still on.
void EI2D::narrowSwitches(float& firstPanelHeight) {
    statLineCount = 0;
    if (hudLines) {
        auto& show = hudLines->showItem;
        if (hudLines->sport == 1) show[HudLines::Cadence] = show[HudLines::Power] = show[HudLines::Gear] = 0;
        if (hudLines->sport == 2) show[HudLines::Gear] = show[HudLines::Grade] = show[HudLines::Altitude] = 0;
        statLineCount =
            static_cast<int32_t>(std::count_if(show.begin(), show.begin() + 10, [](int32_t on) { return on != 0; }));
    }
    // The screen's share is integer arithmetic. Five lines of height 16 on a screen 768 high give
    // 4 * 16 + 20 + 10 = 94.
    firstPanelHeight =
        static_cast<float>(statLineCount - 1) * valueHeight + static_cast<float>(screenHeight * 16 / 596) + 10;
}

// Fills statRows from scratch. A spectator gets the same name and time widths in every row.
// Otherwise the switched-on lines are packed into the first rows in order of kind, so a row's
// index is not its kind.
void EI2D::layOutRows() {
    const bool spectator = MV2Game::GetGlobalData() && MV2Game::GetGlobalData()->GSSpectator;
    statRows = {};
    if (spectator) {
        const float nameWidth = width(hudLines ? hudLines->nameTemplate : std::string(), labelFont, valueHeight);
        const float timeWidth = width(hudLines ? hudLines->timeTemplate : std::string(), labelFont, valueHeight);
        for (auto& row : statRows) row.labelWidth = nameWidth, row.valueWidth = timeWidth;
    } else if (hudLines) {
        const HudLines& l = *hudLines;
        // Pace replaces only the value's template in the speed line; the label stays the same.
        const bool pace = l.showItem[HudLines::Pace] != 0;
        const std::pair<const std::string*, const std::string*> lines[10] = {
            {&l.speedLabel, pace ? &l.paceValue : &l.speedValue},
            {&l.timeLabel, &l.timeValue},
            {&l.distanceLabel, &l.distanceValue},
            {&l.lapLabel, &l.lapValue},
            {&l.hrLabel, &l.hrValue},
            {&l.cadenceLabel, &l.cadenceValue},
            {&l.wattsLabel, &l.wattsValue},
            {&l.gearLabel, &l.gearValue},
            {&l.gradeLabel, &l.gradeValue},
            {&l.altitudeLabel, &l.altitudeValue},
        };
        int next = 0;
        for (int kind = 0; kind < 10; ++kind) {
            if (!l.showItem[static_cast<std::size_t>(kind)]) continue;
            StatRow& row = statRows[static_cast<std::size_t>(next)];
            row.kind = kind;
            row.labelWidth = width(*lines[kind].first, labelFont, valueHeight);
            row.valueWidth = width(*lines[kind].second, valueFont, valueHeight);
            // The rows of a column share the widest label and the widest value.
            const int columnStart = next - next % 3;
            // The earlier rows of the column already agree with each other, so one pass settles
            // it. Label widths 40, 55 and 50 become 55 and 55 after the second row, and the third
            // is raised to 55.
            for (int other = columnStart; other < next; ++other) {
                StatRow& earlier = statRows[static_cast<std::size_t>(other)];
                row.labelWidth = std::max(row.labelWidth, earlier.labelWidth);
                row.valueWidth = std::max(row.valueWidth, earlier.valueWidth);
                earlier.labelWidth = row.labelWidth;
                earlier.valueWidth = row.valueWidth;
            }
            ++next;
        }
    }
    // Columns of three: a row starts where the row three before it ends, 10 pixels on.
    for (std::size_t r = 3; r < statRows.size(); ++r) {
        // Rows must be visited upwards, because the row three before needs its final x. Widths of
        // 55 and 60 in the first column start the second at 55 + 60 + 10 = 125.
        const StatRow& above = statRows[r - 3];
        statRows[r].x = above.x + above.labelWidth + above.valueWidth + 10;
    }
}

void EI2D::Resize(int newProfileHeight, int newBandHeight, mv2::gpu::Camera* newCamera) {
    if (!canvas_) return;
    mv2::gpu::Camera* cam = newCamera ? newCamera : camera;
    mv2::world::RenderEngine* engine = mv2::world::RenderEngine::current();
    const bool exclusive = engine && engine->fullScreen();
    if (!readScreenSize(cam)) return;
    // Full screen keeps the fonts already loaded; only the metrics are taken again.
    if (!exclusive) reReadSizedFonts();
    if (!layOutMetrics()) {
        canvas_->pop();
        return;
    }
    float firstPanelHeight = 0;
    narrowSwitches(firstPanelHeight);
    if (kardosaMode()) {
        // The old screens, video included, go before any new one is made. The frame pieces need no
        // such call, as makeFramePieces empties each slot itself.
        clearScreens();
        makeKardosaScreens(false);
    } else {
        makeFramePieces(firstPanelHeight);
    }
    layOutRows();
    nameColumnWidth = 0;
    if (newProfileHeight >= 0) profileHeight = newProfileHeight;
    if (newBandHeight >= 0) {
        bandHeight = newBandHeight;
        // Outside the exhibit mode a positive height only means that the band is shown, and its
        // size comes from the font: a lineStep of 17 gives 59. Zero stays zero.
        if (bandHeight > 0 && !kardosaMode()) bandHeight = GetDefaultBandHeight();
    }
    canvas_->pop();
}

// Hands out the layer's own array, which lives no longer than the layer. The count is 16, not the
// array's 20 slots, and a slot may be null if its font did not load. A windowed Resize replaces
// slots 3 to 5.
mv2::ui2d::FontPtr* EI2D::GetFonts(int* count) {
    if (count) *count = fontCount;
    return fonts.data();
}
