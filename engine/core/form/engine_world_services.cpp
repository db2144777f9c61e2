/*
 * Answers the world and drawing code's questions by looking up the engine singleton, the render
 * window and the records afresh on each call, so nothing here caches a pointer that might go stale
 * between calls. Each of the three drawing calls first rebuilds one shared snapshot, `hudFrame_`,
 * through `FillHudFrame()` and then draws from it. `RiderSessionDistance()` reads the same
 * snapshot without refilling it, so its answer is as old as the last drawing call. When the
 * engine, its timer or its video is absent, queries give an empty or false answer and commands do
 * nothing.
 */
#include "engine/core/form/engine_world_services.h"

#include "Ergolink/Ergolink.h"
#include "engine/core/course_scripts.h"
#include "engine/core/course_triggers.h"
#include "engine/core/engine_clock.h"
#include "engine/core/engine_start_state.h"
#include "engine/core/form/movantris_form.h"
#include "engine/core/form/ride_tick.h"
#include "engine/core/mv2_game.h"
#include "engine/mp/mp_manager.h"
#include "engine/riders/ei_bike.h"
#include "engine/world/animated_trees.h"
#include "engine/world/ei2d.h"
#include "engine/world/ei_overlay.h"
#include "engine/world/ei_terrain.h"
#include "engine/world/hud.h"

#include <cstring>

namespace {
// The machine that reports the rider's power ratio, pedalling efficiency and position.
constexpr int kPedallingAnalysisMachine = 39;

// What the slot's player entry says of a rider: its lateness, whether it rides on
// the host's machine, its link's latency and the short name of its machine.
void fillPlayerEntry(EIHudRider& r, int slot, const mv2::mp::MV2MPManager& manager, int sport) {
    // These two come from the slot alone, so they are filled even when the slot's record has no
    // address yet.
    r.late = manager.IsSlotLate(slot);
    r.hostMachine = IsHostPlayerSlot(slot);
    const mv2::mp::MV2PlayerRecord& entry = manager.Records()[static_cast<std::size_t>(slot)];
    // Without an address the latency and machine name keep the defaults of a fresh `EIHudRider`.
    if (entry.address == 0) return;
    r.latency = entry.ping;
    // An equipment type outside the sport's list names no machine.
    const char* device = GetDeviceShortName(sport, entry.equipmentId);
    r.deviceShortName = device ? device : "";
}

// Copies one bike into the snapshot. Two similar fields have different sources: `courseDistance`
// is what `GetCourseDistance()` returns, while `totalDistance` is the bike's `courseDistance`
// member. Swapping them would compile and show the wrong figure.
EIHudRider hudRider(const EIBike& bike, int slot, const mv2::mp::MV2MPManager* manager, int sport) {
    EIHudRider r;
    r.controlMode = static_cast<int32_t>(bike.controlMode);
    r.name = bike.riderName;
    r.position = bike.GetViewPosition();
    r.speed = bike.GetSpeed();
    r.courseDistance = bike.GetCourseDistance();
    r.sessionDistance = bike.rideDistance;
    r.lapDistance = bike.lapDistance;
    r.totalDistance = bike.courseDistance;
    r.finishTime = bike.finishTime;
    r.finishDistance = bike.finishDistance;
    r.gap = bike.gapToReference;
    r.lap = bike.lap;
    r.onWarmup = bike.onWarmup;
    r.onRepeat = bike.onRepeat;
    r.drafting = bike.drafting;
    r.draftFactor = bike.draftFactor;
    r.nearestBikeDistance = bike.nearestBikeDistance;
    r.animStateName = bike.GetAnimStateName();
    r.updateAge = static_cast<int32_t>(bike.netAge);
    r.offsetDistance = bike.netCorrection;
    r.netToggle = bike.netToggle;
    // Without a multiplayer manager the fields about lateness, host, latency and machine stay at
    // their defaults.
    if (manager) fillPlayerEntry(r, slot, *manager, sport);
    return r;
}

// The trigger script's goal message, timed by the trigger manager; the message
// holds (no fading) while the pedestrian script holds the rider at an obstacle.
void fillGoalMessage(EIHudFrame& f, ::TriggerManager* triggers) {
    const CourseScriptValues& script = CourseScripts::Instance().values;
    f.triggerManager = triggers != nullptr;
    // The script's text sits in a fixed-size array that may be full with no terminator, so the
    // length is bounded by the array size.
    f.goalText.assign(script.goalText.data(), strnlen(script.goalText.data(), script.goalText.size()));
    f.holdMessage = script.obstacleHold;
    // This points at the trigger manager's live field rather than copying it, so the snapshot must
    // not be used after that manager is gone. Refilling before each draw renews the pointer.
    f.messageStart = triggers ? &triggers->messageStart : nullptr;
    f.messageDuration = triggers ? triggers->messageDuration : 0;
}

// The debug lines of the course world: each tree type's instances attached of those
// loaded, and where the camera stood when the traffic last moved.
void fillCourseWorldLines(EIHudFrame& f, const EITerrain* terrain) {
    // The snapshot object is reused, so without this the rows would pile up with each fill. It
    // comes before the terrain check so that no old rows remain once the course is gone.
    f.counters.clear();
    f.debugCameraPosition = terrain ? terrain->debugCameraPosition : mv2::scene::V3d{0, 0, 0};
    if (!terrain) return;
    const EITerrainGlobals& counts = TerrainGlobals();
    // One index serves the tree slots and both count arrays. Empty slots are skipped, so a row's
    // place in `counters` is not its slot number: with slots 0 and 2 in use, slot 2 becomes row 1.
    for (std::size_t slot = 0; slot < terrain->treeSlots.size(); ++slot)
        if (const MV2DynaTree* tree = terrain->treeSlots[slot].get())
            f.counters.push_back({tree->name, counts.treesAttached[slot], counts.treesLoaded[slot]});
}
}  // namespace

