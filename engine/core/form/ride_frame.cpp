// One ride frame of the render window, in the frame tick's order: the machine's
// reads, the ride's flow, the riders, the drawing and the pacing. The steps
// themselves live beside this file (ride_machine.cpp, ride_flow.cpp,
// ride_riders.cpp); this file keeps their order.

#include "engine/core/course_scripts.h"
#include "engine/core/course_triggers.h"
#include "engine/core/engine_clock.h"
#include "engine/core/engine_start_state.h"
#include "engine/core/form/course_world_access.h"
#include "engine/core/form/engine_mp_services.h"
#include "engine/core/form/form_rider_services.h"
#include "engine/core/form/movantris_form.h"
#include "engine/core/form/ride_tick.h"
#include "engine/core/mv2_game.h"
#include "engine/mp/mp_manager.h"
#include "engine/riders/ei_bike.h"
#include "engine/world/ei2d.h"
#include "engine/world/ei_camera.h"
#include "engine/world/ei_overlay.h"
#include "engine/world/engine_implementation.h"

namespace {

constexpr float kKmhPerMph = 1.609344f;
constexpr uint32_t kExhibitVideoSleepMs = 20;

EICamera* deviceCamera() {
    EngineImplementation* device = EngineImplementation::GetInstance();
    return device ? device->camera.get() : nullptr;
}

}  // namespace

namespace mv2::core {

// One set of values, created on first use, that outlives the frame: the calibration step and the
// heart rate record stay here while RideTick is built anew each time.
RideTickGlobals& rideTickGlobals() {
    static RideTickGlobals globals;
    return globals;
}

// False without global data, so a caller that has seen true may use the global pointer unchecked.
bool RideTick::Kardosa() const { return global && global->KardosaMode; }
bool RideTick::Spectator() const { return global && global->GSSpectator; }
bool RideTick::MachineConnected() const { return engine.EquipmentStatus == 0; }
bool RideTick::NoMachine() const { return engineStart().keyboardSpeed; }
int RideTick::CharStyle() const { return course ? course->CharStyle : 0; }
bool RideTick::ExhibitTimeOutScreen() const {
    if (!Kardosa()) return false;
    const EICamera* camera = deviceCamera();
    return camera && camera->layer() && camera->layer()->kardosaScreen == 6;
}
bool RideTick::OwnBikeCrashed() const {
    const EIBike* own = game.OwnSlot >= 0 ? MV2Game::GetBike(game.OwnSlot) : nullptr;
    return own && own->crashed;
}

}  // namespace mv2::core

