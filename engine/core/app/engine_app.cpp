/*
 * Takes one engine from start to hand-back on the user-interface thread: the registry records are
 * read first, the machine, video mode and window are chosen from them, and the device is then
 * preloaded for menus or for a ride with machine, sound, scripts and course. The steps share the
 * start state from engineStart() and the records held by MV2Game, so their order matters. While a
 * ride lasts, the message loop alternates queued messages with frames until the form asks to end.
 * Teardown ends engine and form, whereas PrepForUIToggle followed by ToggleUIMode changes between
 * menus and ride on the same render window.
 */
#include "engine/core/app/engine_app.h"

#include "Ergolink/Ergolink.h"
#include "engine/core/app/main_wnd_proc.h"
#include "engine/core/app/window_placement.h"
#include "engine/core/course_scripts.h"
#include "engine/core/course_triggers.h"
#include "engine/core/engine_clock.h"
#include "engine/core/engine_start_state.h"
#include "engine/core/form/engine_bike_services.h"
#include "engine/core/form/engine_camera_services.h"
#include "engine/core/form/engine_mp_services.h"
#include "engine/core/form/engine_world_services.h"
#include "engine/core/form/equipment_start.h"
#include "engine/core/form/video_mode_choice.h"
#include "engine/core/mv2_game.h"
#include "engine/core/registry_state.h"
#include "engine/core/sound_slots.h"
#include "engine/core/status_events.h"
#include "engine/mp/mp_exports.h"
#include "engine/world/engine_implementation.h"
#include "engine/world/render_engine.h"
#include "platform/window/window_api.h"

#include <cstdio>

using namespace mv2::window;
using mv2::core::engineStart;

namespace {

constexpr uint32_t kEquipmentStopToShutdownMs = 500;
constexpr uint32_t kProcedureToEndMessageMs = 500;
constexpr uint32_t kIdleWaitMs = 100;  // the loop looks at the form again after this long without a message
constexpr std::size_t kTitleLimit = 200;
constexpr int kExhibitWidth = 1680, kExhibitHeight = 1050;
// Linux sleeps resolve finer than the multimedia timer's finest period of 1 ms.
constexpr int kFinestTimerPeriodMs = 1;

// The library's one application object, made as the library loads.
CMV2EngineApp theApp;

// Null until MV2Game::Instance() has made the engine, which Start and InitializeForDirector do;
// this call does not make one.
MV2Game* engine() { return MV2Game::GetInstance(); }

// False as well while there is no engine record to ask, so it can be called before a start.
bool exhibitMode() {
    const _GlobalDataStruct* global = MV2Game::GetGlobalData();
    return global && global->KardosaMode;
}

}  // namespace

// What one start or toggle has decided so far, handed from step to step. madeForm is true when
// this very start created the form, which MakeOrTakeWindow requires before it opens a window of
// its own; rect is the window's area before the frame is added.
struct CMV2EngineApp::StartPlan {
    mv2::core::VideoModeChoice mode;
    bool madeForm = false;
    Rect rect;
};

// Runs as the library loads, before an engine exists, so it just registers the service objects and
// the clock and reads no records.
CMV2EngineApp::CMV2EngineApp() {
    // The multiplayer exports may come before any start: the manager they make
    // works on this engine's records from the first call.
    mv2::mp::SetMultiplayerContext(&EngineMPServices::Instance(), &mv2::core::engineClock());
    EIEngineServices::Set(&MV2EngineWorldServices::Instance());
    EIBikeServices::Set(&MV2EngineBikeServices::Instance());
    mv2::world::CameraControlServices::Set(&MV2CameraControlServices::Instance());
}

// Each service is withdrawn only if it is still the one the constructor registered, so one that
// has been put in its place stays registered.
CMV2EngineApp::~CMV2EngineApp() {
    if (EIEngineServices::Get() == &MV2EngineWorldServices::Instance()) EIEngineServices::Set(nullptr);
    if (&EIBikeServices::Get() == &MV2EngineBikeServices::Instance()) EIBikeServices::Set(nullptr);
    if (&mv2::world::CameraControlServices::Get() == &MV2CameraControlServices::Instance())
        mv2::world::CameraControlServices::Set(nullptr);
}

