#pragma once

#include "engine/world/ei_overlay.h"
#include "engine/world/hud_frame.h"
#include "engine/world/hud_lines.h"
#include "engine/world/hud_rows.h"
#include "platform/gpu/camera.h"
#include "platform/scene/color.h"
#include "platform/scene/spline.h"
#include "platform/ui2d/canvas.h"
#include "platform/ui2d/charset.h"
#include "platform/ui2d/font.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The 2D layer of a camera: what the heads-up display and the panels draw text and
// flat shapes with over the 3D view. It holds the 2D toolkit opened on the camera,
// sixteen fonts chosen by the screen height, one brush, a palette, the metrics taken
// from the fonts, the rows of the statistic lines, the frame pieces of the
// statistics panel and, in the exhibit mode, the instruction screens and the
// companion video. Coordinates are pixels from the bottom left, y up.
//
// Every drawing call runs between the camera's begin and end of update.
class EIGroundProbe;

class EI2D {
public:
    static constexpr int kFontSlots = 20;
    static constexpr int kFontCount = 16;
    static constexpr int kRows = 32;

    // One row of the statistic lines: its line kind (0 speed .. 9 altitude), the
    // widths of its label and value, and where it starts.
    struct StatRow {
        int32_t kind = 0;
        float labelWidth = 0;
        float valueWidth = 0;
        float x = 0;
    };
    struct Point2 {
        float x = 0, y = 0;
    };

    // The layer, or null (with a line in the debug log) when the video mode cannot be
    // read, there is no camera, the brush cannot be made or a main font is missing.
    static std::unique_ptr<EI2D> Create(mv2::gpu::Camera* camera, float aspect, HudLines* lines);
    virtual ~EI2D();
    EI2D(const EI2D&) = delete;
    EI2D& operator=(const EI2D&) = delete;

    // Lays the layer out again after a window or video-mode change. A negative height
    // keeps the stored one; a null camera keeps the current one.
    void Resize(int newProfileHeight, int newBandHeight, mv2::gpu::Camera* newCamera);
    mv2::ui2d::FontPtr* GetFonts(int* count);
    int GetDefaultBandHeight() const { return static_cast<int>(lineStep * 3.5f); }

    // The 2D drawing states: no depth test or write, linear filtering, vertex alpha.
    void Set2DRenderStates();
    // The loading screen's status line and progress bar (1 to 100 percent fill it).
    void DrawLoadingScreenStatus(int percent, const char* text);
    // One statistic line's label and value in its row (from 1), by the display layout,
    // right-justified in the brush's colour.
    void DrawStatLabel(const char* text, int row);
    void DrawStatValue(const char* text, int row);
    // Where a world point lands on the camera's picture, in pixels from its top left;
    // false when it lies behind, too near, beyond the course's back plane or outside.
    bool ProjectToScreen(const mv2::gpu::Camera* view, mv2::scene::V3d point, float* x, float* y) const;

    // One frame of the heads-up display: the speed in the display unit, the own
    // rider's ride distance (ft), the grade (percent), the altitude, and the equipment
    // library's training-effect record (seven values) or null. Nothing without a
    // frame timer.
    void DrawHud(const EIHudFrame& frame, float speed, float distance, float grade, float altitude,
                 const int32_t* trainingEffect);
    // The statistic lines the display shows for those values (the spectator's
    // leaderboard aside): the switched-on lines in their rows.
    std::vector<EIHudLine> StatisticLines(const EIHudFrame& frame, float speed, float distance, float grade,
                                          float altitude) const;
    // The elevation profile along a course spline of `length` feet, over the ground the
    // probe finds under its control points. Until the profile has a left end the spline
    // is only remembered; a null spline (or length 0) means the one remembered. A spline
    // with the type and control points of the profile's source (and a positive length)
    // changes nothing. The layer keeps a copy: the caller's spline may go at any time.
    void BuildElevationProfile(const mv2::scene::Spline* spline, float length, const EIGroundProbe* ground);
    // The profile's left end in pixels after a window change; builds it again when it moved.
    void SetElevationProfileLeft(float left, const EIGroundProbe* ground);
    void DrawElevationProfile();
    // A rider's triangle on the profile at its course distance; the own rider's
    // marker scrolls the profile's window of samples.
    void DrawProfileMarker(int slot, float distance, bool own, const EIHudFrame& frame);
    // The leaderboard: each rider's gap to the own rider, or its result and place.
    // Laying it out measures the name column once and steps the rows' blinking.
    std::vector<EIRiderListRow> LayOutRiderList(const EIHudFrame& frame);
    void DrawRiderList(const EIHudFrame& frame);
    // A rider's floating tag (name, speed in mph or neither) over the camera's view.
    // Slot 0 first clears the tags of the last frame; without positions nothing is drawn.
    void DrawRiderTag(const mv2::gpu::Camera* view, int slot, const mv2::scene::V3d* riderPosition,
                      const mv2::scene::V3d* ownPosition, const char* name, std::optional<float> speed);
    // The colour of a rider slot's marker, list row and tag.
    mv2::scene::RGBA RiderColour(int slot) const;

    // The toolkit the layer draws with (its metric set to the screen's pixels).
    mv2::ui2d::Canvas& canvas() { return *canvas_; }

