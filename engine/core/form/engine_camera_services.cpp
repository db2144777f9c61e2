/*
 * Lets the camera control reach riders, the peloton, splines and the ground through the engine
 * object. Riders and the peloton are wrapped in camera views kept inside the one service object,
 * and each view remembers which object it was made for, so it is rebuilt when a lookup finds a
 * different one. EngineCameraContext gathers the camera, these services and the engine's records
 * into the one value the camera control works on.
 */
#include "engine/core/form/engine_camera_services.h"

#include "engine/core/mv2_game.h"
#include "engine/riders/ei_bike.h"
#include "engine/world/engine_implementation.h"
#include "engine/world/frame_helpers.h"

MV2CameraControlServices& MV2CameraControlServices::Instance() {
    static MV2CameraControlServices services;
    return services;
}

mv2::world::CameraRider* MV2CameraControlServices::Rider(int slot) {
    // The slot is checked before it indexes the two arrays of 32; a slot outside 0 to 31 has no
    // rider.
    EIBike* bike = slot >= 0 && slot < kSlots ? MV2Game::GetBike(slot) : nullptr;
    if (!bike) return nullptr;
    const auto at = static_cast<std::size_t>(slot);
    // The bike's address is the test for a stale view. An empty slot returns earlier and leaves
    // its old view in place, unused until a bike is there again.
    if (bikes_[at] != bike || !riders_[at]) {
        riders_[at].emplace(*bike);
        bikes_[at] = bike;
    }
    return &*riders_[at];
}

mv2::world::CameraPeloton* MV2CameraControlServices::Peloton() {
    const MV2Game* engine = MV2Game::GetInstance();
    EIPeloton* peloton = engine ? engine->Peloton : nullptr;
    if (!peloton) return nullptr;
    if (peloton_ != peloton || !pelotonView_) {
        pelotonView_.emplace(*peloton);
        peloton_ = peloton;
    }
    return &*pelotonView_;
}

const mv2::scene::Spline* MV2CameraControlServices::SplineForBike(int slot) {
    const EIBike* bike = MV2Game::GetBike(slot);
    return bike ? bike->spline : nullptr;
}

bool MV2CameraControlServices::PlaceFrameOnGround(mv2::scene::Frame& frame) {
    const _GameStruct* game = MV2Game::GetGameData();
    const EIBike* own = game ? MV2Game::GetBike(game->OwnSlot) : nullptr;
    mv2::scene::World* world = own ? own->world : nullptr;
    // Runs only while no world is found, so the own rider's world wins and otherwise the lowest
    // slot with one decides.
    for (int slot = 0; !world && game && slot < game->NumBikes; ++slot)
        if (const EIBike* bike = MV2Game::GetBike(slot)) world = bike->world;
    return world && mv2::world::PlaceFrameOnGround(&frame, world, 0, false);
}

std::optional<mv2::world::CameraContext> EngineCameraContext(MV2Game& engine) {
    EngineImplementation* device = EngineImplementation::GetInstance();
    if (!device || !device->camera || !engine.GameData || !engine.CourseData) return std::nullopt;
    // The camera and both records are dereferenced here, which is why the test above must come
    // first.
    mv2::world::CameraContext context{*device->camera, mv2::world::CameraControlServices::Get(), *engine.GameData,
                                      *engine.CourseData};
    // The global record and the frame timer are optional: without them the context keeps its own
    // defaults for these fields.
    if (engine.GlobalData) {
        context.pelotonMode = engine.GlobalData->PelotonMode;
        context.spectator = engine.GlobalData->GSSpectator;
    }
    if (engine.FrameTimer) {
        context.clock = engine.FrameTimer->clock;
        context.frameDelta = engine.FrameTimer->frameDelta;
    }
    context.ownSpeed = engine.OwnSpeed;
    return context;
}
