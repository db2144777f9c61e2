// The render window's rules in menu mode and the queued events of the menu frame.

#include "mainapp/tests/shell_fixture.h"

#include <fstream>
#include <iterator>
#include <thread>

namespace mv2::mainapp {
namespace {

using namespace mv2::window;

// The wheel message carries its turn as a signed 16-bit value in the high word. Going through
// uint16_t keeps a negative delta from spreading its sign upwards: -120 becomes 0xFF88 and the
// result 0xFF880000.
WPARAM wheel(int delta) { return static_cast<WPARAM>(static_cast<uint16_t>(delta)) << 16; }
// Client coordinates share one value, y in the high word and x in the low one. The cast of x cuts
// it to 16 bits so that a negative x cannot spill into y: (20, 30) gives 0x001E0014.
LPARAM point(int x, int y) { return static_cast<LPARAM>((static_cast<uint32_t>(y) << 16) | static_cast<uint16_t>(x)); }
// The low word is the repeat count, here 1, and the scan code starts at bit 16, so 71 without the
// extended bit gives 0x00470001.
LPARAM keyWord(int scanCode, bool extended) {
    return static_cast<LPARAM>((static_cast<uint32_t>(scanCode) << 16) | (extended ? kKeyExtendedBit : 0u) | 1u);
}

class RenderWindow : public testing::ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        // A failed ASSERT in SetUp keeps the test body from running, so the tests below can use
        // render without checking it.
        ASSERT_EQ(start(), 1);
        render = program->GetMainWindow();
        ASSERT_TRUE(render);
        program->RsEventHandler(rsINPUTDEVICEATTACH, nullptr);
    }
    HWND render = nullptr;
};

// Two turns of 60 add up to 120, one notch, recorded as 1 for up; the full turn back is recorded
// as 0. After that -100 and +40 leave -60, which is less than a notch either way.
TEST_F(RenderWindow, TheWheelCountsWholeNotches) {
    sendMessage(render, WM_MOUSEWHEEL, wheel(60), 0);
    EXPECT_TRUE(menus.wheels.empty()) << "half a notch is no step";
    sendMessage(render, WM_MOUSEWHEEL, wheel(60), 0);
    sendMessage(render, WM_MOUSEWHEEL, wheel(-120), 0);
    EXPECT_EQ(menus.wheels, (std::vector<int>{1, 0}));
    sendMessage(render, WM_MOUSEWHEEL, wheel(-100), 0);
    sendMessage(render, WM_MOUSEWHEEL, wheel(40), 0);
    EXPECT_EQ(menus.wheels.size(), 2u) << "a turn back cancels what it undoes";
}

// The swallowed move is at (20, 30), not at the placed (100, 100), so it is dropped for coming
// first and not for matching the position.
TEST_F(RenderWindow, TheFirstMoveAfterAPlacementMakesNoEvent) {
    program->SetPointerPosition(100, 100);
    sendMessage(render, WM_MOUSEMOVE, 0, point(20, 30));
    EXPECT_TRUE(menus.moves.empty());
    sendMessage(render, WM_MOUSEMOVE, 0, point(25, 35));
    EXPECT_EQ(menus.moves, (std::vector<std::pair<int, int>>{{25, 35}}));
    sendMessage(render, WM_LBUTTONDOWN, 0, point(25, 35));
    sendMessage(render, WM_LBUTTONUP, 0, point(25, 35));
    sendMessage(render, WM_RBUTTONDOWN, 0, point(25, 35));
    // The left button is recorded as 0 and the right as 1; the right one is pressed but not
    // released here, so ups holds just the left.
    EXPECT_EQ(menus.downs, (std::vector<int>{0, 1}));
    EXPECT_EQ(menus.ups, (std::vector<int>{0}));
}

TEST_F(RenderWindow, ASizeLockPutsTheWindowBack) {
    Rect before;
    getWindowRect(render, before);
    program->skeleton().sizeUnlocked = false;
    setWindowPos(render, nullptr, 0, 0, 500, 400, SWP_NOMOVE | SWP_NOZORDER);
    Rect after;
    getWindowRect(render, after);
    EXPECT_EQ(after.width(), before.width()) << "the menus' size holds";
    EXPECT_EQ(after.height(), before.height());

    program->skeleton().sizeUnlocked = true;  // as during a change of video mode
    // The same request as before now succeeds, which shows that the flag alone held the size
    // earlier.
    setWindowPos(render, nullptr, 0, 0, 500, 400, SWP_NOMOVE | SWP_NOZORDER);
    getWindowRect(render, after);
    EXPECT_EQ(after.width(), 500);
}

