/*
 * Forwards free functions on window handles to the WindowSystem that owns the window, or to the
 * current system when a call names no window. Simple properties are read and written directly in
 * the WindowData record; queueing, timers, input and the display are left to the system. With no
 * system or no such window a call does nothing and returns a neutral value such as false, null or
 * 0. Sending a message runs a window procedure, which may destroy the window, so a WindowData
 * pointer must be looked up again after a send before it is used.
 */
#include "platform/window/window_api.h"

#include "platform/window/window_data.h"

#include <SDL2/SDL.h>

#include <algorithm>

namespace mv2::window {
namespace {

// The window behind a handle, on its own system; null when there is none.
WindowData* data(HWND hwnd) {
    WindowSystem* system = WindowSystem::of(hwnd);
    return system ? system->find(hwnd) : nullptr;
}

}  // namespace

bool registerClass(const WindowClass& windowClass) {
    WindowSystem* s = WindowSystem::current();
    return s && s->registerClass(windowClass);
}

bool unregisterClass(const std::string& name) {
    WindowSystem* s = WindowSystem::current();
    return s && s->unregisterClass(name);
}

HWND createWindow(const CreateWindowParams& params) {
    WindowSystem* s = WindowSystem::current();
    return s ? s->createWindow(params) : nullptr;
}

bool destroyWindow(HWND hwnd) {
    WindowSystem* s = WindowSystem::of(hwnd);
    return s && s->destroyWindow(hwnd);
}

bool isWindow(HWND hwnd) { return data(hwnd) != nullptr; }

// Returns the procedure replaced, for the caller to chain to through callWindowProc. Null means
// nothing was changed: either the handle names no window or the new procedure was null.
WNDPROC setWindowProc(HWND hwnd, WNDPROC proc) {
    WindowData* w = data(hwnd);
    if (!w || !proc) return nullptr;
    const WNDPROC previous = w->proc;
    w->proc = proc;
    return previous;
}

WNDPROC getWindowProc(HWND hwnd) {
    WindowData* w = data(hwnd);
    return w ? w->proc : nullptr;
}

LRESULT callWindowProc(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return proc ? proc(hwnd, message, wParam, lParam) : 0;
}

// Gives the messages that a procedure passes on their standard effect: closing, Alt+F4, and the
// size and move messages that follow a change of position. Everything else is answered with 0.
LRESULT defWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    WindowData* w = data(hwnd);
    if (!w) return 0;
    switch (message) {
        // After this call w points to a window that may be gone, so the case returns without
        // touching it.
        case WM_CLOSE: destroyWindow(hwnd); return 0;
        case WM_SYSKEYDOWN:
            // F4 counts only with the context bit, which says Alt was held: 0x203E0001 closes the
            // window, 0x003E0001 would not. WM_CLOSE is sent rather than the window destroyed
            // here, so that the window's procedure can refuse.
            if (wParam == VK_F4 && (static_cast<uint32_t>(lParam) & kKeyContextBit)) sendMessage(hwnd, WM_CLOSE, 0, 0);
            return 0;
        case WM_WINDOWPOSCHANGED: {
            const auto* pos = reinterpret_cast<const WindowPos*>(lParam);
            const UINT flags = pos ? pos->flags : 0;
            // The size and move messages are derived here, so a procedure that keeps
            // WM_WINDOWPOSCHANGED to itself does not get them from this path. A flag such as
            // SWP_NOSIZE suppresses its half; a null lParam leaves both on.
            w->owner->sendSizeAndMove(*w, !(flags & SWP_NOSIZE), !(flags & SWP_NOMOVE));
            return 0;
        }
        default: return 0;
    }
}

void* setWindowUserData(HWND hwnd, void* userData) {
    WindowData* w = data(hwnd);
    if (!w) return nullptr;
    void* previous = w->userData;
    w->userData = userData;
    return previous;
}

void* getWindowUserData(HWND hwnd) {
    WindowData* w = data(hwnd);
    return w ? w->userData : nullptr;
}

