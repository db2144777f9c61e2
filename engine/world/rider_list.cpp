/*
 * Lays out and draws the on-screen list of riders: finished riders with their result and place,
 * the others with their gap. Each draw builds the rows afresh through a short-lived RiderList,
 * which first settles the width of the name column and then walks the slots in order, giving each
 * row the next position. What must outlast a frame, the column width and the blink times, is kept
 * in the EI2D layer, so laying out the list also changes the layer.
 */
#include "engine/core/mv2_game.h"
#include "engine/world/ei2d.h"
#include "engine/world/hud_formats.h"
#include "engine/world/hud_text.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

using mv2::ui2d::Justify;
using mv2::world::DrawShadowedText;
using mv2::world::TextBox;

// Values of controlMode that the list tells apart. A rider with any other value is left out when a
// multiplayer race lists live riders only.
constexpr int kNetworkRider = 5;
constexpr int kOwnRider = 0;
constexpr uint64_t kLateShownMs = 400;   // a lagging rider's row shows this long
constexpr uint64_t kLateHiddenMs = 100;  // and then hides this long
// Used when the game has no global or personal data. RiderList keeps references, so these must
// outlive it.
const _GlobalDataStruct kNoGlobal{};
const _PersonalDataStruct kNoPersonal{};

// A lagging network rider's row blinks; every other row shows.
bool rowVisibleNow(EI2D& layer, int slot, bool late, uint64_t now) {
    const auto i = static_cast<std::size_t>(slot);
    // Clearing both times makes the next late spell start from the beginning, with the row hidden.
    if (!late) {
        layer.rowShownSince[i] = layer.rowHiddenSince[i] = 0;
        layer.rowVisible[i] = true;
        return true;
    }
    // A hidden time of 0 means the blinking has not begun, so the row hides at once. For a rider
    // late from 1000 ms and drawn every millisecond, the row returns at 1101, since the wait must
    // be exceeded, and hides again at 1502.
    if (layer.rowHiddenSince[i] == 0) {
        layer.rowVisible[i] = false;
        layer.rowHiddenSince[i] = now;
    } else if (layer.rowVisible[i] && now - layer.rowShownSince[i] > kLateShownMs) {
        layer.rowVisible[i] = false;
        layer.rowHiddenSince[i] = now;
    } else if (!layer.rowVisible[i] && now - layer.rowHiddenSince[i] > kLateHiddenMs) {
        layer.rowVisible[i] = true;
        layer.rowShownSince[i] = now;
    }
    return layer.rowVisible[i];
}

// One pass of the list: the records it reads and the row it is at.
class RiderList {
public:
    RiderList(EI2D& layer, const EIHudFrame& frame, const _GameStruct& game)
        : l_(layer),
          frame_(frame),
          game_(game),
          global_(MV2Game::GetGlobalData() ? *MV2Game::GetGlobalData() : kNoGlobal),
          personal_(MV2Game::GetInstance() && MV2Game::GetInstance()->PersonalData
                        ? *MV2Game::GetInstance()->PersonalData
                        : kNoPersonal),
          W_(static_cast<float>(layer.screenWidth)),
          H_(static_cast<float>(layer.screenHeight)) {
        // The distance both row builders take off the screen height before they stack rows. The
        // second form scales 100 pixels of a 600-pixel screen, so a height of 1080 gives 180, plus
        // the font height and 20. Multiplying before dividing keeps the integer result from losing
        // precision.
        base_ = game.HUDMode == 1 ? static_cast<float>(layer.profileHeight) + layer.largeHeight
                                  : static_cast<float>(layer.screenHeight * 100 / 600) + layer.largeHeight + 20;
    }

    void measureNames();
    std::vector<EIRiderListRow> layOut();

private:
    // Shown at all: in a race of live riders only, the own rider and network riders.
    bool listed(const EIHudRider& rider) const {
        return !(frame_.multiplayer && personal_.LiveOnlyInLeaderBoard && rider.controlMode != kNetworkRider &&
                 rider.controlMode != kOwnRider);
    }
    int placeOf(int slot, const EIHudRider& rider) const;
    EIRiderListRow finishedRow(int slot, const EIHudRider& rider, bool visible);
    EIRiderListRow ridingRow(int slot, const EIHudRider& rider, bool visible);
    // Without a font every width is 0, so measureNames stores 0 and measures again on the next
    // pass.
    float width(const std::string& text) const {
        return l_.largeFont ? l_.largeFont->stringWidth(text, l_.largeHeight) : 0;
    }
    bool timedRace() const { return game_.RaceTime >= 1; }

