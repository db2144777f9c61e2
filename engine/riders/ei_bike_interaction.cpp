// Riders of one race noticing each other after every rider has moved: contacts
// that crash or bounce, looking back at a rider closing in, the user's drafting
// factor, and lane changes to pass the rider in front.
#include "engine/core/course_data_struct.h"
#include "engine/core/equipment_struct.h"
#include "engine/core/game_struct.h"
#include "engine/core/sound_slots.h"
#include "engine/riders/bike_services.h"
#include "engine/riders/collision_queries.h"
#include "engine/riders/course_distances.h"
#include "engine/riders/drafting.h"
#include "engine/riders/ei_bike.h"
#include "engine/riders/frame_turns.h"
#include "engine/riders/rider_random.h"
#include "engine/world/frame_helpers.h"
#include "engine/world/spline_helpers.h"
#include "platform/physics/world.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

using mv2::riders::Flattened;
using mv2::scene::Frame;
using mv2::scene::V3d;

namespace {

constexpr int kCrashSoundSlot = 7;
constexpr float kContactRange = 10;           // ft between two vehicles before their bodies are tested
constexpr float kAlongCourseApart = 15;       // ft along the course: closer riders of one road never touch here
constexpr float kLookBackRange = 10;          // ft
constexpr float kHeadOnFreeSteering = 0.94f;  // heading dots below these crash
constexpr float kHeadOnOnSpline = 0.7f;
constexpr int kPassingClipStand = 3, kPassingClipStanding = 4, kPassingClipSit = 5;
constexpr int kLookBackRightClip = 6, kLookBackLeftClip = 7;
constexpr int kPedallingClip = 2;
constexpr float kNoClearance = 100;          // ft: larger than any clearance worth passing for
constexpr float kBehindOnOtherSpline = 100;  // ft: a rider on another section counts this far ahead
constexpr int kCourseWithSwappedPassSide = 7;
constexpr float kLookAheadStep = 5;  // ft between the spline points that tell the course's bend
constexpr int kLookAheadPoints = 5;
constexpr int kMostLookAheadPoints = 200;  // a straight course never bends: stop looking 1000 ft on

// The courses whose roads cross, where riders far apart along the course can meet.
bool roadsCross(int courseIndex) { return courseIndex == 8 || courseIndex == 12; }

const Frame* vehicleFrameOf(const EIBike& bike) { return bike.vehicleClump ? bike.vehicleClump->frame() : nullptr; }

}  // namespace

float EIBike::InteractionSpeed() const { return speed > 0 ? speed : autoRideSpeed; }

void EIBike::InteractWithRiders(EIBike* const* riders, int count, float raceTime) {
    riderCount = count;
    if (!riders) return;
    CollideWithRiders(riders, count);
    if (freeSteering) {
        // Steering freely there are no lanes to pass in; a factor measured before
        // must not go on lowering the grade.
        draftFactor = 0;
        drafting = false;
        return;
    }
    LookBack(riders, count, raceTime);
    DraftAndPass(riders, count);
}

// Cyclists that touch: a head-on contact crashes them, a glancing one steers the
// other rider aside; with the equipment's crash angle set a free-steering user
// bounces off instead.
void EIBike::CollideWithRiders(EIBike* const* riders, int count) {
    if (sport != 0 || !vehicleBody || !physicsWorld || !(InteractionSpeed() > 0)) return;
    const Frame* own = vehicleFrameOf(*this);
    if (!own) return;
    EIBikeServices& services = EIBikeServices::Get();
    const _EquipmentStruct* equipment = services.EquipmentData();
    const bool crashAngle = equipment && equipment->CrashAngle != 0;
    const int courseIndex = game ? game->CourseID : -1;

    for (int j = 0; j < count; ++j) {
        EIBike* other = riders[j];
        if (!other || other == this) continue;
        if (!freeSteering && !other->freeSteering) {
            if (std::fabs(lapDistance - other->lapDistance) < kAlongCourseApart) continue;
            if (!roadsCross(courseIndex)) continue;
        }
        if (controlMode != BikeControlMode::OwnRider && other->controlMode != BikeControlMode::OwnRider) continue;
        if (crashed) return;
        const Frame* theirs = vehicleFrameOf(*other);
        if (!theirs || !other->vehicleBody) continue;
        if (mv2::world::FrameDistanceSquared(own, theirs->ltm().pos, 4) >= kContactRange * kContactRange) {
            physicsWorld->freezeBody(*vehicleBody);
            continue;
        }
        physicsWorld->unfreezeBody(*vehicleBody);
        mv2::riders::CollisionHits contacts;
        mv2::riders::CollideBodies(*physicsWorld, vehicleBody, other->vehicleBody, contacts);
        if (contacts.count == 0) continue;

        if (other->crashed) {
            if (controlMode != BikeControlMode::Pacer && !crashAngle) StartCrash();
            continue;
        }
        const float h = dot(Flattened(own->ltm().at), Flattened(theirs->ltm().at));
        if (h >= (freeSteering ? kHeadOnFreeSteering : kHeadOnOnSpline)) {
            other->SteerAwayFrom(this);
            continue;
        }
        const bool bounce = controlMode != BikeControlMode::Pacer && freeSteering && crashAngle;
        if (controlMode != BikeControlMode::Pacer && !bounce && !crashAngle) StartCrash();
        if (other->controlMode != BikeControlMode::Network && other->controlMode != BikeControlMode::Pacer &&
            !crashAngle)
            other->StartCrash();
        if (bounce) BounceOff(*other, h);
    }
}

