/*
 * Routes the render window's messages to the current ride's window object, or to the default
 * procedure. Key messages are sorted out first, as they belong to the menus while no course is
 * loaded; the rest is chosen by message number. Rowing rides answer both size messages by forcing
 * the window back to the device's size, so the window object never hears of them. The window
 * object is looked up anew for each message and may be absent, in which case the handled messages
 * still give 0.
 */
#include "engine/core/app/main_wnd_proc.h"

#include "engine/core/app/engine_app.h"
#include "engine/core/mv2_game.h"
#include "engine/world/engine_implementation.h"
#include "platform/window/window_api.h"

using namespace mv2::window;

namespace {

constexpr int kRowing = 2;

// False while there is no game data, so sizing then goes to the window object if there is one.
bool rowing() {
    const _GameStruct* game = MV2Game::GetGameData();
    return game && game->Sport == kRowing;
}

// A rowing ride keeps its window at the rendering device's size, wherever it is.
void keepDeviceSize(HWND hwnd) {
    const EngineImplementation* device = EngineImplementation::GetInstance();
    if (!device) return;
    Rect outer{0, 0, device->width, device->height};
    // Grows the rectangle from the drawing area to the whole window, so that borders and title bar
    // do not eat into the device's width and height.
    adjustWindowRect(outer, WS_OVERLAPPEDWINDOW);
    // SWP_NOMOVE makes the 0, 0 position ignored and SWP_NOZORDER the window placed before it;
    // only the size takes effect.
    setWindowPos(hwnd, HWND_NOTOPMOST, 0, 0, outer.width(), outer.height(), SWP_NOMOVE | SWP_NOZORDER);
}

bool keyMessageInUIMode(UINT message) {
    const _GameStruct* game = MV2Game::GetGameData();
    // A course of -1 means the menus, as does missing game data.
    return (message == WM_KEYDOWN || message == WM_KEYUP) && (!game || game->CourseID == -1);
}

}  // namespace

LRESULT MainWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    CMovantrisForm* form = CMV2EngineApp::Instance().form.get();
    if (keyMessageInUIMode(message)) {
        // The menus keep their key presses; their releases go nowhere.
        return message == WM_KEYDOWN ? defWindowProc(hwnd, message, wParam, lParam) : 0;
    }
    switch (message) {
        case WM_SIZE:
            if (rowing())
                keepDeviceSize(hwnd);
            else if (form)
                form->OnSize(loWord(static_cast<uintptr_t>(lParam)), hiWord(static_cast<uintptr_t>(lParam)));
            return 0;
        // Sent during the dragging itself, with a pointer to the proposed window rectangle in
        // place of packed sizes.
        case WM_SIZING:
            if (rowing())
                keepDeviceSize(hwnd);
            else if (form)
                form->OnSizing(reinterpret_cast<Rect*>(lParam));
            return 0;
        case WM_ACTIVATE:
            // Only the low word tells the activation; the high word carries the minimized state
            // and would spoil the comparison.
            if (form) form->OnActivate(loWord(wParam) != WA_INACTIVE);
            return 0;
        case WM_TIMER:
            if (!form) return 0;
            // Timer 101 brings the ride's first frame only; later frames come from
            // the message loop, or from timer 1 while the window is inactive.
            if (wParam == mv2::core::kRideFrameTimerId || wParam == mv2::core::kMenuFrameTimerId)
                killTimer(hwnd, wParam);
            // The window object is given the ride's timer number whichever timer fired.
            form->DoFrame(static_cast<int>(mv2::core::kRideFrameTimerId));
            return 0;
        case WM_KEYDOWN:
            if (form) form->OnKeyDown(static_cast<int>(wParam), lParam);
            return 0;
        case WM_KEYUP:
            if (form) form->OnKeyUp(static_cast<int>(wParam), lParam);
            return 0;
        case WM_MOUSEMOVE:
            if (form) form->OnMouseMove(xFromLParam(lParam), yFromLParam(lParam));
            return 0;
        case WM_LBUTTONDOWN:
            if (form) form->OnLeftButtonDown(xFromLParam(lParam), yFromLParam(lParam));
            return 0;
        case WM_LBUTTONUP:
            if (form) form->OnLeftButtonUp();
            return 0;
        // Swallowed, since a right click acts on its release.
        case WM_RBUTTONDOWN: return 0;
        case WM_RBUTTONUP:
            if (form) form->OnRightButtonUp();
            return 0;
        default: return defWindowProc(hwnd, message, wParam, lParam);
    }
}
