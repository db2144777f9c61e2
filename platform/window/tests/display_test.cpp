/*
 * Runs the window layer against SDL's real video driver and the system clock. Input is pushed into
 * SDL's event queue as if a user had made it, and the message loop turns it into window messages
 * that reach the recorder or a dialog procedure. The other tests cover drawing on a layer window,
 * picture controls, the screen-saver inhibit and an absent joystick. As real time passes, the
 * tests wait for conditions or allow generous limits instead of expecting exact times.
 */
#include "platform/gpu/device.h"
#include "platform/gpu/gl.h"
#include "platform/window/dialog.h"
#include "platform/window/joystick.h"
#include "platform/window/system_params.h"
#include "platform/window/tests/recorder.h"
#include "platform/window/window_api.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

// On SDL's video driver named by the test's environment (offscreen here: real
// windows with GL contexts and no screen), with the system clock.
namespace mv2::window {
namespace {

using testing::makeWindow;
using testing::seenOf;

class Display : public ::testing::Test {
protected:
    // The system member is already built when this runs, so it can tell whether a display was
    // obtained. Skipping here keeps the test body from running without one.
    void SetUp() override {
        testing::seen().clear();
        if (!system.hasDisplay()) GTEST_SKIP() << "no SDL video here: " << SDL_GetError();
    }
    // Dispatches whatever comes within `ms`.
    void pumpFor(uint32_t ms) {
        const uint32_t start = SDL_GetTicks();
        Msg msg;
        // The unsigned difference stays right even when the tick counter wraps around.
        while (SDL_GetTicks() - start < ms) {
            // The wait is limited to 10 ms, so the loop gets back to its time check even when no
            // message arrives.
            if (getMessage(msg, nullptr, 0, 0, 10) == 1) {
                translateMessage(msg);
                dispatchMessage(msg);
            }
        }
    }
    WindowSystem system{WindowSystem::Mode::Display};
};

// Fills in the fields of an SDL key event by hand. The window id ties the event to one window; the
// repeat flag marks a key that is being held down.
void pushKey(SDL_Window* window, SDL_Scancode scancode, SDL_Keycode sym, bool down, bool repeat) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.windowID = SDL_GetWindowID(window);
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat;
    e.key.keysym.scancode = scancode;
    e.key.keysym.sym = sym;
    SDL_PushEvent(&e);
}

// Queues a motion to the point, then a press and a release there, the order in which a real mouse
// delivers a click.
void pushClick(SDL_Window* window, int x, int y) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = SDL_GetWindowID(window);
    e.motion.x = x;
    e.motion.y = y;
    SDL_PushEvent(&e);
    for (bool down : {true, false}) {
        SDL_Event b{};
        b.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        b.button.windowID = SDL_GetWindowID(window);
        b.button.button = SDL_BUTTON_LEFT;
        b.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        b.button.clicks = 1;
        b.button.x = x;
        b.button.y = y;
        SDL_PushEvent(&b);
    }
}

TEST_F(Display, SdlKeyEventsBecomeKeyMessagesWithTheirBits) {
    const HWND hwnd = makeWindow();
    showWindow(hwnd, SW_SHOW);
    SDL_Window* window = system.sdlWindow(hwnd);
    ASSERT_TRUE(window);
    pumpFor(50);
    // Drops the messages that came from creating and showing the window, so that the counts below
    // cover just the pushed keys.
    testing::seen().clear();
    pushKey(window, SDL_SCANCODE_RIGHT, SDLK_RIGHT, true, false);
    pushKey(window, SDL_SCANCODE_RIGHT, SDLK_RIGHT, true, true);
    pushKey(window, SDL_SCANCODE_RIGHT, SDLK_RIGHT, false, false);
    pumpFor(50);
    const auto downs = seenOf(WM_KEYDOWN), ups = seenOf(WM_KEYUP);
    ASSERT_EQ(downs.size(), 2u);
    ASSERT_EQ(ups.size(), 1u);
    EXPECT_EQ(downs[0].wParam, static_cast<WPARAM>(VK_RIGHT));
    // The low word is the repeat count 1, 4D the scan code, and the leading 01 the extended-key
    // bit 24. The held key adds bit 30 for the previous state, giving 41. The release has bits 30
    // and 31 set as well, giving C1.
    EXPECT_EQ(static_cast<uint32_t>(downs[0].lParam), 0x014D0001u);
    EXPECT_EQ(static_cast<uint32_t>(downs[1].lParam), 0x414D0001u);
    EXPECT_EQ(static_cast<uint32_t>(ups[0].lParam), 0xC14D0001u);
}

