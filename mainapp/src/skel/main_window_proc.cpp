// The render window's procedure in menu mode.
#include "mainapp/src/main_program.h"

#include "platform/window/input_event.h"
#include "platform/window/window_api.h"

#include <cstdio>
#include <cstdlib>

namespace mv2::mainapp {

using namespace mv2::window;

namespace {

// The not-extended keypad 7 (Home) moves backwards through the menus: Shift+Tab.
constexpr int kKeypadHomeScanCode = 71;
constexpr int kSdlLeftShift = 225, kSdlTab = 43;  // SDL scancodes
// Extended keys are numbered from 128 up, so the separate Home key becomes 71 + 128 = 199 and
// isn't taken for the keypad's 71.
constexpr int kExtendedScanOffset = 128;

}  // namespace

// The window system calls this without an object, so it looks up the running program. Messages
// that arrive while there is none get the default handling.
LRESULT MainProgram::RwMainWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    MainProgram* program = current();
    if (!program) return defWindowProc(hwnd, message, wParam, lParam);
    return program->mainWindowMessage(hwnd, message, wParam, lParam);
}

void MainProgram::onKey(UINT message, LPARAM lParam, WPARAM wParam) {
    // The key's details sit in the low 32 bits; unsigned keeps the shift below free of sign bits.
    const auto bits = static_cast<uint32_t>(lParam);
    RsKeyStatus key;
    // Bits 16 to 23 hold the scan code: 0x47 there is 71, or 199 when the extended bit is set as
    // well.
    key.scanCode = static_cast<int>((bits >> 16) & 0xFF) + ((bits & kKeyExtendedBit) ? kExtendedScanOffset : 0);
    key.keyCode = static_cast<int>(wParam);
    const bool down = message == WM_KEYDOWN || message == WM_SYSKEYDOWN;
    RsEventHandler(down ? rsKEYDOWN : rsKEYUP, &key);
    // The handler has already received the key itself; Shift+Tab comes in addition. System key
    // messages, as with Alt held, are left out.
    if ((message == WM_KEYDOWN || message == WM_KEYUP) && key.scanCode == kKeypadHomeScanCode) {
        if (down) {
            // Shift goes down before Tab, so that Tab is seen as shifted. Both stay down until the
            // keypad key is released.
            sendInput(InputEvent::key(kSdlLeftShift, true));
            sendInput(InputEvent::key(kSdlTab, true));
        } else {
            sendInput(InputEvent::key(kSdlLeftShift, false));
            sendInput(InputEvent::key(kSdlTab, false));
        }
    }
}

void MainProgram::onMouseButton(int event, WPARAM wParam, LPARAM lParam) {
    RsMouseStatus status;
    status.x = static_cast<float>(xFromLParam(lParam));
    status.y = static_cast<float>(yFromLParam(lParam));
    status.shift = (wParam & MK_SHIFT) != 0;
    status.control = (wParam & MK_CONTROL) != 0;
    RsEventHandler(event, &status);
}

// Works in two ways. While the size is locked and a size is saved, the window is put back to the
// saved size and nothing else happens. Otherwise the new outer size is saved and, once the window
// is ready, the camera is asked to follow.
void MainProgram::onSize(HWND hwnd, int width, int height) {
    std::fprintf(stderr, "RwMainWndProc (int win) got WM_SIZE w:%d, h:%d\n", width, height);
    Rect outer;
    getWindowRect(hwnd, outer);
    if (!skeleton_.sizeUnlocked && skeleton_.hasSavedRect) {
        // Setting the size can bring another size message. By then the sizes agree, so the
        // exchange ends instead of repeating.
        if (outer.width() != skeleton_.savedRect.width() || outer.height() != skeleton_.savedRect.height())
            setWindowPos(hwnd, nullptr, 0, 0, skeleton_.savedRect.width(), skeleton_.savedRect.height(),
                         SWP_NOMOVE | SWP_NOZORDER);
        return;
    }
    skeleton_.savedRect = outer;
    skeleton_.hasSavedRect = true;
    // The outer size is saved even when this returns; only the camera is spared an empty area, as
    // with a minimized window.
    if (!skeleton_.windowReady || width <= 0 || height <= 0) return;
    Rect rect{0, 0, width, height};
    RsEventHandler(rsCAMERASIZE, &rect);
    // The handler gets the rectangle by pointer and may change it; a difference here means the
    // camera did not take the size asked for.
    if (rect.width() != width || rect.height() != height) {
        releaseCapture();
        if (isZoomed(hwnd)) sendMessage(hwnd, WM_WINDOWPOSCHANGED, 0, 0);
    }
}

