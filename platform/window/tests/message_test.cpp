/*
 * Runs the window message system without a display: input events, posted messages and timers go
 * in, and the tests check the messages that come out and what the window procedures recorded. On
 * the shared fixture the clock moves when a test advances it or a wait sleeps on it, so due times
 * are exact. Messages are taken by peekMessage or getMessage into a Msg and reach the window's
 * procedure through dispatchMessage. Creating or showing a window also records messages, so tests
 * that count entries clear the list first.
 */
#include "platform/window/key_table.h"
#include "platform/window/tests/recorder.h"
#include "platform/window/window_api.h"
#include "testing/fake_clock.h"

#include <SDL2/SDL_scancode.h>
#include <gtest/gtest.h>

#include <thread>

namespace mv2::window {
namespace {

using testing::makeWindow;
using testing::seen;
using testing::seenOf;

// Gives each test a fresh headless system on a fake clock. The record behind seen() is static and
// outlives a test, so the constructor empties it; otherwise entries of an earlier test would be
// counted.
class Headless : public ::testing::Test {
protected:
    Headless() : system(WindowSystem::Mode::Headless, clock) { seen().clear(); }
    // Takes every queued message (timers due now included) and dispatches it.
    int pump() {
        int n = 0;
        Msg msg;
        // A WM_QUIT ends the loop after it has been removed, so it is neither dispatched nor
        // counted.
        while (peekMessage(msg, nullptr, 0, 0, PM_REMOVE) && msg.message != WM_QUIT) {
            // Translation comes before dispatch, so a key press can yield its WM_CHAR within the
            // same pump.
            translateMessage(msg);
            dispatchMessage(msg);
            ++n;
        }
        return n;
    }
    // Must stay above system: members are built in declaration order, and system is constructed
    // with this clock.
    mv2::testing::FakeClock clock{1000};
    WindowSystem system;
};

// Feeds one key event at a time and compares the message taken with the code and bit pattern
// expected of it. Nothing is dispatched inside the loop, so the Alt+F4 row does not close the
// window.
TEST_F(Headless, KeyMessagesCarryTheWindowsCodesAndLParamBits) {
    const HWND hwnd = makeWindow();
    ASSERT_TRUE(hwnd);
    // In lParam the low 16 bits are the repeat count, bits 16 to 23 the scan code, bit 24 marks an
    // extended key, bit 29 Alt held, bit 30 a key that was already down, bit 31 a release.
    // 0xC14D0001 is thus a release (bits 31 and 30) of an extended key (bit 24) with scan code
    // 0x4D and count 1. The order of the rows matters: the F4 rows get bit 29 because the Alt row
    // before them left Alt pressed.
    const struct {
        const char* name;
        InputEvent input;
        UINT message;
        WPARAM vk;
        uint32_t lParam;
    } cases[] = {
        {"extended press", InputEvent::key(SDL_SCANCODE_RIGHT, true), WM_KEYDOWN, VK_RIGHT, 0x014D0001},
        {"extended repeat", InputEvent::key(SDL_SCANCODE_RIGHT, true, true), WM_KEYDOWN, VK_RIGHT, 0x414D0001},
        {"extended release", InputEvent::key(SDL_SCANCODE_RIGHT, false), WM_KEYUP, VK_RIGHT, 0xC14D0001},
        {"letter", InputEvent::key(SDL_SCANCODE_V, true), WM_KEYDOWN, 'V', 0x002F0001},
        {"letter of the user's layout", InputEvent::key(SDL_SCANCODE_Q, true, false, 'a'), WM_KEYDOWN, 'A', 0x00100001},
        {"keypad plus", InputEvent::key(SDL_SCANCODE_KP_PLUS, true), WM_KEYDOWN, VK_ADD, 0x004E0001},
        {"keypad 6 with Num Lock", InputEvent::key(SDL_SCANCODE_KP_6, false), WM_KEYUP, VK_NUMPAD6, 0xC04D0001},
        {"keypad enter", InputEvent::key(SDL_SCANCODE_KP_ENTER, true), WM_KEYDOWN, VK_RETURN, 0x011C0001},
        {"right control", InputEvent::key(SDL_SCANCODE_RCTRL, true), WM_KEYDOWN, VK_CONTROL, 0x011D0001},
        {"right control up", InputEvent::key(SDL_SCANCODE_RCTRL, false), WM_KEYUP, VK_CONTROL, 0xC11D0001},
        {"Alt", InputEvent::key(SDL_SCANCODE_LALT, true), WM_SYSKEYDOWN, VK_MENU, 0x20380001},
        {"Alt+F4", InputEvent::key(SDL_SCANCODE_F4, true), WM_SYSKEYDOWN, VK_F4, 0x203E0001},
        {"Alt+F4 up", InputEvent::key(SDL_SCANCODE_F4, false), WM_SYSKEYUP, VK_F4, 0xE03E0001},
        {"Alt up", InputEvent::key(SDL_SCANCODE_LALT, false), WM_SYSKEYUP, VK_MENU, 0xC0380001},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        system.feedInput(hwnd, c.input);
        Msg msg;
        // The range limits the look to keyboard messages, so others in the queue cannot be
        // mistaken for the one under test.
        ASSERT_TRUE(peekMessage(msg, hwnd, WM_KEYDOWN, WM_SYSKEYUP, PM_REMOVE));
        EXPECT_EQ(msg.message, c.message);
        EXPECT_EQ(msg.wParam, c.vk);
        // LPARAM is signed and as wide as a pointer; the cast compares just the low 32 bits, where
        // a release has the top bit set.
        EXPECT_EQ(static_cast<uint32_t>(msg.lParam), c.lParam);
    }
    EXPECT_TRUE(isWindow(hwnd));
    // Dispatched, Alt+F4 closes the window through the default procedure.
    system.feedInput(hwnd, InputEvent::key(SDL_SCANCODE_LALT, true));
    // Alt is still held, so this press arrives as WM_SYSKEYDOWN with the context bit, which
    // defWindowProc requires before it sends WM_CLOSE.
    system.feedInput(hwnd, InputEvent::key(SDL_SCANCODE_F4, true));
    pump();
    EXPECT_FALSE(isWindow(hwnd));
}

// Two views of the keyboard are compared: getKeyState changes when a key message is taken from the
// queue, getAsyncKeyState as soon as the input is fed. Bit 0x8000 means the key is down.
TEST_F(Headless, KeyStateFollowsTheMessagesTakenAndTranslationAddsCharacters) {
    const HWND hwnd = makeWindow();
    system.feedInput(hwnd, InputEvent::key(SDL_SCANCODE_LSHIFT, true));
    system.feedInput(hwnd, InputEvent::key(SDL_SCANCODE_1, true));
    EXPECT_EQ(getKeyState(VK_SHIFT) & 0x8000, 0) << "nothing taken yet";
    EXPECT_NE(getAsyncKeyState(VK_SHIFT) & 0x8000, 0);
    pump();
    EXPECT_NE(getKeyState(VK_SHIFT) & 0x8000, 0);
    EXPECT_NE(getKeyState(VK_LSHIFT) & 0x8000, 0);
    // A left Shift press sets the general code and the left one, but must leave the right one
    // alone.
    EXPECT_EQ(getKeyState(VK_RSHIFT) & 0x8000, 0);
    const auto chars = seenOf(WM_CHAR);
    // Shift itself gives no character, so the two presses leave a single WM_CHAR, the shifted '1'.
    ASSERT_EQ(chars.size(), 1u);
    EXPECT_EQ(chars[0].wParam, static_cast<WPARAM>('!'));
    system.feedInput(hwnd, InputEvent::key(SDL_SCANCODE_LSHIFT, false));
    system.feedInput(hwnd, InputEvent::key(SDL_SCANCODE_A, true));
    pump();
    EXPECT_EQ(getKeyState(VK_SHIFT) & 0x8000, 0);
    EXPECT_EQ(seenOf(WM_CHAR).back().wParam, static_cast<WPARAM>('a'));
    // A message posted by a program is no key press.
    postMessage(hwnd, WM_KEYDOWN, VK_SPACE, 0);
    pump();
    EXPECT_EQ(getKeyState(VK_SPACE) & 0x8000, 0);
}

// Steps the clock one millisecond at a time, so each timer message can be counted against its
// interval.
TEST_F(Headless, TwoTimersArriveByIdAtTheirIntervals) {
    const HWND hwnd = makeWindow();
    EXPECT_EQ(setTimer(hwnd, 101, 5), 101u);
    EXPECT_EQ(setTimer(hwnd, 1, 10), 1u);
    int fired101 = 0, fired1 = 0;
    for (int ms = 1; ms <= 100; ++ms) {
        clock.advanceMs(1);
        Msg msg;
        // Both timers are due at every tenth millisecond, so one step may yield two messages; the
        // loop drains them before the clock moves on.
        while (peekMessage(msg, nullptr, 0, 0, PM_REMOVE)) {
            ASSERT_EQ(msg.message, WM_TIMER);
            EXPECT_EQ(msg.hwnd, hwnd);
            (msg.wParam == 101 ? fired101 : fired1)++;
        }
    }
    // 100 ms at an interval of 5 gives 20 messages, and at 10 gives 10.
    EXPECT_EQ(fired101, 20);
    EXPECT_EQ(fired1, 10);
    EXPECT_TRUE(killTimer(hwnd, 101));
    // The second kill finds no such timer and reports it.
    EXPECT_FALSE(killTimer(hwnd, 101));
    // A hundred intervals of timer 1 pass with nobody taking messages; they must collapse into
    // one.
    clock.advanceMs(1000);
    Msg msg;
    ASSERT_TRUE(peekMessage(msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 1u) << "a killed timer sends nothing";
    EXPECT_FALSE(peekMessage(msg, nullptr, 0, 0, PM_REMOVE)) << "a late timer fires once, not once per interval";
    // Setting an id again restarts it; a window's end takes its timers with it.
    setTimer(hwnd, 1, 300);
    // One millisecond short of the new interval. Had the old 10 ms setting survived, a message
    // would be here.
    clock.advanceMs(299);
    EXPECT_FALSE(peekMessage(msg, nullptr, 0, 0, PM_REMOVE));
    destroyWindow(hwnd);
    clock.advanceMs(1000);
    EXPECT_FALSE(peekMessage(msg, nullptr, 0, 0, PM_REMOVE));
    // Zero is the failure value: the handle no longer names a window.
    EXPECT_EQ(setTimer(hwnd, 1, 10), 0u);
    // A timer of no window gets an id of its own.
    const uintptr_t threadTimer = setTimer(nullptr, 0, 20);
    // The id passed was 0, so the system picks one, and the returned value is what later
    // identifies the message in wParam.
    EXPECT_NE(threadTimer, 0u);
    clock.advanceMs(20);
    ASSERT_TRUE(peekMessage(msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.hwnd, nullptr);
    EXPECT_EQ(msg.wParam, threadTimer);
}

// Covers the order of the queue, the number filter and the swap of a window procedure, with one
// record telling which procedure took which message.
TEST_F(Headless, PostedMessagesComeInOrderToTheProcedureInPlace) {
    const HWND hwnd = makeWindow();
    seen().clear();
    postMessage(hwnd, WM_USER + 1, 1, 0);
    postMessage(hwnd, 2025, 0, 0);
    postMessage(hwnd, WM_USER + 3, 3, 0);
    setTimer(hwnd, 7, 10);
    // The timer is due before any posted message has been taken, so only its lower rank can put it
    // last.
    clock.advanceMs(10);

    Msg msg;
    ASSERT_TRUE(peekMessage(msg, hwnd, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.message, WM_USER + 1u) << "a look without removal leaves it first";
    // Takes the middle message out of turn; WM_USER + 1 and WM_USER + 3 keep their order.
    ASSERT_TRUE(peekMessage(msg, hwnd, 2025, 2025, PM_REMOVE));
    EXPECT_EQ(msg.message, 2025u) << "a number filter takes the one asked for";

    const WNDPROC previous = setWindowProc(hwnd, testing::otherProc);
    EXPECT_EQ(previous, testing::recordingProc);
    ASSERT_TRUE(peekMessage(msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(dispatchMessage(msg), 7) << "the swapped procedure answers";
    // Calls the replaced procedure directly, as a subclassing procedure does to pass a message on.
    // It is recorded as "first" although the window now uses the other one.
    EXPECT_EQ(callWindowProc(previous, hwnd, WM_USER + 9, 0, 0), 0);
    EXPECT_EQ(setWindowProc(hwnd, previous), testing::otherProc);
    ASSERT_TRUE(peekMessage(msg, nullptr, 0, 0, PM_REMOVE));
    dispatchMessage(msg);
    ASSERT_TRUE(peekMessage(msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_TIMER) << "the timer comes after every posted message";
    dispatchMessage(msg);

    // 2025 is absent because it was taken but never dispatched. WM_USER + 9 precedes WM_USER + 3
    // because the direct call ran before that message was dispatched.
    const std::vector<std::pair<UINT, std::string>> expected = {
        {WM_USER + 1, "other"}, {WM_USER + 9, "first"}, {WM_USER + 3, "first"}, {WM_TIMER, "first"}};
    ASSERT_EQ(seen().size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(seen()[i].message, expected[i].first) << i;
        EXPECT_EQ(seen()[i].by, expected[i].second) << i;
    }
    EXPECT_FALSE(setWindowProc(reinterpret_cast<HWND>(0x12345), testing::otherProc));
}

// The quit ranks between posted messages and timers: what was posted earlier is still handled,
// while a timer already due is not.
TEST_F(Headless, QuitEndsTheLoopWithItsCodeAfterTheMessagesBeforeIt) {
    const HWND hwnd = makeWindow();
    seen().clear();
    postMessage(hwnd, WM_USER, 0, 0);
    postQuitMessage(42);
    setTimer(hwnd, 1, 10);
    clock.advanceMs(50);
    Msg msg;
    int result = 0, handled = 0;
    // getMessage answers 1 for an ordinary message, 0 for WM_QUIT and -1 when the time runs out,
    // so comparing with 1 also ends the loop on a timeout.
    while ((result = getMessage(msg, nullptr, 0, 0, 1000)) == 1) {
        dispatchMessage(msg);
        ++handled;
    }
    EXPECT_EQ(result, 0);
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_EQ(msg.wParam, 42u);
    EXPECT_EQ(handled, 1) << "the posted message first, the quit before the timer";
    EXPECT_EQ(seenOf(WM_TIMER).size(), 0u);
}

TEST_F(Headless, WaitsAreBoundedAndEndAtTheNextTimer) {
    const HWND hwnd = makeWindow();
    const uint32_t start = clock.milliseconds();
    EXPECT_FALSE(waitMessage(500));
    // With nothing queued the wait uses up its whole limit, and the fake clock shows exactly that
    // much.
    EXPECT_EQ(clock.milliseconds() - start, 500u);
    Msg msg;
    // A time limit reached without a message is -1, distinct from the 0 of a quit.
    EXPECT_EQ(getMessage(msg, nullptr, 0, 0, 250), -1);
    setTimer(hwnd, 3, 200);
    const uint32_t armed = clock.milliseconds();
    EXPECT_TRUE(waitMessage(10000));
    EXPECT_EQ(clock.milliseconds() - armed, 200u) << "the wait ends when the timer is due";
}

// Uses the system's own clock instead of the fake one, because the wait has to be ended by another
// thread in real time.
TEST(HeadlessRealTime, APostFromAnotherThreadEndsTheWait) {
    WindowSystem system(WindowSystem::Mode::Headless);
    const HWND hwnd = makeWindow();
    std::thread poster([hwnd] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        postMessage(hwnd, WM_USER + 5, 5, 0);
    });
    Msg msg;
    // The 5000 ms are only an upper limit; the post after about 20 ms should end the wait long
    // before.
    const int result = getMessage(msg, nullptr, 0, 0, 5000);
    // Joined before the checks: destroying a thread that is still joinable ends the program, and
    // the poster uses a window of the system above.
    poster.join();
    EXPECT_EQ(result, 1);
    EXPECT_EQ(msg.message, WM_USER + 5u);
}

// Follows a window from a missing class to a handle that has gone stale.
TEST_F(Headless, WindowsNeedTheirClassAndHandlesOfGoneWindowsNameNothing) {
    CreateWindowParams params;
    params.className = "MV2AppClass";
    std::string logged;
    system.setLogSink([&](const std::string& line) { logged = line; });
    EXPECT_EQ(createWindow(params), nullptr);
    EXPECT_NE(logged.find("MV2AppClass"), std::string::npos);

    // Registered in lower case but created with the mixed-case name, so lookup must ignore case as
    // well as the duplicate check.
    EXPECT_TRUE(registerClass({"mv2appclass", testing::recordingProc, 0}));
    EXPECT_FALSE(registerClass({"MV2AppClass", testing::recordingProc, 0})) << "names ignore case";
    const HWND hwnd = createWindow(params);
    ASSERT_TRUE(hwnd);
    EXPECT_EQ(seen().front().message, WM_CREATE);
    EXPECT_TRUE(postMessage(hwnd, WM_USER, 0, 0));
    // Sending runs the procedure before it returns, so the window is already gone on the next
    // line.
    sendMessage(hwnd, WM_CLOSE, 0, 0);  // the default procedure destroys it
    EXPECT_FALSE(isWindow(hwnd));
    EXPECT_EQ(seenOf(WM_DESTROY).size(), 1u);
    EXPECT_FALSE(postMessage(hwnd, WM_USER, 0, 0));
    Msg msg;
    EXPECT_FALSE(peekMessage(msg, nullptr, 0, 0, PM_REMOVE)) << "its queued messages went with it";
    // The class outlives its window, so a second window can be made from it without registering
    // again.
    const HWND next = createWindow(params);
    EXPECT_NE(next, hwnd) << "handles are not reused";
}

// Activation is exclusive: the window losing it is told first, then the one gaining it.
TEST_F(Headless, ShownWindowsTakeTheActivationFromEachOther) {
    const HWND first = makeWindow("first");
    const HWND second = makeWindow("second");
    showWindow(first, SW_SHOW);
    EXPECT_EQ(getActiveWindow(), first);
    seen().clear();
    showWindow(second, SW_SHOW);
    const auto activations = seenOf(WM_ACTIVATE);
    ASSERT_EQ(activations.size(), 2u);
    EXPECT_EQ(activations[0].hwnd, first);
    EXPECT_EQ(loWord(activations[0].wParam), WA_INACTIVE);
    EXPECT_EQ(activations[1].hwnd, second);
    EXPECT_EQ(loWord(activations[1].wParam), WA_ACTIVE);
    // Focus reported by the input side moves the activation just as showing a window does.
    system.feedInput(first, InputEvent::of(InputEvent::Kind::FocusGained));
    EXPECT_EQ(getActiveWindow(), first);
}

TEST_F(Headless, MouseMessagesCarryPositionsButtonsAndWheelDeltas) {
    // The double-click class style is needed for the second press to arrive as WM_LBUTTONDBLCLK.
    const HWND hwnd = makeWindow("mouse", WS_OVERLAPPEDWINDOW, CS_DBLCLKS);
    showWindow(hwnd, SW_SHOW);
    seen().clear();
    system.feedInput(hwnd, InputEvent::mouseButton(1, true, 30, 40));
    system.feedInput(hwnd, InputEvent::mouseMove(-5, 45));
    system.feedInput(hwnd, InputEvent::mouseButton(1, false, -5, 45));
    // The last argument is the click count; 2 marks this press as the second of a double click.
    system.feedInput(hwnd, InputEvent::mouseButton(1, true, 30, 40, 2));
    system.feedInput(hwnd, InputEvent::wheel(-120, 10, 10));
    pump();
    const auto& s = seen();
    ASSERT_EQ(s.size(), 5u);
    EXPECT_EQ(s[0].message, WM_LBUTTONDOWN);
    EXPECT_EQ(s[0].lParam, makeLParam(30, 40));
    EXPECT_EQ(s[1].message, WM_MOUSEMOVE);
    EXPECT_EQ(s[1].wParam, MK_LBUTTON);
    // -5 is stored in the low word as 0xFFFB and becomes negative again through the 16-bit signed
    // cast.
    EXPECT_EQ(xFromLParam(s[1].lParam), -5) << "positions left of the client area are negative";
    EXPECT_EQ(s[2].message, WM_LBUTTONUP);
    EXPECT_EQ(s[3].message, WM_LBUTTONDBLCLK);
    EXPECT_EQ(s[4].message, WM_MOUSEWHEEL);
    EXPECT_EQ(wheelDeltaFromWParam(s[4].wParam), -120);
    Point client{10, 10};
    clientToScreen(hwnd, client);
    // The event was fed at client position 10, 10; the other mouse messages keep client
    // coordinates, so this one alone needs converting.
    EXPECT_EQ(xFromLParam(s[4].lParam), client.x) << "the wheel's position is on the screen";
}

// Works with outer rectangles and expects client sizes, so each step depends on the frame that the
// current style gives the window.
TEST_F(Headless, ClientRectanglesFollowTheStyleAndPlacement) {
    const HWND hwnd = makeWindow();
    Rect wanted{0, 0, 320, 240};
    // Grows the wanted client area by the frame, which cancels out when the window is sized: the
    // client area ends at 320 by 240 again.
    adjustWindowRect(wanted, WS_OVERLAPPEDWINDOW);
    seen().clear();
    ASSERT_TRUE(setWindowPos(hwnd, HWND_NOTOPMOST, 80, 60, wanted.width(), wanted.height(), 0));
    Rect client;
    getClientRect(hwnd, client);
    EXPECT_EQ(client, (Rect{0, 0, 320, 240}));
    const auto sizes = seenOf(WM_SIZE);
    ASSERT_FALSE(sizes.empty());
    // This WM_SIZE comes from the default procedure's handling of WM_WINDOWPOSCHANGED, which
    // recordingProc passes on.
    EXPECT_EQ(sizes.back().lParam, makeLParam(320, 240));
    setWindowStyle(hwnd, WS_POPUP);
    setWindowPos(hwnd, nullptr, 0, 0, 800, 600, SWP_NOZORDER | SWP_FRAMECHANGED);
    getClientRect(hwnd, client);
    EXPECT_EQ(client, (Rect{0, 0, 800, 600})) << "a popup has no frame";
    // A resize by the user may be held to a minimum by WM_SIZING.
    const WNDPROC minimum = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == WM_SIZING) {
            auto* r = reinterpret_cast<Rect*>(l);
            // lParam holds the address of the proposed rectangle, so the change is seen by the
            // sender. A width of 100 becomes 300, while the height of 200 stays.
            if (r->width() < 300) r->right = r->left + 300;
        }
        return defWindowProc(h, m, w, l);
    };
    setWindowProc(hwnd, minimum);
    system.feedInput(hwnd, InputEvent::of(InputEvent::Kind::Resized, 100, 200));
    getClientRect(hwnd, client);
    EXPECT_EQ(client, (Rect{0, 0, 300, 200}));
    EXPECT_TRUE(setFullScreen(hwnd, true));
    getClientRect(hwnd, client);
    EXPECT_EQ(client, (Rect{0, 0, 1920, 1080}));
    setFullScreen(hwnd, false);
    getClientRect(hwnd, client);
    // Leaving full screen brings back the size held before it, including the enforced minimum.
    EXPECT_EQ(client, (Rect{0, 0, 300, 200}));
}

// The count starts at 0, and each call returns the new value; two hides therefore need two shows
// before the cursor is back at 0.
TEST_F(Headless, TheCursorShowCountHidesAtMinusOne) {
    EXPECT_EQ(showCursor(false), -1);
    EXPECT_EQ(showCursor(false), -2);
    EXPECT_EQ(showCursor(true), -1);
    EXPECT_EQ(showCursor(true), 0);
    setCursorPos(400, 300);
    Point p;
    getCursorPos(p);
    EXPECT_EQ(p, (Point{400, 300}));
}

}  // namespace
}  // namespace mv2::window
