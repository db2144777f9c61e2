/*
 * Draws the riding display over the finished picture, one full pass per call of DrawHud. Each pass
 * builds a short-lived painter that takes its settings and clock once and then runs its steps in a
 * fixed order, so shading goes down before the text on it. What must outlast a pass is kept in the
 * layer: the banner and statistics panel measure themselves while their heights are still 0, and
 * steps that ran earlier in that pass use the sizes from the next one. The message's start time is
 * kept through a pointer in the frame. The statistics are first put together as text by
 * StatisticLines, which draws nothing, and then placed row by row.
 */
#include "engine/core/mv2_game.h"
#include "engine/world/ei2d.h"
#include "engine/world/hud_formats.h"
#include "engine/world/hud_text.h"
#include "engine/world/render_engine.h"

#include <algorithm>
#include <bit>
#include <string>

namespace {

using mv2::ui2d::Justify;
using mv2::world::DrawBand;
using mv2::world::DrawShadowedText;
using mv2::world::DrawText;
using mv2::world::TextBox;
using mv2::world::WithAlpha;

// The Sport value that swaps cadence for stroke rate and lets the pace text replace the speed
// text.
constexpr int kRowing = 2;
// The CourseID on which the clock is drawn into the logo's dial.
constexpr int kClockCourse = 19;
// The equipment id that brings up the power ratio, pedaling and user position lines.
constexpr int kSensorEquipment = 39;
// Zeroed records used when the game has none, so the code below can read fields without testing
// for null. They live as long as the program, which lets the painter keep a reference to one.
const _CourseDataStruct kNoCourse{};
const _GlobalDataStruct kNoGlobal{};

// Machines that start themselves: they get no start prompt, and their pause waits for them.
bool startsByItself(int equipmentId) {
    for (const int id : {8, 11, 18, 50, 102, 111, 120, 121, 122, 309})
        if (id == equipmentId) return true;
    return false;
}

// One call of the display: the settings it reads and its steps, in the order they draw.
class HudPainter {
public:
    // The timer is dereferenced here, so DrawHud tests frame.timer before building a painter. The
    // race time is copied once, which gives all steps of a pass the same clock. The rider in the
    // player's own slot may be null, and its users test for that.
    HudPainter(EI2D& layer, const EIHudFrame& frame, const _GameStruct& game)
        : l_(layer),
          frame_(frame),
          game_(game),
          global_(MV2Game::GetGlobalData() ? *MV2Game::GetGlobalData() : kNoGlobal),
          engine_(MV2Game::GetInstance()),
          W_(static_cast<float>(layer.screenWidth)),
          H_(static_cast<float>(layer.screenHeight)),
          elapsed_(frame.timer->raceTime),
          own_(frame.Rider(game.OwnSlot)) {}

    void framePieces();
    void pauseAndFrameRate();
    void panelBand();
    void calibrationOrBanner();
    void statistics(float speed, float distance, float grade, float altitude);
    void gearBanner();
    void raceCountdown();
    void equipment();
    void trainingEffect(const int32_t* record);
    void bannerGeometry();
    void flags();
    void debugLines();

private:
    void spectatorLeaderboard();
    void statisticLines(float speed, float distance, float grade, float altitude);
    void courseClock();
    void banner();
    void small(const std::string& text, TextBox box, Justify justify);

    // 0 means connected and 100 waiting for an answer; equipment() shows other values as a failed
    // connection. Without a game object the answer is 1, so that case reads as a failed connection
    // too.
    int32_t equipmentStatus() const { return engine_ ? engine_->EquipmentStatus : 1; }