LRESULT MainProgram::mainWindowMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CREATE: return 0;
        // Both messages end the program the same way: the menu timer stops and the cursor is freed
        // from its clip area before the quit message is posted.
        case WM_DESTROY:
        case WM_CLOSE:
            killTimer(hwnd, kMenuTimerId);
            clipCursor(nullptr);
            postQuitMessage(0);
            return 0;
        case WM_SIZE:
            // The low word of lParam is the new client width, the high word the height.
            onSize(hwnd, loWord(static_cast<uintptr_t>(lParam)), hiWord(static_cast<uintptr_t>(lParam)));
            return 0;
        // The low word is 0 when the window loses activation; the high word, which tells whether
        // it is minimized, is ignored.
        case WM_ACTIVATE: skeleton_.active = loWord(wParam) != 0; return 0;
        case WM_KEYDOWN:
        case WM_KEYUP: onKey(message, lParam, wParam); return 0;
        case WM_SYSKEYDOWN:
            // The bit is set when the key was already down, so the repeats of a held system key
            // are dropped. Ordinary keys above do pass their repeats on.
            if (static_cast<uint32_t>(lParam) & kKeyPreviousStateBit) return 0;
            onKey(message, lParam, wParam);
            return 0;
        case WM_SYSKEYUP: onKey(message, lParam, wParam); return 0;
        case WM_MOUSEMOVE: {
            if (!skeleton_.active) return 0;
            const auto x = static_cast<float>(xFromLParam(lParam));
            const auto y = static_cast<float>(yFromLParam(lParam));
            // The first move has no earlier position to subtract, so it only records one and
            // raises no event. After that, a move from x 100 to 110 gives dx = 10.
            if (skeleton_.mouseSeen) {
                RsMouseStatus status;
                status.x = x;
                status.y = y;
                status.dx = x - skeleton_.lastMouseX;
                status.dy = y - skeleton_.lastMouseY;
                RsEventHandler(rsMOUSEMOVE, &status);
            } else {
                skeleton_.mouseSeen = true;
            }
            skeleton_.lastMouseX = x;
            skeleton_.lastMouseY = y;
            return 0;
        }
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
            // With the mouse captured, the release reaches this window even when the pointer has
            // left it.
            setCapture(hwnd);
            onMouseButton(message == WM_LBUTTONDOWN ? rsLEFTBUTTONDOWN : rsRIGHTBUTTONDOWN, wParam, lParam);
            return 0;
        case WM_LBUTTONUP:
        case WM_RBUTTONUP:
            releaseCapture();
            onMouseButton(message == WM_LBUTTONUP ? rsLEFTBUTTONUP : rsRIGHTBUTTONUP, wParam, lParam);
            return 0;
        case WM_MOUSEWHEEL: {
            // Fine wheels send parts of a notch, which are summed until they reach WHEEL_DELTA
            // (120): three messages of 40 make one event. Turning back subtracts from the sum.
            skeleton_.wheelAccumulator =
                static_cast<int16_t>(skeleton_.wheelAccumulator + wheelDeltaFromWParam(wParam));
            if (std::abs(skeleton_.wheelAccumulator) >= WHEEL_DELTA) {
                RsMouseStatus status;
                status.wheelDirection = skeleton_.wheelAccumulator >= 0 ? 1 : 0;
                // The remainder is dropped: 80 + 80 = 160 raises one event and the next notch
                // starts from 0, not 40. A single large delta also counts as one event.
                skeleton_.wheelAccumulator = 0;
                RsEventHandler(rsMOUSEWHEELMOVE, &status);
            }
            return 0;
        }
        case WM_SIZING:
            // While the size may change, dragging the border raises the same idle event as the
            // timer; with a locked size it does nothing.
            if (!skeleton_.sizeUnlocked) return 0;
            [[fallthrough]];
        case WM_TIMER:
            // The timer can fire before the window is ready, and then no idle event is raised.
            if (skeleton_.windowReady) RsEventHandler(rsIDLE, nullptr);
            return 0;
        default: return defWindowProc(hwnd, message, wParam, lParam);
    }
}

}  // namespace mv2::mainapp
