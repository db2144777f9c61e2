// The peloton's hold on a rider: where the formation puts it and the speed it hands in.
#include "engine/riders/ei_bike.h"

void EIBike::SetFormationPosition(float distance, float lateral, int formationLane, float formationSpeed) {
    lapDistance = courseDistance = rideDistance = distance;
    lateralOffset = lateral;
    lane = targetLane = formationLane;
    speed = formationSpeed;
}

void EIBike::SetExternalSpeed(float v) {
    externalSpeed = v;
    if (controlMode == BikeControlMode::BySpeed) speed = v;
}