CMV2EngineApp& CMV2EngineApp::Instance() { return theApp; }

// Fills the engine's records for the coming start or toggle and then overrides single fields. The
// order decides who wins: registry values first, then the multiplayer session, then the
// spectator's limits, and the preview settings last. UI mode leaves early, so the course,
// character and equipment records are not read for menus.
void CMV2EngineApp::ReadStartRecords(bool generateMode, int sport, int courseIndex, bool toggle) {
    MV2Game* e = engine();
    auto& s = engineStart();
    e->ReadRegistryGlobalData(-1);
    std::string& modeName = mv2::core::registryState().modeName;
    if (modeName == "Kardosa") {
        if (e->GlobalData) e->GlobalData->KardosaMode = true;
        // The name is used once: after this, a later toggle finds no name here and takes the
        // exhibit mode from the records.
        modeName.clear();
    }
    e->ReadRegistryPersonalData(1);
    e->ReadRegistryGameData();
    _GameStruct& game = *e->GameData;
    _GlobalDataStruct& global = *e->GlobalData;
    if (toggle && form) form->hudLayout = game.HUDMode;
    if (s.uiMode) {
        // Menus belong to no sport or course, and a Sound of 0 keeps EndRide from shutting down
        // sound that UI mode never opened.
        game.Sport = -1;
        game.CourseID = -1;
        game.Sound = 0;
        return;
    }
    e->ReadRegistryCourseData(nullptr);
    e->ReadRegistryCharacterData();
    e->ReadRegistryEquipmentData();
    mv2::mp::MV2MPManager* manager = mv2::mp::MV2MPManager::Instance();
    // A toggle in this mode skips the session even if a manager exists: nothing is synchronized,
    // the rider is not marked as in a race, and the spectator flag stays as it was read.
    if (toggle && global.PelotonDemo) {
        game.OwnSlot = -1;
    } else if (manager) {
        mv2::core::SyncMultiplayerRecords();
        manager->SetInRace(true);
        game.OwnSlot = manager->MySlot();
        global.GSSpectator = manager->IsSpectator();
        // A race with limits starts and stops by the host, not by the rider's speed.
        if (game.Laps != 0 || game.RaceDistFeet > 0 || game.RaceTime > 0) game.AutoStartStop = false;
    } else {
        game.OwnSlot = 0;
        global.GSSpectator = false;
    }
    game.FollowedRider = 0;
    // A spectator rides no machine, so nothing may start, stop or steer by one; ChooseDevice reads
    // the same flag and picks device type 0.
    if (global.GSSpectator) {
        game.AutoStartStop = false;
        game.Steering = false;
        game.HUDMode = 1;
    }
    // Comes last so that the caller's sport and course replace those from the registry.
    // PreviewMode later skips the machine and the scripts, and Sound 0 skips the sound start.
    if (generateMode) {
        game.PreviewMode = true;
        game.Sport = sport;
        game.CourseID = courseIndex;
        game.ScreenRes = 0;
        game.Sound = 0;
    }
}

// Device type 0 stands for no machine. A real machine takes over speed and steering, so the
// keyboard flags are cleared here but never set: callers must set both to true beforehand, or a
// ride without a machine keeps whatever the previous ride left.
void CMV2EngineApp::ChooseDevice() {
    auto& s = engineStart();
    const _GameStruct& game = *engine()->GameData;
    const _GlobalDataStruct& global = *engine()->GlobalData;
    if (game.PreviewMode || s.uiMode || global.GSSpectator) {
        s.deviceType = 0;
        return;
    }
    s.deviceType = GetEquipmentID(game.Sport, engine()->EquipData ? engine()->EquipData->EquipID : 0);
    if (s.deviceType != 0) s.keyboardSpeed = s.keyboardSteering = false;
}

