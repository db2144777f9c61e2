// The choice of the next clip by sport and situation, and the riders' sounds.
#include "engine/riders/ei_bike.h"

void EIBike::ChooseAnimation(float dt, float /*workingSpeed*/) { drinkClock += dt; }

void EIBike::AnimateAfterMotion(float /*dt*/) {}

void EIBike::PlayRiderSounds() {}

bool EIBike::HasClip(int index) const {
    if (index < 0 || index >= vehicleAnimCount || vehicleAnims.empty()) return false;
    // With all clips in one file that file's animation holds every clip.
    const std::size_t slot = vehicleAnimFiles == 0 ? 0 : static_cast<std::size_t>(index);
    return slot < vehicleAnims.size() && vehicleAnims[slot] != nullptr;
}