    // Not const, because steps write their measurements back into the layer and change the colour
    // of its shared brush.
    EI2D& l_;
    const EIHudFrame& frame_;
    const _GameStruct& game_;
    const _GlobalDataStruct& global_;
    MV2Game* engine_;
    const float W_, H_;
    const float elapsed_;
    const EIHudRider* own_;
};

// Pieces that are not set are skipped. DrawHud calls this before it sets the 2D states and the
// identity transform, so nothing here may count on either.
void HudPainter::framePieces() {
    for (auto* piece : {&l_.frameUL, &l_.frameUR, &l_.frameLL, &l_.frameLR, &l_.frameTop, &l_.frameBottom,
                        &l_.frameLeft, &l_.frameRight, &l_.frameBack})
        if (*piece) (*piece)->Render();
}

void HudPainter::pauseAndFrameRate() {
    // While paused, PAUSED takes the line at the screen edge and the frame rate moves over by that
    // line's height. With H_ 600, lineStep 24 and largeHeight 40, the frame rate's y is 574
    // normally and 534 when paused. raceCountdown() makes the same shift, so the two must change
    // together.
    const float lowered = game_.Paused ? l_.largeHeight : 0;
    if (game_.Paused)
        DrawShadowedText(l_, l_.largeFont, l_.largeHeight, "PAUSED", {2, H_ - l_.largeHeight - 2, W_, l_.largeHeight},
                         Justify::Centre, l_.colourWhite);
    if (game_.DebugDisplay)
        DrawShadowedText(l_, l_.valueFont, l_.valueHeight,
                         mv2::world::FormatText("FPS:%5.2f", frame_.timer->framesPerSecond),
                         {2, H_ - l_.lineStep - 2 - lowered, W_, l_.valueHeight}, Justify::Centre, l_.colourWhite);
}

void HudPainter::panelBand() {
    // The height stays 0 until statisticLines() has measured it, and that step runs later in the
    // pass, so the shading starts one pass after the first statistics.
    if (game_.HUDMode != 0 || !(l_.panelHeight > 0)) return;
    // The shading is a substitute for the frame: a single piece that is set is enough to leave it
    // out.
    for (const auto* piece : {&l_.frameUL, &l_.frameUR, &l_.frameLL, &l_.frameLR, &l_.frameTop, &l_.frameBottom,
                              &l_.frameLeft, &l_.frameRight, &l_.frameBack})
        if (*piece) return;
    DrawBand(l_, l_.labelX, l_.panelTop, l_.screenWidthF, l_.panelHeight, l_.colourShade);
}

void HudPainter::calibrationOrBanner() {
    static const char* const kSteps[] = {
        "Turn all the way LEFT and press <Enter> on the console.",
        "CENTER the handlebars and press <Enter> on the console.",
        "Turn all the way RIGHT and press <Enter> on the console.",
    };
    // The same box as the banner's text. The prompt can take it because banner() is not called
    // while a calibration step from 1 to 3 is active; a message that has not started by then gets
    // its start time only afterwards.
    const TextBox box{50, l_.bannerY - l_.lineStep, l_.bannerWidth - 100, 3 * l_.lineStep};
    if (frame_.calibrationStep >= 1 && frame_.calibrationStep <= 3) {
        DrawText(l_, l_.valueFont, l_.valueHeight, kSteps[frame_.calibrationStep - 1], box, Justify::Centre,
                 l_.colourWhite);
        return;
    }
    banner();
}

void HudPainter::banner() {
    // The clock must be above 0 because a stored start of 0 means "not started yet". A
    // bannerHeight of 0 means bannerGeometry() has not run, and returning here also leaves the
    // start unset, so no typing time is lost.
    if (!frame_.triggerManager || frame_.goalText.empty() || l_.bannerHeight == 0 || !(elapsed_ > 0)) return;
    float start = frame_.messageStart ? *frame_.messageStart : 0;
    // The first pass that shows the message stamps its start and stores it for the passes that
    // follow, which measure typing and fading from it. The owner of the value restarts a message
    // by setting it back to 0.
    if (start == 0) {
        start = elapsed_;
        if (frame_.messageStart) *frame_.messageStart = start;
    }
    const float end = start + frame_.messageDuration;
    int textAlpha = 255, bandAlpha = 127;
    // A held message skips the end test and stays at full strength. Otherwise, with start 10 and
    // duration 5, the fade runs from 15 to 18: at 16.5 the text alpha is 127 and the band alpha
    // 63, and after 18 nothing is drawn.
    if (!frame_.holdMessage) {
        if (elapsed_ > end + 3) return;
        if (elapsed_ > end) {
            // The message fades out over three seconds after its time.
            textAlpha = static_cast<int>(255 - (elapsed_ - end) * 255 / 3);
            bandAlpha = static_cast<int>(127 - (elapsed_ - end) * 127 / 3);
        }
    }
    // Clamped before narrowing, since a value outside 0 to 255 would wrap around in a byte and
    // turn a faded message bright.
    const auto alpha = [](int a) { return static_cast<uint8_t>(std::clamp(a, 0, 255)); };
    DrawBand(l_, l_.bannerX, l_.bannerY, l_.bannerX + l_.bannerWidth, l_.bannerHeight,
             WithAlpha(l_.colourShade, alpha(bandAlpha)));
    // The message is typed out at 20 characters a second.
    std::string shown = frame_.goalText;
    // Half a second after the start this gives 10 characters. The clamp keeps the iterator below
    // inside the string, also when the clock stands before the stored start. Characters not yet
    // typed become spaces instead of being cut off, so the string keeps its full length
    // throughout.
    const double typed = std::clamp((elapsed_ - start) * 20.0, 0.0, static_cast<double>(shown.size()));
    std::fill(shown.begin() + static_cast<std::ptrdiff_t>(typed), shown.end(), ' ');
    DrawText(l_, l_.valueFont, l_.valueHeight, shown,
             {50, l_.bannerY - l_.lineStep, l_.bannerWidth - 100, 3 * l_.lineStep}, Justify::Left,
             WithAlpha(l_.colourWhite, alpha(textAlpha)));
}

void HudPainter::statistics(float speed, float distance, float grade, float altitude) {
    // A spectator gets the leaderboard only once riders exist; until then the ordinary lines are
    // drawn, with labels and no values.
    if (global_.GSSpectator && frame_.ridersExist)
        spectatorLeaderboard();
    else
        statisticLines(speed, distance, grade, altitude);
}

void HudPainter::spectatorLeaderboard() {
    for (int i = 0; i < EIHudFrame::kSlots; ++i) {
        // The place doubles as the row number, so the slots can be walked in any order and the
        // list still comes out sorted. Without a game object the place is 0 and the rider is
        // skipped.
        const int place = engine_ ? engine_->Places[static_cast<std::size_t>(i)] : 0;
        const EIHudRider* rider = frame_.Rider(i);
        if (place < 1 || place > 16 || i >= game_.NumBikes || !rider) continue;
        // DrawStatLabel and DrawStatValue are given no colour, so the shared brush has to be set
        // for each rider before both calls.
        l_.brush->setRGBA(l_.RiderColour(i));
        l_.DrawStatLabel(rider->name.c_str(), place);
        const std::string value = global_.PelotonMode ? mv2::world::PelotonPlaceText(place)
                                                      : mv2::world::SpectatorDistanceText(rider->sessionDistance);
        l_.DrawStatValue(value.c_str(), place);
    }
}

void HudPainter::statisticLines(float speed, float distance, float grade, float altitude) {
    const std::vector<EIHudLine> lines = l_.StatisticLines(frame_, speed, distance, grade, altitude);
    // The brush carries the colour for the calls that follow: white for the labels, then light
    // cyan for the values. Moving a loop across a setRGBA call changes its colour.
    l_.brush->setRGBA(l_.colourWhite);
    for (const EIHudLine& line : lines) l_.DrawStatLabel(line.label.c_str(), line.row);
    if (frame_.ridersExist) {
        l_.brush->setRGBA(l_.colourLightCyan);
        for (const EIHudLine& line : lines) l_.DrawStatValue(line.value.c_str(), line.row);
        courseClock();
    }
    // Measured once, from the number of lines shown at that moment. Ten lines with a lineStep of
    // 20 give 200 + 10 + 10 = 220, and with H_ 600 panelTop becomes 490. Showing or hiding lines
    // later does not resize the panel unless panelHeight is put back to 0.
    if (l_.panelHeight == 0) {
        l_.panelHeight = static_cast<float>(lines.size()) * l_.lineStep + l_.lineStep / 2 + 10;
        l_.panelTop = H_ - l_.panelHeight / 2;
    }
}

void HudPainter::courseClock() {
    const mv2::ui2d::Font* polar = l_.fonts[0].get();
    if (!polar || game_.CourseID != kClockCourse) return;
    const std::string text = mv2::world::CourseClockText(elapsed_, game_.RaceTime, game_.WarmupTime);
    if (!frame_.circleLogo) return;
    // The clock sits in the logo's dial: its height and right end follow the logo.
    const mv2::gpu::Rect& logo = frame_.circleLogo->rect();
    // The fractions are shares of the logo's size, so the clock scales with it. For a logo 256
    // wide and high at x 100, the text is 40 high and its right end lies at 100 + 154 = 254. The
    // box starts at 0 and is right-justified, so only its width places the text.
    const float height = 0.15625f * static_cast<float>(logo.h);
    const TextBox box{0,
                      H_ - static_cast<float>(l_.profileHeight) -
                          (static_cast<float>(logo.y) + static_cast<float>(logo.h) / 2) + 1 - height,
                      static_cast<float>(logo.x) + 0.6015625f * static_cast<float>(logo.w), height};
    DrawShadowedText(l_, polar, height, text, box, Justify::Right, l_.colourWhite);
}

void HudPainter::gearBanner() {
    // A gear of 0 or less counts as no gear to show, and the banner is kept to Sport 0 outside
    // KardosaMode.
    if (game_.Gear <= 0 || global_.KardosaMode || game_.Sport != 0) return;
    DrawShadowedText(l_, l_.largeFont, l_.largeHeight, mv2::world::FormatText("Gear: %d", game_.Gear),
                     {0, static_cast<float>(l_.bandHeight) + 3 * l_.largeHeight + 5, W_ - 20, l_.largeHeight},
                     Justify::Right, l_.colourGreen);
}

void HudPainter::raceCountdown() {
    // The y below lies one lineStep beyond the frame rate line and takes the same shift while
    // paused, which keeps the three centred lines apart.
    if (!frame_.CountingDown()) return;
    const float lowered = game_.Paused ? l_.largeHeight : 0;
    DrawShadowedText(l_, l_.largeFont, l_.valueHeight, mv2::world::RaceCountdownText(frame_.secondsToStart),
                     {2, H_ - 2 * l_.lineStep - 2 - lowered, W_, l_.valueHeight}, Justify::Centre, l_.colourWhite);
}

void HudPainter::equipment() {
    const int32_t status = equipmentStatus();
    const TextBox middle{0, H_ / 2, W_, l_.largeHeight};
    // This message and the start prompt at the end share the middle box. They cannot overlap,
    // because this one needs a status other than 0 and the prompt needs exactly 0.
    if (status != 0)
        DrawShadowedText(l_, l_.largeFont, l_.largeHeight,
                         status == 100 ? "Movantris 2 is waiting for a response from your exercise equipment"
                                       : "Movantris 2 is unable to connect to your exercise equipment",
                         middle, Justify::Centre, l_.colourWhite);
    if (frame_.equipmentId == kSensorEquipment && status == 0) {
        // When the nearest bike is not known its line is left empty but keeps its place, so the
        // lines after it do not move.
        const bool nearestKnown = frame_.ridersExist && frame_.riderView != 0 && own_;
        const std::string lines[4] = {
            nearestKnown ? mv2::world::NearestBikeText(own_->nearestBikeDistance) : std::string(),
            mv2::world::FormatText("Power Ratio: %d", frame_.powerRatio),
            mv2::world::FormatText("Pedaling Eff: %d", frame_.pedalingEfficiency),
            mv2::world::FormatText("User Pos: %d", frame_.userPosition),
        };
        float y = static_cast<float>(l_.bandHeight) + 5 * l_.labelHeight;
        for (const std::string& line : lines) {
            DrawShadowedText(l_, l_.labelFont, l_.labelHeight, line, {W_ / 2, y, W_ / 2, l_.labelHeight},
                             Justify::Right, l_.colourWhite);
            y += l_.labelHeight;
        }
    }
    if (game_.ShowStartMessage && status == 0 && !startsByItself(frame_.equipmentId))
        DrawShadowedText(l_, l_.largeFont, l_.largeHeight, "Press the exercise equipment's Start button to begin",
                         middle, Justify::Centre, l_.colourGreen);
}

// The record may be null, which draws nothing. Otherwise it must hold at least four values, since
// indexes 1 and 3 are read.
void HudPainter::trainingEffect(const int32_t* record) {
    if (!record) return;
    // The record's second value is the effect as a float, its fourth the minutes to the next level.
    const float effect = std::bit_cast<float>(record[1]);
    // Written as a negated comparison so that bits which form no number are turned away along with
    // effects of 0.95 or less.
    if (!(effect > 0.95f)) return;
    const mv2::world::TrainingEffectLevel level = mv2::world::TrainingEffectText(effect);
    using Colour = mv2::world::TrainingEffectLevel::Colour;
    const mv2::scene::RGBA levelColour = level.colour == Colour::Yellow  ? l_.colourYellow
                                         : level.colour == Colour::Green ? l_.colourGreen
                                                                         : l_.colourRed;
    const char* const caption = "Current Training Effect (TE): ";
    // The measured caption sets a shared column: both captions end at its right side and both
    // values start 10 beyond w1. With a caption 200 wide and a level text 80 wide, w1 is 210 and
    // the band ends at 310. A missing font counts as width 0.
    const float w1 = (l_.labelFont ? l_.labelFont->stringWidth(caption, l_.labelHeight) : 0) + 10;
    const float w2 = w1 + (l_.labelFont ? l_.labelFont->stringWidth(level.text, l_.labelHeight) : 0) + 20;
    const float band = static_cast<float>(l_.bandHeight), lh = l_.labelHeight;
    // Drawn before the four texts so that it lies under them.
    DrawBand(l_, 0, 2 * lh + band - 5, w2, 2 * lh, l_.colourShade);
    DrawShadowedText(l_, l_.labelFont, lh, caption, {2, band + 2 * lh, w1, lh}, Justify::Right, l_.colourWhite);
    DrawShadowedText(l_, l_.labelFont, lh, "Time to Next TE Level: ", {2, band + lh, w1, lh}, Justify::Right,
                     l_.colourWhite);
    DrawShadowedText(l_, l_.labelFont, lh, level.text, {w1 + 10, band + 2 * lh, W_ - w1 - 10, lh}, Justify::Left,
                     levelColour);
    DrawShadowedText(l_, l_.labelFont, lh, mv2::world::MinutesToNextLevelText(record[3]),
                     {w1 + 10, band + lh, W_ - w1 - 10, lh}, Justify::Left, l_.colourCyan);
}

void HudPainter::bannerGeometry() {
    // Runs once while the height is 0, after banner() and before flags(), which places REVERSE by
    // bannerY. A lineStep of 24 gives a height of 72 + 12 + 10 = 94 and a bannerY of 47.
    if (l_.bannerHeight != 0) return;
    l_.bannerHeight = 3 * l_.lineStep + l_.lineStep / 2 + 10;
    l_.bannerY = l_.bannerHeight / 2;
}

void HudPainter::flags() {
    const float band = static_cast<float>(l_.bandHeight);
    if (game_.Reverse)
        DrawShadowedText(l_, l_.valueFont, l_.valueHeight, "REVERSE",
                         {20, 2.5f * l_.lineStep + l_.bannerY, l_.bannerWidth - 100, l_.lineStep}, Justify::Left,
                         l_.colourGreen);
    if (frame_.machinePaused)
        DrawShadowedText(l_, l_.largeFont, l_.largeHeight,
                         startsByItself(frame_.equipmentId)
                             ? "Waiting for a response from the exercise equipment..."
                             : "Press the exercise equipment's Stop button to exit; any other button to continue.",
                         {0, H_ / 2, W_, l_.largeHeight}, Justify::Centre, l_.colourGreen);
    // Each condition must hold, and own_ is tested before its fields are read. Draft factors up to
    // 0.01 are treated as no draft, so the text does not appear for a negligible effect.
    const bool draftingShown = !global_.KardosaMode && game_.Sport == 0 && !global_.GSSpectator && frame_.ridersExist &&
                               game_.Drafting != 0 && own_ && own_->drafting && own_->draftFactor > 0.01f;
    if (draftingShown)
        DrawShadowedText(l_, l_.largeFont, l_.largeHeight, mv2::world::DraftingText(own_->draftFactor),
                         {2, band + l_.largeHeight, W_ - 12, l_.largeHeight}, Justify::Right, l_.colourGreen);
    // Shown when the session was launched for network play but the frame reports no multiplayer.
    // It sits at the same height as the drafting text, on the opposite side of the screen.
    if (global_.GSGameSpyLaunched && !frame_.multiplayer)
        DrawShadowedText(l_, l_.largeFont, l_.largeHeight, "LOST SERVER!",
                         {12, band + l_.largeHeight, W_, l_.largeHeight}, Justify::Left, l_.colourRed);
}

// The debug lines' shorthand: small font, yellow, no shadow.
void HudPainter::small(const std::string& text, TextBox box, Justify justify) {
    DrawText(l_, l_.smallFont, l_.smallHeight, text, box, justify, l_.colourYellow);
}

void HudPainter::debugLines() {
    const float band = static_cast<float>(l_.bandHeight), sh = l_.smallHeight;
    const auto leftLine = [&](float y) { return TextBox{10, y, W_ - 20, sh}; };
    const bool debug = game_.DebugDisplay;
    if (debug) {
        if (game_.PacersMirroring && frame_.Rider(0)) small("Pacers Mirroring Me", leftLine(8 * sh), Justify::Left);
        float y = band + sh;
        // The cap bounds the column at 50 lines however many counters the frame carries.
        const std::size_t counters = std::min<std::size_t>(frame_.counters.size(), 50);
        for (std::size_t i = 0; i < counters; ++i) {
            const EIHudFrame::Counter& c = frame_.counters[i];
            const std::string text = mv2::world::FormatText("%s: %d/%d", c.name.c_str(), c.first, c.second);
            // Each box is as wide as its own text plus 30 and is placed so that its right side
            // falls at W_ - 50, which lines the counters up whatever their length.
            const float width = (l_.smallFont ? l_.smallFont->stringWidth(text, sh) : 0) + 30;
            small(text, {W_ - width - 50, y, width, sh}, Justify::Right);
            y += sh;
        }
        // The camera lines share a box sized for the widest of them.
        const float boxWidth = (l_.smallFont ? l_.smallFont->stringWidth("Cam Pos X: 00000.000", sh) : 0) + 30;
        const mv2::scene::V3d& cam = frame_.debugCameraPosition;
        small(mv2::world::FormatText("Z: %9.3f", cam.z), {W_ - boxWidth - 10, band + sh, boxWidth, sh}, Justify::Right);
        small(mv2::world::FormatText("Y: %9.3f", cam.y), {W_ - boxWidth - 10, band + 2 * sh, boxWidth, sh},
              Justify::Right);
        small(mv2::world::FormatText("Cam Pos X: %9.3f", cam.x), {W_ - boxWidth - 10, band + 3 * sh, boxWidth, sh},
              Justify::Right);
        const mv2::world::RenderEngine* engine = mv2::world::RenderEngine::current();
        // Without a current engine the arena is empty and its usage 0, which leaves out both the
        // arena line and the animation line below.
        const mv2::world::ResourceArena arena = engine ? engine->resourceArena() : mv2::world::ResourceArena{};
        if (arena.usage > 0) {
            small(mv2::world::FormatText("Arena Usage/Size: %zu/%zu", arena.usage, arena.size), {0, band + sh, W_, sh},
                  Justify::Centre);
            const EIHudRider* first = frame_.Rider(0);
            small(mv2::world::FormatText("Curr Anim: %s", first ? first->animStateName.c_str() : ""),
                  leftLine(band + 7 * sh), Justify::Left);
        }
    }
    // This state and the collision state below also show outside the debug display, but only when
    // they differ from normal riding: spline following on, or forward collisions off. The stars
    // mark those values.
    if (debug || frame_.followSpline)
        small(mv2::world::FormatText("Follow Spline: %s", frame_.followSpline ? "* ON *" : "off"),
              leftLine(band + 6 * sh), Justify::Left);
    if (debug || !frame_.forwardCollisions)
        small(mv2::world::FormatText("Forward Collisions: %s", frame_.forwardCollisions ? "on" : "* OFF *"),
              leftLine(band + 5 * sh), Justify::Left);
}

}  // namespace

