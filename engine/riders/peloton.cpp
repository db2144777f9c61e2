// The peloton's formation: slots, riders placed at them, and the swaps by which a
// faster rider behind overtakes the rider in front.
#include "engine/riders/peloton.h"

#include "engine/core/frame_timer.h"
#include "engine/core/global_data_struct.h"
#include "engine/riders/bike_services.h"
#include "engine/riders/ei_bike.h"
#include "engine/riders/rider_random.h"
#include "engine/world/frame_helpers.h"
#include "platform/clock/clock.h"
#include "platform/physics/world.h"
#include "platform/scene/spline.h"

#include <algorithm>
#include <cmath>

namespace {

// Keeps each rider's place as a numbered slot behind a moving formation point, plus offsets that
// grow and shrink while riders change places. Update advances the distances from the bikes'
// speeds, moves every swap on by a frame and then hands each bike its new position. A swap is
// queued with room being made ahead of it, its two riders move once the lane is clear, they trade
// slots, and the others close up before the swap is forgotten. These stages share pendingSwaps_,
// swapLanes_ and slotMoves_, and their order within Update matters.
constexpr float kFeetPerSecondPerMph = 1.4666667f;
constexpr float kFrameTimeWithoutTimer = 0.001f;
constexpr float kStep = 4.2f;          // ft between the staggered rows, whatever the row spacing
constexpr float kSwapSpeedMargin = 1;  // mph a rider behind must be faster to swap
constexpr int kHoldSpreadMs = 700;     // a rider making room waits up to this long
constexpr float kCameraAimAhead = 10;  // ft: the camera frame looks this far along the course
constexpr float kRegroupStep = 2;      // mph/s of the demo's regrouping
constexpr float kAttackMargin = 2;     // mph of the demo's attack
constexpr int kMaxBikes = 32;

// A slot as multiples of the 4.2 ft step and of the row spacing behind the leader.
struct SlotShape {
    // Distance behind the leader comes from steps and rows, side offset from column. In both
    // tables row equals steps plus rows, and the swap code relies on it to tell which riders are
    // level in the formation.
    int steps, rows, column, row;
};
// The one-sided layout's columns are multiplied by its side.
constexpr SlotShape kOneSided[EIPeloton::kSlotCount] = {
    {0, 0, 0, 0}, {1, 0, 1, 1}, {0, 1, 0, 1}, {2, 0, 2, 2}, {1, 1, 1, 2}, {0, 2, 0, 2}, {3, 0, 3, 3}, {2, 1, 2, 3},
    {1, 2, 1, 3}, {0, 3, 0, 3}, {3, 1, 3, 4}, {2, 2, 2, 4}, {1, 3, 1, 4}, {0, 4, 0, 4}, {1, 4, 1, 5}, {0, 5, 0, 5},
};
// Side slots come in mirrored pairs, columns 1 and -1 or 2 and -2. Slot numbers are the keys of
// riders_ and of the swap table below, so reordering entries here means renumbering that table.
constexpr SlotShape kSymmetric[EIPeloton::kSlotCount] = {
    {0, 0, 0, 0}, {1, 0, 1, 1}, {1, 0, -1, 1}, {0, 1, 0, 1}, {2, 0, 2, 2},  {2, 0, -2, 2}, {1, 1, 1, 2}, {1, 1, -1, 2},
    {0, 2, 0, 2}, {2, 1, 2, 3}, {2, 1, -2, 3}, {1, 2, 1, 3}, {1, 2, -1, 3}, {0, 3, 0, 3},  {1, 3, 1, 4}, {1, 3, -1, 4},
};

// The symmetric layout's swaps: row of the front slot, front slot, back slot, in the
// order they are tried.
struct SwapCandidate {
    int row, front, back;
};
// The first pair that qualifies is taken and the search ends, so swaps near the front win over
// those further back.
constexpr SwapCandidate kSymmetricSwaps[] = {
    {0, 0, 1}, {0, 0, 2}, {1, 1, 3},  {1, 2, 3},  {1, 3, 4},   {1, 3, 5},   {2, 4, 6},   {2, 5, 7},   {2, 6, 8},
    {2, 7, 8}, {2, 8, 9}, {2, 8, 10}, {3, 9, 11}, {3, 10, 12}, {3, 11, 13}, {3, 12, 13}, {3, 13, 14}, {3, 13, 15},
};

// Column 0 gives 0, so a rider in the centre line counts as being on neither side.
int sign(int v) { return (v > 0) - (v < 0); }

mv2::riders::RiderRandom& riderRandom() { return mv2::riders::RiderRandom::Get(); }

}  // namespace