// Turns away from the other rider by the angle between the two headings plus 10
// degrees, and steps aside by the sine of that angle.
void EIBike::BounceOff(const EIBike& other, float headingDot) {
    SoundPlaySlot(kCrashSoundSlot, 0);
    Frame* own = vehicleClump ? vehicleClump->frame() : nullptr;
    const Frame* theirs = vehicleFrameOf(other);
    if (!own || !theirs) return;
    const float between = mv2::scene::radToDeg(std::acos(std::clamp(headingDot, -1.0f, 1.0f)));
    const V3d fromOther = Flattened(own->ltm().pos - theirs->ltm().pos);
    const bool onTheirRight = dot(Flattened(theirs->ltm().right), fromOther) > 0;
    const float a = onTheirRight ? between + 10 : -between - 10;
    mv2::riders::TurnAboutWorldUp(*own, a);
    const float aside = std::fabs(std::sin(mv2::scene::degToRad(a)));
    mv2::riders::MoveAlong(*own, own->matrix().right, a >= 0 ? aside : -aside);
    own->updateObjects();
}

// A pedalling cyclist looks back at a rider closing in from behind, then not again
// for 8 to 11 s.
void EIBike::LookBack(EIBike* const* riders, int count, float raceTime) {
    const float v = InteractionSpeed();
    if (sport != 0 || animIndex != kPedallingClip || !(v > 0)) return;
    if (!(raceTime - lookBackTime > static_cast<float>(lookBackInterval))) return;
    const Frame* own = vehicleFrameOf(*this);
    if (!own) return;
    for (int j = 0; j < count; ++j) {
        const EIBike* other = riders[j];
        if (!other || other == this || !(other->InteractionSpeed() + 0.15f > v)) continue;
        const Frame* theirs = vehicleFrameOf(*other);
        if (!theirs) continue;
        if (mv2::world::FrameDistanceSquared(own, theirs->ltm().pos, 6) >= kLookBackRange * kLookBackRange) continue;
        const V3d toThem = Flattened(theirs->ltm().pos - own->ltm().pos);
        if (!(dot(toThem, own->ltm().at) < 0)) continue;
        const int clip = dot(toThem, own->ltm().right) <= 0 ? kLookBackRightClip : kLookBackLeftClip;
        if (HasClip(clip)) requestedAnim = clip;
        lookBackTime = raceTime;
        lookBackInterval = 8 + mv2::riders::RiderRandom::Get().Below(4);
        return;
    }
}

