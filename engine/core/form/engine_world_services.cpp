#include "engine/core/form/engine_world_services.h"

#include "Ergolink/Ergolink.h"
#include "engine/core/engine_clock.h"
#include "engine/core/engine_start_state.h"
#include "engine/core/form/movantris_form.h"
#include "engine/core/form/ride_tick.h"
#include "engine/core/mv2_game.h"
#include "engine/mp/mp_manager.h"
#include "engine/riders/ei_bike.h"
#include "engine/world/ei2d.h"
#include "engine/world/ei_overlay.h"
#include "engine/world/ei_terrain.h"
#include "engine/world/hud.h"

namespace {
// The machine that reports the rider's power ratio, pedalling efficiency and position.
constexpr int kPedallingAnalysisMachine = 39;

EIHudRider hudRider(const EIBike& bike) {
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
    r.updateAge = static_cast<int32_t>(bike.netAge);
    r.offsetDistance = bike.netCorrection;
    r.netToggle = bike.netToggle;
    return r;
}
}  // namespace

MV2EngineWorldServices& MV2EngineWorldServices::Instance() {
    static MV2EngineWorldServices services;
    return services;
}

bool MV2EngineWorldServices::InterfaceEnded() const {
    const CMovantrisForm* form = CMovantrisForm::Current();
    return mv2::core::engineStart().uiMode && form && form->endRequested;
}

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

std::optional<float> MV2EngineWorldServices::RiderSessionDistance(int slot) const {
    const EIHudRider* rider = hudFrame_.Rider(slot);
    return rider ? std::optional<float>(rider->sessionDistance) : std::nullopt;
}

void MV2EngineWorldServices::FillHudFrame() {
    const MV2Game* engine = MV2Game::GetInstance();
    const CMovantrisForm* form = CMovantrisForm::Current();
    EIHudFrame& f = hudFrame_;
    f.timer.reset();
    if (engine && engine->FrameTimer) {
        const FrameTimer& t = *engine->FrameTimer;
        f.timer = EIHudFrame::Timer{t.raceTime, t.frameDelta, t.framesPerSecond, t.newData};
    }
    f.clockMs = mv2::core::engineTimeMs();
    f.ridersExist = MV2Game::GetBikes() != nullptr;
    f.riders = {};
    for (int i = 0; i < EIHudFrame::kSlots; ++i)
        if (const EIBike* bike = MV2Game::GetBike(i)) f.riders[static_cast<std::size_t>(i)] = hudRider(*bike);
    const mv2::mp::MV2MPManager* manager = mv2::mp::MV2MPManager::Instance();
    f.multiplayer = manager != nullptr;
    f.secondsToStart = manager ? static_cast<float>(manager->Session().countdown) : 0;
    f.raceInPreStart = f.secondsToStart > 0;
    f.equipmentId = mv2::core::engineStart().deviceType;
    const bool analysed = f.equipmentId == kPedallingAnalysisMachine;
    f.powerRatio = analysed ? HLDXGetPowerRatio() : 0;
    f.pedalingEfficiency = analysed ? HLDXGetPedalingEfficiency() : 0;
    f.userPosition = analysed ? HLDXGetUserPosition() : 0;
    f.calibrationStep = mv2::core::rideTickGlobals().calibrationStep;
    f.followSpline = form && form->steeringOff;
    f.forwardCollisions = mv2::core::rideTickGlobals().ForwardCollisionsEnabled;
    f.triggerManager = engine && engine->TriggerManager;
    f.circleLogo = engine ? engine->CircleLogo : nullptr;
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

void MV2EngineWorldServices::DrawExhibitPanels(EI2D&) {}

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

void MV2EngineWorldServices::SetExhibitVideo(std::unique_ptr<EIOverlay> video) {
    MV2Game* engine = MV2Game::GetInstance();
    if (!engine) return;
    delete engine->ExhibitVideo;
    engine->ExhibitVideo = video.release();
}