// Sport 0 gets rows 6 ft apart and columns 2 ft apart. Other sports get 0 for both, which leaves
// just the 4.2 ft steps between slots and no side offset. The spacing must be set before
// BuildSlots, which works it into the slot distances.
EIPeloton::EIPeloton(const PelotonSetup& setup) : setup_(setup) {
    const bool bike = setup_.sport == 0;
    rowSpacing_ = bike ? 6.0f : 0.0f;
    columnSpacing_ = bike ? 2.0f : 0.0f;
    BuildSlots(setup_.passSide);

    cameraFrame_ = mv2::scene::Frame::create();
    if (setup_.physicsWorld) {
        cameraBody_ = setup_.physicsWorld->createBody(mv2::physics::Shape::sphere(4, 4, 4));
        if (cameraBody_) {
            cameraBody_->setAutoFreeze(false);
            setup_.physicsWorld->freezeBody(*cameraBody_);
        }
    }
    if (!setup_.cameraConfig.empty()) ReadCameraConfig(setup_.cameraConfig);
}

EIPeloton::~EIPeloton() {
    // The body goes back to the world that made it, so that world has to outlive the peloton.
    if (cameraBody_ && setup_.physicsWorld) setup_.physicsWorld->destroyBody(cameraBody_);
}

// Side 0 puts the columns on the positive side, 1 on the negative, and any other value picks the
// symmetric layout. One-sided slot 4 has one step and one row: with 6 ft rows it lies 4.2 + 6 =
// 10.2 ft back, at column 1 or -1.
void EIPeloton::BuildSlots(int passSide) {
    oneSided_ = passSide == 0 || passSide == 1;
    const int side = passSide == 1 ? -1 : 1;
    for (int i = 0; i < kSlotCount; ++i) {
        const SlotShape& s = oneSided_ ? kOneSided[i] : kSymmetric[i];
        const float back = -(kStep * static_cast<float>(s.steps) + rowSpacing_ * static_cast<float>(s.rows));
        // Negating a zero sum gives minus zero, which is stored as plain 0.
        slots_[i] = {i, back == 0 ? 0.0f : back, oneSided_ ? s.column * side : s.column, s.row};
    }
}

std::int64_t EIPeloton::NowMs() const {
    const mv2::Clock& clock = setup_.clock ? *setup_.clock : mv2::SystemClock::Instance();
    return static_cast<std::int64_t>(clock.microseconds() / 1000);
}

// An unknown slot gives -1, which matches no real row.
float EIPeloton::RowOf(int slot) const {
    const auto it = slots_.find(slot);
    return it == slots_.end() ? -1.0f : static_cast<float>(it->second.row);
}

// The place along the course is the slot's distance plus the group's, plus moveOffset from a swap
// under way and forwardOffset from making room. The caller must have checked that rider.bike is
// not null.
void EIPeloton::PlaceRider(const PelotonRider& rider, const PelotonSlot& slot) const {
    rider.bike->SetFormationPosition(slot.distanceBack + formationDistance_ + rider.moveOffset + rider.forwardOffset,
                                     static_cast<float>(slot.column) * columnSpacing_ + rider.lateralOffset,
                                     slot.column, groupSpeed_ + rider.speedOffset);
}

// The new rider takes the next free number, so the keys of riders_ run from 0 without gaps.
// Starting travelled at the group's distance keeps a latecomer from looking far behind when swaps
// are judged. Riders beyond the last slot are kept but not placed.
void EIPeloton::AddRider(int bikeIndex, EIBike* bike) {
    const int k = static_cast<int>(riders_.size());
    PelotonRider& rider = riders_[k];
    rider = {};
    rider.bikeIndex = bikeIndex;
    rider.bike = bike;
    rider.travelled = formationDistance_;
    const auto slot = slots_.find(k);
    if (slot != slots_.end() && bike) {
        bike->SetFormationPosition(slot->second.distanceBack + formationDistance_,
                                   static_cast<float>(slot->second.column) * columnSpacing_, slot->second.column,
                                   groupSpeed_);
    }
    ChooseCameraFocusRow();
}

