/*
 * Runs the render window's frames from timers that fire once: the timer's id picks a menu or a
 * ride frame, and a frame is finished only if its camera began. Before the camera begins,
 * PrepRender takes up what the input left in the form, such as a requested jump, the layout and
 * the keyboard speed. The form shares the game record and the device's camera with the rest of the
 * engine and looks them up on each call, since either can be absent.
 */
#include "engine/core/form/movantris_form.h"

#include "engine/core/debug_log.h"
#include "engine/core/engine_clock.h"
#include "engine/core/engine_start_state.h"
#include "engine/core/form/course_world_access.h"
#include "engine/core/form/engine_dialogs.h"
#include "engine/core/form/form_rider_services.h"
#include "engine/core/mv2_game.h"
#include "engine/mp/mp_manager.h"
#include "engine/world/ei2d.h"
#include "engine/world/ei_camera.h"
#include "engine/world/engine_implementation.h"
#include "platform/window/window_api.h"

#include <cmath>

namespace {

constexpr const char* kSourceName = "MovantrisForm";
constexpr float kFeetPerMile = 5280.0f;

// The first form constructed keeps this place until it is destroyed; a second one made meanwhile
// does not replace it.
CMovantrisForm* g_current = nullptr;

mv2::scene::RGBA backgroundColour(const _GameStruct& game) {
    const auto& c = game.BackgroundColour;
    return {c.red, c.green, c.blue, c.alpha};
}

// Only the last two digits of the setting count: 300 leaves 0 and means a window, 301 leaves 1 and
// means full screen.
bool fullScreenMode(const _GameStruct& game) { return game.ScreenRes % 100 > 0; }

bool ridersExist() { return MV2Game::GetBikes() != nullptr; }

// The bike the camera follows after a jump: the user's own, else the followed one.
int jumpBikeIndex(const _GameStruct& game) { return game.OwnSlot >= 0 ? game.OwnSlot : game.FollowedRider - 1; }

// The exhibit layout's elevation profile begins 9 % of the main raster's width in.
void layOutExhibitProfile(MV2Game& engine, EICamera& camera) {
    EI2D* layer = camera.layer();
    const mv2::gpu::Camera* main = camera.GetMainRwCamera();
    if (!layer || !main || !main->raster) return;
    // The product is divided as whole numbers before the conversion, so a raster 1110 wide gives
    // 99, not 99.9.
    mv2::core::SetElevationProfileLeft(engine, *layer, static_cast<float>(main->raster->width() * 9 / 100));
}

}  // namespace

CMovantrisForm::CMovantrisForm() {
    if (!g_current) g_current = this;
    ResetForRide();
}

CMovantrisForm::~CMovantrisForm() {
    if (g_current == this) g_current = nullptr;
}

CMovantrisForm* CMovantrisForm::Current() { return g_current; }

bool CMovantrisForm::LogStepsOfFirstFrame(const char* text, int line) const {
    if (firstFrame) WriteDebugLog(text, kSourceName, line, false, 0, true);
    return firstFrame;
}

// The constructor calls this too, so it has to work without an engine or a game record; the form's
// own fields are then still cleared and steering stays off.
void CMovantrisForm::ResetForRide() {
    speedInput = coastTarget = 0;
    framesAfterEndRequest = 0;
    lastFrameTime = frameInterval = turnInterval = obstacleHoldStart = restartTime = 0;
    startDone = false;
    countdownAllowed = false;
    // A form toggled into its next ride counts down again, once that ride allows it.
    countdownStarted = false;
    // Sleeps on Linux resolve finer than a millisecond, so the system timer's
    // resolution needs no raising for the ride (and no lowering at the end).
    MV2Game* engine = MV2Game::GetInstance();
    _GameStruct* game = MV2Game::GetGameData();
    steeringOff = !(game && game->Steering);
    if (engine && game) {
        hudLayout = game->HUDMode;
        game->Hold = false;
        rideResetTime = mv2::core::engineTimeMs();
        // FollowedRider counts from one and 0 means nobody: own slot 2 gives 3, and no own slot
        // gives 0, which leaves PrepRender moving the free camera.
        game->FollowedRider = game->OwnSlot >= 0 ? game->OwnSlot + 1 : 0;
        game->Paused = false;
        if (_GlobalDataStruct* global = MV2Game::GetGlobalData()) {
            global->LANRestartIAmHost = false;
            global->LANRestartIAmClient = false;
            engine->WriteRegistryGlobalData(false);
        }
    }
    if (mv2::mp::MV2MPManager* manager = mv2::mp::MV2MPManager::Instance(); manager && manager->InRace())
        manager->SetInRace(false);
}