MV2EngineWorldServices& MV2EngineWorldServices::Instance() {
    static MV2EngineWorldServices services;
    return services;
}

MV2EngineWorldServices::MV2EngineWorldServices()
    : exhibitScreens_([] {
          // The form is looked up when the callback runs, not captured, so this object may be
          // built before a render window exists and may outlive one.
          if (CMovantrisForm* form = CMovantrisForm::Current()) form->endRequested = true;
      }) {}

// True only in interface mode; an end request made outside that mode is not reported here.
bool MV2EngineWorldServices::InterfaceEnded() const {
    const CMovantrisForm* form = CMovantrisForm::Current();
    return mv2::core::engineStart().uiMode && form && form->endRequested;
}

// An empty result means there is no frame timer, which a caller can tell apart from a timer whose
// delta is zero.
std::optional<EIFrameTiming> MV2EngineWorldServices::FrameTiming() const {
    const MV2Game* engine = MV2Game::GetInstance();
    if (!engine || !engine->FrameTimer) return std::nullopt;
    return EIFrameTiming{engine->FrameTimer->frameDelta, engine->FrameTimer->framesPerSecond};
}

void MV2EngineWorldServices::ClearOwnSpeed() {
    if (MV2Game* engine = MV2Game::GetInstance()) engine->OwnSpeed = 0;
}

// The course world comes with a loaded course; the calls below are made only while
// one exists.

float MV2EngineWorldServices::FindNearestCourseDistance(EITerrain& terrain, int rider, mv2::scene::V3d point) {
    // The search is made in the ground plane: the point's height is dropped.
    return terrain.FindNearestCourseDistance(rider, point.x, point.z);
}

void MV2EngineWorldServices::PlaceFrameOnCourse(EITerrain& terrain, int slot, mv2::scene::Frame& frame, float distance,
                                                float height) {
    terrain.PlaceFrameOnCourse(slot, &frame, distance, height);
}

void MV2EngineWorldServices::RenderCourseMap(EITerrain& terrain) { terrain.RenderCourseMap(nullptr); }

void MV2EngineWorldServices::SuspendTerrainMemFileSystem(bool suspend) {
    if (MV2Game* engine = MV2Game::GetInstance(); engine && engine->Terrain)
        engine->Terrain->SuspendMemFileSystem(suspend);
}

// Empty when the last filled snapshot has no rider for the slot, which is also the case before the
// first fill.
std::optional<float> MV2EngineWorldServices::RiderSessionDistance(int slot) const {
    const EIHudRider* rider = hudFrame_.Rider(slot);
    return rider ? std::optional<float>(rider->sessionDistance) : std::nullopt;
}

