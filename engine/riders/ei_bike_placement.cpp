// Start lanes and rows, resets, placing a rider ahead of another, riding by
// itself, and the distances and speed others read.
#include "engine/core/course_data_struct.h"
#include "engine/core/game_struct.h"
#include "engine/core/global_data_struct.h"
#include "engine/core/ride_history.h"
#include "engine/riders/bike_services.h"
#include "engine/riders/ei_bike.h"
#include "engine/riders/rider_random.h"
#include "engine/world/frame_helpers.h"

#include <algorithm>

namespace {

// Side offsets (ft) and lanes of the start places, by slot.
struct StartPlace {
    float offset;
    int lane;
};
// Slots repeat every four, so slot 5 takes the second entry. The lane numbers carry the same sign
// as the offsets, one lane for each 2.2 ft here.
constexpr StartPlace kCyclingPlaces[] = {{0, 0}, {-2.2f, -1}, {2.2f, 1}, {4.4f, 2}};
constexpr StartPlace kRunningPlaces[] = {{0, 0}, {-1.8f, -1}, {1.8f, 1}, {3.6f, 2}};
constexpr StartPlace kPaddlingPlaces[] = {{0, 0}, {-4, -1}, {4, 1}, {8, 2}, {-8, -2}, {12, 3}, {-12, -3}, {16, 4}};
constexpr StartPlace kShellPlaces[] = {{0, 0}, {-12, -1}, {12, 1}, {-24, -2}, {24, 2}, {-36, -3}};
constexpr float kPedalCarOffsets[] = {0, -3, 3, 6};

// Feet of travel in 4 s at 1 mph.
constexpr float kFourSecondsPerMph = 5.866667f;

}  // namespace

// Sets the side offset and, for most sports, the lane, but touches courseDistance only for rows
// behind the first and for the second skater. A caller that wants the first row at zero must clear
// courseDistance beforehand, as RestartAtStart does.
void EIBike::SetStartLane() {
    const int i = std::max(bikeIndex, 0);
    const auto place = [&](const StartPlace& p) {
        lateralOffset = p.offset;
        lane = targetLane = p.lane;
    };
    const bool skater = vehicleKind == VehicleKind::SpeedSkater;
    const bool shell = vehicleKind == VehicleKind::RowingShell;
    switch (sport) {
        case 0: place(kCyclingPlaces[i % 4]); break;
        case 1: place(skater ? StartPlace{0, 0} : kRunningPlaces[i % 4]); break;
        case 2:
            // Other vehicle kinds in this sport keep the offset and lane they already have.
            if (shell)
                place(kShellPlaces[i % 6]);
            else if (vehicleKind == VehicleKind::Kayak || vehicleKind == VehicleKind::SurfSki)
                place(kPaddlingPlaces[i % 8]);
            break;
        case 3: lateralOffset = kPedalCarOffsets[i % 4]; break;
        default: break;
    }

    // Start rows behind the first, every other row shifted sideways.
    if (skater) {
        if (i == 1 && courseData) courseDistance = courseData->Length / 2;  // the far side of the oval
        return;
    }
    // Cyclist in slot 5: r is 1, so the offset becomes -2.2 + 1.1 = -1.1 ft and the course
    // distance -8 ft. Slot 9 has r = 2, stays unshifted and stands at -16 ft.
    const auto row = [&](int perRow, float shift, float depth) {
        const int r = i / perRow;
        if (r % 2 == 1) lateralOffset += shift;
        courseDistance = -depth * static_cast<float>(r);
    };
    if (shell && i > 5)
        row(6, 6, 16);
    else if (sport != 2 && i > 3)
        row(4, 1.1f, 8);
    else if (sport == 2 && !shell && i >= 8)
        row(8, 2, 16);
}

float EIBike::CourseLength() const { return EIBikeServices::Get().GetCourseLength(bikeIndex); }

// A slot outside the course's list, or a missing course, counts as not reversed.
bool EIBike::ReversedOnCourse() const {
    return courseData && bikeIndex >= 0 && bikeIndex < static_cast<int>(courseData->ReverseDirection.size()) &&
           courseData->ReverseDirection[bikeIndex];
}

// Moves only the vehicle; a caller that needs the rider model along must call SyncRiderToVehicle
// afterwards, as PlaceAtStart does. Returns false, without grounding the vehicle, when it has no
// frame or the spline placement fails.
bool EIBike::PutOnSpline(float distance, bool reverse) {
    if (!vehicleClump || !vehicleClump->frame()) return false;
    if (!mv2::world::PositionFrameOnSpline(vehicleClump->frame(), spline, CourseLength(), distance, 0, reverse, true))
        return false;
    PlaceOnGround(0, true);
    return true;
}

void EIBike::PlaceOnGround(float heightOffset, bool tilt) {
    if (!vehicleClump || !vehicleClump->frame()) return;
    mv2::world::PlaceFrameOnGround(vehicleClump->frame(), world, heightOffset, tilt);
    // The wheel centres are read from world matrices, so this has to follow the ground placement
    // or the spheres would stay at the old spot.
    for (int i = 0; i < 4; ++i)
        if (wheelFrames[i]) wheelSpheres[i].center = wheelFrames[i]->ltm().pos;
}

