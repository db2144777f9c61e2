/*
 * Steps an exhibit ride through its screens, from instructions and pedalling prompts to riding,
 * time-out and conclusion, and draws the heart-rate images, text lines and fading video that go
 * with them. The lasting state lives in the EI2D layer; an ExhibitStep is built for one call and
 * carries just that frame's readings. Each call first settles the screen from time, distance and
 * stillness, then draws it, then updates the heart-rate mark that the zone images depend on.
 * DrawTextLines and DrawVideo read the same screen and times to decide what to show.
 */
#include "engine/world/exhibit_screens.h"

#include "engine/core/mv2_game.h"
#include "engine/world/ei2d.h"
#include "engine/world/hud_formats.h"
#include "engine/world/hud_text.h"

#include <algorithm>
#include <utility>

namespace {

using mv2::ui2d::Justify;

constexpr float kNotSet = -1;
// Zero counts as set, so a mark taken at race time 0 is valid; unset times must be negative.
bool isSet(float time) { return time >= 0; }

// The visit's times, in seconds.
constexpr float kVisitLength = 120;        // of riding, before the time-out screen
constexpr float kStillForConclusion = 30;  // standing still without a heart rate
constexpr float kStillOnConclusion = 120;  // standing still before the ride ends
constexpr float kInstructionsShown = 5;    // the instructions alone, and over the riding screen
constexpr float kPromptSwitch = 1;         // between the two pedalling prompts
constexpr float kHeartRateSettles = 8;     // a new heart rate counts from then on
constexpr float kNoHeartRateWait = 8;      // riding without one before its images blink
constexpr float kBlink = 1;                // each blink phase
constexpr float kBelowTargetShown = 5;     // riding before the below-target image
constexpr float kTargetShown = 15;         // riding before the target images and the video
constexpr float kZoneChangeDelay = 3;      // between two zones with a heart rate
constexpr int kBlinkLimit = 100, kFirstBlinks = 7, kLateBlinksFrom = 11, kLateBlinksTo = 20;

// The layer stores these as plain int32_t, so the numbers matter to whatever else sets
// kardosaScreen. No step here enters kInstructions; it shows only when the layer already holds it.
enum Screen { kNone = 0, kPrompt1 = 2, kPrompt2 = 3, kRiding = 4, kTimeOut = 6, kConclusion = 7, kInstructions = 8 };
enum Zone { kNoHeartRate1 = 0, kNoHeartRate2 = 1, kBelow = 3, kIn1 = 4, kIn2 = 5, kAbove1 = 6, kAbove2 = 7 };

void show(const std::unique_ptr<EIOverlay>& overlay) {
    if (overlay) overlay->Render();
}

// One call of the screens' steps: the layer's exhibit state and what this frame reads.
class ExhibitStep {
public:
    ExhibitStep(EI2D& layer, float now, const _GameStruct& game, _GlobalDataStruct& global)
        : l_(layer), now_(now), heartRate_(game.HeartRate), global_(global) {}

    void endOfVisit(float speed, float distance, float distanceLimit, int32_t equipmentStatus,
                    const std::function<void()>& endRide);
    void screens(float speed);
    void heartRatePresence();
    void zones();

private:
    float since(float time) const { return now_ - time; }
    void noHeartRateBlink();
    void heartRateZones();
    // Moves to `target` (or keeps its partner phase): at once from the blink zones,
    // else once the zone change has waited its delay.
    void enterZone(int target, int partner);
    // Every second the zone moves to the other phase of its pair.
    void alternate(int first, int second);