uint32_t setWindowStyle(HWND hwnd, uint32_t style) {
    WindowData* w = data(hwnd);
    if (!w) return 0;
    // Visibility lives in its own field, not in the stored style; the bit is merged in for callers
    // here and in getWindowStyle.
    const uint32_t previous = w->style | (w->visible ? WS_VISIBLE : 0);
    // Stripping the bit means that a style change cannot show or hide the window; showWindow does
    // that.
    w->style = style & ~WS_VISIBLE;
    w->owner->applyStyleToDisplay(*w);
    // The stored rectangle is the outer one and the frame depends on the style, so the rectangle
    // is applied again once the new style is in place.
    w->owner->applyRectToDisplay(*w);
    return previous;
}

uint32_t getWindowStyle(HWND hwnd) {
    WindowData* w = data(hwnd);
    return w ? w->style | (w->visible ? WS_VISIBLE : 0) : 0;
}

bool setWindowText(HWND hwnd, const std::string& text) {
    WindowData* w = data(hwnd);
    if (!w) return false;
    w->title = text;
    if (w->sdl) SDL_SetWindowTitle(w->sdl, text.c_str());
    return true;
}

std::string getWindowText(HWND hwnd) {
    WindowData* w = data(hwnd);
    return w ? w->title : std::string();
}

// Changes the state first, then tells the window, then the display, and settles the activation
// last. The result is whether the window was visible before, not whether the call succeeded.
bool showWindow(HWND hwnd, int command) {
    WindowData* w = data(hwnd);
    if (!w) return false;
    WindowSystem& system = *w->owner;
    const bool wasVisible = w->visible;
    const bool show = command != SW_HIDE;
    const bool wasZoomed = w->zoomed, wasMinimized = w->minimized;
    w->zoomed = command == SW_SHOWMAXIMIZED;
    w->minimized = command == SW_SHOWMINIMIZED || command == SW_MINIMIZE;
    // Hiding keeps the maximized or minimized state, which the two lines above have just cleared;
    // without this a hidden maximized window would lose it.
    if (command == SW_HIDE) {
        w->zoomed = wasZoomed;
        w->minimized = wasMinimized;
    }
    // Without a display no window manager sizes the window, so its rectangle is set here. The
    // frame is pushed outside the work area, leaving the client area to fill it exactly.
    if (w->zoomed && !wasZoomed && !system.hasDisplay()) {
        const Rect work = system.monitors().front().work;
        const Rect f = frameInsets(w->style);
        w->rect = {work.left - f.left, work.top - f.top, work.right + f.right, work.bottom + f.bottom};
    }
    w->visible = show;
    if (show != wasVisible) system.sendMessage(hwnd, WM_SHOWWINDOW, show ? 1 : 0, 0);
    // The procedure may have destroyed the window while handling WM_SHOWWINDOW, so the pointer is
    // fetched afresh.
    if (!(w = data(hwnd))) return wasVisible;
    system.showOnDisplay(*w, command);
    // Sent only if the maximized or minimized state differs from before, so a plain show or hide
    // reports no new size.
    if (w->zoomed != wasZoomed || w->minimized != wasMinimized) system.sendSizeAndMove(*w, true, false);
    if (!data(hwnd)) return wasVisible;
    // A window shown and not minimized takes the activation. One that is hidden or minimized gives
    // it up, but only if it held it, so hiding a background window leaves the active one alone.
    if (show && !w->minimized) {
        system.setActiveWindow(hwnd);
    } else if (system.activeWindow() == hwnd) {
        system.setActiveWindow(nullptr);
    }
    return wasVisible;
}

bool isWindowVisible(HWND hwnd) {
    WindowData* w = data(hwnd);
    return w && w->visible;
}

bool isZoomed(HWND hwnd) {
    WindowData* w = data(hwnd);
    return w && w->zoomed;
}

// Returns true if the window was disabled before the call. WM_ENABLE goes out only on a change:
// enabling a disabled window sends it and returns true, and repeating the call sends nothing and
// returns false.
bool enableWindow(HWND hwnd, bool enable) {
    WindowData* w = data(hwnd);
    if (!w) return false;
    const bool wasDisabled = !w->enabled;
    if (w->enabled != enable) {
        w->enabled = enable;
        w->owner->sendMessage(hwnd, WM_ENABLE, enable ? 1 : 0, 0);
    }
    return wasDisabled;
}

bool isWindowEnabled(HWND hwnd) {
    WindowData* w = data(hwnd);
    return w && w->enabled;
}

