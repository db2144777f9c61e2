// The ride's way from waiting for the machine through the countdown and riding to
// its end, as the frame tick runs it: the start and the network's start and restart,
// the machine's buttons and the steering calibration, the look-back, the restart and
// the pause of the riders, inactivity, the pacing and the exhibit's exits.

#include "Ergolink/Ergolink.h"
#include "engine/core/course_scripts.h"
#include "engine/core/engine_clock.h"
#include "engine/core/engine_start_state.h"
#include "engine/core/form/engine_dialogs.h"
#include "engine/core/form/engine_mp_services.h"
#include "engine/core/form/movantris_form.h"
#include "engine/core/form/ride_tick.h"
#include "engine/core/mv2_game.h"
#include "engine/mp/mp_manager.h"
#include "engine/riders/ei_bike.h"
#include "engine/world/ei_camera.h"
#include "engine/world/engine_implementation.h"
#include "platform/window/message_box.h"
#include "platform/window/window_api.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace mv2::core {
namespace {

using mv2::mp::MV2MPManager;

constexpr uint64_t kHostRestartDelayMs = 1000;
constexpr uint64_t kHostWaitsForPlayersMs = 15000;
constexpr uint32_t kCalibrationBeepPauseMs = 250;
constexpr float kReverseBelowMph = 3.0f;
constexpr int kShowCourseChoice = 99;
// The limits for inactivity strategies 1 and 2, in that order.
constexpr uint64_t kInactivityShortMs = 30000, kInactivityLongMs = 60000;
constexpr float kCameraHeightOnRider = 5.0f;
constexpr float kCardTestSeconds = 4.0f;

EICamera* deviceCamera() {
    EngineImplementation* device = EngineImplementation::GetInstance();
    return device ? device->camera.get() : nullptr;
}

const mv2::scene::Frame* vehicleFrame(const EIBike* bike) {
    return bike && bike->vehicleClump ? bike->vehicleClump->frame() : nullptr;
}

// Does nothing unless the bike has a vehicle clump with a frame and the device has a camera, so
// callers may pass any bike, null included.
void placeCameraOn(const EIBike* bike) {
    EICamera* camera = deviceCamera();
    if (const mv2::scene::Frame* frame = vehicleFrame(bike); frame && camera)
        camera->PlaceAtFrame(*frame, kCameraHeightOnRider, 0);
}

// Only the last two decimal digits of ScreenRes decide: 305 leaves 5 and counts as full screen,
// 300 leaves 0 and does not.
bool fullScreenMode(const _GameStruct& game) { return game.ScreenRes % 100 > 0; }

void beep() { mv2::window::messageBeep(); }

void writeRestartRecords(MV2Game& engine) {
    engine.WriteRegistryGameData(false);
    engine.WriteRegistryGlobalData(false);
}

// The host's course choice (99) and its restart with a chosen course (0..98).
void serveCourseRequest(RideTick& tick, MV2MPManager& manager) {
    CMovantrisForm& form = tick.form;
    auto& start = engineStart();
    if (form.courseRequest == kShowCourseChoice) {
        // cursorCount keeps the display count that showCursor returned. A negative count means the
        // cursor is hidden, so it is shown only then, which keeps the shows and hides in balance.
        if (!tick.Kardosa() && start.cursorCount < 0) start.cursorCount = mv2::window::showCursor(true);
        CDialogSelectLANCourse dialog(start.renderWindow);
        // The frame waits here until the dialog closes. Result 1 replaces the request with the
        // chosen course, which the code below then serves in the same call; any other result sets
        // -1 and ends there.
        if (dialog.DoModal() == 1) {
            mv2::window::setCursor(mv2::window::CursorShape::Wait);
            form.courseRequest = engineDialogValues().chosenCourse;
        } else {
            form.courseRequest = -1;
            if (fullScreenMode(tick.game) && start.cursorCount >= 0) start.cursorCount = mv2::window::showCursor(false);
        }
    }
    if (form.courseRequest < 0 || form.courseRequest >= kShowCourseChoice) return;
    // The flag and the time start the wait in RunRideStart, which ends the ride once the delay has
    // passed.
    form.restartPending = true;
    form.restartTime = engineTimeMs();
    tick.game.CourseID = form.courseRequest;
    // Cleared so that the next frame does not send the same restart again; the course lives on in
    // CourseID.
    form.courseRequest = -1;
    if (tick.global) {
        // Course and restart flags must be set before the records are written, or the stored
        // copies would miss them.
        tick.global->LANRestartIAmHost = true;
        tick.global->LANRestartIAmClient = false;
    }
    writeRestartRecords(tick.engine);
    manager.HostSendRestartNewCourse(tick.game.CourseID, -1.0f);
    SyncMultiplayerRecords();
}

bool everyPresentPlayerReady(const MV2MPManager& manager) {
    // An address of 0 marks an empty record, which holds nobody up. With no player present the
    // answer is therefore true.
    for (const auto& record : manager.Records())
        if (record.address != 0 && !record.ready) return false;
    return true;
}

// One pass of the networked start; false once the manager is gone.
bool runNetworkStart(RideTick& tick, MV2MPManager& manager) {
    CMovantrisForm& form = tick.form;
    const bool client = manager.ClientPeer(0) != nullptr;
    const int mySlot = manager.MySlot();
    // The ready message is repeated on each pass until this player's own record reads ready or the
    // countdown is allowed. The slot's range is tested before it is used as an index.
    if (client && tick.game.OwnSlot >= 0 && mySlot >= 0 && mySlot < 32 && !manager.Records()[mySlot].ready &&
        !form.countdownAllowed)
        manager.SendReady(0);
    // Packets come first, so that the host check and the start below work on what has arrived by
    // now.
    manager.ProcessPackets();
    SyncMultiplayerRecords();
    if (manager.HostLost()) {
        if (tick.global && tick.global->GSGameSpyLaunched) {
            manager.ProcessPackets();
            SyncMultiplayerRecords();
            // An online ride goes on alone.
            delete &manager;
            // The instance is cleared along with the deletion, and false tells the caller that its
            // manager pointer no longer leads anywhere. Nothing after this point may use the
            // manager.
            MV2MPManager::SetInstance(nullptr);
            return false;
        }
        form.endRequested = true;
    }
    if (manager.HostPeer() && !form.countdownAllowed && !form.startDone) {
        // A player who never gets ready delays the host's start by 15 seconds at most, counted
        // from rideResetTime.
        const bool waitedLongEnough = engineTimeMs() - form.rideResetTime >= kHostWaitsForPlayersMs;
        if (waitedLongEnough || everyPresentPlayerReady(manager)) {
            manager.HostSendStart();
            manager.ProcessPackets();
            SyncMultiplayerRecords();
            // Keeps the host from sending the start a second time.
            form.startDone = true;
        }
    }
    if (manager.TakeStart()) form.startDone = true;
    if (MovantrisGetEquipOKToStartCountdown()) {
        tick.game.ShowStartMessage = false;
        if (!client || form.startDone) form.countdownAllowed = true;
    }
    return true;
}

// A client hears of the host's new course or its restart.
void serveHostMessages(RideTick& tick, MV2MPManager& manager) {
    // The host sends these messages itself, so only the other players act on them.
    if (manager.HostPeer()) return;
    CMovantrisForm& form = tick.form;
    if (manager.TakeNewCourse()) {
        if (tick.global) {
            tick.global->LANRestartIAmHost = false;
            tick.global->LANRestartIAmClient = true;
        }
        writeRestartRecords(tick.engine);
        // A new course ends this ride, after the client flags have been stored. A plain restart
        // below keeps the ride and only raises the request that RestartAndPauseRiders serves.
        form.endRequested = true;
    }
    if (manager.TakeRestart()) {
        form.restartRequest = true;
        tick.game.RestartRequest = true;
    }
}

void startCountdown(RideTick& tick) {
    CMovantrisForm& form = tick.form;
    ::FrameTimer* timer = tick.engine.FrameTimer.get();
    // Called every frame, but countdownStarted lets the start happen only once per ride.
    if (!timer || form.countdownStarted) return;
    if (!form.countdownAllowed) {
        // The clock is held at zero while waiting, so the time spent on machine or players does
        // not eat into the countdown.
        timer->clock = 0;
        return;
    }
    // In a networked ride the timer's start takes the manager's clock offset; alone, the timer
    // runs on as it is.
    if (MV2MPManager* manager = MV2MPManager::Instance()) timer->SetStart(manager->ClockOffset());
    form.countdownStarted = true;
    auto& start = engineStart();
    if (tick.game.FollowedRider > 0 && fullScreenMode(tick.game) && start.cursorCount >= 0)
        start.cursorCount = mv2::window::showCursor(false);
}

void recordSteeringExtreme(RideTick& tick) {
    int& step = rideTickGlobals().calibrationStep;
    _EquipmentStruct* e = tick.equipment;
    if (!e) return;
    // A machine without a turn multiplier measures nothing; the extreme stays as it was.
    const float multiplier = e->TurnMult;
    // The reading is divided by the multiplier and cut toward zero: a turn of 50 with a TurnMult
    // of 0.5 is stored as 100.
    const int value = multiplier != 0 ? static_cast<int>(static_cast<float>(HLDXGetTurn(0)) / multiplier) : 0;
    if (multiplier != 0) {
        if (step == 1) e->SteeringMaxLeft = value;
        if (step == 2) e->SteeringCenter = value;
        if (step == 3) e->SteeringMaxRight = value;
    }
    beep();
    // Steps 1 and 2 move on to the next position and return. Step 3 falls through and completes
    // the calibration.
    if (step < 3) {
        ++step;
        return;
    }
    // Calibration is switched off before the raw results are fetched, and the registry is written
    // last so that it holds both the extremes and the raw values.
    MovantrisSetCalibratingSteering(false);
    MovantrisGetSteeringCalibration(&e->RawSteeringMaxLeft, &e->RawSteeringCenter, &e->RawSteeringMaxRight,
                                    &e->RawSteeringScale);
    tick.engine.WriteRegistryEquipmentData(false);
    // Zero means that no calibration is running; the caller sees it through its own reference to
    // the same step and gives the closing beep.
    step = 0;
}

void calibrationButton(RideTick& tick, int code) {
    int& step = rideTickGlobals().calibrationStep;
    if (code == kButtonLookBack) {
        recordSteeringExtreme(tick);
    } else if (code == kButtonEnd) {
        step = 0;
        beep();
    }
    // The step is zero here only when this press finished or cancelled the calibration. A second
    // beep after the pause then sets the end apart from the single beep of a recorded position.
    if (step == 0) {
        engineClock().sleepMs(kCalibrationBeepPauseMs);
        beep();
    }
    // The press is used up whichever button it was, so neither the button nor the hold carries
    // over into the ride.
    HLDXSetButton(0, 0);
    tick.game.Hold = false;
}

}  // namespace

