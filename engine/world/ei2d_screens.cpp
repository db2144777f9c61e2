/*
 * Makes the picture overlays of the 2D layer: the nine pieces of the statistics panel's frame or,
 * in the exhibit mode, its full-screen and quarter-screen pictures and the companion video. All
 * are sized from the stored screen size, so they are made anew after each change of it. The video
 * has two homes, the layer itself or the engine services, chosen by a global switch. Overlay
 * rectangles count y from the top down, unlike the canvas coordinates.
 */
#include "engine/core/mv2_game.h"
#include "engine/core/status_events.h"
#include "engine/world/ei2d.h"
#include "engine/world/engine_services.h"

#include <string>

namespace {

constexpr const char* kTextureFolder = "./textures/";
constexpr const char* kKardosaFolder = "./textures/Kardosa/";

}  // namespace

// Needs labelX from layOutMetrics and the height from narrowSwitches, so both must have run for
// the current screen size.
void EI2D::makeFramePieces(float firstPanelHeight) {
    // The statistics panel's frame: 16-pixel corners, edges and a back between them.
    const int W = screenWidth;
    // The pieces must meet without gaps. With W 1024, labelX 864 and a panel height of 94, inner
    // is 128, the edges start at 880 and end at 1008 where the right corners begin, and the bottom
    // row lies at 110.
    const int x = static_cast<int>(labelX);
    const int inner = static_cast<int>(static_cast<float>(W) - labelX - 32);
    const int panel = static_cast<int>(firstPanelHeight);
    const int x16 = static_cast<int>(labelX + 16);
    const int below = static_cast<int>(firstPanelHeight + 16);
    struct Piece {
        std::unique_ptr<EIOverlay>* slot;
        const char* name;
        mv2::gpu::Rect rect;
    } pieces[] = {
        {&frameUL, "sf_ul", {x, 0, 16, 16}},
        {&frameUR, "sf_ur", {W - 16, 0, 16, 16}},
        {&frameTop, "sf_top", {x16, 0, inner, 16}},
        {&frameLL, "sf_ll", {x, below, 16, 16}},
        {&frameLR, "sf_lr", {W - 16, below, 16, 16}},
        {&frameBottom, "sf_bot", {x16, below, inner, 16}},
        {&frameLeft, "sf_l", {x, 16, 16, panel}},
        {&frameRight, "sf_r", {W - 16, 16, 16, panel}},
        {&frameBack, "sf_bk", {x16, 16, inner, panel}},
    };
    for (const Piece& p : pieces) {
        // Lets the old piece go before its successor is created, so the two never exist together.
        p.slot->reset();
        *p.slot = EIOverlay::Create(0, p.rect, p.name, nullptr, kTextureFolder, camera);
    }
}

// Releases only the exhibit overlays held by the layer. The frame pieces and a video handed to the
// engine services are not touched.
void EI2D::clearScreens() {
    for (auto* screen : {&kardosaBackground, &kardosaInstructions, &kardosaStartPed01, &kardosaStartPed02,
                         &kardosaAboveTarget01, &kardosaAboveTarget02, &kardosaInTarget01, &kardosaInTarget02,
                         &kardosaBelowTarget01, &kardosaNoHR03, &kardosaNoHR01, &kardosaNoHR02, &kardosaVideoFrame,
                         &kardosaVideo, &kardosaSessionTimeout, &kardosaConclusion})
        screen->reset();
}

// The constructor passes true and Resize passes false, so the flag also tells a first layout from
// a later one. It matters only to the video, while a missing picture is reported in both cases.
void EI2D::makeKardosaScreens(bool reportFailures) {
    const int W = screenWidth, H = screenHeight;
    // Halves are whole pixels: at 1680 by 1050 the upper right quarter is 840 by 525, starting at
    // x 840.
    const mv2::gpu::Rect whole{0, 0, W, H}, upperRight{W / 2, 0, W / 2, H / 2}, lowerRight{W / 2, H / 2, W / 2, H / 2};
    const struct {
        std::unique_ptr<EIOverlay>* slot;
        const char* name;
        mv2::gpu::Rect rect;
    } screens[] = {
        {&kardosaBackground, "Kardosa_Background", whole},
        {&kardosaInstructions, "Kardosa_Instructions", whole},
        {&kardosaSessionTimeout, "Kardosa_SessionTimeout", whole},
        {&kardosaConclusion, "Kardosa_Conclusion", whole},
        {&kardosaStartPed01, "Kardosa_StartPed01", upperRight},
        {&kardosaStartPed02, "Kardosa_StartPed02", upperRight},
        {&kardosaVideoFrame, "Kardosa_VideoFrame", upperRight},
        {&kardosaAboveTarget01, "Kardosa_AboveTarget01", lowerRight},
        {&kardosaAboveTarget02, "Kardosa_AboveTarget02", lowerRight},
        {&kardosaInTarget01, "Kardosa_InTarget01", lowerRight},
        {&kardosaInTarget02, "Kardosa_InTarget02", lowerRight},
        {&kardosaBelowTarget01, "Kardosa_BelowTarget01", lowerRight},
        {&kardosaNoHR01, "Kardosa_NoHR01", lowerRight},
        {&kardosaNoHR02, "Kardosa_NoHR02", lowerRight},
        {&kardosaNoHR03, "Kardosa_NoHR03", lowerRight},
    };
    for (const auto& s : screens) {
        *s.slot = EIOverlay::Create(0, s.rect, s.name, nullptr, kKardosaFolder, camera);
        // A missing picture does not stop the rest; its slot stays null, so code that uses a
        // screen has to test it first.
        if (!*s.slot) ReportStatusEvent(kStatusEventWarning, kEventExhibitGraphicNotLoaded, kKardosaFolder, s.name);
    }
    // The frame around the companion video fades in with it.
    if (kardosaVideoFrame) kardosaVideoFrame->SetAlpha(0);
    placeKardosaVideo(reportFailures);
}

// Places the video either in a window within the layer or over the whole screen through the engine
// services. Without global data there is no file name, and nothing is made.
void EI2D::placeKardosaVideo(bool reportFailures) {
    const _GlobalDataStruct* global = MV2Game::GetGlobalData();
    if (!global) return;
    const int W = screenWidth, H = screenHeight;
    const std::string& file = global->KardosaBuddyVideoFileName;
    if (global->KardosaVideoInLayer) {
        // The window is given for a 1680 by 1050 screen and scaled, multiplying first to keep
        // whole-number precision. At 840 by 525 it becomes 556, 276, 257 and 193.
        const mv2::gpu::Rect rect{W * 1112 / 1680, H * 552 / 1050, W * 514 / 1680, H * 386 / 1050};
        kardosaVideo = EIOverlay::CreateFromVideo(0, rect, file.c_str(), camera);
        if (kardosaVideo)
            kardosaVideo->SetAlpha(0);
        else if (reportFailures)
            ReportStatusEvent(kStatusEventWarning, kEventBuddyVideoNotLoaded, file.c_str(), "");
        // After a re-layout the visit starts again from the instructions.
        if (!reportFailures && kardosaBackground) kardosaScreen = 8;
        return;
    }
    EIEngineServices* services = EIEngineServices::Get();
    // On a later layout the services' video is replaced only if they still hold one, so a resize
    // does not bring back a video that is already gone.
    if (!services || (!reportFailures && !services->HoldsExhibitVideo())) return;
    services->SetExhibitVideo(EIOverlay::CreateFromVideo(0, {0, 0, W, H}, file.c_str(), camera));
}