void EIPeloton::RemoveRider(int bikeIndex) {
    auto it = std::find_if(riders_.begin(), riders_.end(),
                           [&](const auto& entry) { return entry.second.bikeIndex == bikeIndex; });
    if (it == riders_.end()) return;
    // Everyone behind moves up one number to keep the keys without gaps: removing slot 2 of five
    // copies 3 to 2 and 4 to 3, then drops the last entry.
    for (auto next = std::next(it); next != riders_.end(); ++next) riders_[next->first - 1] = next->second;
    riders_.erase(std::prev(riders_.end()));
    ChooseCameraFocusRow();
}

// The larger the group, the further back the camera's focus: ten riders in the one-sided layout
// give slot 1 and -6 ft. The offset is the focus slot's row times the row spacing, so the two must
// change together. With more riders than slots the last choice stays.
void EIPeloton::ChooseCameraFocusRow() {
    const int n = static_cast<int>(riders_.size());
    if (n > kSlotCount) return;
    const float rs = rowSpacing_;
    if (oneSided_) {
        if (n <= 5)
            focusSlot_ = 0, focusDistanceOffset_ = 0;
        else if (n <= 13)
            focusSlot_ = 1, focusDistanceOffset_ = -rs;
        else
            focusSlot_ = 3, focusDistanceOffset_ = -2 * rs;
    } else {
        if (n <= 8)
            focusSlot_ = 0, focusDistanceOffset_ = 0;
        else if (n <= 14)
            focusSlot_ = 3, focusDistanceOffset_ = -rs;
        else
            focusSlot_ = 8, focusDistanceOffset_ = -2 * rs;
    }
}

// Falls back to bike 0 when nobody holds the focus slot.
int EIPeloton::GetFocusRiderIndex() const {
    const auto it = riders_.find(focusSlot_);
    return it == riders_.end() ? 0 : it->second.bikeIndex;
}

void EIPeloton::Update(const FrameTimer* timer) {
    const float dt = timer ? timer->frameDelta : kFrameTimeWithoutTimer;
    if (setup_.global && setup_.global->PelotonDemo) UpdateSpeeds(dt);

    const EIBikeServices& services = EIBikeServices::Get();
    float sum = 0;
    int count = 0;
    for (int i = 0; i < kMaxBikes; ++i)
        if (const EIBike* bike = services.GetBike(i)) sum += bike->GetSpeed(), ++count;
    // The average covers every bike the services know, not just those in riders_, and is 0 when
    // there are none.
    groupSpeed_ = count > 0 ? sum / static_cast<float>(count) : 0.0f;

    for (auto& [slot, rider] : riders_) {
        if (!rider.bike) continue;
        rider.speed = rider.bike->GetSpeed();
        // Each rider's own distance is summed from its own speed, apart from the group's.
        // QueueNewSwap compares these sums to see who has earned a place further forward.
        rider.travelled += rider.speed * dt * kFeetPerSecondPerMph;
    }
    formationDistance_ += groupSpeed_ * dt * kFeetPerSecondPerMph;
    cameraDistance_ += groupSpeed_ * dt * kFeetPerSecondPerMph;

    // CheckSwapLanes decides which lanes are open before UpdateRowOffsets moves anyone along them.
    // ProcessSwaps trades the slots of moves that ended in the previous frame, and the placing
    // below then sees the new slot and the cleared offset together, so the bike does not jump.
    CheckSwapLanes();
    ProcessSwaps();
    UpdateRowOffsets(dt);
    PlaceCameraFrame();

    for (const auto& [number, rider] : riders_) {
        const auto slot = slots_.find(number);
        if (slot == slots_.end()) continue;
        if (!rider.bike) break;
        PlaceRider(rider, slot->second);
    }
    UpdateDynamicCamera(timer ? timer->raceTime : 0, dt);
}