    // References to the caller's and the game's records, not copies: the object is meant for one
    // layout call and must not be kept.
    EI2D& l_;
    const EIHudFrame& frame_;
    const _GameStruct& game_;
    const _GlobalDataStruct& global_;
    const _PersonalDataStruct& personal_;
    const float W_, H_;
    float base_ = 0;
    // Rows placed so far, finished and riding together. It sets the vertical position and is
    // compared with the row limit.
    int row_ = 0;
};

void RiderList::measureNames() {
    // Zero means not measured yet. A width once found is kept over later frames, so the column
    // does not shift as riders change; setting it to 0 gets the names measured again.
    if (l_.nameColumnWidth != 0) return;
    float widest = width("ME");
    int names = 0;
    for (int slot = 0; slot < EIHudFrame::kSlots; ++slot) {
        // Stops after as many names as the list may have rows; a limit of 0 or less means no
        // limit.
        if (personal_.NumInLeaderBoard > 0 && names >= personal_.NumInLeaderBoard) break;
        const EIHudRider* rider = frame_.Rider(slot);
        // The own rider is shown as "ME", whose width is already the starting value.
        if (!rider || rider->name.empty() || rider->controlMode == kOwnRider) continue;
        if (frame_.multiplayer && personal_.LiveOnlyInLeaderBoard && rider->controlMode != kNetworkRider) continue;
        widest = std::max(widest, width(rider->name));
        ++names;
    }
    l_.nameColumnWidth = widest;
}

int RiderList::placeOf(int slot, const EIHudRider& rider) const {
    int better = 0;
    for (int other = 0; other < EIHudFrame::kSlots; ++other) {
        const EIHudRider* o = frame_.Rider(other);
        // A finish time of 0 marks a rider still under way. All slots are compared, so a finisher
        // whom the live-only setting keeps off the list still counts for the places of others.
        if (other == slot || !o || o->finishTime == 0) continue;
        // Without a race time the quicker finish wins, with one the longer distance.
        if (timedRace() ? o->finishDistance > rider.finishDistance : o->finishTime < rider.finishTime) ++better;
    }
    // Only strictly better finishers count, so equal results share a place: times of 100, 100 and
    // 120 give places 1, 1 and 3.
    return better + 1;
}

EIRiderListRow RiderList::finishedRow(int slot, const EIHudRider& rider, bool visible) {
    EIRiderListRow row;
    row.slot = slot;
    row.visible = visible;
    row.label = mv2::world::FormatText("%s: ", rider.controlMode == kOwnRider ? "ME" : rider.name.c_str());
    row.value = mv2::world::FinishText(rider.finishTime, rider.finishDistance, timedRace(), game_.MetricUnits,
                                       placeOf(slot, rider));
    const float y = H_ - static_cast<float>(row_ + 1) * l_.largeHeight - base_;
    // The two boxes leave a gap of 10 pixels around the middle: at a width of 800 the label ends
    // at 395 and the value starts at 405. DrawRiderList aligns both texts towards that gap.
    row.labelBox = {0, y, W_ / 2 - 5, l_.largeHeight};
    row.valueBox = {W_ / 2 + 5, y, W_ / 2 - 5, l_.largeHeight};
    row.labelColour = row.valueColour = l_.RiderColour(slot);
    ++row_;
    return row;
}

