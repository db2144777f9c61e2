#include "mainapp/src/engine/engine_interface.h"

#include "platform/window/window_api.h"

namespace mv2::mainapp {

using namespace mv2::window;

namespace {
EngineInterface* theInterface = nullptr;
}  // namespace

EngineInterface::EngineInterface(EngineLibrary& engine) : engine_(engine) { theInterface = this; }

EngineInterface::~EngineInterface() {
    if (theInterface == this) theInterface = nullptr;
}

EngineInterface* EngineInterface::current() { return theInterface; }

HWND EngineInterface::MV2KT_EngineStartUI(HWND window, HWND parent, int subsystem, int mode, int sport) {
    buildSport_ = sport == -1 ? 0 : sport;
    uiMode_ = true;
    engineWindow_ = programWindow_ = window;
    // The library takes subsystem 1 as mode + 100 and 0 as the mode itself, as the
    // requested screen mode of this start; a start that fails tears itself down.
    return engine_.EngineStartUI(window, parent, subsystem, mode, buildSport_);
}

void EngineInterface::MV2EnginePrepForUIToggle() {
    // The engine ends the ride's session and stops the equipment library it started.
    engine_.PrepForUIToggle();
    equipmentStarted_ = false;
}

int EngineInterface::MV2EngineToggleUIMode(HWND window, HWND parent, int sport) {
    uiMode_ = sport == -1;
    loadingProgress_ = 0;
    engineWindow_ = window;
    programWindow_ = window;
    rideEndPosted_ = false;
    if (uiMode_) {
        const int served = engine_.ToggleUIMode(window, parent, -1);
        if (menuCallbacks_.showInGameMenus) menuCallbacks_.showInGameMenus(0);
        return served;
    }
    loading_ = true;
    engine_.ToggleUIMode(window, parent, sport);
    loading_ = false;
    // The engine put its own procedure on a ride that started; a ride that did not
    // start has given the window the default procedure and posted its end.
    if (getWindowProc(window) != engine_.MainWndProc) return 0;
    equipmentStarted_ = true;
    setWindowProc(window, RideWndProc);
    loadingProgress_ = kRideReady;
    if (menuCallbacks_.showInGameMenus) menuCallbacks_.showInGameMenus(1);
    setTimer(window, kRideTimerId, kRideTimerMs);
    return 0;
}

int EngineInterface::MV2EngineEndUI(bool deleteEngine) {
    equipmentStarted_ = false;
    sessionStarted_ = false;
    return engine_.EndUI(deleteEngine);
}

int EngineInterface::MV2EngineGetNumVidAdapters(HWND window) { return engine_.GetNumVidAdapters(window); }

int EngineInterface::MV2KT_GetLoadingProgress() const {
    // While a ride loads the engine's own count tells how far it got.
    if (loading_) return engine_.GetCourseLoadingPercentage();
    return loadingProgress_;
}

bool EngineInterface::MV2EngineMPStartHost(bool host, bool localRider, const char* address, int port, int sport) {
    buildSport_ = sport == -1 ? 0 : sport;
    // The engine's start makes the session even when no peer comes of it.
    sessionStarted_ = true;
    return engine_.MPStartHost(host, localRider, address, port, buildSport_);
}

bool EngineInterface::MV2KT_MPEndSession() {
    if (sessionStarted_) engine_.MPEnd();
    sessionStarted_ = false;
    return true;
}

void EngineInterface::MV2KT_MPSetStartTime(int minutes) {
    // The host launches its race: at once for 0, else counted down to that time of
    // day; the clients start when they hear of it. A client's session ignores it.
    if (!sessionStarted_ || !engine_.MPHostLaunch) return;
    engine_.MPHostLaunch(minutes);
}

int EngineInterface::MV2KT_MPGetMySlot() { return sessionStarted_ ? engine_.MPGetMyIndex() : 0; }

void EngineInterface::MV2KT_MPApplyHostSettings(const mv2::mp::MV2SessionData& session) {
    if (!sessionStarted_) return;
    if (session.courseIndex == kExhibitCourse) {
        if (_GlobalDataStruct* global = engine_.GlobalData()) global->KardosaMode = true;
    }
    engine_.MPSetNewCourseData(&session);
}

bool EngineInterface::fullScreen() const {
    const _GameStruct* game = engine_.GameData();
    return game && game->ScreenRes % 100 != 0;
}

LRESULT EngineInterface::RideWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!theInterface) return defWindowProc(hwnd, message, wParam, lParam);
    return theInterface->rideMessage(hwnd, message, wParam, lParam);
}

LRESULT EngineInterface::rideMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto engineProc = [&] { return engine_.MainWndProc(hwnd, message, wParam, lParam); };
    switch (message) {
        case WM_TIMER:
            engineProc();
            if (!rideEndPosted_ && engine_.RideMayEnd()) {
                rideEndPosted_ = true;
                postMessage(programWindow_, kRideEndedMessage, 0, 0);
            }
            return 0;
        case WM_ACTIVATE:
            // The program's loop brings the frames by timer 1 whether the window is
            // active or not; the engine's own handling would stop that timer.
            return 0;
        case WM_SIZE: {
            const int width = loWord(static_cast<uintptr_t>(lParam));
            const int height = hiWord(static_cast<uintptr_t>(lParam));
            if (width == 0 || height == 0 || fullScreen()) return 0;
            const LRESULT result = engineProc();
            if (menuCallbacks_.resize) menuCallbacks_.resize();
            return result;
        }
        case WM_MOUSEMOVE:
            if (mouseCallbacks_.move) mouseCallbacks_.move(xFromLParam(lParam), yFromLParam(lParam));
            if (pointerOverMenu()) {
                if (cursorCount_ < 1) cursorCount_ = showCursor(true);
                return 0;
            }
            if (fullScreen() && cursorCount_ >= 0) cursorCount_ = showCursor(false);
            return engineProc();
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
            if (pointerOverMenu()) {
                if (mouseCallbacks_.buttonDown) mouseCallbacks_.buttonDown(message == WM_LBUTTONDOWN ? 0 : 1);
                return 0;
            }
            return engineProc();
        case WM_LBUTTONUP:
        case WM_RBUTTONUP:
            if (pointerOverMenu()) {
                if (mouseCallbacks_.buttonUp) mouseCallbacks_.buttonUp(message == WM_LBUTTONUP ? 0 : 1);
                return 0;
            }
            return engineProc();
        default: return engineProc();
    }
}

}  // namespace mv2::mainapp