// Builds the rows without drawing, so it can be const; statisticLines() places them and sizes the
// panel by their number. The result is empty without game data, a timer or the line settings.
std::vector<EIHudLine> EI2D::StatisticLines(const EIHudFrame& frame, float speed, float distance, float grade,
                                            float altitude) const {
    const _GameStruct* game = MV2Game::GetGameData();
    if (!game || !frame.timer || !hudLines) return {};
    const _CourseDataStruct* courseRecord = MV2Game::GetCourseData();
    const _CourseDataStruct& course = courseRecord ? *courseRecord : kNoCourse;
    const auto showing = [&](HudLines::Item item) { return hudLines->showItem[static_cast<std::size_t>(item)] != 0; };
    const EIHudRider* own = frame.Rider(game->OwnSlot);
    const float elapsed = frame.timer->raceTime;
    const bool metric = game->MetricUnits;
    const bool intervalCourse = course.HasWarmupAndRep != 0;

    // A finished rider's lines hold its finish; before that the clock runs.
    const bool finished = own && own->finishTime > 0;
    const float time = finished ? own->finishTime : elapsed;
    const float shownDistance = finished ? own->finishDistance : distance;
    // While riding, the average uses the rider's own session distance, not the distance passed in;
    // after the finish, distance and time both come from the finish, so the average stops
    // changing. Without an own rider the distance is 0.
    const float average =
        mv2::world::AverageSpeed(finished ? own->finishDistance : (own ? own->sessionDistance : 0), time, metric);
    std::string speedText;
    if (game->Sport == kRowing && showing(HudLines::Pace))
        speedText = mv2::world::PaceText(speed, average, metric);
    else if (!finished && (!(elapsed > 0.01f) || !own))
        speedText = "0.0 (0.0)";
    else
        speedText = mv2::world::SpeedText(speed, average);
    mv2::world::LapProgress lap;
    // Without an own rider the lap is 0 and neither warmup nor repeat is set; without a course
    // record its lap counts are 0.
    lap.intervalCourse = intervalCourse;
    lap.onWarmup = own && own->onWarmup;
    lap.onRepeat = own && own->onRepeat;
    lap.lap = own ? own->lap : 0;
    lap.warmupLaps = course.WarmupLaps;
    lap.reps = course.Reps;
    lap.laps = course.Laps;

    // The position in this table is the HudLines::Item number used to look up showItem, so the
    // entries must stay in the order of that enum. A new entry also needs the array size and the
    // loop bound below raised.
    const std::pair<const char*, std::string> items[10] = {
        {showing(HudLines::Pace) ? "Pace:" : "Speed:", speedText},
        {"Time:", mv2::world::RideTimeText(time, frame.timer->newData)},
        {"Distance:", mv2::world::DistanceText(shownDistance, metric, showing(HudLines::Meters))},
        {intervalCourse && lap.onWarmup ? "Lap(warmup):" : "Lap:", mv2::world::LapText(lap)},
        {"HR:", mv2::world::AverageValueText(game->HeartRate, game->HeartRateAverage)},
        {game->Sport == kRowing ? "Stroke Rate:" : "Cadence:",
         mv2::world::AverageValueText(game->Cadence, game->CadenceAverage)},
        {"Watts:", mv2::world::AverageValueText(game->Power, game->PowerAverage)},
        {"Gear:", mv2::world::GearText(game->Gear)},
        {"Grade:", mv2::world::GradeText(grade)},
        {"Altitude:", mv2::world::AltitudeText(altitude)},
    };
    std::vector<EIHudLine> lines;
    for (int item = 0; item < 10; ++item) {
        if (!showing(static_cast<HudLines::Item>(item))) continue;
        const auto& [label, value] = items[item];
        // Rows count from 1 and close up over hidden items: with only items 0, 1 and 4 shown, they
        // get rows 1, 2 and 3. Without riders the values are empty but the rows remain, so the
        // panel is measured the same.
        lines.push_back({static_cast<int>(lines.size()) + 1, label, frame.ridersExist ? value : std::string()});
    }
    return lines;
}