// The user's drafting factor behind the riders ahead, and the pass of the nearest
// rider in front that this rider closes on in its lane.
void EIBike::DraftAndPass(EIBike* const* riders, int count) {
    draftFactor = 0;
    drafting = false;
    const float v = InteractionSpeed();
    const float length = CourseLength();
    const bool draftingOn =
        controlMode == BikeControlMode::OwnRider && v > mv2::riders::kLowestDraftingSpeed && game && game->Drafting;
    bool first = true;
    bool reach = false;
    float best = kNoClearance;
    float sideDot = 0;
    bool sideKnown = false;

    for (int j = 0; j < count; ++j) {
        EIBike* other = riders[j];
        if (!other || other == this) continue;
        const float u = other->InteractionSpeed();
        const float dv = std::fabs(v - u);
        float x = other->lapDistance;
        if (other->onWarmup != onWarmup || other->onRepeat != onRepeat) x = lapDistance + kBehindOnOtherSpline;
        if (x - riderLength < 0) x += length;
        if (!(x > lapDistance)) continue;  // only riders ahead shelter or are passed

        if (draftingOn && (!game->LiveDraftingOnly || other->controlMode == BikeControlMode::Network)) {
            const float gap = x - lapDistance;
            if (gap >= 1 && gap < v) {
                drafting = true;
                draftFactor = std::max(draftFactor, mv2::riders::DraftFactorAt(gap, v));
            }
        }

        if (first && v < u) continue;
        const float clearance = lapDistance + 2 * dv + riderLength - x;
        if (clearance < 0) continue;
        reach = true;
        if (clearance >= best || (other->lane != lane && other->targetLane != lane)) continue;
        best = clearance;
        if (sport == 0 && animIndex == kPedallingClip && passTarget < 0 && vehicleAnimCount > kPassingClipStand &&
            HasClip(kPassingClipStand))
            requestedAnim = kPassingClipStand;
        passTarget = j;
        passTargetBike = other;
        targetLane = lane;

        switch (PassSideFor()) {
            case 0:
                lane -= 1;
                laneDirection = 1;
                break;
            case 1:
                lane += 1;
                laneDirection = -1;
                break;
            case 2:
            case 3: {
                if (!sideKnown) sideDot = CourseSideAhead(), sideKnown = true;
                const bool lower = (sideDot >= 0) == (PassSideFor() == 2);
                lane += lower ? -1 : 1;
                break;
            }
            default: break;
        }
        first = false;
        j = -1;  // look at every rider again from the new lane
    }

    if (passTarget >= 0) laneOffset = static_cast<float>(std::abs(lane)) * laneWidth;
    if (!reach) EndPassUnlessAlongside(riders, count, v);
}

// The course's pass side; on the course whose sections run both ways it swaps with
// the direction the slot rides.
int EIBike::PassSideFor() const {
    int p = passSideSetting;
    if (!game || game->CourseID != kCourseWithSwappedPassSide || (p != 0 && p != 1) || !courseData) return p;
    const auto flag = [&](const auto& flags) {
        return bikeIndex >= 0 && bikeIndex < static_cast<int>(flags.size()) && flags[bikeIndex];
    };
    const bool reverse = flag(courseData->ReverseDirection);
    const bool turnAround = flag(courseData->TurnAround);
    const float current = game->Length;
    if ((reverse && !turnAround) || (reverse && turnAround && current > lapDistance) ||
        (!reverse && turnAround && lapDistance > current))
        p = 1 - p;
    return p;
}

// Which way the course bends ahead: the dot of this rider's right axis with the
// direction to the spline 25 ft on (further while that point lies straight ahead).
float EIBike::CourseSideAhead() const {
    const Frame* own = vehicleFrameOf(*this);
    const float warmupTotal = game ? static_cast<float>(game->WarmupLaps) * game->WarmupLength : 0;
    const float length = CourseLength();
    const float wrap = length - warmupTotal > 0 ? length - warmupTotal : length;
    if (!own || !spline || !(length > 0)) return 0;
    mv2::world::RiderCourse course;
    course.courseSpline = spline;
    course.courseLength = length;
    const V3d position = own->ltm().pos;
    float side = 0;
    for (int k = 1; k <= kMostLookAheadPoints; ++k) {
        float d = lapDistance + kLookAheadStep * static_cast<float>(k);
        mv2::riders::WrapDown(d, wrap);
        V3d point = position;
        mv2::world::GetPositionOnSpline(course, d, point, false, false);
        point.y = position.y;
        side = dot(own->ltm().right, point - position);
        if (k >= kLookAheadPoints && side != 0) break;
    }
    return side;
}

// With nobody in reach ahead the pass ends once no rider is alongside; the lane
// stays where the pass took the rider.
void EIBike::EndPassUnlessAlongside(EIBike* const* riders, int count, float v) {
    float y = lapDistance;
    mv2::riders::WrapUp(y, CourseLength());
    for (int j = 0; j < count; ++j) {
        const EIBike* other = riders[j];
        if (!other || other == this) continue;
        const float x = other->lapDistance;
        if (x > y - riderLength && y > x - (riderLength + (v - other->InteractionSpeed()))) return;
    }
    if (sport == 0 && animIndex == kPassingClipStanding && vehicleAnimCount > kPassingClipSit &&
        HasClip(kPassingClipSit))
        requestedAnim = kPassingClipSit;
    passTarget = -1;
    laneOffset = 0;
    laneDirection = 0;
    passTargetBike = nullptr;
}
