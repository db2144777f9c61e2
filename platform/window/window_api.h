#pragma once

// The calls of the window message model, named after their Windows counterparts
// and with their results. Calls on a handle act on the window system that owns
// it; the others on the calling thread's system (see window_system.h). A handle
// that names no window makes a call fail (false, null or 0) and change nothing.

#include "platform/window/messages.h"
#include "platform/window/virtual_keys.h"
#include "platform/window/window_system.h"

#include <string>
#include <vector>

namespace mv2::window {

// Window classes and windows.
bool registerClass(const WindowClass& windowClass);
bool unregisterClass(const std::string& name);
HWND createWindow(const CreateWindowParams& params);
// Sends WM_DESTROY and WM_NCDESTROY, drops the window's timers and queued messages.
bool destroyWindow(HWND hwnd);
bool isWindow(HWND hwnd);

// The window procedure: swapped and put back as a subclassing host does. The
// previous procedure is returned, so it can be restored or chained with
// callWindowProc.
WNDPROC setWindowProc(HWND hwnd, WNDPROC proc);
WNDPROC getWindowProc(HWND hwnd);
LRESULT callWindowProc(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// What a window does with a message its procedure leaves: WM_CLOSE destroys the
// window, Alt+F4 closes it, WM_WINDOWPOSCHANGED sends WM_SIZE and WM_MOVE; every
// other message gives 0.
LRESULT defWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

void* setWindowUserData(HWND hwnd, void* data);  // returns the previous data
void* getWindowUserData(HWND hwnd);
// The style takes effect at once (frame and size limits on the display).
uint32_t setWindowStyle(HWND hwnd, uint32_t style);
uint32_t getWindowStyle(HWND hwnd);
bool setWindowText(HWND hwnd, const std::string& text);
std::string getWindowText(HWND hwnd);

// Placement. Rectangles are outer (frame included) in screen coordinates;
// client rectangles start at 0, 0. The frame widths follow the style, the same
// with a display and without, so adjustWindowRect and the client rectangle agree.
bool showWindow(HWND hwnd, int command);  // true when the window was visible before
bool isWindowVisible(HWND hwnd);
bool isZoomed(HWND hwnd);
bool enableWindow(HWND hwnd, bool enable);  // true when it was disabled before
bool isWindowEnabled(HWND hwnd);
bool setWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
bool moveWindow(HWND hwnd, int x, int y, int width, int height);
bool getWindowRect(HWND hwnd, Rect& rect);
bool getClientRect(HWND hwnd, Rect& rect);
bool clientToScreen(HWND hwnd, Point& point);
bool screenToClient(HWND hwnd, Point& point);
bool adjustWindowRect(Rect& rect, uint32_t style);
// Full screen on the window's monitor (a popup covering it), or back to the
// rectangle it had.
bool setFullScreen(HWND hwnd, bool fullScreen);
std::vector<Rect> monitorRects();  // in enumeration order, the first is the primary
Rect workArea();                   // of the primary monitor
bool invalidateRect(HWND hwnd);    // a WM_PAINT follows when the queue is otherwise empty
bool updateWindow(HWND hwnd);      // sends a pending WM_PAINT now

// Messages.
bool postMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);  // from any thread
LRESULT sendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// Posted and input messages in order, then WM_QUIT, then WM_PAINT, then due
// timers. `hwnd` null takes any; `first` and `last` both 0 take every number.
bool peekMessage(Msg& msg, HWND hwnd, UINT first, UINT last, UINT remove);
// Waits at most `timeoutMs` (clock milliseconds) for a message: 1 with one,
// 0 with WM_QUIT, -1 when none came in time.
int getMessage(Msg& msg, HWND hwnd, UINT first, UINT last, uint32_t timeoutMs);
// True as soon as a message is there, false after `timeoutMs` without one.
bool waitMessage(uint32_t timeoutMs);
bool translateMessage(const Msg& msg);  // a key press queues its WM_CHAR next
LRESULT dispatchMessage(const Msg& msg);
void postQuitMessage(int exitCode);

// Timers by id on a window, delivered as WM_TIMER (wParam the id). Setting an
// id again restarts it with the new interval. With no window a new id is handed out.
uintptr_t setTimer(HWND hwnd, uintptr_t id, uint32_t intervalMs);
bool killTimer(HWND hwnd, uintptr_t id);

// Activation, focus and capture. A window that becomes active gets WM_ACTIVATE
// (WA_ACTIVE) and WM_SETFOCUS; the one it replaces WM_ACTIVATE (WA_INACTIVE).
HWND setActiveWindow(HWND hwnd);
HWND getActiveWindow();
HWND setCapture(HWND hwnd);
bool releaseCapture();
HWND getCapture();

// Input beside the messages.
int16_t getKeyState(int vk);       // as of the messages taken: 0x8000 down, 1 toggled
int16_t getAsyncKeyState(int vk);  // as of the input that arrived
// Keyboard input as if typed, to the active window (vk by SDL scancode).
bool sendInput(const InputEvent& event);
// The cursor's show count: shown while it is 0 or more; returns the new count.
int showCursor(bool show);
bool setCursorPos(int x, int y);
bool getCursorPos(Point& point);
void setCursor(CursorShape shape);
bool clipCursor(const Rect* rect);  // null frees the cursor

}  // namespace mv2::window