// The frame the peloton camera looks from: on bike 0's spline ahead of the group, on
// the ground, looking along the course.
void EIPeloton::PlaceCameraFrame() {
    if (riders_.empty()) return;
    const EIBikeServices& services = EIBikeServices::Get();
    const EIBike* first = services.GetBike(0);
    const mv2::scene::Spline* spline = first ? first->spline : nullptr;
    const float length = services.GetCourseLength(0);
    // Written as a negation so that a zero or NaN length is refused before the division further
    // down.
    if (!spline || !(length > 0)) return;
    float distance = focusDistanceOffset_ + cameraDistance_ + riders_.begin()->second.forwardOffset;
    if (!mv2::world::PositionFrameOnSpline(cameraFrame_.get(), spline, length, distance, 0, false, true)) return;
    mv2::world::PlaceFrameOnGround(cameraFrame_.get(), setup_.ground, 0, false);
    distance += kCameraAimAhead;
    while (distance > length) distance -= length;
    // The spline is asked for a fraction of its length, so the aim point wraps at the end of the
    // course: 4,995 ft of 5,000 becomes 5,005, then 5 ft, or 0.001.
    const auto ahead = spline->findPosition(mv2::scene::SplinePath::Smooth, distance / length);
    const mv2::scene::V3d up{0, 1, 0};
    if (ahead) mv2::world::FrameLookAt(cameraFrame_.get(), *ahead, true, &up);
}

void EIPeloton::ResetCamera() {
    cameraOffset_ = push_ = {};
    cameraStart_ = heldElapsed_ = 0;
    hold_ = holdTaken_ = false;
    // The riders' distances are rewound with the group's and the camera's, because they are
    // compared with and added to one another.
    for (auto& [slot, rider] : riders_) rider.travelled = 0;
    formationDistance_ = cameraDistance_ = 0;
}

// The demo's riders: they regroup at 16 mph first; then the attack key sends the last
// rider past the one before it.
void EIPeloton::UpdateSpeeds(float dt) {
    if (regrouping_) {
        bool below = false;
        const EIBikeServices& services = EIBikeServices::Get();
        for (int i = 0; i < kMaxBikes; ++i) {
            EIBike* bike = services.GetBike(i);
            if (!bike || bike->GetSpeed() >= regroupSpeed_) continue;
            // A bike at 13 mph needs 1.5 s to reach 16 at 2 mph/s. Bikes already at the regroup
            // speed are left alone and do not hold up the end of the regrouping.
            const float v = std::min(regroupSpeed_, bike->GetSpeed() + kRegroupStep * dt);
            bike->SetExternalSpeed(v);
            below = below || v < regroupSpeed_;
        }
        regrouping_ = below;
    } else if (setup_.global && setup_.global->PelotonRegroup && riders_.size() >= 2) {
        // The last rider is given 2 mph more than the one before it, above the 1 mph that a swap
        // demands. If it is already faster, nothing is changed.
        const PelotonRider& last = std::prev(riders_.end())->second;
        const PelotonRider& before = std::prev(riders_.end(), 2)->second;
        if (last.bike && before.bike && before.bike->GetSpeed() >= last.bike->GetSpeed())
            last.bike->SetExternalSpeed(before.bike->GetSpeed() + kAttackMargin);
    }
    // Cleared in every call, so a key press during the regrouping is dropped and not saved for
    // later.
    if (setup_.global) setup_.global->PelotonRegroup = false;
}

void EIPeloton::Hold(int slot) {
    if (slot < 0 || slot >= static_cast<int>(holdUntil_.size())) return;
    const std::int64_t now = NowMs();
    startedAt_[static_cast<std::size_t>(slot)] = now;
    // The wait is drawn anew on each call, from 0 to 699 ms, so riders do not all set off at once.
    holdUntil_[static_cast<std::size_t>(slot)] = now + riderRandom().Below(kHoldSpreadMs);
}

void EIPeloton::ClearHold(int slot) {
    if (slot < 0 || slot >= static_cast<int>(holdUntil_.size())) return;
    startedAt_[static_cast<std::size_t>(slot)] = holdUntil_[static_cast<std::size_t>(slot)] = 0;
}

bool EIPeloton::Held(int slot) const {
    return slot >= 0 && slot < static_cast<int>(holdUntil_.size()) &&
           NowMs() < holdUntil_[static_cast<std::size_t>(slot)];
}

// Records the pair under the front slot's number, with the lane closed until CheckSwapLanes opens
// it. Each of the two moves starts at its own slot and aims at the other's.
void EIPeloton::QueueSwap(int front, int back) {
    const auto f = slots_.find(front), b = slots_.find(back);
    if (f == slots_.end() || b == slots_.end()) return;
    pendingSwaps_[front] = back;
    swapLanes_[front] = {false, front, back};
    const PelotonSlot& fs = f->second;
    const PelotonSlot& bs = b->second;
    slotMoves_[front] = {true, fs.distanceBack, fs.column, fs.distanceBack, fs.column, bs.distanceBack, bs.column};
    slotMoves_[back] = {true, bs.distanceBack, bs.column, bs.distanceBack, bs.column, fs.distanceBack, fs.column};
    // The riders ahead of the back slot make room, each after a wait of its own.
    for (auto& [slot, rider] : riders_) {
        // When the lead changes, just the leader rides up a row to open the gap. Otherwise every
        // rider ahead of the back slot does so except the front one of the pair, whose place is
        // being taken.
        const bool makesRoom = front == 0 ? slot == 0 : slot < back && slot != front;
        if (!makesRoom) continue;
        ++rider.rowsAhead;
        Hold(slot);
    }
}

