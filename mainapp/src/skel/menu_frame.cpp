// The shell's part of the menu frame: the engine's start in menu mode, the menus'
// frame and drawing, the camera's size and the change of video mode.
#include "mainapp/src/main_program.h"

#include "platform/window/window_api.h"

namespace mv2::mainapp {

using namespace mv2::window;

void* MainProgram::GetEngineCamera() const {
    EngineLibrary& e = *setup_.engine;
    return e.GetInstance() ? e.RWCamera() : nullptr;
}

void MainProgram::raiseCameraSize() {
    Rect rect{0, 0, 0, 0};
    if (skeleton_.window) getClientRect(skeleton_.window, rect);
    RsEventHandler(rsCAMERASIZE, &rect);
}

bool MainProgram::ResizeUICamera(const Rect* rect) {
    if (!state_.uiCamera) return true;
    Rect area;
    if (rect)
        area = *rect;
    else if (skeleton_.window)
        getClientRect(skeleton_.window, area);
    if (area.width() <= 0 || area.height() <= 0) return true;
    // The engine's camera follows its window by itself; the menus lay their items out anew.
    return menus().LayoutInGameItems(area.width(), area.height());
}

bool MainProgram::MenuEngineStart() {
    EngineLibrary& e = engine();
    // The engine opens its device on the window itself; the input is attached here.
    RsEventHandler(rsINPUTDEVICEATTACH, nullptr);
    interface_.MV2EngineGetNumVidAdapters(skeleton_.window);
    const _GameStruct* game = e.GameData();
    if (!game) return false;
    int subsystem = game->ScreenRes / 100, mode = game->ScreenRes % 100;
    if (splash) splash.reset();
    HidePleaseWait();
    if (state_.windowed) subsystem = mode = 0;
    // The device the adapter listing opened without a window is closed, so that the
    // start opens it again on the render window.
    e.GetVidList(0, 0, nullptr, true);
    skeleton_.subsystem = subsystem;
    skeleton_.videoMode = mode;
    interface_.MV2KT_EngineStartUI(skeleton_.window, skeleton_.window, subsystem, mode, kBuildSport);
    e.ReadRegistryGameData();
    state_.uiCamera = GetEngineCamera();
    if (!state_.uiCamera) {
        ReportSkeletonError("Cannot create camera.");
        return false;
    }
    skeleton_.sizeUnlocked = false;
    state_.MenusActive = true;
    raiseCameraSize();
    return true;
}

void MainProgram::AfterStartStep() {
    if (state_.uiCamera) state_.MenuStartPending = false;
    menus().SendDataUpdate("<dataUpdate id='enableContinueFromSplash' type='bool' value=\"true\" />");
    if (state_.AfterRidePending) {
        state_.AfterRidePending = false;
        menus().SetUIFrozen(false);
        menus().Update();
        RenderFrame();
        state_.QueuedUIEvent = rsMAINMENU;
        HidePleaseWait();
    }
}

void MainProgram::Idle() {
    if (menuFrame_) return menuFrame_();
    if (state_.MenuStartPending && !state_.uiCamera) {
        if (!MenuEngineStart()) {
            skeleton_.quit = true;
            return;
        }
    }
    if (!state_.MenusActive) return;
    if (menus().IsStarted()) menus().Update();
    RenderFrame();
    ProcessNextEvent();
    if (state_.MenuStartPending) AfterStartStep();
    state_.firstFrameTrace = false;
}

void MainProgram::RenderFrame() {
    menus().RenderControls();
    // The engine's menu-mode frame clears its camera and shows it in the window; an
    // engine that no longer runs ends the program.
    if (!engine().DoGameLoop()) skeleton_.quit = true;
}

void MainProgram::ChangeVideoMode() {
    const int subsystem = state_.requestedSubsystem;
    const int mode = state_.requestedVideoMode;
    if (subsystem == skeleton_.subsystem && mode == skeleton_.videoMode) {
        HidePleaseWait();
        return;
    }
    skeleton_.sizeUnlocked = true;
    EngineLibrary& e = engine();
    // Every mode the device lists is a 32-bit one: the number is the mode's index.
    const int modeIndex = mode > 0 ? mode : 0;
    auto setScreenRes = [&] {
        if (_GameStruct* game = e.GameData()) game->ScreenRes = subsystem * 100 + modeIndex;
    };
    if (_GlobalDataStruct* global = e.GlobalData()) {
        global->LastRunCrashed = false;
        e.WriteRegistryGlobalData();
    }
    setScreenRes();
    menus().ReleaseControlSurfaces();
    // The engine stops its device; the next menu frame starts it in the new mode.
    interface_.MV2EngineEndUI(false);
    state_.uiCamera = nullptr;
    state_.MenuStartPending = true;
    state_.MenusActive = false;
    setScreenRes();
    HidePleaseWait();
    if (skeleton_.window) setActiveWindow(skeleton_.window);
    state_.videoModeChanged = true;
}

}  // namespace mv2::mainapp
