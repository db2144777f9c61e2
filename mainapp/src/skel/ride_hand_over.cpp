// The hand-over of the render window between the menus and a ride, and the
// queued events of the menu frame.
#include "mainapp/src/main_program.h"

#include "platform/window/window_api.h"

namespace mv2::mainapp {

using namespace mv2::window;

void MainProgram::EnterRideMode() {
    state_.RideActive = true;
    menus().ShowLoadingPage(1);
    interface_.MV2EnginePrepForUIToggle();
    interface_.MV2EngineToggleUIMode(skeleton_.window, skeleton_.window, kBuildSport);
}

void MainProgram::ReturnFromRide() {
    menus().ShowLoadingPage(0);
    if (_GlobalDataStruct* global = engine().GlobalData()) global->GSGameSpyLaunched = false;
    ShowPleaseWait();
    state_.MenuStartPending = false;
    interface_.MV2KT_MPEndSession();
    interface_.MV2EnginePrepForUIToggle();
    const bool served = interface_.MV2EngineToggleUIMode(skeleton_.window, skeleton_.window, -1) == 1;
    engine().ReadRegistryGameData();
    // A ride whose start failed took the engine's render object with it: the menus'
    // engine start runs again at the next menu frame.
    state_.uiCamera = served ? GetEngineCamera() : nullptr;
    raiseCameraSize();
    state_.AfterRidePending = true;
    state_.MenusActive = served;
}

void MainProgram::MarkReturnFromRide() {
    state_.MenuStartPending = true;
    state_.AfterRidePending = true;
}

void MainProgram::ProcessNextEvent() {
    const int event = state_.QueuedUIEvent;
    if (event == rsNOEVENT) return;
    if (event == rsCHANGEVIDEOMODE) state_.MenusActive = false;
    RsEventHandler(event, nullptr);
    state_.QueuedUIEvent = event == rsENTERRIDEMODENEXTFRAME ? rsENTERRIDEMODE : rsNOEVENT;
}

void MainProgram::ShowPleaseWait() {
    if (!pleaseWait) {
        pleaseWait = std::make_unique<PleasWaitDlg>();
        if (!pleaseWait->Create(skeleton_.window)) {
            pleaseWait.reset();
            return;
        }
    }
    pleaseWait->Show();
}

void MainProgram::HidePleaseWait() {
    if (pleaseWait && pleaseWait->IsVisible()) pleaseWait->Hide();
}

}  // namespace mv2::mainapp