void EIPeloton::ProcessSwaps() {
    // QueueNewSwap steps past the first rider without looking, so it must not run on an empty
    // group.
    if (riders_.size() < 2) return;
    CarryOutSwaps();
    QueueNewSwap();
}

// Swaps whose two moves are done: the riders change slots and those ahead close up.
void EIPeloton::CarryOutSwaps() {
    // The entry stays in pendingSwaps_ after the trade and keeps its slots and row busy while the
    // group closes up; CheckSwapLanes removes it.
    for (const auto& [front, back] : pendingSwaps_) {
        const auto fm = slotMoves_.find(front), bm = slotMoves_.find(back);
        if (fm == slotMoves_.end() || bm == slotMoves_.end() || !fm->second.Reached() || !bm->second.Reached())
            continue;
        PelotonSwapLane& lane = swapLanes_[front];
        // Turning the pair round marks the trade as done: lane.second now holds the key of
        // pendingSwaps_, which CheckSwapLanes looks for before it ends the swap.
        lane.first = back;
        lane.second = front;
        if (!riders_.count(front) || !riders_.count(back)) continue;
        std::swap(riders_[front], riders_[back]);
        for (const int slot : {front, back}) {
            PelotonRider& rider = riders_[slot];
            rider.moveOffset = rider.lateralOffset = 0;
            if (front == 0) {
                rider.forwardOffset = 0;
            } else {
                // Away from the lead, both riders aimed one row spacing ahead of their new slots,
                // level with the group that had moved up. Adding that row here keeps them where
                // they are when moveOffset goes to 0. The extra rowsAhead is taken off again in
                // the loop below, and they then drift back with the rest.
                rider.forwardOffset += rowSpacing_;
                ++rider.rowsAhead;
            }
        }
        for (auto& [slot, rider] : riders_) {
            if (slot > back) break;
            // Riders who made room go from 1 to 0 and fall back after a new wait. One who had not
            // moved would reach -1, so it is set to 0 and its wait is cleared.
            if (--rider.rowsAhead < 0) {
                rider.rowsAhead = 0;
                ClearHold(slot);
            } else {
                Hold(slot);
            }
        }
        // With the moves gone, the pending entry is passed over in later frames and the riders are
        // not traded a second time.
        slotMoves_.erase(front);
        slotMoves_.erase(back);
    }
}

// Queues at most one swap per call. Slots in a pending swap, and the row of its front slot, are
// closed to new ones.
void EIPeloton::QueueNewSwap() {
    std::map<int, bool> busySlots, busyRows;
    for (const auto& [front, back] : pendingSwaps_) {
        busySlots[front] = busySlots[back] = true;
        busyRows[static_cast<int>(RowOf(front))] = true;
    }
    const auto faster = [&](const PelotonRider& behind, const PelotonRider& ahead) {
        // Speed alone is not enough: a rider who was slower earlier must first make up the
        // distance. At 20.8 mph behind 20 the margin is not met either.
        return behind.speed - ahead.speed >= kSwapSpeedMargin && behind.travelled >= ahead.travelled;
    };
    if (oneSided_) {
        for (auto it = std::next(riders_.begin()); it != riders_.end(); ++it) {
            const int r = it->first, p = std::prev(it)->first;
            const auto rs = slots_.find(r), ps = slots_.find(p);
            if (rs == slots_.end() || ps == slots_.end()) continue;
            if (!faster(it->second, std::prev(it)->second) || busySlots[r] || busySlots[p]) continue;
            if (sign(rs->second.column) * sign(ps->second.column) < 0) continue;  // opposite sides
            if (busyRows[rs->second.row] || busyRows[ps->second.row] || pendingSwaps_.count(p)) continue;
            QueueSwap(p, r);
            return;
        }
        return;
    }
    for (const SwapCandidate& c : kSymmetricSwaps) {
        // Just the front slot's row is checked here, while the one-sided branch above checks the
        // rows of both riders.
        if (busySlots[c.front] || busySlots[c.back] || busyRows[c.row]) continue;
        const auto f = riders_.find(c.front), b = riders_.find(c.back);
        if (f == riders_.end() || b == riders_.end()) continue;
        if (!faster(b->second, f->second) || pendingSwaps_.count(c.front)) continue;
        QueueSwap(c.front, c.back);
        return;
    }
}