// Computes the new outer rectangle, applies it to the display, then reports what really changed in
// one WM_WINDOWPOSCHANGED.
bool setWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
    WindowData* w = data(hwnd);
    if (!w) return false;
    WindowSystem& system = *w->owner;
    const Rect before = w->rect;
    if (!(flags & SWP_NOMOVE)) {
        // A move keeps the size, so the right and bottom edges travel along. With a width of 656,
        // moving to x 80 puts the right edge at 736.
        w->rect.right = x + before.width();
        w->rect.bottom = y + before.height();
        w->rect.left = x;
        w->rect.top = y;
    }
    if (!(flags & SWP_NOSIZE)) {
        // Measured from the left edge already moved above, so this step must come second. A
        // negative size becomes 0, which keeps the edges in order.
        w->rect.right = w->rect.left + std::max(cx, 0);
        w->rect.bottom = w->rect.top + std::max(cy, 0);
    }
    if (!(flags & SWP_NOZORDER)) {
        // Of the possible insertAfter values only these two alter the stored state, the topmost
        // bit.
        if (insertAfter == HWND_TOPMOST) w->exStyle |= WS_EX_TOPMOST;
        if (insertAfter == HWND_NOTOPMOST) w->exStyle &= ~WS_EX_TOPMOST;
        system.applyStyleToDisplay(*w);
    }
    if (flags & SWP_FRAMECHANGED) system.applyStyleToDisplay(*w);
    system.applyRectToDisplay(*w);
    const bool moved = w->rect.left != before.left || w->rect.top != before.top;
    const bool sized = w->rect.width() != before.width() || w->rect.height() != before.height();
    // Flags for parts that did not change are added, so the default procedure sends no needless
    // message. A move from 100, 50 to 80, 60 at the same size gains SWP_NOSIZE. SWP_FRAMECHANGED
    // counts as a size change, because a new frame alters the client area even when the outer size
    // stays.
    WindowPos pos{hwnd,
                  insertAfter,
                  w->rect.left,
                  w->rect.top,
                  w->rect.width(),
                  w->rect.height(),
                  flags | (moved ? 0u : SWP_NOMOVE) | (sized || (flags & SWP_FRAMECHANGED) ? 0u : SWP_NOSIZE)};
    // pos lives on this stack frame; passing its address works because sending returns after the
    // procedure has finished. A procedure must not keep the pointer.
    if (moved || sized || (flags & SWP_FRAMECHANGED))
        system.sendMessage(hwnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&pos));
    if (flags & SWP_SHOWWINDOW) showWindow(hwnd, (flags & SWP_NOACTIVATE) ? SW_SHOW : SW_SHOW);
    if (flags & SWP_HIDEWINDOW) showWindow(hwnd, SW_HIDE);
    return true;
}

