#pragma once

#include "platform/scene/vector.h"

#include <span>

class EIBike;
class EIPedestrian;
class EITrafficCar;

namespace mv2::scene {
class World;
}

namespace mv2::riders {

// The course world's passes over its traffic, each in the order it keeps. Entries of
// the lists may be null.

// Every frame: each walker's update, then each car's; then for every car its step of
// the ring's order, its gap to the car ahead and, rider by rider until one stops it,
// the riders in its way. A car in lane 2 passes a rider who does not steer freely as
// if the rider were not there.
void MoveAmbientObjects(float dt, scene::World* world, scene::V3d cameraPosition,
                        std::span<EIPedestrian* const> walkers, std::span<EITrafficCar* const> cars,
                        std::span<EIBike* const> bikes);

// Every physics step, after the physics world's step: the first car that touches a
// rider who is neither crashed nor another computer's crashes that rider, and no
// further car is tested in this step; every car before it keeps its body by the
// riders near it.
void CollideCarsWithRiders(std::span<EITrafficCar* const> cars, std::span<EIBike* const> bikes);

}  // namespace mv2::riders
