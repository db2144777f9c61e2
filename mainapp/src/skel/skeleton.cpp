// The skeleton's start, its event stages and the render window's creation.
#include "mainapp/src/main_program.h"

#include "platform/ini/ini.h"
#include "platform/window/message_box.h"
#include "platform/window/window_api.h"

#include <cstdio>

namespace mv2::mainapp {

using namespace mv2::window;

namespace {

// The program that current() hands out: the constructor sets it and the destructor clears it, so
// it is null before the first MainProgram exists.
MainProgram* theProgram = nullptr;

constexpr int kDefaultWidth = 960, kDefaultHeight = 600;

// An edition outside 0 to 2 gives null, and InitializeApp then leaves the title that SkeletonState
// starts with.
const char* titleOf(int edition) {
    switch (edition) {
        case 0: return "Movantris 2 KT for Rowing";
        case 1: return "Movantris 2 KT for Sculmare";
        case 2: return "Movantris 2 KT for Remvaro";
        default: return nullptr;
    }
}

}  // namespace

const char* const MainProgram::kCrashQuestion =
    "Movantris 2 KT did not shut down properly the last time it ran.\n\nIf this is a common occurence, we "
    "recommend that you run the Movantris 2 KT Diagnostics Utility, which will automatically send an email to our "
    "Support Department containing diagnostics information.  This will help us fix the problem you are having "
    "with Movantris 2 KT.\n\nDo you want to start the Movantris 2 KT Diagnostics Utility now?";

// interface_ is built from setup_.engine, not from the parameter, which has been moved from by
// then. So setup_ has to be initialised first, and the engine pointer must not be null. An empty
// startProgram falls back to StartProgram, so OfferDiagnostics can call it without a test.
MainProgram::MainProgram(Setup setup) : setup_(std::move(setup)), interface_(*setup_.engine) {
    if (!setup_.startProgram) setup_.startProgram = StartProgram;
    theProgram = this;
}

MainProgram::~MainProgram() {
    // With two programs alive the later one holds the pointer, and the end of the earlier one must
    // not clear it.
    if (theProgram == this) theProgram = nullptr;
}

MainProgram* MainProgram::current() { return theProgram; }

void MainProgram::ReportSkeletonError(const std::string& text) { std::fprintf(stderr, "Error: %s\n", text.c_str()); }

// Events pass through two stages: AppEventHandler first, then SkeletonEventHandler for those the
// first did not process. An rsEVENTERROR from the first stage goes straight back to the caller and
// does not reach the second.
int MainProgram::RsEventHandler(int event, void* argument) {
    int result = AppEventHandler(event, argument);
    // Set whatever the first stage answered; RunMessageLoop tests the flag at the start of its
    // next pass.
    if (event == rsQUITAPP) skeleton_.quit = true;
    if (result == rsEVENTNOTPROCESSED) result = SkeletonEventHandler(event, argument);
    return result;
}

// The second stage, reached only through RsEventHandler. Some events are answered as processed
// though nothing is done for them, so that the sender does not take them for unhandled.
int MainProgram::SkeletonEventHandler(int event, void* argument) {
    switch (event) {
        case rsSELECTDEVICE: return rsEVENTPROCESSED;
        case rsTERMINATE: return rsEVENTPROCESSED;  // the timer resolution was never raised
        case rsQUITAPP: return rsEVENTPROCESSED;
        case rsCHANGEVIDEOMODE:
            ShowPleaseWait();
            ChangeVideoMode();
            return rsEVENTPROCESSED;
        case rsMAINMENU:
            menus().SendDataUpdate("<dataUpdate id='navigate' type='string' value=\"mainMenuPage\" />");
            return rsEVENTPROCESSED;
        case rsLIVERACINGPAGE:
            menus().SendDataUpdate("<dataUpdate id='navigate' type='string' value=\"liveRacingPage\" />");
            menus().InjectRequest("<requestAction id=\"liveRacing\"/>");
            return rsEVENTPROCESSED;
        case rsKEYDOWN:
        case rsKEYUP:
            // No key handler of this program uses the keys; the menus take theirs.
            return rsEVENTNOTPROCESSED;
        case rsLEFTBUTTONDOWN:
        case rsLEFTBUTTONUP:
        case rsMOUSEMOVE:
        case rsMOUSEWHEELMOVE:
        case rsRIGHTBUTTONDOWN:
        case rsRIGHTBUTTONUP:
            // Mouse events count only after rsINPUTDEVICEATTACH has set mouseAttached. The
            // argument is cast unchecked, so a sender must pass an RsMouseStatus or null.
            return skeleton_.mouseAttached ? HandleMouseEvent(event, static_cast<const RsMouseStatus*>(argument))
                                           : rsEVENTNOTPROCESSED;
        default: (void)argument; return rsEVENTNOTPROCESSED;
    }
}

// Passes the mouse on to the menus, with 0 for the left button and 1 for the right. The button
// events do not read the status; a move or a wheel turn with a null status is dropped but still
// answers as processed.
int MainProgram::HandleMouseEvent(int event, const RsMouseStatus* status) {
    MenuInterface& m = menus();
    switch (event) {
        case rsLEFTBUTTONDOWN: m.InjectMouseDown(0); break;
        case rsLEFTBUTTONUP: m.InjectMouseUp(0); break;
        case rsRIGHTBUTTONDOWN: m.InjectMouseDown(1); break;
        case rsRIGHTBUTTONUP: m.InjectMouseUp(1); break;
        case rsMOUSEMOVE:
            // The cast cuts off the fraction: x = 10.9 reaches the menus as 10.
            if (status) m.InjectMouseMove(static_cast<int>(status->x), static_cast<int>(status->y));
            break;
        case rsMOUSEWHEELMOVE:
            if (status) m.InjectMouseWheel(status->wheelDirection);
            break;
        default: return rsEVENTNOTPROCESSED;
    }
    return rsEVENTPROCESSED;
}

int MainProgram::AppEventHandler(int event, void* argument) {
    switch (event) {
        case rsCAMERASIZE:
            // A failed resize still answers as processed; the failure shows only in the quit flag,
            // which ends the message loop.
            if (!ResizeUICamera(static_cast<const Rect*>(argument))) skeleton_.quit = true;
            return rsEVENTPROCESSED;
        case rsINPUTDEVICEATTACH: skeleton_.keyboardAttached = skeleton_.mouseAttached = true; return rsEVENTPROCESSED;
        case rsRWINITIALIZE:
            return OnRenderWareInitialized(static_cast<HWND>(argument)) ? rsEVENTPROCESSED : rsEVENTERROR;
        case rsRWTERMINATE:
            // Null stands for true: the engine object is deleted too, as when RunMessageLoop ends.
            // To keep it, the sender passes a pointer to a false bool.
            OnRenderWareTerminate(argument ? *static_cast<const bool*>(argument) : true);
            return rsEVENTPROCESSED;
        case rsINITIALIZE: return InitializeApp() ? rsEVENTPROCESSED : rsEVENTERROR;
        case rsIDLE:
            // During a ride the event is taken but no menu frame runs.
            if (!state_.RideActive) Idle();
            return rsEVENTPROCESSED;
        case rsENTERRIDEMODE: EnterRideMode(); return rsEVENTPROCESSED;
        default: return rsEVENTNOTPROCESSED;
    }
}

// Resets the whole skeleton state, so it has to run before the window is created and before any
// flag is set that should last. It fails only when the engine has no global data, and
// StartSkeleton then stops before registering the window class.
bool MainProgram::InitializeApp() {
    skeleton_ = SkeletonState{};
    if (skeleton_.width == 0) skeleton_.width = kDefaultWidth;
    if (skeleton_.height == 0) skeleton_.height = kDefaultHeight;
    engine().ReadRegistryGlobalData(kBuildSport);
    const _GlobalDataStruct* global = engine().GlobalData();
    if (!global) return false;
    if (const char* title = titleOf(global->OEM)) skeleton_.title = title;
    return true;
}

bool MainProgram::RegisterWindowClass() { return registerClass({kWindowClass, RwMainWndProc, 0}); }

HWND MainProgram::CreateMainWindow() {
    // The skeleton's size is meant for the client area; the rectangle grows by the frame and
    // caption, and its outer size goes to createWindow.
    Rect rect{0, 0, skeleton_.width, skeleton_.height};
    adjustWindowRect(rect, WS_OVERLAPPEDWINDOW);
    std::string title = skeleton_.title;
#ifdef MV2_PROGRAM_VERSION
    title += std::string(" - Version: ") + MV2_PROGRAM_VERSION;
    state_.versionText = std::string("Version: ") + MV2_PROGRAM_VERSION;
    // The updater learns which version it updates (when it is installed beside the program).
    mv2::ini::writePrivateProfileString("MV2KTRow", "Version", MV2_PROGRAM_VERSION,
                                        programFolder() / "MV2KTRow_EZUpdate" / "ezupdate.cfg");
#endif
    CreateWindowParams params;
    params.className = kWindowClass;
    params.title = title;
    params.style = WS_OVERLAPPEDWINDOW;
    params.width = rect.width();
    params.height = rect.height();
    return createWindow(params);
}

// Returns 1 with a window that is ready for frames, or 0 with no window left behind. On a failed
// rsRWINITIALIZE the window is destroyed and its handle cleared before rsTERMINATE goes out.
int MainProgram::InitializeWindow() {
    skeleton_.window = CreateMainWindow();
    if (!skeleton_.window) return 0;
    Rect client;
    getClientRect(skeleton_.window, client);
    if (RsEventHandler(rsRWINITIALIZE, skeleton_.window) != rsEVENTPROCESSED) {
        destroyWindow(skeleton_.window);
        skeleton_.window = nullptr;
        RsEventHandler(rsTERMINATE, nullptr);
        return 0;
    }
    // Set only after the engine and the menus have started, because the message loop sends rsIDLE
    // as soon as it sees this flag.
    skeleton_.windowReady = true;
    // The camera takes the client area the window really got, which may differ from the size asked
    // for. The rectangle lives on the stack, so it is valid only during the event.
    Rect rect{0, 0, client.width(), client.height()};
    RsEventHandler(rsCAMERASIZE, &rect);
    return 1;
}

// Returns 1 only when the render window is up. A server-only program also gets 0, after
// rsTERMINATE, so the result alone does not tell it from a failed start.
int MainProgram::StartSkeleton() {
    if (RsEventHandler(rsINITIALIZE, nullptr) != rsEVENTPROCESSED) return 0;
    if (!RegisterWindowClass()) return 0;
    if (commandLine().serverOnly()) {
        RsEventHandler(rsTERMINATE, nullptr);
        return 0;
    }
    if (!InitializeWindow()) return 0;
    // The middle of the client area: 960 by 600 gives 480, 300.
    SetPointerPosition(skeleton_.width / 2.0f, skeleton_.height / 2.0f);
    return 1;
}

// Takes client coordinates and turns them into screen coordinates for the cursor. Without an
// active window it does nothing, and mouseSeen keeps its value.
void MainProgram::SetPointerPosition(float x, float y) {
    if (!skeleton_.active || !skeleton_.window) return;
    Point point{static_cast<int>(x), static_cast<int>(y)};
    clientToScreen(skeleton_.window, point);
    setCursorPos(point.x, point.y);
    skeleton_.mouseSeen = false;
}

// Loads the stored settings, marks the run as unfinished and starts the menus. Any 0 becomes
// rsEVENTERROR in AppEventHandler, on which InitializeWindow destroys the window.
int MainProgram::OnRenderWareInitialized(HWND window) {
    EngineLibrary& e = engine();
    e.ReadRegistryGlobalData(kBuildSport);
    e.ReadRegistryPersonalData();
    e.ReadRegistryGameData();
    e.ReadRegistryEquipmentData();
    _GlobalDataStruct* global = e.GlobalData();
    if (!global) return 0;
    // The question comes only after an unclean end. Yes stops this start in favour of the utility;
    // any other answer lets it go on.
    if (global->LastRunCrashed && OfferDiagnostics()) return 0;
    // From here on an end without the terminate event counts as unclean.
    global->LastRunCrashed = true;
    // Stored at once, since a process that dies later has no chance to write the mark.
    e.WriteRegistryGlobalData();
    // The engine writes the window's title and an empty line to the debug log as it
    // lists the adapters.
    interface_.MV2EngineGetNumVidAdapters(window);
    state_.firstFrameTrace = true;
    if (!menus().Start()) {
        skeleton_.quit = true;
        return 0;
    }
    // A quit requested while the menus were starting also fails the initialisation.
    return skeleton_.quit ? 0 : 1;
}

// Returns true once the user has said yes, even if the utility then fails to start. It uses the
// global data without a null test, which the caller has already made.
bool MainProgram::OfferDiagnostics() {
    if (messageBox(nullptr, kCrashQuestion, kProductName, MB_YESNO | MB_ICONQUESTION) != IDYES) return false;
    _GlobalDataStruct* global = engine().GlobalData();
    // Cleared and stored before the utility starts, so that the next start does not ask about the
    // same crash again.
    global->LastRunCrashed = false;
    engine().WriteRegistryGlobalData();
    const std::filesystem::path folder = programFolder();
    if (!setup_.startProgram(folder / "MV2KTDiag", {"-MV2KTCrashed", "-row"}, folder))
        ReportSkeletonError("Cannot start the diagnostics utility " + (folder / "MV2KTDiag").string() + ".");
    return true;
}

// Stores the clean end first, so trouble while the menus or the engine stop does not count as a
// crash. The menus stop and the camera pointer is dropped before MV2EngineEndUI, which may delete
// the engine object.
void MainProgram::OnRenderWareTerminate(bool deleteEngine) {
    if (_GlobalDataStruct* global = engine().GlobalData()) {
        global->LastRunCrashed = false;
        engine().WriteRegistryGlobalData();
    }
    menus().Stop();
    state_.uiCamera = nullptr;
    interface_.MV2EngineEndUI(deleteEngine);
}

}  // namespace mv2::mainapp