bool moveWindow(HWND hwnd, int x, int y, int width, int height) {
    return setWindowPos(hwnd, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

bool getWindowRect(HWND hwnd, Rect& rect) {
    WindowData* w = data(hwnd);
    if (!w) return false;
    rect = w->rect;
    return true;
}

bool getClientRect(HWND hwnd, Rect& rect) {
    WindowData* w = data(hwnd);
    if (!w) return false;
    const Rect client = clientRectOnScreen(*w);
    // A client rectangle starts at 0, 0, so right and bottom are its width and height;
    // clientToScreen supplies the offset.
    rect = {0, 0, client.width(), client.height()};
    return true;
}

bool clientToScreen(HWND hwnd, Point& point) {
    WindowData* w = data(hwnd);
    if (!w) return false;
    const Rect client = clientRectOnScreen(*w);
    point.x += client.left;
    point.y += client.top;
    return true;
}

bool screenToClient(HWND hwnd, Point& point) {
    WindowData* w = data(hwnd);
    if (!w) return false;
    const Rect client = clientRectOnScreen(*w);
    point.x -= client.left;
    point.y -= client.top;
    return true;
}

// The reverse of taking the frame off: a wanted client area goes in, and the outer rectangle to
// give setWindowPos comes out.
bool adjustWindowRect(Rect& rect, uint32_t style) {
    const Rect f = frameInsets(style);
    rect = {rect.left - f.left, rect.top - f.top, rect.right + f.right, rect.bottom + f.bottom};
    return true;
}

// Saves the outer rectangle on entering full screen and puts it back on leaving. A repeated
// request returns early, so a second call cannot overwrite the saved rectangle with the
// full-screen one.
bool setFullScreen(HWND hwnd, bool fullScreen) {
    WindowData* w = data(hwnd);
    if (!w) return false;
    if (w->fullScreen == fullScreen) return true;
    // Keyed by the window's id, so several windows can be in full screen at once. The list belongs
    // to the calling thread, so entering and leaving must happen on the same one.
    static thread_local std::vector<std::pair<uintptr_t, Rect>> restore;
    WindowSystem& system = *w->owner;
    w->fullScreen = fullScreen;
    if (fullScreen) {
        restore.emplace_back(w->id, w->rect);
        const std::vector<Monitor> monitors = system.monitors();
        const Rect client = clientRectOnScreen(*w);
        // The monitor under the client area's top left corner is used; the first one stands in
        // when that corner lies on none. This needs at least one monitor in the list.
        Rect target = monitors.front().rect;
        for (const Monitor& m : monitors) {
            if (m.rect.contains({client.left, client.top})) target = m.rect;
        }
        const Rect f = frameInsets(w->style);
        // The frame ends up beyond the monitor's edges, so the client area covers the monitor
        // exactly, 1920 by 1080 on a monitor of that size.
        w->rect = {target.left - f.left, target.top - f.top, target.right + f.right, target.bottom + f.bottom};
    } else {
        for (auto it = restore.begin(); it != restore.end(); ++it) {
            if (it->first != w->id) continue;
            w->rect = it->second;
            restore.erase(it);
            break;
        }
    }
    system.setFullScreenOnDisplay(*w, fullScreen);
    system.applyRectToDisplay(*w);
    system.sendSizeAndMove(*w, true, true);
    return true;
}

std::vector<Rect> monitorRects() {
    std::vector<Rect> rects;
    if (WindowSystem* s = WindowSystem::current()) {
        for (const Monitor& m : s->monitors()) rects.push_back(m.rect);
    }
    return rects;
}

Rect workArea() {
    WindowSystem* s = WindowSystem::current();
    // Uses the first monitor only; without a system the result is an empty rectangle.
    return s ? s->monitors().front().work : Rect{};
}

bool invalidateRect(HWND hwnd) {
    WindowSystem* s = WindowSystem::of(hwnd);
    if (!s) return false;
    s->markPaint(hwnd);
    return true;
}

bool updateWindow(HWND hwnd) {
    WindowData* w = data(hwnd);
    if (!w) return false;
    if (w->paintPending) {
        // Cleared before the send, so that a procedure invalidating the window while it paints
        // gets a further paint instead of having its request wiped out.
        w->paintPending = false;
        w->owner->sendMessage(hwnd, WM_PAINT, 0, 0);
    }
    return true;
}

bool postMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // A null handle is allowed here and means a message of no window, which goes to the current
    // system.
    WindowSystem* s = hwnd ? WindowSystem::of(hwnd) : WindowSystem::current();
    return s && s->postMessage(hwnd, message, wParam, lParam);
}

LRESULT sendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    WindowSystem* s = WindowSystem::of(hwnd);
    return s ? s->sendMessage(hwnd, message, wParam, lParam) : 0;
}

bool peekMessage(Msg& msg, HWND hwnd, UINT first, UINT last, UINT remove) {
    WindowSystem* s = WindowSystem::current();
    return s && s->peekMessage(msg, hwnd, first, last, remove);
}

// Waits for a message that passes the filter, up to timeoutMs, and returns 1 for a message, 0 for
// WM_QUIT and -1 for a timeout or no current system. Callers must not treat the result as a plain
// truth value, since -1 is true as well.
int getMessage(Msg& msg, HWND hwnd, UINT first, UINT last, uint32_t timeoutMs) {
    WindowSystem* s = WindowSystem::current();
    if (!s) return -1;
    const uint32_t start = s->clock().milliseconds();
    for (;;) {
        if (s->peekMessage(msg, hwnd, first, last, PM_REMOVE)) return msg.message == WM_QUIT ? 0 : 1;
        const uint32_t elapsed = elapsedMs(s->clock().milliseconds(), start);
        // Tested after the look into the queue, so a limit of 0 still takes a message that is
        // already there.
        if (elapsed >= timeoutMs) return -1;
        Msg other;
        // Looks without a filter and without removing. A queued message of another kind could end
        // waitMessage at once, so this branch sleeps instead of looping at full speed.
        if (s->peekMessage(other, nullptr, 0, 0, PM_NOREMOVE)) {
            s->clock().sleepMs(1);  // messages wait that the filter does not take
        } else {
            // Waits only for what is left: with a limit of 250 and 100 gone, at most 150 more.
            s->waitMessage(timeoutMs - elapsed);
        }
    }
}