    mv2::scene::RGBA colourRed{255, 0, 0, 255}, colourGreen{0, 255, 0, 255}, colourBlue{0, 0, 255, 255},
        colourYellow{255, 255, 0, 255}, colourWhite{255, 255, 255, 255}, colourOrange{255, 127, 0, 255},
        colourPurple{230, 51, 255, 255}, colourCyan{0, 255, 255, 255}, colourRose{204, 102, 115, 255},
        colourBlack{0, 0, 0, 255}, colourShade{0, 0, 0, 127};
    float profileYOffset = 0;
    mv2::scene::RGBA colourLightCyan{130, 255, 255, 255};  // statistic values
    // The layer's own copy of the course spline the profile was last asked for: a
    // course's spline may be freed, and a new one made at its address, while the
    // layer lives on.
    std::unique_ptr<mv2::scene::Spline> profileSourceSpline;
    int32_t screenWidth = 0, screenHeight = 0;
    mv2::gpu::Camera* camera = nullptr;
    std::array<mv2::ui2d::FontPtr, kFontSlots> fonts;
    mv2::ui2d::Font *labelFont = nullptr, *valueFont = nullptr, *largeFont = nullptr;
    float labelHeight = 0, valueHeight = 0, largeHeight = 0;
    float lineStep = 0;
    float valueX = 0;
    float screenWidthF = 0;
    float labelX = 0, labelX2 = 0;
    float pauseX = 0, pauseEndX = 0;
    int32_t statLineCount = 0;
    float barHeight = 0;
    float panelHeight = 0, panelTop = 0;
    float barY = 0;
    int32_t fontCount = kFontCount;
    std::unique_ptr<mv2::ui2d::Charset> charset;
    mv2::ui2d::Font* smallFont = nullptr;
    float smallHeight = 0;
    float bannerX = 0, bannerWidth = 0, bannerHeight = 0, bannerY = 0;
    int32_t profileHeight = 0, bandHeight = 0;
    HudLines* hudLines = nullptr;
    std::array<StatRow, kRows> statRows{};
    mv2::ui2d::Font* listFont = nullptr;
    float listHeight = 0;
    std::array<Point2, kRows> tagPositions{};
    // ownedProfileSpline when ownsProfileSpline, else the source copy waiting for its build.
    const mv2::scene::Spline* profileSpline = nullptr;
    float profileLeft = 0, profileLength = 0;
    std::vector<Point2> profileSamples;
    int32_t profileSampleCount = 0, profileFirst = 0;
    float profileSpacing = 0, profileWidth = 0, profileScale = 0;
    std::unique_ptr<EIOverlay> frameUL, frameUR, frameLL, frameLR, frameTop, frameBottom, frameLeft, frameRight,
        frameBack;
    bool ownsProfileSpline = false;
    std::unique_ptr<mv2::scene::Spline> ownedProfileSpline;
    std::array<uint64_t, kRows> rowShownSince{}, rowHiddenSince{};
    std::array<bool, kRows> rowVisible;
    float polarHeight = 0;
    std::unique_ptr<EIOverlay> kardosaBackground, kardosaInstructions, kardosaStartPed01, kardosaStartPed02,
        kardosaAboveTarget01, kardosaAboveTarget02, kardosaInTarget01, kardosaInTarget02, kardosaBelowTarget01,
        kardosaNoHR03, kardosaNoHR01, kardosaNoHR02, kardosaVideoFrame, kardosaVideo, kardosaSessionTimeout,
        kardosaConclusion;
    float scaleX = 0, scaleY = 0;
    std::unique_ptr<mv2::ui2d::Brush> brush;
    float nameColumnWidth = 0;  // 0: the rider list measures its names again
    bool ok = false;
    int32_t kardosaScreen = 0, kardosaZone = 0;
    float kardosaScreenTime = -1, kardosaScreenSwitchTime = -1, kardosaBlinkTime = -1, kardosaSessionStart = -1,
          kardosaZoneTime = -1, kardosaStopTime = -1;
    int32_t kardosaBlinks = 0;
    float kardosaHrSince = -1;

private:
    EI2D(mv2::gpu::Camera* camera, float aspect, HudLines* lines);
    bool readScreenSize(mv2::gpu::Camera* cam);
    void readFonts();
    void reReadSizedFonts();
    void bindFonts();
    bool layOutMetrics();
    void narrowSwitches(float& firstPanelHeight);
    void makeFramePieces(float firstPanelHeight);
    void makeKardosaScreens(bool reportFailures);
    void placeKardosaVideo(bool reportFailures);
    void layOutRows();
    void clearScreens();
    float width(const std::string& text, const mv2::ui2d::Font* font, float height) const;
    void flow(const mv2::ui2d::Font* font, const char* text, float height, float x, float y, float w, float h);

    std::unique_ptr<mv2::ui2d::Canvas> canvas_;
};

// The names of fonts 3, 4 and 5 for a screen height: at the layer's creation, and
// after a resize of a windowed mode (the two tables differ).
std::array<std::string, 3> CreationFontNames(int screenHeight, bool kardosa);
std::array<std::string, 3> ResizeFontNames(int screenHeight, bool kardosa);