void RunRideStart(RideTick& tick) {
    CMovantrisForm& form = tick.form;
    MV2MPManager* manager = MV2MPManager::Instance();
    if (!manager) {
        if (MovantrisGetEquipOKToStartCountdown()) {
            tick.game.ShowStartMessage = false;
            form.countdownAllowed = true;
        }
    } else {
        // A host's restart with a new course ends the ride a second after it was sent.
        while (form.restartPending) {
            // The frame stays in this loop for the whole delay, but packets are still processed
            // every millisecond, so the network is served while the restart message goes out.
            if (engineTimeMs() - form.restartTime > kHostRestartDelayMs) {
                form.restartPending = false;
                form.endRequested = true;
                break;
            }
            manager->ProcessPackets();
            SyncMultiplayerRecords();
            engineClock().sleepMs(1);
        }
        // False means the manager has been deleted, so everything that uses it stays inside this
        // branch.
        if (runNetworkStart(tick, *manager)) {
            if (manager->HostPeer()) serveCourseRequest(tick, *manager);
            serveHostMessages(tick, *manager);
            if (manager->IsSpectator()) {
                bool networkRider = false;
                for (int i = 0; i < tick.game.NumBikes; ++i)
                    if (const EIBike* b = MV2Game::GetBike(i); b && b->controlMode == BikeControlMode::Network)
                        networkRider = true;
                // A spectator with no network rider among the bikes gets a fixed speed.
                if (!networkRider) tick.engine.OwnSpeed = 16.0f;
            }
        }
    }
    // Runs last so that a countdown allowed above starts in the same frame. It asks for the
    // manager afresh, since the one used above may be gone.
    startCountdown(tick);
}

