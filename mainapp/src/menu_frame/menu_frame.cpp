/*
 * Runs one pass of the menus: timed online and join steps, an engine start when one is pending,
 * then update, drawing, events and menu messages. Work that follows an engine start waits until
 * the end of that pass, after a frame has been drawn. There, a finished ride takes precedence over
 * the update offer, which stays open for a later start. The pending flags in the host's shared
 * program state decide what each pass does.
 */
#include "mainapp/src/menu_frame/menu_frame.h"

#include "engine/core/mv2_game.h"
#include "mainapp/src/main_program.h"
#include "mainapp/src/menu_frame/after_ride_save.h"
#include "mainapp/src/menu_frame/live_racing_join.h"
#include "mainapp/src/menu_interface.h"
#include "mainapp/src/settings/menu_engine.h"
#include "mainapp/src/settings/menu_shell.h"
#include "mainapp/src/settings/request_dispatcher.h"
#include "mainapp/src/settings/settings_lists.h"
#include "mainapp/src/settings/settings_push.h"

namespace mv2::mainapp {

namespace {
constexpr const char* kEnableContinue = "<dataUpdate id='enableContinueFromSplash' type='bool' value=\"true\" />";
}  // namespace

MenuFrame::MenuFrame(Setup setup) : s_(std::move(setup)) {}

// Strictly more than the period must have passed: with 50 ms, a difference of 50 is not due and 51
// is. The stamp moves to the current time, so missed periods are not made up.
bool MenuFrame::due(uint32_t& stamp, uint32_t period) {
    const uint32_t now = s_.clock->milliseconds();
    // Unsigned differences stay right across the millisecond count's wrap.
    if (now - stamp <= period) return false;
    stamp = now;
    return true;
}

void MenuFrame::Idle() {
    ProgramState& state = s_.host->state();
    // While the first-frame flag is set the stamps restart on each pass, so both timed steps wait
    // a full period after it clears.
    if (state.firstFrameTrace || !stampsSet_) {
        onlineStamp_ = joinStamp_ = s_.clock->milliseconds();
        stampsSet_ = true;
    }
    if (due(onlineStamp_, kOnlinePeriodMs) && s_.onlineStep) s_.onlineStep();
    if (due(joinStamp_, kJoinPeriodMs) && s_.join) s_.join->Step();
    // A failed start quits before anything is updated or drawn.
    if (state.MenuStartPending && !state.uiCamera && !startEngine()) {
        s_.host->Quit();
        return;
    }
    if (!state.MenusActive) return;
    if (s_.menus->IsStarted()) s_.menus->Update();
    s_.host->RenderFrame();
    s_.host->ProcessNextEvent();
    if (s_.dispatcher) s_.dispatcher->DispatchPendingMessages();
    if (state.MenuStartPending) afterStart();
    state.firstFrameTrace = false;
}

// Settings go out before the engine starts, the video and sound lists only after it has started.
bool MenuFrame::startEngine() {
    if (s_.settings) s_.settings->SendAllSettings(0);
    if (!s_.host->MenuEngineStart()) return false;
    if (s_.lists) s_.lists->SendVideoAndSoundLists();
    return true;
}

void MenuFrame::afterStart() {
    ProgramState& state = s_.host->state();
    // Without a camera the start stays pending, and the next pass starts the engine again.
    if (state.uiCamera) state.MenuStartPending = false;
    s_.menus->SendDataUpdate(kEnableContinue);
    if (state.AfterRidePending)
        afterRide();
    else if (offerUpdate_)
        offerUpdate();
}

void MenuFrame::afterRide() {
    ProgramState& state = s_.host->state();
    state.AfterRidePending = false;
    s_.menus->SetUIFrozen(false);
    // One menu frame is drawn before the wait notice is hidden and the save may ask its question.
    s_.menus->Update();
    s_.host->RenderFrame();
    const bool peloton = state.pelotonLAN || (s_.shell && s_.shell->PelotonLAN());
    // A peloton station goes back to the live-racing page and never keeps its rides.
    state.QueuedUIEvent = peloton ? rsLIVERACINGPAGE : rsMAINMENU;
    s_.host->HidePleaseWait();
    if (s_.save) s_.save->Run(peloton);
}

void MenuFrame::offerUpdate() {
    ProgramState& state = s_.host->state();
    offerUpdate_ = false;
    MV2Game* game = s_.engine ? s_.engine->game() : nullptr;
    _GlobalDataStruct* global = game ? game->GlobalData.get() : nullptr;
    // The question comes last, so it is asked only when the other conditions hold. Otherwise, or
    // on a no, the next pass runs afterStart again, with the offer already cleared.
    if (!global || !s_.shell || global->HasCheckedForUpdatesOnce || !s_.shell->AskYesNo(kUpdateQuestion, kTitle)) {
        state.MenuStartPending = true;
        return;
    }
    // The mark is written to the registry before the program is told to quit, so the next run
    // finds it.
    global->HasCheckedForUpdatesOnce = true;
    s_.engine->WriteRegistryGlobalData(true);
    state.QueuedUIEvent = rsQUITAPP;
    s_.shell->StartUpdater(global->DataPath + kUpdaterFolder);
}

}  // namespace mv2::mainapp