// Settles the mode from ScreenRes, whose value is adapter x 100 + mode index: 102 is mode 2 of
// adapter 1. In UI mode the host's choice is written into ScreenRes first, because Start divides
// that same field by 100 to get the adapter it preloads.
void CMV2EngineApp::ChooseVideoMode(StartPlan& plan, bool toggle) {
    auto& s = engineStart();
    _GameStruct& game = *engine()->GameData;
    EngineImplementation* device = MV2Game::GetEI();
    // A device that has no window yet is taken down after listing, so that its start
    // opens it on the render window rather than without one. No adapter: the text
    // stays empty and the window a windowed 640 x 480.
    const bool reopenOnWindow = !device->window && !device->engineStarted;
    if (!device->EnumDisplayAdaptersAndResolutions(reopenOnWindow, true)) return;
    if (s.uiMode) game.ScreenRes = s.uiVideoMode;
    plan.mode = mv2::core::ChooseVideoMode(
        game.ScreenRes, s.uiVideoMode, !device->usableAdapters.empty(),
        [device](int adapter) { return device->GetVideoResolutions(adapter); }, toggle);
}

// False stops the start. That happens only in exhibit mode with a full-screen mode of another size
// than 1680 x 1050; a windowed mode of any size passes. A refusal tears nothing down itself: it
// leaves an end request on the form, which DoGameLoop acts on.
bool CMV2EngineApp::CheckExhibitVideoMode(const StartPlan& plan) {
    if (!exhibitMode()) return true;
    // Registered before the mode is judged, so the source also exists when ReportEquipmentStatus
    // reports a missing machine later in the same start.
    RegisterStatusEventSource();
    if (!plan.mode.fullScreen || (plan.mode.width == kExhibitWidth && plan.mode.height == kExhibitHeight)) return true;
    ReportStatusEventCode(kStatusEventError, kEventVideoResolution);
    if (form) form->endRequested = true;
    return false;
}

// Sets the render window that the later steps use; false when there is none. A window is created
// only if this start also made the form and the host gave none, and it is remembered in ownWindow_
// so that Teardown destroys it. A host's window is restyled and moved instead.
bool CMV2EngineApp::MakeOrTakeWindow(StartPlan& plan) {
    auto& s = engineStart();
    const uint32_t style = plan.mode.fullScreen ? WS_POPUP : WS_OVERLAPPEDWINDOW;
    Rect outer = plan.rect;
    adjustWindowRect(outer, style);
    std::string title = hostWindow ? getWindowText(hostWindow) : std::string();
    if (title.size() > kTitleLimit) title.resize(kTitleLimit);
    if (plan.madeForm && !hostWindow) {
        // The host registers the class; without it there is no window and no start.
        CreateWindowParams params;
        params.className = "MV2AppClass";
        params.title = title;
        params.style = style;
        params.x = outer.left;
        params.y = outer.top;
        params.width = outer.width();
        params.height = outer.height();
        s.renderWindow = createWindow(params);
        ownWindow_ = s.renderWindow;
    } else {
        s.renderWindow = hostWindow;
        if (s.renderWindow) {
            setWindowStyle(s.renderWindow, style);
            // In UI mode the host's own procedure must go on serving its menus, so just a ride
            // takes the messages over; ToggleUIMode does the same when menus turn into a ride.
            if (!s.uiMode) setWindowProc(s.renderWindow, MainWndProc);
            // SWP_FRAMECHANGED makes the style set above take effect on the window's frame.
            setWindowPos(s.renderWindow, HWND_NOTOPMOST, outer.left, outer.top, outer.width(), outer.height(),
                         SWP_FRAMECHANGED);
        }
    }
    return s.renderWindow != nullptr;
}

