/*
 * Runs the splash window: Create() makes it hidden, SetBitmap() loads the picture and centres the
 * window, and Show() paints it and may start the hide timer. Window messages find their object
 * through the window's user data, and the timer or, with the style bit, an input ends in
 * Destroy().
 */
#include "mainapp/src/frame/splash_screen.h"

#include "platform/window/window_api.h"

#include <fstream>
#include <iterator>

namespace mv2::mainapp {

using namespace mv2::window;

CSplashScreenEx::CSplashScreenEx() = default;

CSplashScreenEx::~CSplashScreenEx() { Destroy(); }

bool CSplashScreenEx::Create(HWND parent, const std::string& text, int timeoutMs, int style) {
    parent_ = parent;
    text_ = text;
    hideDelayMs_ = timeoutMs;
    style_ = style;
    registerClass({kClassName, windowProc, CS_DBLCLKS});
    CreateWindowParams params;
    params.className = kClassName;
    params.style = WS_POPUP;
    params.exStyle = WS_EX_TOPMOST;
    params.owner = parent;
    params.createParam = this;
    hwnd_ = createWindow(params);
    // The user data is set after creation, so messages sent while the window is being made go to
    // the default procedure.
    if (hwnd_) setWindowUserData(hwnd_, this);
    return hwnd_ != nullptr;
}

// Call this after Create(): without a window the picture is loaded but nothing is sized or placed.
bool CSplashScreenEx::SetBitmap(const std::filesystem::path& file, int width, int height) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!picture_.SetImageData(bytes)) return false;
    if (hwnd_) {
        const std::vector<Rect> monitors = monitorRects();
        // With no monitor known, a screen of the picture's own size puts the window at 0, 0. On a
        // first monitor 1920 wide starting at 0, a 600 wide picture goes to (1920 - 600) / 2 =
        // 660.
        const Rect screen = monitors.empty() ? Rect{0, 0, width, height} : monitors.front();
        setWindowPos(hwnd_, HWND_TOPMOST, screen.left + (screen.width() - width) / 2,
                     screen.top + (screen.height() - height) / 2, width, height, 0);
    }
    return true;
}

void CSplashScreenEx::Show() {
    if (!hwnd_) return;
    showWindow(hwnd_, SW_SHOW);
    invalidateRect(hwnd_);
    // Paints now instead of waiting for the message loop, which may not run while the program is
    // starting.
    updateWindow(hwnd_);
    if (hideDelayMs_ > 0) setTimer(hwnd_, kHideTimerId, static_cast<uint32_t>(hideDelayMs_));
}

void CSplashScreenEx::Hide() {
    if (hwnd_) showWindow(hwnd_, SW_HIDE);
}

void CSplashScreenEx::Destroy() {
    // The handle and user data are cleared before the window goes, so messages sent during its
    // destruction no longer reach this object and a nested call returns here.
    if (!hwnd_) return;
    const HWND window = hwnd_;
    hwnd_ = nullptr;
    setWindowUserData(window, nullptr);
    destroyWindow(window);
}

LRESULT CSplashScreenEx::windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* splash = static_cast<CSplashScreenEx*>(getWindowUserData(hwnd));
    if (!splash) return defWindowProc(hwnd, message, wParam, lParam);
    return splash->handle(message, wParam, lParam);
}

LRESULT CSplashScreenEx::handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_PAINT: picture_.PaintInto(hwnd_); return 0;
        case WM_TIMER:
            if (wParam != kHideTimerId) return 0;
            // The timer is stopped while hwnd_ is still valid; Destroy() sets it to null, so
            // nothing after that may use the window.
            killTimer(hwnd_, kHideTimerId);
            Hide();
            Destroy();
            return 0;
        case WM_KEYDOWN:
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_MBUTTONDOWN:
            if (style_ & kCloseOnInput) {
                Hide();
                Destroy();
            }
            return 0;
        default: return defWindowProc(hwnd_, message, wParam, lParam);
    }
}

}  // namespace mv2::mainapp
