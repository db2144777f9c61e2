// The program's shell against the real engine library, headless: the menus' engine
// start, a ride handed to the engine and its return with message 2025, and the
// end, checked by the order of the calls that cross to the engine and the menus.

#include "mainapp/src/app.h"
#include "mainapp/src/tests/recording_menus.h"
#include "platform/window/window_api.h"
#include "testing/temp_data_root.h"
#include "tools/coursegen/course_generator.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace mv2::mainapp {
namespace {

using namespace mv2::window;

std::vector<std::string>& calls() {
    static std::vector<std::string> list;
    return list;
}

// Puts a recording step in front of one of the library's bound functions.
template <typename Tag, typename R, typename... A>
struct Recorder {
    static inline R (*real)(A...) = nullptr;
    static inline std::string name;
    static R call(A... a) {
        calls().push_back(name);
        return real(a...);
    }
};
template <typename Tag, typename R, typename... A>
void record(R (*&slot)(A...), std::string name) {
    Recorder<Tag, R, A...>::real = slot;
    Recorder<Tag, R, A...>::name = std::move(name);
    slot = &Recorder<Tag, R, A...>::call;
}
#define RECORD(lib, member) record<struct member##Tag>(lib.member, #member)

// A toggle records its sport, the rest only their names.
int (*realToggle)(HWND, HWND, int) = nullptr;
int recordedToggle(HWND host, HWND companion, int sport) {
    calls().push_back("ToggleUIMode(" + std::to_string(sport) + ")");
    return realToggle(host, companion, sport);
}

// What a rider does, from a window of its own: once the ride runs, Escape; once the
// menus are back, close the program's window. Bounded: after 60 s it closes anyway.
struct Rider {
    MainProgram* program = nullptr;
    HWND window = nullptr;
    bool pressedEscape = false, closed = false, sawRide = false, cameBack = false;
    uint32_t started = 0;

    static LRESULT proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
        auto* self = static_cast<Rider*>(getWindowUserData(hwnd));
        if (message == WM_TIMER && self) self->step();
        return defWindowProc(hwnd, message, wParam, lParam);
    }
    void step() {
        WindowSystem& system = *WindowSystem::current();
        const HWND render = program->GetMainWindow();
        const bool riding = getWindowProc(render) == &EngineInterface::RideWndProc;
        sawRide |= riding;
        if (riding && !pressedEscape) {
            pressedEscape = true;
            system.feedInput(render, InputEvent::key(41, true));  // SDL's Escape
            system.feedInput(render, InputEvent::key(41, false));
        }
        const bool back = sawRide && !program->state().RideActive && program->state().MenusActive;
        if (!closed && (back || system.clock().milliseconds() - started > 60000)) {
            closed = true;
            cameBack = back;
            postMessage(render, WM_CLOSE, 0, 0);
        }
    }
};

TEST(HandOver, ARideGoesToTheEngineAndComesBackWithMessage2025) {
    mv2::testing::TempDataRoot root;
    // The course the ride loads (the stored settings' first course), found from the
    // folder the program runs in.
    const std::filesystem::path previousFolder = std::filesystem::current_path();
    std::filesystem::current_path(root.path());
    ASSERT_FALSE(mv2::coursegen::generateCourse({root.path()}).courseId.empty());
    WindowSystem windows(WindowSystem::Mode::Headless);
    EngineLibrary engine;
    ASSERT_TRUE(engine.load(MV2_ENGINE_LIBRARY_PATH)) << engine.error();
    RECORD(engine, EngineStartUI);
    RECORD(engine, PrepForUIToggle);
    RECORD(engine, EndUI);
    RECORD(engine, GetNumVidAdapters);
    realToggle = engine.ToggleUIMode;
    engine.ToggleUIMode = recordedToggle;

    testing::RecordingMenus menus(calls());
    MainProgram::Setup setup;
    setup.engine = &engine;
    setup.menus = &menus;
    setup.commandLine = CommandLine({"-w"});
    MainProgram program(std::move(setup));
    CMV2KTApp app(program);
    ASSERT_TRUE(app.InitInstance());
    const HWND render = program.GetMainWindow();
    ASSERT_TRUE(render);
    // The ride starts at the second menu frame, as a menu's ride request queues it.
    program.state().QueuedUIEvent = rsENTERRIDEMODENEXTFRAME;

    ASSERT_TRUE(registerClass({"Rider", &Rider::proc, 0}));
    Rider rider;
    rider.program = &program;
    CreateWindowParams params;
    params.className = "Rider";
    rider.window = createWindow(params);
    setWindowUserData(rider.window, &rider);
    rider.started = windows.clock().milliseconds();
    setTimer(rider.window, 7, 20);

    EXPECT_EQ(app.Run(), 0);
    EXPECT_TRUE(rider.pressedEscape) << "the ride ran";
    EXPECT_TRUE(rider.cameBack) << "message 2025 brought the menus back before the program was closed";
    const std::vector<std::string> expected = {
        "GetNumVidAdapters",  "menus.Start",      "GetNumVidAdapters", "EngineStartUI",
        "ShowLoadingPage(1)", "PrepForUIToggle",  "ToggleUIMode(2)",   "ShowLoadingPage(0)",
        "PrepForUIToggle",    "ToggleUIMode(-1)", "menus.Stop",        "EndUI",
    };
    EXPECT_EQ(calls(), expected);
    EXPECT_FALSE(isWindow(render)) << "the render window goes at the end";
    EXPECT_EQ(engine.GetInstance(), nullptr) << "the engine object ends with the program";
    std::filesystem::current_path(previousFolder);
}

}  // namespace
}  // namespace mv2::mainapp