// The records must be read before the device and the mode are chosen, since both choices come from
// them, and the window must exist before the device is preloaded on it. An engine that already
// exists is used again.
int CMV2EngineApp::Start(HWND host, HWND companion, bool generateMode, int sport, int courseIndex) {
    auto& s = engineStart();
    s.typedCode.clear();
    s.typedLength = 0;
    s.exitCodeCheck = true;
    s.minimumSleepMs = kFinestTimerPeriodMs;
    s.cursorCount = 0;
    hostWindow = host;
    s.companionWindow = companion;

    if (!engine()) {
        MV2Game* created = MV2Game::Instance();
        if (!created) return 0;
        created->SetMVSessionWindowHandle(hostWindow);
    }
    engine()->HistoryPaused = false;
    ReadStartRecords(generateMode, sport, courseIndex, false);
    // Set before ChooseDevice, which clears both when a machine is used.
    s.keyboardSpeed = s.keyboardSteering = true;
    setCursor(CursorShape::Wait);
    ChooseDevice();

    StartPlan plan;
    ChooseVideoMode(plan, false);
    if (!form) {
        form = std::make_unique<CMovantrisForm>();
        plan.madeForm = true;
    }
    if (!CheckExhibitVideoMode(plan)) return 0;
    const _GameStruct& game = *engine()->GameData;
    plan.rect = mv2::core::PlaceStartWindow(plan.mode.fullScreen, plan.mode.width, plan.mode.height, game.ScreenRes,
                                            exhibitMode(), monitorRects());
    if (!MakeOrTakeWindow(plan)) return 0;
    const int adapter = game.ScreenRes / 100;
    return s.uiMode ? FinishUIStart(plan, adapter) : FinishRideStart(plan, adapter);
}

int CMV2EngineApp::FinishUIStart(const StartPlan& plan, int adapter) {
    auto& s = engineStart();
    // A device that did not start renders nothing: the start fails, and the export
    // tears the engine down, instead of serving menus from no device.
    if (!engine()->PreLoadCourse(s.renderWindow, adapter, plan.mode.text.c_str(), true)) return 0;
    // One frame is rendered before the window is shown, and the frame timer starts after that.
    if (form->PrepRender()) form->FinalizeRender(0, nullptr);
    showWindow(s.renderWindow, SW_SHOW);
    form->StartFrameTimer();
    return 1;
}

// Opens the device first, then machine, sound, scripts and course. A failed preload or course load
// tears the engine down, but a machine that does not answer does not stop the ride: its status is
// stored and reported, and loading goes on. The return value is 0 in each case, so callers learn
// of a failure from the form, which Teardown removes.
int CMV2EngineApp::FinishRideStart(const StartPlan& plan, int adapter) {
    auto& s = engineStart();
    if (!engine()->PreLoadCourse(s.renderWindow, adapter, plan.mode.text.c_str(), false)) {
        Teardown();
        return 0;
    }
    _GameStruct& game = *engine()->GameData;
    mv2::core::EquipmentStartResult equipment;
    if (!game.PreviewMode) equipment = mv2::core::StartRideEquipment();
    setCursor(CursorShape::Arrow);
    engine()->EquipmentStatus = equipment.status;
    ReportEquipmentStatus(equipment.status);

    if (game.Sound != 0) {
        SoundEnumerateDevices();
        // Sound counts devices from 1 because 0 means off: a setting of 1 selects device index 0.
        s.soundDeviceIndex = game.Sound - 1;
        SoundSelectDevice(s.soundDeviceIndex);
        SoundInit(game.Sport, game.CourseID);
    }
    if (!game.PreviewMode) LoadScripts();
    const int loaded = engine()->LoadCourse(s.renderWindow);
    // The script files have been read by now, so the paths are dropped whether or not the course
    // loaded.
    game.TriggerScriptPath.clear();
    game.PedScriptPath.clear();
    // LoadCourse answers 0 for success, the reverse of PreLoadCourse, which answers true.
    if (loaded != 0) {
        Teardown();
        return 0;
    }
    FinishLoadedRide(equipment.capabilityClass);
    return 0;
}