void EIBike::SyncRiderToVehicle() {
    if (!riderClump || !riderClump->frame() || !vehicleClump || !vehicleClump->frame()) return;
    // This copies the local matrix, not the world one, so the two models coincide only while their
    // frames share a parent space.
    riderClump->frame()->matrix() = vehicleClump->frame()->matrix();
    riderClump->frame()->updateObjects();
}

void EIBike::PlaceAtStart(const float* startDistance) {
    if (!game || !world || !spline || !startDistance || !vehicleClump) return;
    // Asking for the camera target can turn or move the rider's frame, so it comes before the
    // placement; SyncRiderToVehicle then overwrites whatever it did to that frame.
    if (controlMode == BikeControlMode::OwnRider) GetCameraTarget(0);
    const bool reverse = vehicleKind == VehicleKind::RowingShell && !ReversedOnCourse();
    if (!mv2::world::PositionFrameOnSpline(vehicleClump->frame(), spline, CourseLength(), *startDistance, 0, reverse,
                                           true))
        return;
    PlaceOnGround(0, true);
    SyncRiderToVehicle();
}

// A distance above -1 replaces the lap and free-steering distances; -1 or less keeps them. Only
// above -0.99 is the vehicle also put on the spline, so passing -1 resets the rider's state
// without moving it along the course.
void EIBike::ResetToDistance(float distance) {
    ReleaseRagdoll();
    crashed = false;
    animRestart = true;
    const auto firstClip = [](mv2::scene::HAnimHierarchy* h, const std::vector<mv2::scene::AnimClipPtr>& clips) {
        if (!h) return;
        if (!clips.empty() && clips[0]) h->setCurrentAnim(clips[0]);
        h->setCurrentTime(0);
    };
    firstClip(riderHierarchy.get(), riderAnims);
    firstClip(vehicleHierarchy.get(), vehicleAnims);
    firstClip(handlebarsHierarchy.get(), handlebarsAnims);

    animDecided = false;
    animIndex = requestedAnim = 0;
    speed = steerAngle = crashClock = bandTargetSpeed = lateralOffset = 0;
    lane = targetLane = 0;
    passTarget = -1;
    bandPush = bandHold = false;

    if (distance > -1) lapDistance = freeSteerDistance = distance;
    const float start = game ? game->StartFeet : 0;
    // The comparison is exact: the ridden distance is cleared only when the rider stands precisely
    // at the start distance, and a reset anywhere else keeps it.
    if ((freeSteering ? freeSteerDistance : lapDistance) == start) rideDistance = 0;
    TakeWarmupOrRepeatSpline();

    const bool skater = vehicleKind == VehicleKind::SpeedSkater;
    // A network rider at lap distance 0 restarts too, even when the game's start lies elsewhere.
    if (lapDistance == start || (controlMode == BikeControlMode::Network && lapDistance == 0)) RestartAtStart();

    const float length = CourseLength();
    // Whole laps are kept while the place within the lap comes from lapDistance. With a length of
    // 1000, a course distance of 2500 and a lap distance of 100, removed reaches 2000 and the
    // result is 2100. The length check keeps the loop from running forever on a zero length.
    if (length > 0 && courseDistance > length) {
        float removed = 0;
        while (courseDistance > length) courseDistance -= length, removed += length;
        courseDistance = lapDistance + removed;
    }
    // The second skater goes to the half-lap point whatever distance was asked for, so this must
    // follow the restart and the lap handling above.
    if (skater && bikeIndex == 1) {
        freeSteerDistance = rideDistance;
        courseDistance = lapDistance = EIBikeServices::Get().GetCourseLength(1) / 2;
    }
    SetUpDrinkClock();
    physicsPending = true;

    if (distance > -0.99f) {
        const bool reverse = vehicleKind == VehicleKind::RowingShell && !freeSteering && !ReversedOnCourse();
        PutOnSpline(freeSteering ? freeSteerDistance : lapDistance, reverse);
    }
}

// On a course with warm-up and repetition sections: the section the course distance lies in.
void EIBike::TakeWarmupOrRepeatSpline() {
    const EIBikeServices& services = EIBikeServices::Get();
    if (!game || !game->HasWarmupAndRep || !services.GetWarmupSpline() || !services.GetRepSpline()) return;
    // With 2 warm-up laps of 1000, a course distance of exactly 2000 is still warm-up; anything
    // beyond is repetition.
    const bool repeat = courseDistance > static_cast<float>(game->WarmupLaps) * game->WarmupLength;
    onWarmup = !repeat;
    onRepeat = repeat;
    // The length is written to the shared game structure, not to this rider alone.
    game->Length = repeat ? game->RepLength : game->WarmupLength;
    spline = repeat ? services.GetRepSpline() : services.GetWarmupSpline();
    splineChanged = true;
}