void HandleMachineButton(RideTick& tick, int code) {
    CMovantrisForm& form = tick.form;
    _GameStruct& game = tick.game;
    int& step = rideTickGlobals().calibrationStep;
    // During a calibration every button goes to it, so none of the ride's own actions below can be
    // triggered.
    if (step != 0) {
        calibrationButton(tick, code);
        return;
    }
    switch (code) {
        case kButtonCalibrate:
            MovantrisSetCalibratingSteering(true);
            step = 1;
            beep();
            engineClock().sleepMs(kCalibrationBeepPauseMs);
            beep();
            game.Hold = false;
            break;
        case kButtonLookBack:
            if (tick.CharStyle() == kCharStylePedalCar) {
                // The sign is ignored, so a pedal car can change direction only when nearly
                // standing, forwards or backwards: 2.5 and -2.5 switch, 3.0 does not. A faster
                // press just releases the hold.
                if (std::fabs(form.speedInput) < kReverseBelowMph) {
                    game.Reverse = !game.Reverse;
                    HLDXSetButton(0, 0);
                }
                game.Hold = false;
            } else {
                // Hold is left untouched here because ServeLookBack reads it to decide what the
                // press means.
                form.lookBackRequest = true;
            }
            break;
        case kButtonEnd:
            form.speedInput = 0;
            game.FreeCameraDistance = 0;
            form.endRequested = true;
            game.Hold = false;
            break;
        case kButtonPointOfView:
            if (tick.course) tick.course->POV = NextPointOfView(tick.course->POV);
            game.Hold = false;
            break;
        case kButtonHudLayout:
            // Cycles through 0, 1 and 2 and back to 0.
            form.hudLayout = (form.hudLayout + 1) % 3;
            game.Hold = false;
            break;
        case kButtonHold: game.Hold = true; break;
        default: break;
    }
}