void CMV2EngineApp::ReportEquipmentStatus(int status) {
    if (status == 0 || !exhibitMode()) return;
    const _GameStruct& game = *engine()->GameData;
    const int equipId = engine()->EquipData ? engine()->EquipData->EquipID : 0;
    const char* device = GetDeviceName(game.Sport, equipId);
    // Large enough: the label takes 10 characters, a 32-bit number at most 11, and the terminator
    // 1, together 22.
    char port[32];
    std::snprintf(port, sizeof port, "COM port: %d", engine()->EquipData ? engine()->EquipData->ComPort : 0);
    ReportStatusEvent(kStatusEventError, kEventMachineNotConnected, device ? device : "", port);
}

void CMV2EngineApp::LoadScripts() {
    MV2Game* e = engine();
    _GameStruct& game = *e->GameData;
    // A script that does not load leaves its flag clear: the ride runs without it.
    game.TriggerScriptLoaded = LoadScriptFile(game.TriggerScriptPath.c_str(), kTriggerScript);
    // The engine holds this as a raw pointer. EndRide deletes it only while TriggerScriptLoaded is
    // set, so the flag and the pointer must change together.
    if (game.TriggerScriptLoaded) e->TriggerManager = new TriggerManager(&game, MV2Game::GetEI(), 0);
    game.PedScriptLoaded = LoadScriptFile(game.PedScriptPath.c_str(), kPedestrianScript);
}

void CMV2EngineApp::FinishLoadedRide(int capabilityClass) {
    auto& s = engineStart();
    MV2Game* e = engine();
    _GameStruct& game = *e->GameData;
    if (!game.UseBackdrop) game.SkyDome.reset();
    // The cursor is hidden only while the last known count is not negative, so hides do not pile
    // up: from 0 one hide gives -1, and one show at the end brings it back to 0.
    if (game.ScreenRes % 100 > 0 && s.cursorCount >= 0) s.cursorCount = showCursor(false);
    HLDXSetCourseIsLoaded(true);
    if (!game.PreviewMode && capabilityClass == mv2::core::kCapabilityClassTestFirst && e->EquipmentStatus == 0 &&
        s.equipmentOpened) {
        // The connection was tested before the course loaded; the polling starts now.
        const int status = MovantrisComStart(false, true);
        // The status of this start replaces the 0 left by the connection test, so EquipmentStatus
        // tells from here on whether polling began.
        mv2::core::SetUpGears();
        e->EquipmentStatus = status;
    }
    if (!game.PreviewMode) {
        form->rideTimerArmed = true;
        form->joystickNumber = 999;
    }
    e->ActivateTerrainMemFileSystem();
    if (e->FrameTimer) {
        e->FrameTimer->SetStart(0);
        e->FrameTimer->Tick(0, false);
    }
}

// Empties the message queue before each frame, as every dispatched message goes straight back to
// the top of the loop. The form is tested only once the queue is empty, because handling a message
// may have ended the ride.
int CMV2EngineApp::RunLoop() {
    auto& s = engineStart();
    const int frameId = static_cast<int>(s.uiMode ? mv2::core::kMenuFrameTimerId : mv2::core::kRideFrameTimerId);
    for (;;) {
        Msg msg;
        if (peekMessage(msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                // The ride ends with the program, and the host's own loop must see the quit too.
                if (form) form->endRequested = true;
                postQuitMessage(static_cast<int>(msg.wParam));
                break;
            }
            translateMessage(msg);
            dispatchMessage(msg);
            continue;
        }
        if (!form || form->RideMayEnd()) break;
        if (form->active)
            form->DoFrame(frameId);
        else
            waitMessage(kIdleWaitMs);
    }
    // Stops the timer that ToggleUIMode sets for a ride on the menus' window.
    killTimer(s.renderWindow, mv2::core::kInactiveFrameTimerId);
    return 0;
}