// The jump and the layout come before PrepCamera because both can move or resize the camera that
// the frame is about to use. In UI mode none of the ride's steps run.
bool CMovantrisForm::PrepRender() {
    MV2Game* engine = MV2Game::GetInstance();
    _GameStruct* game = MV2Game::GetGameData();
    EngineImplementation* device = EngineImplementation::GetInstance();
    if (!engine || !game || !device) return false;
    if (mv2::core::engineStart().uiMode) return device->PrepCamera(backgroundColour(*game));

    EICamera* camera = device->camera.get();
    if (camera && camera->current && static_cast<int>(camera->current->viewWidth) != engine->CameraWidth)
        engine->GetCameraWidth();
    const int viewHeight = camera && camera->current ? static_cast<int>(camera->current->viewHeight) : 0;

    const _GlobalDataStruct* global = MV2Game::GetGlobalData();
    if (jumpRequest && !(global && global->GSSpectator)) RunJumpDialog();
    if (!engine->ExhibitVideo) LayOutHud(viewHeight);

    LogStepsOfFirstFrame("CMovantrisForm::PrepRender() 1. Start.", __LINE__);
    // Read after the jump dialog, which zeroes speedInput, so the free camera does not run on from
    // its new place at the old speed.
    engine->OwnSpeed = speedInput;
    if (game->FollowedRider == 0) {
        if (engine->FrameTimer) engine->OrientCameraViaMouse(dragDX, dragDY);
        LogStepsOfFirstFrame("CMovantrisForm::PrepRender() 2. After: OrientCameraViaMouse()", __LINE__);
        engine->MoveCameraViaSpeed(engine->OwnSpeed);
    }
    LogStepsOfFirstFrame("CMovantrisForm::PrepRender() 3. After: MoveCameraViaSpeed()", __LINE__);
    const bool began = device->PrepCamera(backgroundColour(*game));
    LogStepsOfFirstFrame("CMovantrisForm::PrepRender() 4. After: PrepCamera()", __LINE__);
    return began;
}

// The camera is resized only when its borders do not match the layout, so an unchanged layout
// costs no resize on later frames. For a view height of 1080 the whole-number sums give borders of
// 149 and 100 in layout 1, and 226 and 153 in layout 3.
void CMovantrisForm::LayOutHud(int h) {
    MV2Game* engine = MV2Game::GetInstance();
    _GameStruct* game = MV2Game::GetGameData();
    EngineImplementation* device = EngineImplementation::GetInstance();
    EICamera* camera = device ? device->camera.get() : nullptr;
    game->HUDMode = hudLayout;
    if (!camera) return;
    const bool border = camera->topBorder != 0 || camera->bottomBorder != 0;
    switch (hudLayout) {
        case 0:
        case 2:
            if (border) {
                device->ResizeCamera(0, 0);
                engine->ResizeWindow();
            }
            break;
        case 1:
            if (!border) {
                device->ResizeCamera(2 * h / 15 + 5, 100);
                engine->ResizeWindow();
            }
            break;
        case 3:
            if (!border) device->ResizeCamera(21 * h / 100, 17 * h / 120);
            layOutExhibitProfile(*engine, *camera);
            break;
        default: break;
    }
}