// A reset at the start: the start place again, the finish and laps cleared.
void EIBike::RestartAtStart() {
    const float start = game ? game->StartFeet : 0;
    // SetStartLane reports the row through courseDistance, so the old value is set aside and added
    // back below. A cyclist in slot 5 with 3000 ft behind it gets -8 from the row and ends at
    // 2992. Clamping at zero keeps an earlier row's -8 from being counted twice.
    const float ridden = std::max(courseDistance, 0.0f);
    courseDistance = 0;
    if (!(EIBikeServices::Get().OnlineRaceRunning() && start != 0)) SetStartLane();
    // The second skater's half-lap start is a position, not distance ridden, so it stays out of
    // the ride.
    rideDistance = vehicleKind == VehicleKind::SpeedSkater ? 0 : courseDistance;
    lapDistance += courseDistance;
    freeSteerDistance += courseDistance;
    courseDistance += ridden;
    finishTime = 0;
    lap = 1;
    if (controlMode == BikeControlMode::OwnRider && game) {
        game->HeartRateSum = game->CadenceSum = game->PowerSum = 0;
        game->HeartRateCount = game->CadenceCount = game->PowerCount = 0;
    }
    if (history) history->SetStartDistance(start);
}

void EIBike::SetUpDrinkClock() {
    const int minutes = DrinkMinutes();
    // The own rider, and a negative number of minutes, start at 0. For others 10 minutes asks for
    // a random value below 300, which spreads the riders' clocks.
    drinkClock = controlMode == BikeControlMode::OwnRider || minutes < 0
                     ? 0
                     : static_cast<float>(mv2::riders::RiderRandom::Get().Below(minutes * 30));
}

void EIBike::PlaceAheadOf(const EIBike* other) {
    if (!other) return;
    // At 15 mph the lead is 15 * 5.866667, or 88 ft.
    const float ahead = other->speed * kFourSecondsPerMph;
    const float start = ahead + (other->freeSteering ? other->freeSteerDistance : other->lapDistance);
    // The start must be moved before the reset: ResetToDistance then finds the lap distance equal
    // to it and treats this as a fresh start, clearing the ride, lap and finish time.
    if (game) game->StartFeet = start;
    lapDistance = courseDistance = rideDistance = 0;
    ResetToDistance(start);
    // Replaces the row offset the restart put in. If the other rider is at 2500 ft with an 88 ft
    // lead on a 1000 ft course, courseDistance becomes 2588 and lapDistance wraps to 588.
    courseDistance = lapDistance = other->courseDistance + ahead;
    const float length = CourseLength();
    if (length > 0)
        while (lapDistance > length) lapDistance -= length;
}

void EIBike::SetAutoRide(bool on) {
    // A repeated switch-on must not get past here, or the saved distances would be overwritten
    // with ones covered during the automatic ride.
    if (autoRide == on) return;
    autoRide = on;
    if (on) {
        autoRideSpeed = mv2::riders::AutoRideSpeedFor(vehicleKind);
        savedLapDistance = lapDistance;
        savedCourseDistance = courseDistance;
        savedRideDistance = rideDistance;
        return;
    }
    autoRideSpeed = 0;
    lapDistance = savedLapDistance;
    courseDistance = savedCourseDistance;
    rideDistance = savedRideDistance;
    PutOnSpline(lapDistance, vehicleKind == VehicleKind::RowingShell && !ReversedOnCourse());
}

float EIBike::GetCourseDistance() const {
    if (freeSteering) return freeSteerDistance;
    if (vehicleKind == VehicleKind::SpeedSkater && bikeIndex == 1 && game) {
        // The second skater started on the far side of the oval.
        const float d = lapDistance - game->Length / 2;
        // On an oval of 400, the start at 200 reads as 0, and a lap distance of 50 gives -150,
        // which wraps to 250.
        return d < 0 ? d + game->Length : d;
    }
    return lapDistance;
}

void EIBike::HoldSessionDistance(bool on) {
    // Only the first switch-on takes the distance; repeating it keeps the held value.
    if (on && !sessionHeld) heldSessionDistance = rideDistance;
    sessionHeld = on;
}

float EIBike::GetSpeed() const {
    const _GlobalDataStruct* global = EIBikeServices::Get().GlobalData();
    // In this mode the speed reported is the one received from outside, which NetworkSpeed does
    // not alter.
    return global && global->PelotonMode ? externalSpeed : speed;
}

void EIBike::SaveHistory(const char* fileName, float raceTime) {
    if (!history || !fileName) return;
    const EIBike* own = game ? EIBikeServices::Get().GetBike(game->OwnSlot) : nullptr;
    // Until the own rider has a finish time, the history is saved with the distance ridden so far
    // and the caller's race time.
    if (own && own->finishTime > 0)
        history->Save(fileName, finishDistance, finishTime, freeSteering);
    else
        history->Save(fileName, rideDistance, raceTime, freeSteering);
}
