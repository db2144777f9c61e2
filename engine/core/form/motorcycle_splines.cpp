/*
 * Places a motorcycle for the start and, while it follows a rider, turns the rider's total
 * distance into a distance on the current section. MotorcycleStartPlace only reads the course and
 * the motorcycle. MotorcycleDistanceOnSection also changes the motorcycle's path, length and
 * distance when the rider is on another spline.
 */
#include "engine/core/form/motorcycle_splines.h"

#include "engine/core/mv2_game.h"
#include "engine/riders/ei_bike.h"
#include "engine/world/course_splines.h"
#include "engine/world/scene_object.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace mv2::core {
namespace {

constexpr float kPlacedAhead = 10.0f;

bool hasSections(const _GameStruct& game) { return game.HasWarmupAndRep && game.WarmupSpline && game.RepSpline; }

// Whole laps of `length` in `distance`, at most `most` (none on a course of no length).
float completedLaps(float distance, float length, float most) {
    // A course length of zero or below never reaches the division.
    if (!(length > 0) || !(distance > 0)) return 0;
    return std::min(std::floor(distance / length), most);
}

}  // namespace

MotorcyclePlace MotorcycleStartPlace(const MV2Game& engine, const EISceneObject& motorcycle, int ownSlot) {
    const _GameStruct& game = *engine.GameData;
    MotorcyclePlace place{motorcycle.path, motorcycle.pathLength, game.StartFeet + kPlacedAhead, 0};
    if (hasSections(game)) {
        place.spline = game.WarmupSpline.get();
        place.length = game.WarmupLength;
    } else if (engine.CourseData && engine.GetBikeSplineIndex(ownSlot) % 2 == 1) {
        place.offset = mv2::world::ReverseOffsetAt(engine.CourseData->ReverseOffset, place.distance);
    }
    return place;
}

std::optional<float> MotorcycleDistanceOnSection(EISceneObject& motorcycle, const EIBike& rider,
                                                 const _GameStruct& game) {
    if (!hasSections(game) || (rider.spline != game.WarmupSpline.get() && rider.spline != game.RepSpline.get()))
        return std::nullopt;
    const bool onRepeat = rider.spline == game.RepSpline.get();
    // The distance is set only on a change of spline, so later calls on the same spline leave the
    // motorcycle's own progress alone.
    if (motorcycle.path != rider.spline) {
        motorcycle.path = rider.spline;
        motorcycle.pathLength = onRepeat ? game.RepLength : game.WarmupLength;
        motorcycle.pathDistance = rider.GetCourseDistance() + EISceneObject::kLeadAhead;
    }
    // With two warm-up laps of 1000 ft and a repetition of 400 ft, a total of 2900 ft loses 2000
    // ft here. On the repetition spline the remaining 900 ft then lose two repetitions, which
    // gives 100 ft.
    const float warmupLaps = static_cast<float>(std::max(game.WarmupLaps, 0));
    float distance =
        rider.courseDistance - completedLaps(rider.courseDistance, game.WarmupLength, warmupLaps) * game.WarmupLength;
    if (onRepeat)
        distance -= completedLaps(distance, game.RepLength, std::numeric_limits<float>::max()) * game.RepLength;
    return distance;
}

}  // namespace mv2::core
