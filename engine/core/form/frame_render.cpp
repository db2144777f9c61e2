// The ride's scene for one frame, between the camera's preparation and its finish:
// what the machine must hear (the grade and the rider ahead), the riders, the finish
// line, the gaps, the corner logo, the start countdown and the race restart.

#include "Ergolink/Ergolink.h"
#include "engine/core/course_scripts.h"
#include "engine/core/course_triggers.h"
#include "engine/core/form/course_world_access.h"
#include "engine/core/form/ride_render.h"
#include "engine/core/mv2_game.h"
#include "engine/core/sound_slots.h"
#include "engine/mp/mp_manager.h"
#include "engine/riders/ei_bike.h"
#include "engine/riders/peloton.h"
#include "engine/world/ei_camera.h"
#include "engine/world/ei_overlay.h"
#include "engine/world/engine_implementation.h"
#include "engine/world/frame_helpers.h"
#include "engine/world/scene_object.h"
#include "platform/gpu/renderer.h"

#include <algorithm>
#include <cmath>

namespace mv2::core {
namespace {

constexpr float kCentimetresPerFoot = 30.48f;
// The distance goes out as 16 bits: anything over 65500 cm is sent as 65535, which stands for no
// rider ahead.
constexpr float kNoLeaderAboveCm = 65500.0f;
constexpr uint16_t kNoLeader = 65535;
constexpr float kFarthestAhead = 2149.0f;  // 2149 ft is 65501 cm: beyond the machine's range
// Gaps smaller than this many feet are measured again from the lap distances; larger ones keep the
// course distances.
constexpr float kLapGapBelow = 500.0f;
// A fraction of the lap length: a lap gap wider than this is taken to span the line, with one
// rider past it and the other still before it.
constexpr float kAcrossTheLine = 0.4f;
constexpr int kGradeTypeConstant = 3, kGradeTypeNone = 4;
constexpr float kCountdownEnds = 4.0f;
constexpr float kWarmupCountdownAfter = 10.0f;
// The last step's index in CountdownShown and CountdownOverlays; its flag also tells whether a
// countdown has run to its end.
constexpr int kGo = 3;
constexpr int kAmbientSlot = 6;
constexpr float kGoShownFor = 1.0f;
constexpr int kAxisRight = 0, kAxisUp = 1, kAxisAt = 2;
constexpr float kArrowAhead = 5.0f, kArrowUp = 1.8f, kArrowUpWide = 1.4f;
constexpr float kArrowLookAhead = 150.0f, kArrowTilt = 30.0f, kArrowSteep = 45.0f, kArrowLevel = 3.0f;
constexpr int kCourseWithoutTriggerArrow = 10;

bool isOwnBike(const _GameStruct& game, int i) { return game.OwnSlot >= 0 && i == game.OwnSlot; }

// A negative OwnSlot means there is no rider of the user's own, so callers must expect null.
EIBike* ownBike(const _GameStruct& game) { return game.OwnSlot >= 0 ? MV2Game::GetBike(game.OwnSlot) : nullptr; }

// Lap distances drop back at the line, so the rider with the smaller one gets a lap added when the
// two look too far apart. On a 1000 ft lap with the other rider at 10 and the own one at 990, the
// raw gap is -980; its size exceeds 400, 10 becomes 1010, and the result is 20 ft ahead.
float lapGap(float laps, float lapsOwn, float length, float correction) {
    float d = laps - lapsOwn + correction;
    if (std::fabs(d) > kAcrossTheLine * length) {
        if (laps < lapsOwn)
            laps += length;
        else
            lapsOwn += length;
        d = laps - lapsOwn + correction;
    }
    return d;
}

mv2::gpu::Renderer* deviceRenderer() {
    EngineImplementation* device = EngineImplementation::GetInstance();
    return device && device->d3dDevice ? &device->d3dDevice->renderer() : nullptr;
}

mv2::gpu::Camera* renderCamera() {
    EngineImplementation* device = EngineImplementation::GetInstance();
    return device && device->camera ? device->camera->GetRwCamera() : nullptr;
}

// Shows a countdown step's overlay and plays its sound the first time the step is reached.
void countdownStep(MV2Game& engine, int step, int soundSlot, bool withSound) {
    // The overlay must be drawn on every frame of the step; only the sound depends on the flag.
    if (EIOverlay* overlay = engine.CountdownOverlays[step]) overlay->Render();
    if (engine.CountdownShown[step]) return;
    // Set even when sound is off, so switching sound on in the middle of a step does not play it
    // late.
    engine.CountdownShown[step] = true;
    if (withSound) SoundPlaySlot(soundSlot, 0);
}

// The trigger props by the debug display and the goals: the goal prop on the current
// trigger, or the current trigger's own prop, or (goals finished) none.
void updateTriggerProps(MV2Game& engine, float dt) {
    TriggerManager* triggers = engine.TriggerManager;
    if (!triggers) return;
    const bool finished = CourseScripts::Instance().values.allGoalsFinished;
    if (finished) {
        // The check keeps Finish from being called on each frame once the manager is marked
        // finished, while the two hiding calls repeat.
        if (!triggers->finished) triggers->Finish();
        triggers->ShowTriggers(false);
        triggers->ShowTargetProp(false);
    } else if (!engine.GameData->DebugDisplay) {
        triggers->ShowTriggers(false);
        triggers->ShowTargetProp(true);
        triggers->UpdateTargetProp(dt);
    } else {
        triggers->ShowTriggers(true);
        triggers->ShowTargetProp(false);
    }
}

// The direction arrow before the camera points the way: to the current trigger, else
// along the course 150 ft ahead of the user's rider.
void pointDirectionArrow(MV2Game& engine) {
    _GameStruct& game = *engine.GameData;
    EISceneObject* arrow = game.DirectionArrow.get();
    EngineImplementation* device = EngineImplementation::GetInstance();
    if (!arrow || !arrow->clump || !arrow->clump->frame() || !device || !device->camera) return;
    mv2::scene::Frame& frame = *arrow->clump->frame();
    // Starting from the camera's whole matrix each frame keeps the offsets below relative to the
    // view and stops them from adding up over frames.
    frame.matrix() = device->camera->GetCameraMatrix();
    EngineImplementation::TranslateFrameAlongAxis(&frame, kArrowAhead, kAxisAt);
    EngineImplementation::TranslateFrameAlongAxis(&frame, game.WideAspectRatio ? kArrowUpWide : kArrowUp, kAxisUp);
    // The subject is the first bike the user controls, found by control mode and not by OwnSlot.
    const EIBike* subject = nullptr;
    for (int i = 0; i < game.NumBikes && !subject; ++i)
        if (const EIBike* b = MV2Game::GetBike(i); b && b->controlMode == BikeControlMode::OwnRider) subject = b;
    if (!subject) return;
    const TriggerEntry* trigger =
        engine.TriggerManager ? engine.TriggerManager->Entry(engine.TriggerManager->currentTrigger) : nullptr;
    // Without a trigger manager, or on this one course of sport 0, the arrow follows the course.
    // With a manager but no current entry neither branch runs, and the arrow keeps the camera's
    // orientation.
    if (!engine.TriggerManager || (game.Sport == 0 && game.CourseID == kCourseWithoutTriggerArrow)) {
        // A temporary frame serves only to turn a course distance into a world position to look
        // at.
        const auto ahead = mv2::scene::Frame::create();
        const int slot = subject->bikeIndex;
        if (!EngineImplementation::PositionFrameOnSpline(ahead.get(), subject->spline, engine.GetCourseLength(slot),
                                                         subject->GetCourseDistance() + kArrowLookAhead, 0, false,
                                                         true))
            return;
        mv2::world::FrameLookAt(&frame, ahead->matrix().pos, true);
        EngineImplementation::RotateFrameAboutOwnAxis(&frame, kArrowTilt, kAxisRight);
    } else if (trigger) {
        const mv2::scene::V3d target{trigger->x, trigger->y, trigger->z};
        mv2::world::FrameLookAt(&frame, target, true);
        // Height differences of up to 3 leave the arrow as the look-at turned it. A target at
        // height 12 with the rider at 5 gives a rise of 7, so the arrow is turned by -45 degrees;
        // a target 7 below turns it by +45.
        const float rise = target.y - subject->GetViewPosition().y;
        if (std::fabs(rise) > kArrowLevel)
            EngineImplementation::RotateFrameAboutOwnAxis(&frame, rise > 0 ? -kArrowSteep : kArrowSteep, kAxisRight);
    }
    frame.updateObjects();
}

// Each rider record points at where its rider is this frame: record 0 at the camera,
// and with a course world every record at its bike (null for an empty slot).
void pointRiderMatrices(MV2Game& engine) {
    if (!engine.CharacterData) return;
    CharacterBlock& records = *engine.CharacterData;
    const mv2::gpu::Camera* camera = renderCamera();
    const mv2::scene::Frame* view = camera ? camera->frame() : nullptr;
    // The records hold pointers into live frames, not copies, so they are set again each frame
    // before anything is drawn. With a course world the loop below replaces this camera pointer
    // with bike 0's, or with null.
    records[0].RiderMatrix = view ? &view->matrix() : nullptr;
    if (!engine.Terrain) return;
    for (int i = 0; i < kCharacterCount; ++i) {
        const EIBike* bike = i < engine.GameData->NumBikes ? MV2Game::GetBike(i) : nullptr;
        const mv2::scene::Frame* frame = bike && bike->vehicleClump ? bike->vehicleClump->frame() : nullptr;
        records[static_cast<std::size_t>(i)].RiderMatrix = frame ? &frame->matrix() : nullptr;
    }
}

void renderRiders(const _GameStruct& game) {
    mv2::gpu::Camera* camera = renderCamera();
    for (int i = 0; i < game.NumBikes; ++i)
        if (EIBike* bike = MV2Game::GetBike(i)) bike->Render(camera);
}

void renderGapsAndHandlebars(_GameStruct& game) {
    // OwnSlot is also checked against an upper bound of 32 here, before it is used to look up the
    // bike.
    if (game.OwnSlot < 0 || game.OwnSlot >= 32) return;
    EIBike* own = ownBike(game);
    const _CourseDataStruct* course = MV2Game::GetCourseData();
    const bool skating = course && course->CharStyle == 102;
    // Handlebars are drawn for points of view that are multiples of ten: 20 shows them, 21 does
    // not.
    if (own && !own->crashed && course && course->POV % 10 == 0) own->RenderHandlebars();
    // Runs even when the rider has crashed. SendGradeAndLeaderDistance comes earlier in Render, so
    // the machine hears this value on the next frame.
    if (own) own->nearestBikeDistance = DistanceToRiderAhead(game.OwnSlot, game.Length, skating);
}

}  // namespace

// Converts feet to the machine's whole centimetres, dropping the fraction: 100 ft gives 3048, a
// negative distance gives 0, and 2149 ft gives about 65501.5, which is over the limit and becomes
// 65535.
uint16_t LeaderDistanceCentimetres(float feet) {
    const float cm = feet * kCentimetresPerFoot;
    // Written as a negated comparison because NaN fails every comparison and so lands here too,
    // before the cast to an integer.
    if (!(cm <= kNoLeaderAboveCm)) return kNoLeader;  // beyond range, or not a number
    return static_cast<uint16_t>(std::max(0.0f, cm));
}

// Maps grades from -10 to 10 onto the table's slots 0 to 20, cutting toward zero: 4.9 goes to 14,
// -2.7 to 8 and -15 to 0. Every grade strictly between -1 and 1 shares slot 10, as do infinities
// and NaN.
int GradeTableIndex(float grade) {
    if (!std::isfinite(grade)) return 10;
    // Clamped before the cast, since converting a float outside the range of int is undefined.
    const float whole = std::trunc(std::clamp(grade, -100.0f, 100.0f));
    return std::clamp(static_cast<int>(whole) + 10, 0, 20);
}

// A positive result means the other rider is ahead. When skating, half a lap is added if the other
// is bike 0 and subtracted otherwise, so bike 0 and an opponent see corrections of equal size and
// opposite sign.
float CourseGap(const EIBike& own, const EIBike& other, float length, bool skating) {
    const float correction = !skating ? 0 : other.bikeIndex == 0 ? length / 2 : -length / 2;
    const float gap = other.courseDistance - own.courseDistance + correction;
    // A length of zero, or one that is not a number, gives no lap to wrap around, so the plain
    // course gap stands.
    if (std::fabs(gap) >= kLapGapBelow || !(length > 0)) return gap;
    return lapGap(other.lapDistance, own.lapDistance, length, correction);
}

// Returns the smallest positive gap and, on the way, writes gapToReference into each other bike.
// With nobody ahead within range the result stays 2149 ft, which LeaderDistanceCentimetres turns
// into the value for no leader. Gaps of 40, -15 and 120 give 40.
float DistanceToRiderAhead(int ownSlot, float length, bool skating) {
    const EIBike* own = MV2Game::GetBike(ownSlot);
    float ahead = kFarthestAhead;
    const _GameStruct* game = MV2Game::GetGameData();
    if (!own || !game) return ahead;
    for (int i = 0; i < game->NumBikes; ++i) {
        EIBike* other = MV2Game::GetBike(i);
        if (!other || other == own) continue;
        // With free steering on either side the gap is the straight distance between the two
        // positions. It has no sign, so it cannot tell ahead from behind and is kept out of the
        // search for the leader.
        if (own->freeSteering || other->freeSteering) {
            const mv2::scene::V3d a = own->GetViewPosition(), b = other->GetViewPosition();
            other->gapToReference =
                std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
            continue;
        }
        const float gap = CourseGap(*own, *other, length, skating);
        other->gapToReference = gap;
        if (gap > 0 && gap < ahead) ahead = gap;
    }
    return std::min(ahead, kFarthestAhead);
}

void SendGradeAndLeaderDistance(MV2Game& engine) {
    _GameStruct& game = *engine.GameData;
    EIBike* own = ownBike(game);
    // Without bikes, a followed rider, an own bike or an equipment status of 0, nothing goes to
    // the machine. The grade is then taken at the camera, provided there is a course world.
    if (!MV2Game::GetBikes() || game.FollowedRider <= 0 || engine.EquipmentStatus != 0 || !own) {
        if (engine.Terrain) game.CurrentGrade = game.SentGrade = CourseGradeAtCamera(engine);
        return;
    }
    if (game.GradeType == kGradeTypeConstant) {
        HLDXSetGradeValue(game.ConstantGrade, 0);
        game.CurrentGrade = game.ConstantGrade;
    } else if (game.GradeType != kGradeTypeNone) {
        // Sends the grade already stored in SentGrade, then records the rider's present speed in
        // that grade's slot, overwriting the earlier one.
        HLDXSetGradeValue(game.SentGrade, 0);
        engine.GradeSpeedTable[GradeTableIndex(game.SentGrade)] = own->GetSpeed();
    }
    // Reached for each grade type, including the one that sends no grade.
    HLDXSetLeadRiderDist(LeaderDistanceCentimetres(own->nearestBikeDistance));
}

// Picks the step from the timer's clock: steps 0, 1 and 2 take one second each, and "go" runs from
// 3 to 4. At 1.5 s, step 1 is drawn with sound slot 2.
void RunStartCountdown(MV2Game& engine) {
    const _GameStruct& game = *engine.GameData;
    ::FrameTimer& timer = *engine.FrameTimer;
    const _GlobalDataStruct* global = MV2Game::GetGlobalData();
    const bool withSound = game.Sound != 0;
    if (global && global->KardosaMode) {
        // This mode has no countdown. The flags filled below, together with the running timer,
        // make later frames return here, so the start happens once.
        if (engine.CountdownShown[kGo] && timer.running) return;
        StartPositionalSounds(engine);
        timer.Start();
        if (engine.TriggerManager) engine.TriggerManager->PlayStartSound();
        engine.CountdownShown.fill(true);
        if (game.AmbientSound) SoundPlaySlot(kAmbientSlot, kSoundPlayLooping);
        StartPositionalSounds(engine);
        return;
    }
    const mv2::mp::MV2MPManager* manager = mv2::mp::MV2MPManager::Instance();
    // A multiplayer session whose own countdown has reached 4 skips everything below, including
    // the timer's start.
    if (manager && manager->Session().countdown >= 4) return;
    const float t = timer.clock;
    if (t < 1) {
        countdownStep(engine, 0, 1, withSound);
    } else if (t < 2) {
        countdownStep(engine, 1, 2, withSound);
    } else if (t < 3) {
        countdownStep(engine, 2, 3, withSound);
    } else if (t < kCountdownEnds) {
        // Read before countdownStep, which sets this flag; read afterwards it would never be true
        // and the ambient loop would not start.
        const bool first = !engine.CountdownShown[kGo];
        countdownStep(engine, kGo, 4, withSound);
        if (first && withSound && game.AmbientSound) SoundPlaySlot(kAmbientSlot, kSoundPlayLooping);
        if (first) StartPositionalSounds(engine);
    }
    // The race timer starts as "go" appears, one second before the start sound. Neither call is
    // limited to the first frame past its time.
    if (t >= 3) timer.Start();
    if (t >= kCountdownEnds && engine.TriggerManager) engine.TriggerManager->PlayStartSound();
}

// Counts down to the end of the warmup by the race time left. With a warmup of 60, step 0 shows
// from just after 57 to 58, step 1 up to 59, step 2 up to and including 60, then "go" until 61.
void RunWarmupCountdown(MV2Game& engine) {
    const _GameStruct& game = *engine.GameData;
    const ::FrameTimer& timer = *engine.FrameTimer;
    const float w = game.WarmupTime;
    if (!(w > 0)) return;
    // The start countdown left its flags set, so they are cleared in the last four seconds to let
    // the sounds play again. "Go" is set again only after the warmup's end, so the clearing does
    // not repeat within that window.
    if (engine.CountdownShown[kGo] && timer.raceTime >= w - 4 && timer.raceTime <= w) engine.CountdownShown.fill(false);
    if (timer.clock <= kWarmupCountdownAfter) return;
    const float r = w - timer.raceTime;
    const bool withSound = game.Sound != 0;
    // "go" stays up for a second, as at the start, not for the rest of the ride.
    if (r < 0 && r >= -kGoShownFor)
        countdownStep(engine, kGo, 4, withSound);
    else if (r >= 0 && r < 1)
        countdownStep(engine, 2, 3, withSound);
    else if (r >= 1 && r < 2)
        countdownStep(engine, 1, 2, withSound);
    else if (r >= 2 && r < 3)
        countdownStep(engine, 0, 1, withSound);
}

// Serves a pending request and clears it. Returns false only when a crashed rider was put back;
// true means either that the race was reset or that nothing was asked.
bool ServeRaceRestart(MV2Game& engine) {
    _GameStruct& game = *engine.GameData;
    if (!game.RestartRequest) return true;
    EIBike* own = ownBike(game);
    EngineImplementation* device = EngineImplementation::GetInstance();
    EICamera* camera = device ? device->camera.get() : nullptr;
    if (own && own->crashed) {
        // A crashed rider is only put back on the road; the race goes on.
        game.RestartRequest = false;
        engine.CountdownShown[2] = engine.CountdownShown[kGo] = false;
        // A freely steering bike goes back by its course distance, any other by its distance
        // within the lap.
        own->ResetToDistance(own->freeSteering ? own->GetCourseDistance() : own->lapDistance);
        const mv2::scene::V3d at = own->GetViewPosition();
        // The bike has just jumped, so the camera target has to be searched afresh from its new
        // position.
        engine.UpdateCurrSplinePosAndCameraTarget(game.OwnSlot, at.x, at.y, at.z, true);
        if (camera) {
            camera->SetOrbitAngle(0);
            camera->SetOrbiting(false);
            camera->SetOrbitHeld(false);
        }
        return false;
    }
    // RestartRidersAtStart needs this flag to move the riders and runs earlier in Render; clearing
    // it before that call would reset the clock and camera but leave the bikes where they were.
    game.RestartRequest = game.FreeCamera = game.FreeCameraPlaced = false;
    if (engine.TriggerManager) engine.TriggerManager->Reset();
    CourseScripts::Instance().values.allGoalsFinished = false;
    PlaceCameraOnCourse(engine);
    engine.FrameTimer->SetStart(0);
    engine.FrameTimer->Restart();
    game.ChaseCamSwitchTime = 0;
    const _GlobalDataStruct* global = MV2Game::GetGlobalData();
    const bool peloton = global && global->PelotonMode;
    game.ChaseCamIndex = peloton ? 1 : 0;
    if (peloton && engine.Peloton) engine.Peloton->ResetCamera();
    // Cleared flags let the start countdown play its sounds again for the new race.
    engine.CountdownShown.fill(false);
    return true;
}

// Puts every rider back on the start for a race restart (the user's only when it has
// not crashed), the camera target with the user's.
void RestartRidersAtStart(MV2Game& engine) {
    _GameStruct& game = *engine.GameData;
    if (!game.RestartRequest) return;
    EIBike* own = ownBike(game);
    // The request is left set, so that ServeRaceRestart later in the frame takes its crash branch.
    if (own && own->crashed) return;
    for (int i = 0; i < game.NumBikes; ++i) {
        EIBike* bike = MV2Game::GetBike(i);
        if (!bike) continue;
        bike->ResetToDistance(game.StartFeet);
        if (isOwnBike(game, i)) {
            const mv2::scene::V3d at = bike->GetViewPosition();
            engine.UpdateCurrSplinePosAndCameraTarget(i, at.x, at.y, at.z, true);
        }
    }
}

}  // namespace mv2::core

