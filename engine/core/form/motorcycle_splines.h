#pragma once

#include <optional>

class EIBike;
class EISceneObject;
class MV2Game;
struct _GameStruct;

namespace mv2::scene {
class Spline;
}

namespace mv2::core {

// Where a motorcycle first stands: 10 ft beyond the start on the spline it takes with
// the course (the user's), on a course with warm-up and repetition splines on the
// warm-up spline, and on a course the user rides in reverse beside the spline by the
// reverse lane's offset there.
struct MotorcyclePlace {
    const mv2::scene::Spline* spline = nullptr;
    float length = 0, distance = 0, offset = 0;
};
MotorcyclePlace MotorcycleStartPlace(const MV2Game& engine, const EISceneObject& motorcycle, int ownSlot);

// On a course with warm-up and repetition splines a motorcycle rides the spline of the
// rider it follows: it moves onto that spline, 15 ft beyond the rider, whenever the
// rider changes to it, and goes by the distance ridden on it (the rider's total less
// the warm-up laps done, and on the repetition spline less the repetitions done). On
// the main spline or an ordinary course there is no such distance: the rider's total
// distance serves.
std::optional<float> MotorcycleDistanceOnSection(EISceneObject& motorcycle, const EIBike& rider,
                                                 const _GameStruct& game);

}  // namespace mv2::core
