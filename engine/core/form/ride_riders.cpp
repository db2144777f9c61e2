// The frame tick's riders pass: each rider's update with the camera work of the
// followed one, the two motorcycles, the physics step and the race places.

#include "engine/core/course_scripts.h"
#include "engine/core/form/movantris_form.h"
#include "engine/core/form/ride_places.h"
#include "engine/core/form/ride_tick.h"
#include "engine/core/mv2_game.h"
#include "engine/riders/ei_bike.h"
#include "engine/world/scene_object.h"

namespace mv2::core {
namespace {

// Shows or hides a scene object's model through its atomics' render flags.
void showSceneObject(EISceneObject& object, bool shown) {
    if (!object.clump) return;
    object.clump->forAllAtomics([shown](mv2::scene::Atomic& atomic) {
        if (shown)
            atomic.flags |= mv2::scene::atomic_flag::Render;
        else
            atomic.flags &= ~mv2::scene::atomic_flag::Render;
        return true;
    });
}

// The rider the motorcycle leads: the first slot in place 1.
const EIBike* leadingRider(const MV2Game& engine) {
    for (int i = 0; i < kRideSlots; ++i)
        if (engine.Places[i] == 1) return MV2Game::GetBike(i);
    return nullptr;
}

void moveMotorcycles(RideTick& tick) {
    MV2Game& engine = tick.engine;
    const float dt = engine.FrameTimer ? engine.FrameTimer->frameDelta : 0;
    if (EISceneObject* lead = engine.LeadMotorcycle) {
        showSceneObject(*lead, tick.course && tick.course->POV / 10 != 0);
        const EIBike* leader = leadingRider(engine);
        if (leader)
            lead->Update(dt, leader->courseDistance, leader->speed);
        else
            lead->Update(dt, 0, 0);
    }
    if (EISceneObject* kardosa = engine.KardosaMotorcycle) {
        const EIBike* own = tick.game.OwnSlot >= 0 ? MV2Game::GetBike(tick.game.OwnSlot) : nullptr;
        float distance = own ? own->courseDistance : 0;
        const float lookAhead = tick.global ? tick.global->KardosaGradeLookAheadTimeInMS * 0.001f : 0;
        if (own && lookAhead > 0) distance += lookAhead * own->speed * 1.4667f;
        showSceneObject(*kardosa, true);
        kardosa->Update(dt, distance, -1.0f);
    }
}

void rankRiders(RideTick& tick) {
    std::array<std::optional<float>, kRideSlots> distances{};
    for (int i = 0; i < kRideSlots && i < tick.game.NumBikes; ++i)
        if (const EIBike* bike = MV2Game::GetBike(i)) distances[i] = bike->rideDistance;
    int leader = -1;
    tick.engine.Places = RankRiders(distances, &leader);
    if (tick.Spectator() && leader >= 0) tick.game.FollowedRider = leader + 1;
}

}  // namespace

void UpdateRiders(RideTick& tick) {
    _GameStruct& game = tick.game;
    for (int i = 0; i < game.NumBikes; ++i) {
        if (!MV2Game::GetBike(i)) continue;
        if (game.FollowedRider == i + 1 && tick.form.UpdateFollowedRiderCamera(i, tick.grabbedBody, tick.now))
            tick.chaseFollowed = true;
    }
    moveMotorcycles(tick);
    rankRiders(tick);
}

}  // namespace mv2::core
