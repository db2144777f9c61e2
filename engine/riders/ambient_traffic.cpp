/*
 * Moves a course's walkers and cars and makes the cars react to riders. The frame pass finishes
 * all Update calls before it handles path order, gaps and obstacles, so those steps start from
 * cars already moved in this frame. The physics pass ends either at the first new crash or with a
 * body sync for each car present.
 */
#include "engine/riders/ambient_traffic.h"

#include "engine/riders/ei_bike.h"
#include "engine/riders/pedestrian.h"
#include "engine/riders/traffic_car.h"

#include <algorithm>

namespace mv2::riders {

void MoveAmbientObjects(float dt, scene::World* world, scene::V3d cameraPosition,
                        std::span<EIPedestrian* const> walkers, std::span<EITrafficCar* const> cars,
                        std::span<EIBike* const> bikes) {
    for (std::size_t i = 0; i < std::max(walkers.size(), cars.size()); ++i) {
        if (i < walkers.size() && walkers[i]) walkers[i]->Update(dt, world, cameraPosition);
        if (i < cars.size() && cars[i]) cars[i]->Update(dt, world, cameraPosition);
    }
    for (EITrafficCar* car : cars) {
        if (!car) continue;
        car->UpdatePathOrder();
        car->KeepGapToVehicleAhead(dt);
        for (const EIBike* bike : bikes) {
            if (!bike) continue;
            const scene::V3d at = bike->GetPosition();
            const bool seen = car->lane != 2 || bike->freeSteering;
            if (car->CheckObstacleAhead(seen ? &at : nullptr)) break;
        }
    }
}

void CollideCarsWithRiders(std::span<EITrafficCar* const> cars, std::span<EIBike* const> bikes) {
    for (EITrafficCar* car : cars) {
        if (!car) continue;
        EIBike* hit = car->CollideWithBikes(bikes);
        // A touched rider who has already crashed or is in Network mode does not end the loop:
        // that car still gets its body sync.
        if (hit && !hit->crashed && hit->controlMode != BikeControlMode::Network) {
            hit->StartCrash();
            return;
        }
        car->SyncPhysicsBody(bikes);
    }
}

}  // namespace mv2::riders