void EI2D::DrawHud(const EIHudFrame& frame, float speed, float distance, float grade, float altitude,
                   const int32_t* trainingEffect) {
    const _GameStruct* game = MV2Game::GetGameData();
    // The steps use the timer, canvas and brush without testing them again, so this check has to
    // come before the painter is built.
    if (!frame.timer || !game || !canvas_ || !brush) return;
    HudPainter hud(*this, frame, *game);
    const bool exhibitLayout = game->HUDMode == 3;
    if (game->HUDMode == 0) hud.framePieces();
    // Steps the exhibit before the 2D states and canvas are set up. The kardosaScreen test further
    // down therefore sees any change of screen made in this same call.
    if (exhibitLayout && frame.exhibit) frame.exhibit->AdvanceAndDrawScreens(*this, frame, speed, distance);
    Set2DRenderStates();
    // Paired with the pop near the end. The code between must not return early, or the identity
    // transform would stay on the canvas stack.
    canvas_->push();
    canvas_->setIdentity();
    if (exhibitLayout && kardosaScreen != 7 && frame.exhibit) frame.exhibit->DrawTextLines(*this, frame, speed);
    if (game->HUDMode == 1 && !frame.CountingDown()) DrawElevationProfile();
    hud.pauseAndFrameRate();
    // Must come before statistics(), so that the shading lies under the text.
    hud.panelBand();
    hud.calibrationOrBanner();
    hud.statistics(speed, distance, grade, altitude);
    hud.gearBanner();
    hud.raceCountdown();
    hud.equipment();
    hud.trainingEffect(trainingEffect);
    hud.bannerGeometry();
    hud.flags();
    hud.debugLines();
    DrawRiderList(frame);
    canvas_->pop();
    // Comes after the pop, outside the display's own transform, and last, so the video goes over
    // what was drawn before it.
    if (exhibitLayout && frame.exhibit) frame.exhibit->DrawVideo(*this, frame);
}