TEST_F(Display, TheGpuDrawsIntoTheLayersWindow) {
    const HWND hwnd = makeWindow("render window", WS_POPUP);
    ASSERT_TRUE(moveWindow(hwnd, 0, 0, 64, 48));
    std::string error;
    auto device = gpu::Device::createOnWindow(system.sdlWindow(hwnd), &error);
    ASSERT_TRUE(device) << error;
    EXPECT_EQ(device->context().window(), system.sdlWindow(hwnd));
    ASSERT_TRUE(device->context().makeCurrent());
    glClearColor(0, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // Reads one pixel back from the buffer just cleared to green, so its second byte must be full.
    std::array<std::uint8_t, 4> pixel{};
    glReadPixels(10, 10, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel.data());
    EXPECT_EQ(pixel[1], 255);
    device.reset();
    EXPECT_TRUE(isWindow(hwnd)) << "the window outlives the device drawn on it";
}

TEST_F(Display, ADrawnDialogTakesClicksAndTypingWhileTheRenderWindowDraws) {
    // Static so that the window procedure, which captures nothing, can reach the counter. Statics
    // outlive a single run of the test, hence the explicit reset below.
    static int frames = 0;
    static HWND dialogWindow = nullptr;
    frames = 0;
    dialogWindow = nullptr;
    registerClass({"RenderWindow",
                   [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
                       if (m == WM_TIMER) ++frames;
                       return defWindowProc(h, m, w, l);
                   },
                   0});
    CreateWindowParams params;
    params.className = "RenderWindow";
    params.style = WS_OVERLAPPEDWINDOW | WS_VISIBLE;
    const HWND owner = createWindow(params);
    ASSERT_TRUE(owner);
    setTimer(owner, 1, 10);

    DialogTemplate t{131,
                     "Set Distance on Spline",
                     187,
                     56,
                     "MS Shell Dlg",
                     8,
                     {{ControlKind::Edit, 1012, "", 61, 19, 36, 14, 0},
                      {ControlKind::Static, -1, "Jump To:", 27, 21, 32, 8, 0},
                      {ControlKind::Button, IDOK, "OK", 130, 7, 50, 14, control_style::Default},
                      {ControlKind::Button, IDCANCEL, "Cancel", 130, 24, 50, 14, 0}}};
    // The render window's timer messages that the dialog's loop must pass on before
    // the user clicks OK, and the dialog's steps after which the clicks count as lost.
    constexpr int kFramesUnderTheDialog = 20;
    constexpr int kMostSteps = 300;
    std::string typed;
    int steps = 0;
    bool okClicked = false;
    auto proc = [&](Dialog& d, UINT message, WPARAM wParam, LPARAM) {
        if (message == WM_INITDIALOG) {
            dialogWindow = d.hwnd();
            // Counting starts over once the dialog exists, so frames drawn before it opened do not
            // count towards the limit.
            frames = 0;
            d.setItemText(1012, "3.50  ");
            setTimer(d.hwnd(), 7, 200);
            return true;
        }
        if (message == WM_TIMER && wParam == 7) {
            // The user, through SDL: click into the edit, type, then click OK once the
            // render window has drawn on under the dialog (however slowly the machine
            // lets both timers run).
            SDL_Window* window = system.sdlWindow(d.hwnd());
            const Rect edit = d.itemRect(1012), ok = d.itemRect(IDOK);
            // One action per timer tick leaves the loop time to deliver each before the next: the
            // first tick clicks into the edit, the second types. The click must come first, as it
            // selects the old text for the typing to replace.
            if (steps == 0) pushClick(window, edit.left + 5, edit.top + 5);
            if (steps == 1) {
                SDL_Event text{};
                text.type = SDL_TEXTINPUT;
                text.text.windowID = SDL_GetWindowID(window);
                std::snprintf(text.text.text, sizeof(text.text.text), "%s", "12");
                SDL_PushEvent(&text);
            }
            // OK is clicked once, and not before the owner's timer has run more than 20 times
            // under the dialog. This ties the test to progress made, not to time elapsed.
            if (steps >= 2 && !okClicked && frames > kFramesUnderTheDialog) {
                pushClick(window, (ok.left + ok.right) / 2, (ok.top + ok.bottom) / 2);
                okClicked = true;
            }
            // A way out if the input gets lost: with a tick every 200 ms the dialog cancels itself
            // after roughly a minute, and the test fails instead of hanging.
            if (steps++ > kMostSteps) d.endDialog(IDCANCEL);  // the clicks never arrived
            return true;
        }
        if (message == WM_COMMAND && loWord(wParam) == IDOK) {
            typed = d.itemText(1012);
            d.endDialog(IDOK);
            return true;
        }
        return false;
    };
    EXPECT_EQ(Dialog::runModal(t, owner, proc), IDOK);
    EXPECT_EQ(typed, "12") << "the click selected the whole text and typing replaced it";
    EXPECT_GT(frames, kFramesUnderTheDialog) << "the render window's timer ran on under the dialog";
    // A modal dialog's window is gone by the time runModal returns.
    EXPECT_FALSE(isWindow(dialogWindow));
}

// A picture control draws its image file; a file that does not load is said so
// and the dialog draws on without it.
TEST_F(Display, APictureControlDrawsItsImageFile) {
    // The picture is written by the test itself, a plain red 16 by 9 bitmap, so no data file is
    // needed.
    const std::string good = ::testing::TempDir() + "/window_display_picture.bmp";
    SDL_Surface* red = SDL_CreateRGBSurfaceWithFormat(0, 16, 9, 32, SDL_PIXELFORMAT_RGBA32);
    ASSERT_NE(red, nullptr);
    SDL_FillRect(red, nullptr, SDL_MapRGBA(red->format, 255, 0, 0, 255));
    ASSERT_EQ(SDL_SaveBMP(red, good.c_str()), 0);
    SDL_FreeSurface(red);
    std::vector<std::string> lines;
    system.setLogSink([&](const std::string& line) { lines.push_back(line); });

    DialogTemplate t{0,
                     "Course",
                     120,
                     90,
                     "MS Shell Dlg",
                     8,
                     {{ControlKind::Picture, 1103, good, 10, 10, 96, 54, 0},
                      {ControlKind::Button, IDCANCEL, "&Cancel", 35, 70, 50, 14, 0}}};
    int ticks = 0;
    auto proc = [&](Dialog& d, UINT message, WPARAM wParam, LPARAM) {
        if (message == WM_INITDIALOG) {
            setTimer(d.hwnd(), 7, 100);
            return true;
        }
        if (message == WM_TIMER && wParam == 7) {
            // The file name is changed on the second tick, after the good picture has had a chance
            // to be drawn. The ticks up to the fourth keep asking for a redraw with the missing
            // file, which would bring repeated complaints if each drawing logged one.
            if (++ticks == 2) d.setItemText(1103, good + ".missing");
            invalidateRect(d.hwnd());
            if (ticks == 4) d.endDialog(IDOK);
            return true;
        }
        return false;
    };
    EXPECT_EQ(Dialog::runModal(t, nullptr, proc), IDOK);
    size_t complaints = 0;
    for (const std::string& line : lines) {
        // Other log lines are passed over; each complaint about loading must name the missing
        // file.
        if (line.find("does not load") == std::string::npos) continue;
        ++complaints;
        EXPECT_NE(line.find(".missing"), std::string::npos) << line;
    }
    EXPECT_EQ(complaints, 1u) << "the good file loads, the missing one is said once";
    std::remove(good.c_str());
}

TEST_F(Display, ScreenSaverTimeoutZeroInhibitsItUntilRestored) {
    // The value found is put back at the end, since the time-outs are shared by the whole process.
    // The inhibit is lifted by that because the value is not zero.
    int before = -1;
    ASSERT_TRUE(getSystemTimeout(SPI_GETSCREENSAVETIMEOUT, before));
    ASSERT_TRUE(setSystemTimeout(SPI_SETSCREENSAVETIMEOUT, 0));
    EXPECT_TRUE(screenSaverInhibited());
    EXPECT_FALSE(SDL_IsScreenSaverEnabled());
    ASSERT_TRUE(setSystemTimeout(SPI_SETSCREENSAVETIMEOUT, before));
    EXPECT_FALSE(screenSaverInhibited());
    EXPECT_TRUE(SDL_IsScreenSaverEnabled());
    // An action code the layer does not know is refused.
    EXPECT_FALSE(setSystemTimeout(0x1234, 5));
}

TEST_F(Display, AJoystickThatIsNotThereIsReportedSo) {
    JoyCaps caps;
    JoyInfo info;
    const unsigned code = joyGetDevCaps(15, caps);
    // Either error code will do for the capabilities; the position query must merely not report
    // success.
    EXPECT_TRUE(code == MMSYSERR_INVALPARAM || code == MMSYSERR_NODRIVER) << code;
    EXPECT_NE(joyGetPos(15, info), JOYERR_NOERROR);
}

}  // namespace
}  // namespace mv2::window