void MV2EngineWorldServices::FillHudFrame() {
    const MV2Game* engine = MV2Game::GetInstance();
    const CMovantrisForm* form = CMovantrisForm::Current();
    const _GameStruct* game = MV2Game::GetGameData();
    const _GlobalDataStruct* global = MV2Game::GetGlobalData();
    EIHudFrame& f = hudFrame_;
    // Cleared first so that a timer that has gone does not leave its last values on display.
    f.timer.reset();
    if (engine && engine->FrameTimer) {
        const FrameTimer& t = *engine->FrameTimer;
        f.timer = EIHudFrame::Timer{t.raceTime, t.frameDelta, t.framesPerSecond, t.newData};
    }
    f.clockMs = mv2::core::engineTimeMs();
    const mv2::mp::MV2MPManager* manager = mv2::mp::MV2MPManager::Instance();
    f.ridersExist = MV2Game::GetBikes() != nullptr;
    // The whole array is emptied before the loop, so a rider whose bike was removed since the last
    // fill disappears.
    f.riders = {};
    for (int i = 0; i < EIHudFrame::kSlots; ++i)
        if (const EIBike* bike = MV2Game::GetBike(i))
            f.riders[static_cast<std::size_t>(i)] = hudRider(*bike, i, manager, game ? game->Sport : 0);
    f.multiplayer = manager != nullptr;
    // Without a manager the countdown is 0, which makes `raceInPreStart` false on the next line. A
    // countdown of 5 gives 5.0 and true; zero or a negative one gives false.
    f.secondsToStart = manager ? static_cast<float>(manager->Session().countdown) : 0;
    f.raceInPreStart = f.secondsToStart > 0;
    f.equipmentId = mv2::core::engineStart().deviceType;
    // The library is asked for the three pedalling readings only when this machine type is in use;
    // for other types they are set to 0 so no earlier reading remains.
    const bool analysed = f.equipmentId == kPedallingAnalysisMachine;
    f.powerRatio = analysed ? HLDXGetPowerRatio() : 0;
    f.pedalingEfficiency = analysed ? HLDXGetPedalingEfficiency() : 0;
    f.userPosition = analysed ? HLDXGetUserPosition() : 0;
    f.calibrationStep = mv2::core::rideTickGlobals().calibrationStep;
    f.machinePaused = game && game->Hold;
    f.followSpline = form && form->steeringOff;
    f.forwardCollisions = mv2::core::rideTickGlobals().ForwardCollisionsEnabled;
    // The nearest rider is measured from the rider the camera views (0: none).
    f.riderView = game ? game->FollowedRider : 0;
    fillGoalMessage(f, engine ? engine->TriggerManager : nullptr);
    f.circleLogo = engine ? engine->CircleLogo : nullptr;
    // The pointer doubles as the mode flag: null means no exhibit screens. It refers to a member
    // of this same object, so it stays valid as long as the snapshot does.
    f.exhibit = global && global->KardosaMode ? &exhibitScreens_ : nullptr;
    fillCourseWorldLines(f, engine ? engine->Terrain : nullptr);
}

void MV2EngineWorldServices::DrawProfileMarkers(EI2D& layer) {
    FillHudFrame();
    ::DrawProfileMarkers(layer, hudFrame_);
}

void MV2EngineWorldServices::DrawRiderTags(EI2D& layer, mv2::gpu::Camera& renderCamera) {
    FillHudFrame();
    ::DrawRiderTags(layer, renderCamera, hudFrame_);
}

void MV2EngineWorldServices::DrawHud(EI2D& layer, float speed, float distance, float grade, float altitude,
                                     const int32_t* trainingEffect) {
    FillHudFrame();
    layer.DrawHud(hudFrame_, speed, distance, grade, altitude, trainingEffect);
}

// A video that has finished but is still held gives false here and true from
// `HoldsExhibitVideo()`.
bool MV2EngineWorldServices::ExhibitVideoRunning() const {
    const MV2Game* engine = MV2Game::GetInstance();
    return engine && engine->ExhibitVideo && !engine->ExhibitVideo->finished;
}

void MV2EngineWorldServices::RenderExhibitVideo() {
    if (MV2Game* engine = MV2Game::GetInstance(); engine && engine->ExhibitVideo) engine->ExhibitVideo->Render();
}

bool MV2EngineWorldServices::HoldsExhibitVideo() const {
    const MV2Game* engine = MV2Game::GetInstance();
    return engine && engine->ExhibitVideo;
}

// Takes over the video. The engine object keeps it as a raw pointer, so the one held before is
// deleted here and the new one released from its smart pointer. An empty argument just drops the
// held video. Without an engine the argument destroys the video on return.
void MV2EngineWorldServices::SetExhibitVideo(std::unique_ptr<EIOverlay> video) {
    MV2Game* engine = MV2Game::GetInstance();
    if (!engine) return;
    delete engine->ExhibitVideo;
    engine->ExhibitVideo = video.release();
}