bool CMV2EngineApp::DoGameLoop() {
    if (!form) return false;
    // No frame is drawn while the window is being resized, but the answer stays true so that the
    // host keeps calling.
    if (form->noRenderResize || form->noRenderSizing) return true;
    if (engineStart().uiMode) {
        form->DoFrame(static_cast<int>(mv2::core::kMenuFrameTimerId));
    } else {
        form->active = true;
        RunLoop();
    }
    if (form && form->endRequested) {
        Teardown();
        return false;
    }
    return true;
}

void CMV2EngineApp::PumpMessages() {
    Msg msg;
    while (peekMessage(msg, nullptr, 0, 0, PM_REMOVE)) {
        translateMessage(msg);
        dispatchMessage(msg);
    }
}

// Shared by Teardown and PrepForUIToggle and fit to be called twice: the flags for equipment and
// scripts are cleared as each is released. The multiplayer session ends before the machine stops,
// and the engine is shut down before its scripts are deleted.
void CMV2EngineApp::EndRide(bool keepDevice) {
    auto& s = engineStart();
    MV2Game* e = engine();
    const _GameStruct* game = MV2Game::GetGameData();
    const bool preview = game && game->PreviewMode;
    if (s.uiMode && form) form->endRequested = true;
    if (!s.uiMode && !preview && s.equipmentOpened) {
        if (mv2::mp::MV2MPManager* manager = mv2::mp::MV2MPManager::Instance()) {
            // Packets still waiting are handled and copied into the records before the session
            // they belong to ends.
            manager->ProcessPackets();
            mv2::core::SyncMultiplayerRecords();
            mv2::mp::EndMPSession();
        }
        s.equipmentOpened = false;
        // Whatever the start's status, a library that was opened is stopped and shut:
        // a machine still waiting at its console runs its polling threads.
        MovantrisComStop();
        // Blocks the calling thread for half a second, so the library is not shut down right on
        // the heels of the stop.
        mv2::core::engineClock().sleepMs(kEquipmentStopToShutdownMs);
        ShutdownErgolink();
    }
    if (!e) return;
    e->Shutdown(keepDevice);
    if (_GameStruct* g = e->GameData.get()) {
        if (g->PedScriptLoaded) {
            DeleteTriggerScripts(kPedestrianScript);
            g->PedScriptLoaded = false;
        }
        if (g->TriggerScriptLoaded) {
            DeleteTriggerScripts(kTriggerScript);
            delete e->TriggerManager;
            e->TriggerManager = nullptr;
            g->TriggerScriptLoaded = false;
        }
        // Relies on Sound still holding the ride's setting. ToggleUIMode sets it to 0 for menus,
        // so the ride has to be ended before that call.
        if (g->Sound != 0) SoundShutdown();
    }
}

void CMV2EngineApp::ShowCursorAgain(bool onlyOutsideExhibit) {
    auto& s = engineStart();
    if (s.cursorCount < 0 && !(onlyOutsideExhibit && exhibitMode())) s.cursorCount = showCursor(true);
}

void CMV2EngineApp::Teardown() {
    auto& s = engineStart();
    // Read before EndRide, because the answer comes from the engine's global record and EndRide
    // shuts the engine down.
    const bool exhibit = exhibitMode();
    EndRide(false);
    // Goes after EndRide, which still writes the end request into the form in UI mode.
    form.reset();
    // A window the engine made for itself goes with the engine.
    if (ownWindow_) {
        destroyWindow(ownWindow_);
        ownWindow_ = nullptr;
    }
    if (s.cursorCount < 0 && !exhibit) s.cursorCount = showCursor(true);
    if (!s.uiMode) {
        // The ride's procedure is taken off first and the message follows after the wait, so
        // MainWndProc never sees the end message. It is posted, not sent, and so waits in the
        // queue until the host's loop fetches it.
        setWindowProc(s.renderWindow, defWindowProc);
        mv2::core::engineClock().sleepMs(kProcedureToEndMessageMs);
        postMessage(hostWindow, kRideEndedMessage, 0, 0);
    }
}