void CMovantrisForm::RideFrame() {
    MV2Game* engine = MV2Game::GetInstance();
    _GameStruct* game = MV2Game::GetGameData();
    if (!engine || !game) return;
    // Built fresh for each frame. The records filled in below may be null, and the steps have to
    // check them.
    mv2::core::RideTick tick{*this, *engine, *game};
    tick.global = MV2Game::GetGlobalData();
    tick.equipment = MV2Game::GetEquipData();
    tick.course = MV2Game::GetCourseData();

    // The exhibit's companion video plays before the ride; the end request takes it away.
    if (tick.Kardosa() && engine->ExhibitVideo) {
        if (endRequested) {
            delete engine->ExhibitVideo;
            // Clearing the pointer lets the next frame pass this block. The end request stays set
            // and takes effect further down.
            engine->ExhibitVideo = nullptr;
        } else {
            game->DebugDisplay = debugDisplay;
            if (PrepRender()) {
                engine->Render();
                FinalizeRender(0, nullptr);
            }
        }
        mv2::core::engineClock().sleepMs(kExhibitVideoSleepMs);
        // While the video exists none of the ride's steps run.
        return;
    }
    // A course preview has loaded its files once it gets here.
    if (game->PreviewMode) {
        endRequested = true;
        return;
    }
    // Stands before the timer check, so a deferred machine start is retried even while the ride's
    // timer is not armed.
    mv2::core::RetryDeferredMachineStart(tick);
    if (!rideTimerArmed) return;

    mv2::core::RunRideStart(tick);
    // Read after RunRideStart, which can wait more than a second for a host's restart; a time
    // taken earlier would be stale for the steps below.
    tick.now = mv2::core::engineTimeMs();
    // Zero marks a ride without a measured frame. Starting from now keeps PaceFrame from taking
    // the whole clock value as elapsed time.
    if (lastFrameTime == 0) lastFrameTime = tick.now;

    if (mouseDrag && game->OwnSlot >= 0) {
        EIBike* own = MV2Game::GetBike(game->OwnSlot);
        FormRiderServices* riders = FormRiderServices::Get();
        EICamera* camera = deviceCamera();
        if (own && riders && riders->RagdollActive(*own))
            tick.grabbedBody =
                riders->DragBodyWithMouse(*own, camera ? camera->GetRwCamera() : nullptr, mouseX, mouseY);
    }

    mv2::core::ReadMachineStatistics(tick);
    mv2::core::UpdateSteeringTurn(tick);
    mv2::core::ReadMachineSpeed(tick);
    mv2::core::CoastSkatingSpeed(tick);
    // A spectator's speed is that of the first bike in slot order that is moving, or zero when all
    // stand still.
    if (tick.Spectator()) {
        speedInput = 0;
        for (int i = 0; i < game->NumBikes; ++i) {
            const EIBike* bike = MV2Game::GetBike(i);
            if (bike && bike->GetSpeed() > 0) {
                speedInput = bike->GetSpeed();
                break;
            }
        }
    }
    // Any speed ends the pause. This comes before RestartAndPauseRiders, which then takes the
    // riders off auto ride in the same frame.
    if (speedInput > 0) game->Paused = false;
    mv2::core::ReadMachineButtons(tick);
    // Follows the button reading, so a look-back press is served in the frame that read it.
    mv2::core::ServeLookBack(tick);

    // The first frame is completed even when the end has been requested. After that the times go
    // back to zero, so a following ride measures afresh, and nothing more is drawn.
    if (endRequested && !firstFrame) {
        lastSpeedRead = lastFrameTime = frameInterval = turnInterval = lastStatsRead = 0;
        return;
    }

    game->DebugDisplay = debugDisplay;
    game->DebugLODColours = courseWorldSwitch;
    game->RestartRequest = restartRequest;

    // A followed bike that no longer exists is let go before the steps below use its slot.
    if (!tick.Spectator() && game->FollowedRider > 0 && !MV2Game::GetBike(game->FollowedRider - 1))
        game->FollowedRider = 0;
    mv2::core::RestartAndPauseRiders(tick);

    auto& scriptValues = CourseScripts::Instance().values;
    if (engine->TriggerManager)
        engine->TriggerManager->ApplyPendingTrigger();
    else
        scriptValues.pendingTrigger = false;
    mv2::core::ServeAnimationRequests(tick);

    // The steps from here on work on this copy, and what they leave in it is written back to
    // speedInput and OwnSpeed after the drawing.
    tick.baseSpeed = speedInput;
    if (engine->FrameTimer && MV2Game::GetBikes()) mv2::core::UpdateRiders(tick);
    if (engine->FrameTimer && !tick.chaseFollowed && !tick.Spectator()) game->FollowedRider = 0;

    mv2::core::SetCourseAlphaTest(alphaTestSwitch);
    // FreeCamera still holds the previous frame's state, as it is updated only after the drawing,
    // so this marks just the frame in which the free camera is switched on.
    if (steeringOff && !game->FreeCamera) game->FreeCameraStarted = true;
    // Cleared only after the riders have been updated. A request raised later in the frame, as by
    // CheckInactivity, therefore lasts into the next one.
    restartRequest = false;
    if (engine->FrameTimer) engine->FrameTimer->Tick(engine->OwnSpeed, tick.newData);

    if (!noRenderResize && !noRenderSizing) {
        if (!PrepRender()) {
            const EICamera* camera = deviceCamera();
            // A failed preparation normally just skips the drawing of this frame; only a caught
            // stack overflow ends the ride.
            if (camera && camera->stackOverflowCaught) endRequested = true;
        } else {
            engine->Render();
            const float shown = game->MetricUnits ? engine->OwnSpeed * kKmhPerMph : engine->OwnSpeed;
            const bool withRecord = tick.equipment && tick.equipment->Firstbeat;
            FinalizeRender(shown, withRecord ? mv2::core::rideTickGlobals().firstBeat.data() : nullptr);
        }
    }
    if (game->FreeCameraStarted) game->FreeCameraPlaced = true;
    game->FreeCamera = steeringOff;

    if (frameInterval == 0 && tick.global && tick.global->LockFrameRate > 0)
        frameInterval = static_cast<uint64_t>(1000 / tick.global->LockFrameRate);
    engine->OwnSpeed = speedInput = tick.baseSpeed;

    mv2::core::CheckInactivity(tick);
    if (mv2::mp::MV2MPManager* manager = mv2::mp::MV2MPManager::Instance()) {
        manager->RemoveDepartedLiveBikes();
        mv2::core::SyncMultiplayerRecords();
    }
    // Stands after the frame's work, so the time that work took is taken off the sleep.
    mv2::core::PaceFrame(tick);
    mv2::core::CheckExhibitExitCode(tick);
}