EIRiderListRow RiderList::ridingRow(int slot, const EIHudRider& rider, bool visible) {
    const bool ownRider = rider.controlMode == kOwnRider;
    EIRiderListRow row;
    row.slot = slot;
    row.visible = visible;
    // The own rider gets no gap text, so the value stays empty unless the debug text below fills
    // it.
    if (ownRider) {
        row.label = "ME";
    } else {
        row.label = rider.name;
        const bool waitingNetworkRider =
            rider.controlMode == kNetworkRider && rider.sessionDistance == 0 && !rider.hostMachine;
        // A network rider who has covered no distance and is not the host shows the device in use
        // instead of a gap.
        row.value = waitingNetworkRider ? mv2::world::FormatText(": using %s", rider.deviceShortName.c_str())
                                        : mv2::world::GapText(rider.gap, game_.MetricUnits);
    }
    if (game_.DebugDisplay && frame_.multiplayer) {
        if (rider.controlMode == kNetworkRider)
            row.value += mv2::world::NetworkRiderDebugText(rider.latency, rider.updateAge, rider.offsetDistance,
                                                           rider.speed, rider.netToggle);
        else if (ownRider)
            row.value += mv2::world::OwnRiderDebugText(rider.lapDistance, rider.totalDistance, rider.sessionDistance);
    }
    const float column = l_.nameColumnWidth;
    const float y = H_ - static_cast<float>(row_) * l_.largeHeight - base_;
    // Uses the width from measureNames, which must have run first. A column of 120 gives a label
    // box 130 wide and a value that starts at 140.
    row.labelBox = {0, y, column + 10, l_.largeHeight};
    row.valueBox = {column + 20, y, W_ - (column + 10), l_.largeHeight};
    row.labelColour = l_.RiderColour(slot);
    // A gap of exactly 0 counts as green.
    row.valueColour = rider.gap >= 0 ? l_.colourGreen : l_.colourRed;
    ++row_;
    return row;
}

std::vector<EIRiderListRow> RiderList::layOut() {
    std::vector<EIRiderListRow> rows;
    const uint64_t now = frame_.clockMs;
    // kSlots bounds the frame's rider slots and NumBikes the riders in this game; the smaller one
    // ends the walk.
    for (int slot = 0; slot < EIHudFrame::kSlots && slot < game_.NumBikes; ++slot) {
        const EIHudRider* rider = frame_.Rider(slot);
        if (!rider || !listed(*rider)) continue;
        // A row that is blinked out is still laid out and takes its position, so the rows after it
        // do not jump. The call also moves the blink times on, so it must run once per rider and
        // frame.
        const bool visible = rowVisibleNow(l_, slot, frame_.multiplayer && rider->late, now);
        if (rider->finishTime > 0) {
            rows.push_back(finishedRow(slot, *rider, visible));
            continue;
        }
        // Finished riders were handled above, so a spectator sees just their rows.
        if (global_.GSSpectator) continue;
        // A rider without a name has nothing to show.
        if (rider->controlMode != kOwnRider && rider->name.empty()) continue;
        rows.push_back(ridingRow(slot, *rider, visible));
        // Finished rows already placed count towards the limit: with a limit of 3 and two
        // finishers in earlier slots, one riding row is added before the list ends.
        if (personal_.NumInLeaderBoard > 0 && row_ >= personal_.NumInLeaderBoard) break;
    }
    return rows;
}

}  // namespace

mv2::scene::RGBA EI2D::RiderColour(int slot) const {
    const _GlobalDataStruct* global = MV2Game::GetGlobalData();
    const bool kardosa = global && global->KardosaMode;
    // Colours repeat every ten slots. Adding 10 before the second remainder brings negative slots
    // into range: -1 becomes 9, and 12 becomes 2. KardosaMode only exchanges the colours of slots
    // 1 to 3.
    switch (((slot % 10) + 10) % 10) {
        case 0: return colourRed;
        case 1: return kardosa ? colourBlue : colourGreen;
        case 2: return kardosa ? colourYellow : colourBlue;
        case 3: return kardosa ? colourGreen : colourYellow;
        case 4: return colourWhite;
        case 5: return colourOrange;
        case 6: return colourPurple;
        case 7: return colourCyan;
        case 8: return colourRose;
        default: return colourWhite;
    }
}

std::vector<EIRiderListRow> EI2D::LayOutRiderList(const EIHudFrame& frame) {
    const _GameStruct* game = MV2Game::GetGameData();
    // Without game data or riders, or in a HUDMode other than 0 and 1, the list is empty and the
    // layer's blink times and column width stay untouched.
    if (!game || !frame.ridersExist || (game->HUDMode != 0 && game->HUDMode != 1)) return {};
    RiderList list(*this, frame, *game);
    list.measureNames();
    return list.layOut();
}

void EI2D::DrawRiderList(const EIHudFrame& frame) {
    // Returning before the layout means the blink times do not advance while there is nothing to
    // draw with.
    if (!canvas_ || !brush) return;
    for (const EIRiderListRow& row : LayOutRiderList(frame)) {
        if (!row.visible) continue;
        DrawShadowedText(*this, largeFont, largeHeight, row.label, row.labelBox, Justify::Right, row.labelColour);
        DrawShadowedText(*this, largeFont, largeHeight, row.value, row.valueBox, Justify::Left, row.valueColour);
    }
}