void EIPeloton::UpdateRowOffsets(float dt) {
    const float rs = rowSpacing_;
    // For 6 ft rows, fast is about 6.1 mph and slow about 0.8 mph, so at full speed a row takes
    // two thirds of a second.
    const float fast = rs / kFeetPerSecondPerMph * 1.5f, slow = rs / kFeetPerSecondPerMph * 0.2f;
    // Without rows (row spacing 0) there is no room to make: fast is 0 and no rider
    // moves forward, but the slot moves below still run.
    for (auto& [slot, rider] : riders_) {
        float v = Held(slot) ? 0.0f : fast;
        const float target = static_cast<float>(rider.rowsAhead) * rs;
        // A waiting rider has v at 0 and stays put. The exact comparison works because both
        // branches below set the offset to target itself once it is reached or passed.
        if (!(v > 0) || rider.forwardOffset == target) continue;
        // Slow at both ends of each row spacing, fastest half way.
        const float d = std::fabs(target - rider.forwardOffset);
        // The span grows to the smallest whole number of row spacings that covers d, with half its
        // middle. With 4.5 ft to go in a 6 ft span, v is 0.82 + 0.25 * 5.32, about 2.1 mph.
        float span = rs, half = rs * 0.5f;
        while (d > span) span += rs, half += rs * 0.5f;
        if (d > half)
            v = slow + (1 - d / span) * (fast - slow);
        else if (d < half)
            v = slow + (d / span) * (fast - slow);
        if (target > rider.forwardOffset) {
            // Riding forward waits until the group is faster than the extra speed; falling back
            // has no such condition.
            if (!(groupSpeed_ > v)) continue;
            // A factor from 0.8 to 1.1, drawn again in each frame, keeps riders from moving in
            // step.
            const float f = static_cast<float>(8 + riderRandom().Below(4)) * 0.1f;
            rider.forwardOffset += f * v * dt * kFeetPerSecondPerMph;
            if (rider.forwardOffset >= target) {
                rider.forwardOffset = target;
                rider.speedOffset = 0;
            } else {
                rider.speedOffset = v;
            }
        } else {
            const float f = static_cast<float>(8 + riderRandom().Below(4)) * 0.1f;
            rider.forwardOffset -= f * v * dt * kFeetPerSecondPerMph;
            if (rider.forwardOffset <= target) rider.forwardOffset = target;
            rider.speedOffset = 0;
        }
    }
    // The back rider moves first; the front one once the back one is in its place.
    for (auto& [front, lane] : swapLanes_) {
        // A lane stays closed until enough room has been made. Once the slots are traded the two
        // moves are gone, so nothing here advances while the group closes up.
        if (!lane.clear) continue;
        const auto second = slotMoves_.find(lane.second), first = slotMoves_.find(lane.first);
        if (second != slotMoves_.end() && second->second.Reached()) {
            if (first != slotMoves_.end() && !first->second.Reached()) AdvanceSlotMove(dt, lane.first, first->second);
        } else if (second != slotMoves_.end()) {
            AdvanceSlotMove(dt, lane.second, second->second);
        }
    }
}