bool waitMessage(uint32_t timeoutMs) {
    WindowSystem* s = WindowSystem::current();
    return s && s->waitMessage(timeoutMs);
}

bool translateMessage(const Msg& msg) {
    WindowSystem* s = WindowSystem::current();
    return s && s->translateMessage(msg);
}

LRESULT dispatchMessage(const Msg& msg) {
    // The message's own window decides which system dispatches it, not the current one.
    WindowSystem* s = WindowSystem::of(msg.hwnd);
    return s ? s->dispatchMessage(msg) : 0;
}

void postQuitMessage(int exitCode) {
    if (WindowSystem* s = WindowSystem::current()) s->postQuitMessage(exitCode);
}

uintptr_t setTimer(HWND hwnd, uintptr_t id, uint32_t intervalMs) {
    // A timer may belong to no window; the current system then holds it, and killTimer must be
    // given the same null handle to find it.
    WindowSystem* s = hwnd ? WindowSystem::of(hwnd) : WindowSystem::current();
    return s ? s->setTimer(hwnd, id, intervalMs) : 0;
}

bool killTimer(HWND hwnd, uintptr_t id) {
    WindowSystem* s = hwnd ? WindowSystem::of(hwnd) : WindowSystem::current();
    return s && s->killTimer(hwnd, id);
}

HWND setActiveWindow(HWND hwnd) {
    // Null is a valid request here: showWindow uses it on the system to leave no window active.
    WindowSystem* s = hwnd ? WindowSystem::of(hwnd) : WindowSystem::current();
    return s ? s->setActiveWindow(hwnd) : nullptr;
}

HWND getActiveWindow() {
    WindowSystem* s = WindowSystem::current();
    return s ? s->activeWindow() : nullptr;
}

HWND setCapture(HWND hwnd) {
    WindowSystem* s = WindowSystem::of(hwnd);
    return s ? s->setCapture(hwnd) : nullptr;
}

bool releaseCapture() {
    WindowSystem* s = WindowSystem::current();
    return s && s->releaseCapture();
}

HWND getCapture() {
    WindowSystem* s = WindowSystem::current();
    return s ? s->capture() : nullptr;
}

int16_t getKeyState(int vk) {
    WindowSystem* s = WindowSystem::current();
    return s ? s->keyState(vk) : 0;
}

int16_t getAsyncKeyState(int vk) {
    WindowSystem* s = WindowSystem::current();
    return s ? s->asyncKeyState(vk) : 0;
}

bool sendInput(const InputEvent& event) {
    WindowSystem* s = WindowSystem::current();
    // Input needs a receiver, so with no active window the event is dropped and the caller is
    // told.
    if (!s || !s->activeWindow()) return false;
    s->feedInput(s->activeWindow(), event);
    return true;
}

int showCursor(bool show) {
    WindowSystem* s = WindowSystem::current();
    // The 0 returned without a system looks the same as a count that has come back to 0.
    return s ? s->showCursor(show) : 0;
}

bool setCursorPos(int x, int y) {
    WindowSystem* s = WindowSystem::current();
    return s && s->setCursorPos(x, y);
}

bool getCursorPos(Point& point) {
    WindowSystem* s = WindowSystem::current();
    // The caller's point is left as it was when there is no system, so the result must be checked
    // before it is used.
    if (!s) return false;
    point = s->cursorPos();
    return true;
}

void setCursor(CursorShape shape) {
    if (WindowSystem* s = WindowSystem::current()) s->setCursor(shape);
}

bool clipCursor(const Rect* rect) {
    WindowSystem* s = WindowSystem::current();
    return s && s->clipCursor(rect);
}

}  // namespace mv2::window
