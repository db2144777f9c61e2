/*
 * Runs course builds on the thread that also handles the window messages. The form and the program
 * share one state: the form leaves a build request there, and the loop serves it by calling the
 * engine with the render window and marking the course done. Once no message waits, the form is
 * refreshed and the next selected course is requested, until the selection is empty. Teardown runs
 * once, from an explicit call or from the destructor.
 */
#include "tools/optimizer/optimizer_program.h"

#include "platform/window/window_api.h"
#include "platform/window/window_system.h"

#include <utility>

namespace mv2::optimizer {

using namespace mv2::window;

namespace {

constexpr const char* kRenderWindowClass = "MV2AppClass";
constexpr int kRenderWidth = 800;
constexpr int kRenderHeight = 600;
constexpr uint32_t kIdleWaitMs = 100;

}  // namespace

// The switches enter the shared state only after the form is constructed, so the form's
// constructor cannot rely on them; by Start they are in place.
OptimizerProgram::OptimizerProgram(OptimizerSwitches switches) : form_(state_) {
    state_.switches = std::move(switches);
}

OptimizerProgram::~OptimizerProgram() { Finish(); }

bool OptimizerProgram::Start() {
    registerClass({kRenderWindowClass, defWindowProc, 0});
    CreateWindowParams params;
    params.className = kRenderWindowClass;
    params.title = kApplicationTitle;
    params.style = WS_OVERLAPPED;
    params.width = kRenderWidth;
    params.height = kRenderHeight;
    state_.renderWindow = createWindow(params);
    if (!state_.renderWindow) return false;
    // Centred on the screen's usable part, beneath every other window.
    const Rect work = workArea();
    // With a usable part of 0 to 1920 across and 0 to 1040 down, the corner lands at 560, 220.
    setWindowPos(state_.renderWindow, nullptr, (work.left + work.right) / 2 - kRenderWidth / 2,
                 (work.top + work.bottom) / 2 - kRenderHeight / 2, kRenderWidth, kRenderHeight,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    return form_.Show() != nullptr;
}

void OptimizerProgram::RunLoop(Until until) {
    while (!state_.exitRequested) {
        // A request is served whether or not a message waits: the Start handler's
        // request may be the last thing that happened.
        if (state_.buildRequested) {
            BuildCurrentCourse();
            continue;
        }
        Msg msg;
        if (peekMessage(msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) break;
            translateMessage(msg);
            dispatchMessage(msg);
            continue;
        }
        // Reached only when no message waits, so messages that came up during the build are
        // dispatched before the form is refreshed.
        if (state_.courseDone) {
            AfterCourse();
            continue;
        }
        if (until == Until::Idle) return;
        waitMessage(kIdleWaitMs);
    }
}

void OptimizerProgram::BuildCurrentCourse() {
    state_.buildRequested = false;
    showWindow(state_.renderWindow, SW_SHOW);
    if (state_.engine.loaded())
        state_.engine.entry().GenPlatformSpecificCourseFiles(state_.switches.sport, state_.currentCourse,
                                                             state_.renderWindow, state_.optimization);
    // Settled and marked done even if no engine is loaded, so that the loop moves on to the next
    // course.
    state_.setAside.settle(state_.currentCourse);
    state_.courseDone = true;
}

void OptimizerProgram::AfterCourse() {
    state_.courseDone = false;
    showWindow(state_.renderWindow, SW_HIDE);
    form_.RefreshAfterBuild();
    if (Dialog* d = form_.dialog()) showWindow(d->hwnd(), SW_SHOW);
    if (form_.anySelected()) form_.OnClickGO();
}

void OptimizerProgram::Finish() {
    // The destructor calls this again after an explicit call; the flag makes the second call do
    // nothing.
    if (finished_) return;
    finished_ = true;
    if (state_.renderWindow && isWindow(state_.renderWindow)) destroyWindow(state_.renderWindow);
    state_.renderWindow = nullptr;
    form_.FreeCourseTables();
    state_.setAside.discardAll();
    state_.engine.Unload();
    if (Dialog* d = form_.dialog()) d->destroy();
}

}  // namespace mv2::optimizer