// Must come before ToggleUIMode, while uiMode still names the mode being left: EndRide decides by
// it whether there is a machine to stop. Leaving menus also raises the form's end request, which
// ToggleUIMode clears again.
void CMV2EngineApp::PrepForUIToggle() {
    EndRide(true);
    ShowCursorAgain(false);
    if (MV2Game* e = engine()) e->FrameTimer.reset();
}

// Only -1 has a meaning of its own here; any other argument starts a ride, and the course to ride
// comes from the records, not from this number. The render window stays the one the start set,
// even though the host and companion handles are replaced.
int CMV2EngineApp::ToggleUIMode(HWND host, HWND companion, int courseArgument) {
    if (!form || !engine()) return 0;
    auto& s = engineStart();
    s.uiMode = courseArgument == -1;
    hostWindow = host;
    s.companionWindow = companion;
    // Done before ReadStartRecords, which on a toggle writes the HUD layout into this form.
    form->ResetForRide();
    form->endRequested = false;
    engine()->HistoryPaused = false;
    s.typedCode.clear();
    s.typedLength = 0;
    s.exitCodeCheck = true;
    s.minimumSleepMs = kFinestTimerPeriodMs;
    s.cursorCount = 0;

    // The exhibit mode comes from the records and the start's mode name, as at the
    // start; a toggle does not switch it on by itself.
    ReadStartRecords(false, 0, 0, true);
    s.keyboardSpeed = s.keyboardSteering = true;
    setCursor(CursorShape::Wait);
    ChooseDevice();
    StartPlan plan;
    ChooseVideoMode(plan, true);
    if (!CheckExhibitVideoMode(plan)) return 0;

    if (s.uiMode) {
        if (engine()->PreLoadCourse(s.renderWindow, -1, plan.mode.text.c_str(), true)) {
            if (form->PrepRender()) form->FinalizeRender(0, nullptr);
            form->StartFrameTimer();
        }
        // Says which mode is now on, not that the preload worked; without a preload no frame timer
        // runs.
        return 1;
    }
    setWindowProc(s.renderWindow, MainWndProc);
    FinishRideStart(plan, -1);
    // The menus' window had the screen and the input; the ride's device takes them.
    if (mv2::world::RenderEngine* renderer = mv2::world::RenderEngine::current()) renderer->setFocus(true);
    // The form is asked for again because FinishRideStart removes it when the ride could not
    // start; no timer is then left on the window.
    if (form && !s.uiMode && (!form->endRequested || form->firstFrame))
        setTimer(s.renderWindow, mv2::core::kInactiveFrameTimerId, mv2::core::kInactiveFrameTimerMs);
    return 0;
}

// Readies the records and the hub without a window, form or course. The session fields are set
// after the three registry reads so that stored values do not replace them, and the counters are
// cleared so that the session begins at zero. Returns -1 without an engine, else the status of the
// equipment start.
int CMV2EngineApp::InitializeForDirector(int readMode) {
    MV2Game* e = MV2Game::Instance();
    if (!e) return -1;
    e->ReadRegistryGlobalData(readMode);
    e->ReadRegistryPersonalData(1);
    e->ReadRegistryGameData();
    _GlobalDataStruct& g = *e->GlobalData;
    g.GSServerSetupLaunched = true;
    g.GSGameName = "Group Training Session";
    g.GSGameSpyLaunched = false;
    g.GSIAmHost = true;
    g.GSHostIP.clear();
    g.GSHostPort = 27520;
    g.GSSpectator = true;
    g.GSVoice = 0;
    g.GSStartNextToIndex = -1;
    e->ServerSession.Counters.fill(0);
    e->ServerSession.Text.clear();
    e->ServerSession.Counter = 0;
    return mv2::core::StartDirectorEquipment();
}