// Draws one frame and advances the ride's state around it. Machine values and rider resets come
// before the drawing, so bikes appear where a restart put them; gaps, countdowns and the rest of
// the restart follow it.
void MV2Game::Render() {
    using namespace mv2::core;
    if (!GameData) return;
    _GameStruct& game = *GameData;
    if (!FrameTimer) {
        FrameTimer = std::make_unique<::FrameTimer>(game.AutoStartStop);
        FrameTimer->Restart();
    }
    // The timer ticks at the end of RenderWithCameraPrep, so this is the time step measured by the
    // latest tick.
    const float dt = FrameTimer->frameDelta;
    pointRiderMatrices(*this);

    if (Terrain) {
        updateTriggerProps(*this, dt);
        for (MV2ScriptProp& prop : ScriptProps)
            if (prop.object) prop.object->Update(dt, 0, 0);
        pointDirectionArrow(*this);
        // A crashed rider does not move the camera target, which stays where it was until the
        // rider is put back.
        if (EIBike* own = ownBike(game); own && !own->crashed) {
            const mv2::scene::V3d at = own->GetViewPosition();
            UpdateCurrSplinePosAndCameraTarget(game.OwnSlot, at.x, at.y, at.z, false);
        }
        SendGradeAndLeaderDistance(*this);
        RestartRidersAtStart(*this);
    }
    DrawCourseWorld(*this);
    renderRiders(game);
    // The line is drawn only for a course with laps or a race with a set distance.
    if (game.FinishLine && CourseData && (CourseData->Laps != 0 || game.RaceDistFeet > 0))
        if (mv2::gpu::Renderer* renderer = deviceRenderer()) renderer->renderClump(*game.FinishLine);
    renderGapsAndHandlebars(game);

    const _GlobalDataStruct* global = GlobalData.get();
    const EIBike* own = ownBike(game);
    // The logo gives way while the own rider's draft factor is above 0.01; spectators and rides
    // without an own bike keep it.
    if (CircleLogo && ((global && global->GSSpectator) || !own || own->draftFactor <= 0.01f)) CircleLogo->Render();
    // Holds the user at zero speed until the countdown ends. It must come before FinalizeCamera
    // and the timer's Tick, which both receive OwnSpeed.
    if (!(global && global->KardosaMode) && FrameTimer->clock < kCountdownEnds) OwnSpeed = 0;

    RunStartCountdown(*this);
    RunWarmupCountdown(*this);
    if (game.Sound != 0) SoundCommitDeferred();
    ServeRaceRestart(*this);
}

// Prepares the camera, draws the scene or the loading overlay, finishes the frame and then ticks
// the timer. If the camera cannot be prepared it returns false with nothing drawn and no tick, so
// the clock does not advance through that call.
bool MV2Game::RenderWithCameraPrep(bool renderScene, void* userData) {
    EngineImplementation* device = EngineImplementation::GetInstance();
    if (!GameData || !device || !device->camera) return false;
    const auto& c = GameData->BackgroundColour;
    if (!device->PrepCamera({c.red, c.green, c.blue, c.alpha})) return false;
    if (renderScene)
        Render();
    else if (LoadingOverlay)
        LoadingOverlay->Render();
    // The host's own layer over this frame gets the host's data.
    postRenderUserData_ = userData;
    device->camera->FinalizeCamera(device->window, OwnSpeed, Terrain, nullptr);
    // Cleared at once, so the host's pointer is not kept beyond the frame it was given for.
    postRenderUserData_ = nullptr;
    if (FrameTimer) FrameTimer->Tick(OwnSpeed, false);
    return true;
}

void MV2Game::SetPostRenderSceneCallback(void (*callback)(void*)) { PostRenderSceneCallback = callback; }