    EI2D& l_;
    const float now_;
    const int32_t heartRate_;
    _GlobalDataStruct& global_;
};

void ExhibitStep::endOfVisit(float speed, float distance, float distanceLimit, int32_t equipmentStatus,
                             const std::function<void()>& endRide) {
    int32_t& screen = l_.kardosaScreen;
    const bool timeUp = isSet(l_.kardosaSessionStart) && since(l_.kardosaSessionStart) > kVisitLength;
    // A course without a race distance sets no limit (every ridden foot would be beyond 0).
    const bool farEnough = distanceLimit > 0 && distance > distanceLimit;
    // The conclusion is exempt because this test repeats every frame. Without that, a visit past
    // its limit would fall back to the time-out each frame and never reach the conclusion's own
    // ending below.
    if ((timeUp || farEnough) && screen != kConclusion) screen = kTimeOut;

    if (speed == 0 && heartRate_ == 0 && screen != kInstructions) {
        if (!isSet(l_.kardosaStopTime)) {
            l_.kardosaStopTime = now_;
        } else if (screen == kConclusion) {
            // Both waits count from the same stop time, which is not restarted when the conclusion
            // appears. A rider who stops at 100 s gets the conclusion just after 130 s and the end
            // of the ride just after 220 s, not 250 s.
            if (since(l_.kardosaStopTime) > kStillOnConclusion && endRide) endRide();
        } else if (since(l_.kardosaStopTime) > kStillForConclusion) {
            // Without a machine there is nothing to conclude: the ride ends.
            if (equipmentStatus == 0)
                screen = kConclusion;
            else if (endRide)
                endRide();
        }
    } else if (isSet(l_.kardosaStopTime) || screen == kConclusion) {
        // Movement or a heart rate cancels the stillness count and returns to the prompts, from
        // where pedalling leads back to riding. The instructions also clear the count but keep
        // their own screen.
        l_.kardosaStopTime = kNotSet;
        if (screen != kInstructions) screen = kPrompt1;
    }
}

void ExhibitStep::screens(float speed) {
    int32_t& screen = l_.kardosaScreen;
    switch (screen) {
        case kInstructions:
            show(l_.kardosaBackground);
            show(l_.kardosaInstructions);
            // The first frame only takes the time; the prompts follow once more than 5 seconds
            // have passed. The screen is changed after drawing, so the new one appears on the next
            // frame.
            if (!isSet(l_.kardosaScreenTime))
                l_.kardosaScreenTime = now_;
            else if (since(l_.kardosaScreenTime) > kInstructionsShown)
                screen = kPrompt1;
            break;
        case kPrompt1:
        case kPrompt2:
            show(l_.kardosaBackground);
            show(l_.kardosaInstructions);
            show(screen == kPrompt1 ? l_.kardosaStartPed01 : l_.kardosaStartPed02);
            if (speed > 0) {
                screen = kRiding;
                if (!isSet(l_.kardosaSessionStart)) l_.kardosaSessionStart = now_;
                // On a first start the age is 0, because the line above has just set it, so
                // nothing plays. A rider who returns from the prompts more than 15 seconds into
                // the session gets the video started here.
                if (since(l_.kardosaSessionStart) > kTargetShown && l_.kardosaVideo) l_.kardosaVideo->PlayVideo();
            } else {
                if (!isSet(l_.kardosaScreenTime)) l_.kardosaScreenTime = now_;
                // An unset switch time swaps the prompt at once; after that each one stays for
                // just over a second.
                if (!isSet(l_.kardosaScreenSwitchTime) || since(l_.kardosaScreenSwitchTime) > kPromptSwitch) {
                    screen = screen == kPrompt1 ? kPrompt2 : kPrompt1;
                    l_.kardosaScreenSwitchTime = now_;
                }
            }
            break;
        case kRiding:
            show(l_.kardosaBackground);
            if (isSet(l_.kardosaSessionStart) && since(l_.kardosaSessionStart) < kInstructionsShown)
                show(l_.kardosaInstructions);
            break;
        case kTimeOut:
            show(l_.kardosaBackground);
            show(l_.kardosaSessionTimeout);
            break;
        case kConclusion: show(l_.kardosaConclusion); break;
        default: break;
    }
}

void ExhibitStep::heartRatePresence() {
    float& mark = l_.kardosaHrSince;
    if (heartRate_ > 0 && !isSet(mark)) {
        mark = now_;
    } else if (!isSet(mark)) {
        l_.kardosaZone = kBelow;
        mark = now_;
    } else if (heartRate_ == 0 && since(mark) < kHeartRateSettles) {
        l_.kardosaZone = kBelow;
        mark = kNotSet;
    }
}

void ExhibitStep::zones() {
    if (l_.kardosaScreen != kRiding) return;
    if (l_.kardosaZone == kNoHeartRate1 || l_.kardosaZone == kNoHeartRate2)
        noHeartRateBlink();
    else
        heartRateZones();
}

void ExhibitStep::noHeartRateBlink() {
    int32_t& zone = l_.kardosaZone;
    if (heartRate_ > 0) {
        zone = kBelow;
        l_.kardosaZoneTime = l_.kardosaBlinkTime = kNotSet;
        l_.kardosaBlinks = 0;
        return;
    }
    // The second phase is reached only after the wait, so the wait is tested only in the first.
    const bool waited = zone == kNoHeartRate2 || since(l_.kardosaSessionStart) > kNoHeartRateWait;
    // Counts 0 to 6 show the first two images in turn, 7 to 11 show nothing and 12 to 19 show the
    // third. From 20 on the count runs unseen until it stops at 100.
    if (!waited || l_.kardosaBlinks >= kBlinkLimit) return;
    // The two images blink in turn at first, then, after a pause, the third alone.
    if (l_.kardosaBlinks < kFirstBlinks)
        show(zone == kNoHeartRate1 ? l_.kardosaNoHR01 : l_.kardosaNoHR02);
    else if (l_.kardosaBlinks > kLateBlinksFrom && l_.kardosaBlinks < kLateBlinksTo)
        show(l_.kardosaNoHR03);
    if (!isSet(l_.kardosaBlinkTime)) {
        l_.kardosaBlinkTime = now_;
    } else if (since(l_.kardosaBlinkTime) > kBlink) {
        l_.kardosaBlinkTime = now_;
        ++l_.kardosaBlinks;
        zone = zone == kNoHeartRate1 ? kNoHeartRate2 : kNoHeartRate1;
    }
}

void ExhibitStep::heartRateZones() {
    int32_t& zone = l_.kardosaZone;
    if (heartRate_ == 0) {
        zone = kNoHeartRate1;
        l_.kardosaZoneTime = kNotSet;
        return;
    }
    if (!isSet(l_.kardosaHrSince) || since(l_.kardosaHrSince) < kHeartRateSettles) return;
    const float riding = since(l_.kardosaSessionStart);
    // Both limits belong to the target zone: with a target of 110 and a maximum of 140, 109 is
    // below, 110 and 140 are in the zone and 141 is above.
    if (heartRate_ < global_.KardosaTargetHR) {
        if (riding > kBelowTargetShown) enterZone(kBelow, kBelow);
        if (zone == kBelow) show(l_.kardosaBelowTarget01);
    } else if (heartRate_ > global_.KardosaMaxHR) {
        if (!(riding > kTargetShown)) return;
        // While the change to this pair still waits, the zone time restarts every frame. The first
        // phase therefore begins its second on entry, and alternate() cannot flip it in that same
        // frame.
        if (!isSet(l_.kardosaZoneTime) || (zone != kAbove1 && zone != kAbove2)) l_.kardosaZoneTime = now_;
        enterZone(kAbove1, kAbove2);
        if (zone == kAbove1) show(l_.kardosaAboveTarget01);
        if (zone == kAbove2) show(l_.kardosaAboveTarget02);
        alternate(kAbove1, kAbove2);
    } else {
        if (!(riding > kTargetShown)) return;
        if (!isSet(l_.kardosaZoneTime) || (zone != kIn1 && zone != kIn2)) l_.kardosaZoneTime = now_;
        enterZone(kIn1, kIn2);
        if (zone == kIn1 || zone == kIn2) show(l_.kardosaInTarget01);
        if (zone == kIn2) show(l_.kardosaInTarget02);
        global_.KardosaReachedTarget = true;
        global_.KardosaStatusCode = 1;
        alternate(kIn1, kIn2);
    }
}

void ExhibitStep::enterZone(int target, int partner) {
    int32_t& zone = l_.kardosaZone;
    if (zone == target || zone == partner) return;
    if (zone == kNoHeartRate1 || zone == kNoHeartRate2) {
        zone = target;
        return;
    }
    // The blink time doubles as the start of this wait. If first called at 50 s, the zone changes
    // on the first call after 53 s. Until then the caller finds neither phase of its pair active
    // and draws no zone image.
    if (!isSet(l_.kardosaBlinkTime)) l_.kardosaBlinkTime = now_;
    if (since(l_.kardosaBlinkTime) > kZoneChangeDelay) {
        zone = target;
        l_.kardosaBlinkTime = kNotSet;
    }
}

void ExhibitStep::alternate(int first, int second) {
    int32_t& zone = l_.kardosaZone;
    if ((zone == first || zone == second) && since(l_.kardosaZoneTime) > kBlink) {
        zone = zone == first ? second : first;
        l_.kardosaZoneTime = now_;
    }
}

}  // namespace