void ServeLookBack(RideTick& tick) {
    CMovantrisForm& form = tick.form;
    if (!form.lookBackRequest) return;
    form.lookBackRequest = false;
    // During a hold the press only releases it; looking back takes another press.
    if (tick.game.Hold) {
        tick.game.Hold = false;
        return;
    }
    EICamera* camera = deviceCamera();
    // A look-back already under way is not started over.
    if (camera && !camera->lookBack) camera->StartLookBack(true);
    form.orbiting = form.orbitHeld = false;
}

void RestartAndPauseRiders(RideTick& tick) {
    CMovantrisForm& form = tick.form;
    _GameStruct& game = tick.game;
    // The request is only read here. RideFrame clears it after the riders have been updated, so
    // the later steps of the frame still see it.
    if (form.restartRequest) {
        game.Paused = false;
        for (int i = 0; i < game.NumBikes; ++i)
            if (EIBike* bike = MV2Game::GetBike(i); bike && bike->autoRide) bike->SetAutoRide(false);
        const EIBike* own = game.OwnSlot >= 0 ? MV2Game::GetBike(game.OwnSlot) : nullptr;
        // The machine is restarted only when it is connected and the rider's own bike exists and
        // has not crashed.
        if (own && !own->crashed && tick.MachineConnected()) MovantrisComRestart();
        game.Reverse = false;
    }
    // FollowedRider counts from 1 and slots from 0: rider 3 is slot 2. Rider 0, nobody followed,
    // gives -1, which matches no bike.
    const int cameraSlot = game.OwnSlot >= 0 ? game.OwnSlot : game.FollowedRider - 1;
    for (int i = 0; i < game.NumBikes; ++i) {
        EIBike* bike = MV2Game::GetBike(i);
        // Only bikes whose autoRide differs from the pause are touched, so the switch and the
        // camera's placement happen when the pause changes and not on every frame.
        if (!bike || bike->autoRide == game.Paused) continue;
        bike->SetAutoRide(game.Paused);
        if (!game.Paused && i == cameraSlot) placeCameraOn(bike);
    }
}

void ServeAnimationRequests(RideTick& tick) {
    CMovantrisForm& form = tick.form;
    _GameStruct& game = tick.game;
    if (form.stepAnimationRequest) {
        form.stepAnimationRequest = false;
        for (int i = 0; i < game.NumBikes; ++i)
            if (EIBike* bike = MV2Game::GetBike(i)) bike->StepToNextAnimation();
    }
    EIBike* own = game.OwnSlot >= 0 && MV2Game::GetBikes() ? MV2Game::GetBike(game.OwnSlot) : nullptr;
    if (!own) {
        // With no slot of one's own the requests can never be served, so they are dropped. With a
        // slot whose bike is not there they stay pending.
        if (game.OwnSlot < 0) form.drinkRequest = form.lookBackLeftRequest = form.lookBackRightRequest = false;
        return;
    }
    // A request waits until the rider pedals, then asks for its clip once.
    const char* state = own->GetAnimStateName();
    // Any state name containing PEDALING will do, so variants of the clip count too.
    if (!state || !std::strstr(state, "PEDALING")) return;
    // The entries hold references to the form's flags, so clearing one in the loop clears the
    // request itself. Several pending requests are all asked for in the same pass, in this order.
    const struct {
        bool& request;
        int clip;
    } requests[] = {{form.drinkRequest, 8}, {form.lookBackLeftRequest, 7}, {form.lookBackRightRequest, 6}};
    for (const auto& r : requests) {
        if (!r.request) continue;
        own->RequestAnimation(r.clip, false);
        r.request = false;
    }
}

