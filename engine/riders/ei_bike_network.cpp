// A rider on another computer: the live states the multiplayer manager relays,
// and the speed that pulls the local copy along toward them.
#include "engine/core/global_data_struct.h"
#include "engine/mp/game_messages.h"
#include "engine/mp/message_header.h"
#include "engine/riders/bike_services.h"
#include "engine/riders/course_distances.h"
#include "engine/riders/ei_bike.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kFeetPerSecondPerMph = 1.4666667f;
constexpr float kFeetPerMsPerMph = 0.0014666668f;
constexpr std::int64_t kStaleAfterMs = 6000;  // older states only refresh the age
constexpr float kJumpBeyond = 30;             // ft off the prediction: jump there
constexpr float kCorrectBeyond = 0.1f;        // ft off: pull through the speed

// No rider rides faster (the keyboard's ceiling is 500 mph) or farther than this; a
// state beyond either, or one that is not a number, is not a rider's.
constexpr float kFastestSpeed = 500;
constexpr float kFarthestDistance = 1.0e7f;  // ft, about 1900 miles
// Ages beyond this (ms) are all the same to a rider: far too old.
constexpr std::uint64_t kOldestAge = 1000000000;

bool plausible(float speed, float distance) {
    return std::isfinite(speed) && std::fabs(speed) <= kFastestSpeed && std::isfinite(distance) &&
           std::fabs(distance) <= kFarthestDistance;
}

}  // namespace

std::array<std::int32_t, 32>& EIBike::RelayAges() {
    static std::array<std::int32_t, 32> ages{};
    return ages;
}

void EIBike::ApplyNetworkState(const std::uint8_t* message, std::size_t length) {
    if (controlMode != BikeControlMode::Network || !message) return;
    const auto header = mv2::mp::ReadMessageHeader(message, length);
    const auto relayed = mv2::mp::ReadServerLiveState(message, length);
    if (!header || !relayed || !plausible(relayed->state.speed, relayed->state.courseDistance)) return;
    if (header->sendTime < netStamp) return;
    netStamp = header->sendTime;
    netToggle = !netToggle;

    const std::uint64_t age = std::min(relayed->ageMs, kOldestAge);
    netAge = EIBikeServices::Get().NetworkHalfPingMs() + static_cast<std::int64_t>(age);
    if (bikeIndex >= 0 && bikeIndex < static_cast<int>(RelayAges().size()))
        RelayAges()[static_cast<std::size_t>(bikeIndex)] = static_cast<std::int32_t>(age);

    if (netAge >= kStaleAfterMs || freeSteering) return;
    speed = externalSpeed = relayed->state.speed;
    const float distance = relayed->state.courseDistance;
    netTargetDistance = netAge == 0 ? distance : distance + static_cast<float>(netAge) * speed * kFeetPerMsPerMph;
}

// A rider on another computer follows its last live state: far off it jumps there,
// nearer it is pulled along through its speed.
float EIBike::NetworkSpeed(float dt, float handed, float& step, bool& moved) {
    EIBikeServices& services = EIBikeServices::Get();
    const _GlobalDataStruct* global = services.GlobalData();
    if ((global && global->PelotonMode) || services.IsMyMultiplayerSlot(bikeIndex)) return speed;

    float U = handed;
    step = dt * U * kFeetPerSecondPerMph;
    if (netTargetDistance != 0) {
        const float predicted = courseDistance + step;
        const float error = predicted - netTargetDistance;
        if (std::fabs(error) > kJumpBeyond) {
            const float delta = netTargetDistance + step - courseDistance;
            courseDistance += delta;
            rideDistance += delta;
            lapDistance += delta;
            step = delta;
            moved = true;
            lap += mv2::riders::WrapDown(lapDistance, CourseLength());
            if (lapDistance < 0) lapDistance = 0;
            netCorrection = 0;
        } else if (std::fabs(error) > kCorrectBeyond) {
            const float correction = netTargetDistance - predicted;
            U += correction * (correction >= 0 ? 0.1f : 0.05f);
            netCorrection = correction;
        }
        netTargetDistance = 0;
    }
    return U;
}