EIExhibitScreens::EIExhibitScreens(std::function<void()> endRide) : endRide_(std::move(endRide)) {}

void EIExhibitScreens::AdvanceAndDrawScreens(EI2D& layer, const EIHudFrame& frame, float speed, float distance) {
    const _GameStruct* game = MV2Game::GetGameData();
    _GlobalDataStruct* global = MV2Game::GetGlobalData();
    if (!frame.timer || !game || !global) return;
    const MV2Game* engine = MV2Game::GetInstance();
    ExhibitStep step(layer, frame.timer->raceTime, *game, *global);
    // The callback may run inside this step, and the later steps still use the layer and the
    // global data, so it must leave both alive. Without an engine object the status counts as 1,
    // which ends the ride instead of showing the conclusion.
    step.endOfVisit(speed, distance, game->RaceDistFeet, engine ? engine->EquipmentStatus : 1, endRide_);
    step.screens(speed);
    step.heartRatePresence();
    step.zones();
}

void EIExhibitScreens::DrawTextLines(EI2D& layer, const EIHudFrame& frame, float speed) {
    const _GameStruct* game = MV2Game::GetGameData();
    const _GlobalDataStruct* global = MV2Game::GetGlobalData();
    if (!frame.timer || !game || !global || layer.kardosaScreen == kConclusion) return;
    const float now = frame.timer->raceTime;
    const int W = layer.screenWidth, H = layer.screenHeight;
    // Positions scale from a 1680 by 1050 layout in whole numbers, multiplying first because 1038
    // / 1680 alone would be 0. At a width of 1280 the anchor is 790, so this 200-wide box starts
    // at 590 and its text ends at 790.
    mv2::world::DrawText(
        layer, layer.labelFont, layer.labelHeight, mv2::world::FormatText("%5.2f mph", speed),
        {static_cast<float>(W * 1038 / 1680 - 200), static_cast<float>(H * 162 / 1050), 200, layer.labelHeight},
        Justify::Right, layer.colourWhite);
    // The heart rate shows once it has settled, and never on the instructions or the time-out.
    const bool noHeartRate = layer.kardosaScreen == kInstructions || layer.kardosaScreen == kTimeOut ||
                             game->HeartRate == 0 || !isSet(layer.kardosaHrSince) ||
                             now - layer.kardosaHrSince < kHeartRateSettles;
    const std::string heartRate = noHeartRate ? "- -" : mv2::world::FormatText("%d", game->HeartRate);
    const float y = static_cast<float>(H * 116 / 1050);
    mv2::world::DrawText(layer, layer.largeFont, layer.largeHeight, heartRate,
                         {static_cast<float>(W * 1256 / 1680 - 100), y, 200, layer.largeHeight}, Justify::Centre,
                         layer.colourOrange);
    mv2::world::DrawText(
        layer, layer.largeFont, layer.largeHeight, mv2::world::FormatText("%d", global->KardosaTargetHR),
        {static_cast<float>(W * 1480 / 1680 - 100), y, 200, layer.largeHeight}, Justify::Centre, layer.colourOrange);
}