void CheckInactivity(RideTick& tick) {
    CMovantrisForm& form = tick.form;
    _GameStruct& game = tick.game;
    EIBike* own = game.OwnSlot >= 0 ? MV2Game::GetBike(game.OwnSlot) : nullptr;
    if (!own) return;
    // zeroSpeedTime holds the moment the speed first reached zero, and 0 while the rider moves.
    // Later frames at zero speed leave it alone, so the wait keeps growing.
    if (form.speedInput > 0)
        form.zeroSpeedTime = 0;
    else if (form.zeroSpeedTime == 0)
        form.zeroSpeedTime = tick.now;
    const int strategy = tick.global ? tick.global->nInactivityTimeoutStrategy : 0;
    if (form.zeroSpeedTime == 0 || (strategy != 1 && strategy != 2)) return;
    // On auto ride the distance saved from the rider's own riding is the one that counts.
    const float ridden = own->autoRide ? own->savedRideDistance : own->rideDistance;
    if (!(ridden > 0)) return;  // a rider standing at the start is never sent back
    const uint64_t limit = strategy == 1 ? kInactivityShortMs : kInactivityLongMs;
    // The limit must be exceeded: with strategy 1 and a stop at 10000, a frame at 40000 still
    // waits and one at 40001 resets.
    if (tick.now - form.zeroSpeedTime <= limit) return;
    form.speedInput = form.coastTarget = tick.baseSpeed = 0;
    game.FreeCameraDistance = 0;
    for (int i = 0; i < game.NumBikes; ++i)
        if (EIBike* bike = MV2Game::GetBike(i)) bike->ResetToDistance(0);
    // RideFrame has already cleared this frame's request by now, so this one is served by
    // RestartAndPauseRiders in the next frame.
    form.restartRequest = true;
    form.zeroSpeedTime = 0;
}

void PaceFrame(RideTick& tick) {
    CMovantrisForm& form = tick.form;
    // Without an interval there is no pacing; a sleep of zero only offers the processor to other
    // threads.
    if (form.frameInterval == 0) {
        engineClock().sleepMs(0);
        return;
    }
    const uint64_t now = engineTimeMs();
    const uint64_t elapsed = now - form.lastFrameTime;
    // An interval of 33 with 20 ms used leaves 13. A frame that took 40 gives 0; without the
    // comparison the unsigned subtraction would wrap to a huge wait.
    const uint64_t remaining = elapsed < form.frameInterval ? form.frameInterval - elapsed : 0;
    if (tick.Kardosa() && tick.global->KardosaAutoCardTestMode && tick.engine.FrameTimer &&
        tick.engine.FrameTimer->clock > kCardTestSeconds)
        form.endRequested = true;
    // A negative minimum is raised to zero before the cast, which would otherwise turn it into an
    // enormous sleep. The longer of the minimum and the remaining time wins.
    const uint64_t least = static_cast<uint64_t>(std::max(0, engineStart().minimumSleepMs));
    engineClock().sleepMs(static_cast<uint32_t>(std::max(least, remaining)));
    // The next frame is measured from the end of this sleep; measured from before it,
    // every other frame would find its interval used up by the sleep and not wait.
    form.lastFrameTime = engineTimeMs();
}

void CheckExhibitExitCode(RideTick& tick) {
    auto& start = engineStart();
    if (!start.exitCodeCheck) return;
    // Taken back at once, so each request compares the typed code a single time.
    start.exitCodeCheck = false;
    // Nothing typed matches no code: an exhibit without a stored code, or a ride
    // outside the exhibit, is never ended here.
    if (!tick.Kardosa() || start.typedCode.empty()) return;
    if (start.typedCode == tick.global->KardosaDefaultBarcode) tick.form.endRequested = true;
}

}  // namespace mv2::core