// Moves one rider of a swap by a frame, adding to moveOffset along the course and lateralOffset
// across it. The move counts as done when both current values have been set to their targets,
// which CarryOutSwaps waits for.
void EIPeloton::AdvanceSlotMove(float dt, int slot, PelotonSlotMove& move) {
    const auto found = riders_.find(slot);
    if (found == riders_.end()) return;
    PelotonRider& rider = found->second;
    const int dcol = move.targetColumn - move.startColumn;
    float dist = move.targetDistance - move.startDistance;
    const float lateralTarget = static_cast<float>(dcol) * columnSpacing_;
    const bool adjacent = move.targetDistance >= move.startDistance && std::abs(dcol) <= 1;
    bool leader = false;
    if (move.startDistance == 0) {
        // The leader has already ridden up one row to make room, so it must drop back that much
        // more: from slot 0 to a slot 4.2 ft back, dist is -4.2 - 6 = -10.2 ft.
        dist -= rowSpacing_;
        leader = true;
    } else if (move.targetDistance != 0) {
        // The riders around have moved up a row, so this one aims a row beyond its target slot:
        // from -6 to -4.2 ft, dist is 1.8 + 6 = 7.8 ft. A rider taking the lead gets the plain
        // distance.
        dist += rowSpacing_;
    }
    // With 2 ft columns this is 4.5 ft/s, signed towards the target column.
    const float lateralSpeed = columnSpacing_ * 3 * 0.75f * (lateralTarget < 0 ? -1.0f : 1.0f);
    // Speed grows with the distance and keeps its sign. For dist 7.8 and one column, base is 23.4
    // ft/s; an adjacent move then runs at 6.1 to 11.4 ft/s, depending on the draw.
    const float base = dist * 3 / static_cast<float>(std::max(1, std::abs(dcol)));
    const float longitudinal =
        leader ? base * 0.2f
               : static_cast<float>(7 + riderRandom().Below(7)) * 0.1f * (adjacent ? 0.5f : 1.0f) * base * 0.75f;

    const bool lateralDone = move.currentColumn == move.targetColumn;
    // The leader sidesteps fully before it drops back, so that it does not fall into the rider
    // coming up behind.
    if (!leader || lateralDone) {
        rider.moveOffset += longitudinal * dt;
        if (std::fabs(rider.moveOffset) > std::fabs(dist)) {
            rider.moveOffset = dist;
            move.currentDistance = move.targetDistance;
        }
    }
    // An adjacent move sidesteps once half way along; the others at once.
    if (!lateralDone && (leader || !adjacent || std::fabs(rider.moveOffset) >= std::fabs(dist) * 0.5f)) {
        rider.lateralOffset += lateralSpeed * dt;
        if ((lateralSpeed >= 0 && rider.lateralOffset >= lateralTarget) ||
            (lateralSpeed < 0 && rider.lateralOffset <= lateralTarget)) {
            rider.lateralOffset = lateralTarget;
            move.currentColumn = move.targetColumn;
        }
    }
}

void EIPeloton::CheckSwapLanes() {
    const float rs = rowSpacing_;
    const auto inPlace = [&](const PelotonRider& r) {
        // Within half a row of the full offset is enough: with one 6 ft row to make, 3 ft will do,
        // so the swap starts before the gap is fully open.
        return static_cast<float>(r.forwardOffset) >= (static_cast<float>(r.rowsAhead) - 0.5f) * rs;
    };
    for (auto it = swapLanes_.begin(); it != swapLanes_.end(); ++it) {
        PelotonSwapLane& lane = it->second;
        const int lo = std::min(lane.first, lane.second), hi = std::max(lane.first, lane.second);
        bool finished = false;
        if (RowOf(lo) == 0) {
            if (riders_.empty()) continue;
            const PelotonRider& leader = riders_.begin()->second;
            // While the leader still has a row to make, its offset alone opens the lane. After the
            // trade the new leader has no row and no offset, which ends the swap.
            if (leader.rowsAhead >= 1)
                lane.clear = inPlace(leader);
            else if (leader.forwardOffset == 0)
                finished = true;
            else
                lane.clear = false;
        } else {
            // Looks at every rider ahead of the back slot except the front one of the pair. One
            // who is still on the way, up or back, closes the lane whatever the others do; failing
            // that, one fully back in its slot marks the swap as finished.
            bool blocked = false, settled = false;
            for (const auto& [slot, rider] : riders_) {
                if (slot >= hi) break;
                if (slot == lo) continue;
                if (rider.rowsAhead == 0 && rider.forwardOffset == 0)
                    settled = true;
                else if (rider.rowsAhead == 0 || !inPlace(rider))
                    blocked = true;
            }
            if (blocked)
                lane.clear = false;
            else if (settled)
                finished = true;
            else
                lane.clear = true;
        }
        // Before the trade lane.second is the back slot, which is no key of pendingSwaps_, so a
        // swap cannot end before its riders have changed places.
        if (finished && pendingSwaps_.count(lane.second)) {
            pendingSwaps_.erase(lane.second);
            swapLanes_.erase(it);
            // Erasing makes the iterator invalid, so the loop stops here and any other finished
            // swap waits for the next frame.
            return;
        }
    }
}