void CMovantrisForm::RunJumpDialog() {
    MV2Game* engine = MV2Game::GetInstance();
    _GameStruct* game = MV2Game::GetGameData();
    auto& start = mv2::core::engineStart();
    auto& values = mv2::core::engineDialogValues();
    FormRiderServices* riders = FormRiderServices::Get();

    // Cleared before the modal dialog opens, so a frame that runs while it is open does not open
    // another.
    jumpRequest = false;
    // The system shows the cursor while its display count is zero or more, and each call moves the
    // count by one. A hidden cursor at -1 comes back at 0.
    if (start.cursorCount < 0) start.cursorCount = mv2::window::showCursor(true);
    speedInput = coastTarget = 0;

    const bool followed = game->FollowedRider > 0 && ridersExist();
    EIBike* jumpBike = MV2Game::GetBike(jumpBikeIndex(*game));
    // The dialog starts from the present place in miles: 13200 ft is offered as 2.5.
    if (followed && jumpBike && riders)
        values.jumpMiles = riders->GetCourseDistance(*jumpBike) / kFeetPerMile;
    else
        values.jumpMiles = game->FreeCameraDistance / kFeetPerMile;

    CDialogJump dialog(start.renderWindow);
    if (dialog.DoModal() == mv2::window::IDOK) {
        const float feet = values.jumpMiles * kFeetPerMile;
        if (followed) {
            // A jump with a followed rider moves the whole field: each bike is reset to the same
            // distance, and StartFeet becomes that distance too.
            for (int i = 0; i < game->NumBikes; ++i) {
                game->StartFeet = feet;
                if (EIBike* bike = MV2Game::GetBike(i); bike && riders) riders->ResetToDistance(*bike, feet);
            }
            if (jumpBike && riders) riders->FollowBike(jumpBikeIndex(*game), *jumpBike);
        } else {
            // A course of no length has nothing to wrap around.
            const float length = engine->GetCourseLength(game->OwnSlot);
            // On a course of 10000 ft, 25000 ft wraps to 5000. An exact multiple such as 20000
            // leaves a remainder of 0 and is put at the end of the course, 10000, instead of at
            // its start.
            float distance = feet;
            if (length > 0 && distance > length) {
                distance = std::fmod(distance, length);
                if (distance == 0) distance = length;
            }
            game->FreeCameraDistance = distance;
            game->FreeCameraPlaced = true;
        }
        if (ridersExist() && jumpBike && riders) riders->PlaceCameraOnBike(*jumpBike, 0.0f, 5.0f);
    }
    // Takes back one step of the display count, so a cursor raised from -1 for the dialog is
    // hidden again; in a window it stays visible.
    if (fullScreenMode(*game) && start.cursorCount >= 0) start.cursorCount = mv2::window::showCursor(false);
}

bool CMovantrisForm::FinalizeRender(float speed, const int32_t* statistics) {
    MV2Game* engine = MV2Game::GetInstance();
    EngineImplementation* device = EngineImplementation::GetInstance();
    EICamera* camera = device ? device->camera.get() : nullptr;
    const bool done =
        camera && camera->FinalizeCamera(device->window, speed, engine ? engine->Terrain : nullptr, statistics);
    LogStepsOfFirstFrame("CMovantrisForm::FinalizeRender() 1. After: FinalizeCamera()", __LINE__);
    // Cleared even when the camera failed to finish, which stops the step logging and lets
    // RideMayEnd answer true. The log call above must come first, as it depends on this flag.
    firstFrame = false;
    return done;
}

// OnTimer kills the timer when it fires, so this arms a single frame. Only the ride's branch sets
// rideTimerArmed; a preview leaves it as it was.
void CMovantrisForm::StartFrameTimer() {
    const _GameStruct* game = MV2Game::GetGameData();
    const mv2::window::HWND window = mv2::core::engineStart().renderWindow;
    if (!game) return;
    if (game->PreviewMode) {
        frameTimerId = mv2::window::setTimer(window, mv2::core::kRideFrameTimerId, 500);
    } else if (game->Sport != -1) {
        frameTimerId = mv2::window::setTimer(window, mv2::core::kRideFrameTimerId, 5);
        rideTimerArmed = true;
    }
}

void CMovantrisForm::DoFrame(int frameId) {
    // Counted before the frame runs, so a frame that cannot finish still lets RideMayEnd release
    // the message loop.
    if (endRequested) ++framesAfterEndRequest;
    if (frameId == static_cast<int>(mv2::core::kMenuFrameTimerId)) MenuFrame();
    if (frameId == static_cast<int>(mv2::core::kRideFrameTimerId)) RideFrame();
}

void CMovantrisForm::OnTimer(uintptr_t timerId) {
    // Other ids return before the kill, so the timer for an inactive window keeps repeating.
    if (timerId != mv2::core::kRideFrameTimerId && timerId != mv2::core::kMenuFrameTimerId) return;
    // A window timer repeats until it is killed. Stopping it before the frame keeps a frame longer
    // than the 5 ms period from finding further ticks waiting.
    mv2::window::killTimer(mv2::core::engineStart().renderWindow, timerId);
    DoFrame(static_cast<int>(timerId));
}

void CMovantrisForm::MenuFrame() {
    if (PrepRender()) FinalizeRender(0, nullptr);
    if (mv2::window::HWND companion = mv2::core::engineStart().companionWindow)
        mv2::window::showWindow(companion, mv2::window::SW_SHOW);
}