void EIExhibitScreens::DrawVideo(EI2D& layer, const EIHudFrame& frame) {
    EIOverlay* video = layer.kardosaVideo.get();
    if (!frame.timer || !video || layer.kardosaScreen != kRiding || !isSet(layer.kardosaSessionStart) ||
        !(frame.timer->raceTime - layer.kardosaSessionStart > kTargetShown))
        return;
    // The video and its frame fade in together, and out once the video has played.
    const int step = std::max(1, static_cast<int>(frame.timer->frameDelta * 512));
    // A frame of 1/64 s gives a step of 8, so a full fade takes 32 frames, about half a second.
    // The minimum step of 1 keeps very short frames moving, and the clamps keep the value within a
    // uint8_t.
    const int alpha = video->finished ? std::max(0, video->alpha - step) : std::min(255, video->alpha + step);
    video->SetAlpha(static_cast<uint8_t>(alpha));
    if (layer.kardosaVideoFrame) layer.kardosaVideoFrame->SetAlpha(static_cast<uint8_t>(alpha));
    // Only a finished video can arrive here with 0, since an unfinished one has just risen by at
    // least 1.
    if (alpha == 0) return;
    video->Render();
    // Drawn after the video so that the frame lies on top of it.
    show(layer.kardosaVideoFrame);
}