TEST_F(RenderWindow, KeypadHomeIsShiftTabForTheMenus) {
    setActiveWindow(render);
    Msg msg;
    // Messages left over from the start are drained first, so that the lists compared below hold
    // just what the window's handler posts.
    while (peekMessage(msg, nullptr, 0, 0, PM_REMOVE)) {}
    // Empties the whole queue on each call and keeps the key messages in order, so every check
    // starts from an empty queue. sendMessage goes straight to the window procedure, so the Home
    // key itself is not expected here.
    auto keysQueued = [&] {
        std::vector<std::pair<UINT, int>> keys;
        while (peekMessage(msg, nullptr, 0, 0, PM_REMOVE))
            if (msg.message == WM_KEYDOWN || msg.message == WM_KEYUP)
                keys.push_back({msg.message, static_cast<int>(msg.wParam)});
        return keys;
    };
    sendMessage(render, WM_KEYDOWN, VK_HOME, keyWord(71, false));
    EXPECT_EQ(keysQueued(), (std::vector<std::pair<UINT, int>>{{WM_KEYDOWN, VK_SHIFT}, {WM_KEYDOWN, VK_TAB}}));
    // The transition bit marks a release. Shift comes before Tab here too, the same order as on
    // the press.
    sendMessage(render, WM_KEYUP, VK_HOME, keyWord(71, false) | static_cast<LPARAM>(kKeyTransitionBit));
    EXPECT_EQ(keysQueued(), (std::vector<std::pair<UINT, int>>{{WM_KEYUP, VK_SHIFT}, {WM_KEYUP, VK_TAB}}));
    // Scan code 71 is the same as before; just the extended bit tells the two Home keys apart.
    sendMessage(render, WM_KEYDOWN, VK_HOME, keyWord(71, true));
    EXPECT_TRUE(keysQueued().empty()) << "the extended Home key is not the keypad's";
}

TEST_F(RenderWindow, QueuedEventsRunOnePerFrame) {
    ProgramState& state = program->state();
    state.QueuedUIEvent = rsENTERRIDEMODENEXTFRAME;
    program->ProcessNextEvent();
    EXPECT_EQ(state.QueuedUIEvent, rsENTERRIDEMODE) << "one more menu frame before the ride";
    EXPECT_FALSE(state.RideActive);

    // This overwrites the waiting ride event, so the ride does not start in this test.
    state.QueuedUIEvent = rsMAINMENU;
    program->ProcessNextEvent();
    EXPECT_EQ(state.QueuedUIEvent, rsNOEVENT);
    state.QueuedUIEvent = rsLIVERACINGPAGE;
    program->ProcessNextEvent();
    EXPECT_EQ(menus.updatesSent,
              (std::vector<std::string>{"<dataUpdate id='navigate' type='string' value=\"mainMenuPage\" />",
                                        "<dataUpdate id='navigate' type='string' value=\"liveRacingPage\" />"}));
    // Both pages navigate, but just the live racing page also sends a request.
    EXPECT_EQ(menus.requests, (std::vector<std::string>{"<requestAction id=\"liveRacing\"/>"}));
    program->ProcessNextEvent();
    EXPECT_EQ(menus.updatesSent.size(), 2u) << "nothing queued, nothing raised";

    state.QueuedUIEvent = rsQUITAPP;
    program->ProcessNextEvent();
    EXPECT_TRUE(program->skeleton().quit);
}

// Stores the crash flag before the program starts, so that each test can script the reply to the
// offer and then call start itself.
class CrashOffer : public testing::ShellTest {
protected:
    // A stand-in of the diagnostics utility that writes its arguments beside itself.
    void SetUp() override {
        ShellTest::SetUp();
        const std::filesystem::path diag = root.writeFile("MV2KTDiag", "#!/bin/sh\necho \"$@\" > \"$0.args\"\n");
        // The script is run as a program, so it needs the execute permission.
        std::filesystem::permissions(diag, std::filesystem::perms::owner_all);
        // The stored data is read before the flag is changed, so that writing it back keeps the
        // other values.
        engine.ReadRegistryGlobalData(MainProgram::kBuildSport);
        engine.GlobalData()->LastRunCrashed = true;
        engine.WriteRegistryGlobalData();
    }
    // Reads the data again from the store, so the answer is what was written and not what the
    // engine still holds in memory.
    bool crashFlagStored() {
        engine.ReadRegistryGlobalData(MainProgram::kBuildSport);
        return engine.GlobalData()->LastRunCrashed;
    }
    // The script writes to its own path with .args added, so this name must follow the name given
    // to writeFile.
    std::filesystem::path argsFile() const { return root.path() / "MV2KTDiag.args"; }
};

TEST_F(CrashOffer, YesStartsTheDiagnosticsUtilityAndEndsTheStart) {
    // The reply is queued before start because the question comes up inside it.
    windows.script().push(ScriptedReply::button(IDYES, kProductName));
    EXPECT_EQ(start(), 0) << "the program ends without its menus";
    EXPECT_FALSE(crashFlagStored()) << "the flag is cleared before the utility starts";
    EXPECT_EQ(calls, std::vector<std::string>{}) << "the menus never started";
    std::string args;
    // The utility runs as a process of its own, so its file may appear late. The shell creates the
    // file before echo fills it, so an empty one counts as not ready; the wait ends after 500
    // tries of 20 ms, about 10 seconds.
    for (int i = 0; i < 500 && args.empty(); ++i) {
        std::ifstream in(argsFile());
        args.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (args.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(args, "-MV2KTCrashed -row\n");
    Msg msg;
    bool quit = false;
    while (peekMessage(msg, nullptr, 0, 0, PM_REMOVE)) quit |= msg.message == WM_QUIT;
    EXPECT_TRUE(quit) << "the window's end posted the quit that ends the loop";
}

TEST_F(CrashOffer, NoGoesOnAndTheFlagMarksTheRunningProgram) {
    windows.script().push(ScriptedReply::button(IDNO, kProductName));
    EXPECT_EQ(start(), 1);
    EXPECT_TRUE(crashFlagStored()) << "an end without the terminate event counts as unclean";
    EXPECT_FALSE(std::filesystem::exists(argsFile()));
    EXPECT_EQ(calls, std::vector<std::string>{"menus.Start"});
}

}  // namespace
}  // namespace mv2::mainapp
