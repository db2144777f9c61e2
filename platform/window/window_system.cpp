/*
 * Runs a Win32-style window and message model, either over SDL or headless with made-up monitors.
 * SDL events, or events fed in by a caller, become InputEvents; keys and mouse turn into queued
 * messages, while size, move and focus changes call the window procedure at once. peekMessage
 * pumps the display, then offers queued messages, quit, paint and timers in that order, and
 * waitMessage loops over it. Key state is kept twice: one copy changes as input arrives, the other
 * as its message is taken from the queue. Window procedures may destroy windows, so code looks a
 * handle up again after sending before it touches the window data.
 */
#include "platform/window/window_system.h"

#include "platform/window/dialog_script.h"
#include "platform/window/key_table.h"
#include "platform/window/messages.h"
#include "platform/window/sdl_video.h"
#include "platform/window/virtual_keys.h"
#include "platform/window/window_data.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <unordered_map>

namespace mv2::window {
namespace {

// Every window of the process by handle number. Numbers are never reused, so a
// handle kept past its window's end finds nothing. Posting from another thread
// holds this lock while it queues, so a window cannot go away under it.
struct HandleTable {
    // Guards the map below; the counter is atomic and is advanced without it.
    std::mutex lock;
    // These pointers do not own the windows: each WindowData belongs to its system's windows_ map,
    // and destroyWindow takes the entry out here before the data is freed.
    std::unordered_map<uintptr_t, WindowData*> windows;
    std::atomic<uintptr_t> next{0x10000};
};
// A function-local static is built on first use, and the language makes that first use safe when
// several threads arrive together.
HandleTable& handles() {
    static HandleTable table;
    return table;
}

// Each thread has its own current system. The constructor saves the one it replaces, so a nested
// system can put it back when it ends.
thread_local WindowSystem* t_current = nullptr;

// The cast to unsigned char matters: std::tolower is undefined for negative values, which a plain
// char can hold for non-ASCII bytes.
std::string lowerCase(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Both bounds zero means no filter. Otherwise both ends are included, so first and last both
// WM_TIMER match just that message.
bool inRange(UINT message, UINT first, UINT last) {
    return (first == 0 && last == 0) || (message >= first && message <= last);
}

bool isKeyMessage(UINT m) { return m == WM_KEYDOWN || m == WM_KEYUP || m == WM_SYSKEYDOWN || m == WM_SYSKEYUP; }

}  // namespace

// WS_CAPTION is made of more than one bit, so the whole mask is compared; a lone WS_BORDER falls
// through to the one-pixel frame. A captioned, sizable window gets 8, 31, 8, 8: an 800 x 600
// client area needs an 816 x 639 outer rectangle.
Rect frameInsets(uint32_t style) {
    if (style & WS_CHILD) return {};
    if ((style & WS_CAPTION) == WS_CAPTION) {
        return (style & WS_THICKFRAME) ? Rect{8, 31, 8, 8} : Rect{3, 26, 3, 3};
    }
    if (style & (WS_BORDER | WS_THICKFRAME)) return {1, 1, 1, 1};
    return {};
}

// Shrinks the outer rectangle by the frame. When the frame is larger than the window the result is
// empty rather than inverted: a captioned, sizable window 10 wide at x 0 gives left 8 and right 2,
// and right is raised to 8.
Rect clientRectOnScreen(const WindowData& w) {
    const Rect f = frameInsets(w.style);
    Rect r{w.rect.left + f.left, w.rect.top + f.top, w.rect.right - f.right, w.rect.bottom - f.bottom};
    if (r.right < r.left) r.right = r.left;
    if (r.bottom < r.top) r.bottom = r.top;
    return r;
}

WindowSystem::WindowSystem(Mode mode, Clock& clock)
    : clock_(clock), thread_(std::this_thread::get_id()), script_(std::make_unique<DialogScript>()) {
    // Set in every mode, because monitors() also falls back to this list when SDL reports no
    // usable display.
    headlessMonitors_ = {{{0, 0, 1920, 1080}, {0, 0, 1920, 1080}}};
    if (mode != Mode::Headless) display_ = sdl_video::acquire();
    if (display_) {
        // Both key states start from the lock keys as they are now. Bit 0x01 holds the toggle,
        // 0x80 would mean held down.
        asyncKeys_[VK_NUMLOCK] = keys_[VK_NUMLOCK] = (SDL_GetModState() & KMOD_NUM) ? 1 : 0;
        asyncKeys_[VK_CAPITAL] = keys_[VK_CAPITAL] = (SDL_GetModState() & KMOD_CAPS) ? 1 : 0;
        // Events queued before this system (a previous one's) are not ours.
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    } else {
        asyncKeys_[VK_NUMLOCK] = keys_[VK_NUMLOCK] = 1;  // as a PC starts
    }
    // Remembered so that the destructor can hand the thread back to the system that was current
    // before.
    previousCurrent_ = t_current;
    t_current = this;
}

WindowSystem::~WindowSystem() {
    // Takes the first window afresh on each pass instead of iterating, since the procedures called
    // by destroyWindow may destroy further windows and invalidate an iterator.
    while (!windows_.empty()) {
        const HWND hwnd = windows_.begin()->second->handle();
        if (!destroyWindow(hwnd)) windows_.erase(windows_.begin());
    }
    // The cursor's visibility outlives this object in SDL, so a count left below zero is undone
    // here.
    if (cursorCount_ < 0 && display_) SDL_ShowCursor(SDL_ENABLE);
    // Left alone if another system has become current since; only this system's own entry is
    // replaced.
    if (t_current == this) t_current = previousCurrent_;
}

WindowSystem* WindowSystem::current() { return t_current; }

// Searches the process-wide table under its lock, so it can find a window that belongs to another
// thread's system. find() looks only at this system's own windows and takes no lock.
WindowSystem* WindowSystem::of(HWND hwnd) {
    HandleTable& table = handles();
    std::lock_guard<std::mutex> guard(table.lock);
    auto it = table.windows.find(reinterpret_cast<uintptr_t>(hwnd));
    return it == table.windows.end() ? nullptr : it->second->owner;
}

void WindowSystem::log(const std::string& line) {
    if (logSink_) {
        logSink_(line);
    } else {
        std::fprintf(stderr, "window: %s\n", line.c_str());
    }
}

WindowData* WindowSystem::find(HWND hwnd) const {
    auto it = windows_.find(reinterpret_cast<uintptr_t>(hwnd));
    return it == windows_.end() ? nullptr : it->second.get();
}

SDL_Window* WindowSystem::sdlWindow(HWND hwnd) const {
    const WindowData* w = find(hwnd);
    return w ? w->sdl : nullptr;
}

void WindowSystem::setRawEventSink(HWND hwnd, std::function<void(const SDL_Event&)> sink) {
    if (WindowData* w = find(hwnd)) w->rawSink = std::move(sink);
}

void WindowSystem::setHeadlessMonitors(std::vector<Monitor> monitors) {
    // An empty list is ignored, which keeps headlessMonitors_ non-empty; createWindow relies on
    // that when it takes the front monitor.
    if (!monitors.empty()) headlessMonitors_ = std::move(monitors);
}

std::vector<Monitor> WindowSystem::monitors() const {
    if (!display_) return headlessMonitors_;
    std::vector<Monitor> result;
    for (int i = 0; i < SDL_GetNumVideoDisplays(); ++i) {
        SDL_Rect bounds{}, usable{};
        // A display whose bounds cannot be read is skipped, while one that merely lacks a usable
        // area counts as usable in full.
        if (SDL_GetDisplayBounds(i, &bounds) != 0) continue;
        if (SDL_GetDisplayUsableBounds(i, &usable) != 0) usable = bounds;
        result.push_back({{bounds.x, bounds.y, bounds.x + bounds.w, bounds.y + bounds.h},
                          {usable.x, usable.y, usable.x + usable.w, usable.y + usable.h}});
    }
    // The result has at least one entry even when SDL names no display, so callers may use front()
    // without a check.
    if (result.empty()) result = headlessMonitors_;
    return result;
}

// ---- classes and windows ----

bool WindowSystem::registerClass(const WindowClass& windowClass) {
    // Names are stored in lower case, which makes lookup ignore case. A second class of the same
    // name is refused, as emplace keeps the first; the original spelling survives inside the
    // WindowClass.
    if (windowClass.name.empty() || !windowClass.proc) return false;
    return classes_.emplace(lowerCase(windowClass.name), windowClass).second;
}

bool WindowSystem::unregisterClass(const std::string& name) { return classes_.erase(lowerCase(name)) > 0; }

HWND WindowSystem::createWindow(const CreateWindowParams& params) {
    // Uses the same lower-case key as registerClass. The class's procedure and style are copied
    // into the window, so unregistering the class later does not affect windows already made.
    auto cls = classes_.find(lowerCase(params.className));
    if (cls == classes_.end()) {
        log("no window class \"" + params.className + "\"; the window is not made");
        return nullptr;
    }
    auto data = std::make_unique<WindowData>();
    // Handles are plain numbers, not addresses: 0x10000, 0x10002 and so on. Starting above zero
    // keeps null free to mean no window.
    data->id = handles().next.fetch_add(2);
    data->owner = this;
    data->className = cls->second.name;
    data->proc = cls->second.proc;
    data->classStyle = cls->second.style;
    // WS_VISIBLE is held back until WM_CREATE has been accepted, so a window that refuses creation
    // is not shown first.
    data->style = params.style & ~WS_VISIBLE;
    data->exStyle = params.exStyle;
    data->title = params.title;
    data->ownerWindow = params.owner;
    const int width = std::max(params.width, 0), height = std::max(params.height, 0);
    int x = params.x, y = params.y;
    // One default coordinate is enough to centre the window both ways; the other is then ignored.
    // An 800 x 600 window on a 1920 x 1080 work area lands at 560, 240. One larger than the work
    // area starts at its left or top edge, not before it.
    if (x == CW_USEDEFAULT || y == CW_USEDEFAULT) {
        const Rect work = monitors().front().work;
        x = work.left + std::max(0, (work.width() - width) / 2);
        y = work.top + std::max(0, (work.height() - height) / 2);
    }
    data->rect = {x, y, x + width, y + height};

    if (display_) {
        // SDL is given the client area, while rect holds the outer rectangle. Sizes are raised to
        // at least 1 for SDL alone; the stored rectangle may still have an empty client area.
        const Rect client = clientRectOnScreen(*data);
        Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN;
        if ((data->style & WS_CAPTION) != WS_CAPTION) flags |= SDL_WINDOW_BORDERLESS;
        if (data->style & WS_THICKFRAME) flags |= SDL_WINDOW_RESIZABLE;
        if (data->exStyle & WS_EX_TOPMOST) flags |= SDL_WINDOW_ALWAYS_ON_TOP;
        data->sdl = SDL_CreateWindow(data->title.c_str(), client.left, client.top, std::max(client.width(), 1),
                                     std::max(client.height(), 1), flags);
        // Nothing has been registered yet, so returning here frees the data and leaves no handle
        // behind.
        if (!data->sdl) {
            log(std::string("cannot make the window \"") + data->title + "\": " + SDL_GetError());
            return nullptr;
        }
    }
    WindowData* w = data.get();
    const HWND hwnd = w->handle();
    {
        HandleTable& table = handles();
        std::lock_guard<std::mutex> guard(table.lock);
        table.windows[w->id] = w;
    }
    // The window is in both maps before WM_CREATE goes out, because sendMessage finds the
    // procedure through the handle and the procedure may call back with it.
    windows_[w->id] = std::move(data);

    // The procedure receives a pointer to this local copy in lParam. It is valid only while
    // WM_CREATE runs and must not be kept.
    CreateWindowParams copy = params;
    // A result of -1 refuses the window. It is then destroyed in the usual way, so the procedure
    // also sees WM_DESTROY and WM_NCDESTROY.
    if (sendMessage(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&copy)) == -1) {
        destroyWindow(hwnd);
        return nullptr;
    }
    // Each step looks the handle up again: WM_CREATE, WM_SIZE or WM_MOVE may have led the
    // procedure to destroy the window, and the caller then gets null.
    if (WindowData* made = find(hwnd)) sendSizeAndMove(*made, true, true);
    if (find(hwnd) && (params.style & WS_VISIBLE)) {
        find(hwnd)->style |= WS_VISIBLE;
        showOnDisplay(*find(hwnd), SW_SHOW);
    }
    return find(hwnd) ? hwnd : nullptr;
}

bool WindowSystem::destroyWindow(HWND hwnd) {
    WindowData* w = find(hwnd);
    // The flag stops recursion: a procedure that calls destroyWindow from WM_DESTROY gets false,
    // and the outer call finishes the work.
    if (!w || w->destroying) return false;
    w->destroying = true;
    // Capture and activation are given up while the handle still works, so the window hears of
    // both before WM_DESTROY.
    if (capture_ == hwnd) releaseCapture();
    if (active_ == hwnd) setActiveWindow(nullptr);
    sendMessage(hwnd, WM_DESTROY, 0, 0);
    sendMessage(hwnd, WM_NCDESTROY, 0, 0);
    // Timers and queued messages are dropped after the two messages, which also clears what the
    // procedure set or posted while handling them.
    timers_.erase(std::remove_if(timers_.begin(), timers_.end(), [&](const Timer& t) { return t.hwnd == hwnd; }),
                  timers_.end());
    {
        std::lock_guard<std::mutex> guard(queueLock_);
        posted_.erase(
            std::remove_if(posted_.begin(), posted_.end(), [&](const Posted& p) { return p.msg.hwnd == hwnd; }),
            posted_.end());
    }
    {
        HandleTable& table = handles();
        std::lock_guard<std::mutex> guard(table.lock);
        table.windows.erase(reinterpret_cast<uintptr_t>(hwnd));
    }
    // The data is moved out of the map and lives until the end of the function, since the SDL
    // window pointer is still needed once the handle no longer resolves.
    std::unique_ptr<WindowData> gone = std::move(windows_[reinterpret_cast<uintptr_t>(hwnd)]);
    windows_.erase(reinterpret_cast<uintptr_t>(hwnd));
    if (gone->sdl) SDL_DestroyWindow(gone->sdl);
    return true;
}

// Size and position describe the client area, not the outer rectangle. WM_SIZE may destroy the
// window, so what WM_MOVE needs is computed beforehand and the handle is checked in between.
void WindowSystem::sendSizeAndMove(WindowData& w, bool size, bool move) {
    const HWND hwnd = w.handle();
    const Rect client = clientRectOnScreen(w);
    if (size) {
        const int kind = w.minimized ? SIZE_MINIMIZED : (w.zoomed ? SIZE_MAXIMIZED : SIZE_RESTORED);
        sendMessage(hwnd, WM_SIZE, static_cast<WPARAM>(kind), makeLParam(client.width(), client.height()));
    }
    if (move && find(hwnd)) sendMessage(hwnd, WM_MOVE, 0, makeLParam(client.left, client.top));
}

void WindowSystem::applyRectToDisplay(WindowData& w) {
    // While full screen, the stored rectangle is not pushed to SDL, which would disturb the size
    // the full-screen mode gave the window.
    if (!w.sdl || w.fullScreen) return;
    const Rect client = clientRectOnScreen(w);
    SDL_SetWindowPosition(w.sdl, client.left, client.top);
    SDL_SetWindowSize(w.sdl, std::max(client.width(), 1), std::max(client.height(), 1));
}

void WindowSystem::applyStyleToDisplay(WindowData& w) {
    if (!w.sdl) return;
    // Only a full caption gives a border on the display, matching the flags chosen in
    // createWindow; a window with just WS_BORDER stays borderless there.
    SDL_SetWindowBordered(w.sdl, (w.style & WS_CAPTION) == WS_CAPTION ? SDL_TRUE : SDL_FALSE);
    SDL_SetWindowResizable(w.sdl, (w.style & WS_THICKFRAME) ? SDL_TRUE : SDL_FALSE);
    SDL_SetWindowAlwaysOnTop(w.sdl, (w.exStyle & WS_EX_TOPMOST) ? SDL_TRUE : SDL_FALSE);
}

void WindowSystem::setFullScreenOnDisplay(WindowData& w, bool on) {
    if (!w.sdl) return;
    // Uses SDL's desktop full-screen mode, which covers the screen at its current resolution and
    // does not switch the video mode.
    SDL_SetWindowFullscreen(w.sdl, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}

void WindowSystem::showOnDisplay(WindowData& w, int command) {
    // Without an SDL window there is nothing to do; the visible, zoomed and minimized flags are
    // not touched here, so a caller has to keep them itself.
    if (!w.sdl) return;
    switch (command) {
        case SW_HIDE: SDL_HideWindow(w.sdl); break;
        case SW_SHOWMAXIMIZED:
            SDL_ShowWindow(w.sdl);
            SDL_MaximizeWindow(w.sdl);
            break;
        case SW_SHOWMINIMIZED:
        case SW_MINIMIZE: SDL_MinimizeWindow(w.sdl); break;
        case SW_RESTORE:
            SDL_RestoreWindow(w.sdl);
            SDL_ShowWindow(w.sdl);
            break;
        default: SDL_ShowWindow(w.sdl); break;
    }
}

void WindowSystem::markPaint(HWND hwnd) {
    // Sets a flag rather than queueing a message, so several calls before the next paint merge
    // into one WM_PAINT.
    if (WindowData* w = find(hwnd)) w->paintPending = true;
}

// ---- messages ----

bool WindowSystem::postMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (hwnd && !onOwnerThread()) {
        // Another thread: the handle table's lock keeps the window while it queues.
        HandleTable& table = handles();
        std::lock_guard<std::mutex> guard(table.lock);
        if (!table.windows.count(reinterpret_cast<uintptr_t>(hwnd))) return false;
    } else if (hwnd && !find(hwnd)) {
        return false;
    }
    {
        std::lock_guard<std::mutex> guard(queueLock_);
        // Marked as not coming from input: a posted WM_KEYDOWN is delivered like any other message
        // but leaves the key state as it was. A null handle is accepted and queued too.
        posted_.push_back({{hwnd, message, wParam, lParam, clock_.milliseconds(), cursorPos_}, false, 0});
    }
    wake();
    return true;
}

LRESULT WindowSystem::sendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // The procedure is called directly, without the queue, and so must run on the thread that owns
    // the window. From elsewhere the call is logged and gives 0.
    if (!onOwnerThread()) {
        log("a message was sent to a window from another thread; post it instead");
        return 0;
    }
    WindowData* w = find(hwnd);
    if (!w || !w->proc) return 0;
    const WNDPROC proc = w->proc;  // the window may be gone once the procedure returns
    return proc(hwnd, message, wParam, lParam);
}

void WindowSystem::postQuitMessage(int exitCode) {
    {
        // Quit is a flag, not a queue entry, so messages posted after this call are still
        // delivered ahead of it. A second call before it is taken replaces the exit code.
        std::lock_guard<std::mutex> guard(queueLock_);
        quitPending_ = true;
        quitCode_ = exitCode;
    }
    wake();
}

bool WindowSystem::peekMessage(Msg& msg, HWND hwnd, UINT first, UINT last, UINT remove) {
    if (hwnd && !find(hwnd)) return false;
    // Pumping comes first so that fresh input can be found by this very call. It may run window
    // procedures, for size or focus changes, even when the caller only looks with PM_NOREMOVE.
    pumpDisplay();
    const bool take = (remove & PM_REMOVE) != 0;
    {
        std::unique_lock<std::mutex> guard(queueLock_);
        for (auto it = posted_.begin(); it != posted_.end(); ++it) {
            // A message that fails the filter stays in its place, so a filtered call can take a
            // later message ahead of earlier ones.
            if ((hwnd && it->msg.hwnd != hwnd) || !inRange(it->msg.message, first, last)) continue;
            msg = it->msg;
            if (take) {
                // Copied before the erase, which destroys the element. The key state moves only
                // when a message is removed; a mere look must not change what keyState reports.
                const Posted posted = *it;
                posted_.erase(it);
                guard.unlock();
                applyKeyMessage(posted);
            }
            return true;
        }
        // The window filter does not apply to quit, only the message range does.
        if (quitPending_ && inRange(WM_QUIT, first, last)) {
            msg = {nullptr, WM_QUIT, static_cast<WPARAM>(quitCode_), 0, clock_.milliseconds(), cursorPos_};
            if (take) quitPending_ = false;
            return true;
        }
    }
    // Reached only when no queued message or quit matched, which lets a burst of input finish
    // before painting.
    if (inRange(WM_PAINT, first, last)) {
        for (auto& [id, w] : windows_) {
            if (!w->paintPending || (hwnd && w->handle() != hwnd)) continue;
            msg = {w->handle(), WM_PAINT, 0, 0, clock_.milliseconds(), cursorPos_};
            // Cleared as the message is taken, so an invalidation during painting asks for another
            // WM_PAINT. With PM_NOREMOVE the request stays.
            if (take) w->paintPending = false;
            return true;
        }
    }
    return takeTimer(msg, hwnd, first, last, take);
}

bool WindowSystem::takeTimer(Msg& msg, HWND hwnd, UINT first, UINT last, bool remove) {
    if (!inRange(WM_TIMER, first, last)) return false;
    const uint32_t now = clock_.milliseconds();
    Timer* due = nullptr;
    uint32_t mostLate = 0;
    for (Timer& t : timers_) {
        if (hwnd && t.hwnd != hwnd) continue;
        const uint32_t elapsed = elapsedMs(now, t.since);
        if (elapsed < t.interval) continue;
        // The timer furthest past its time goes first, so a short one cannot starve a long one.
        const uint32_t late = elapsed - t.interval;
        if (!due || late > mostLate) {
            due = &t;
            mostLate = late;
        }
    }
    if (!due) return false;
    msg = {due->hwnd, WM_TIMER, due->id, 0, now, cursorPos_};
    // The next interval counts from now. With interval 100, set at 0 and taken at 350, the timer
    // is 250 late, fires once and is next due at 450.
    if (remove) due->since = now;  // a late timer fires once, not once per missed interval
    return true;
}

uint32_t WindowSystem::msUntilNextTimer() const {
    const uint32_t now = clock_.milliseconds();
    // With no timers the result stays UINT32_MAX, which leaves the caller's own timeout as the
    // shorter wait.
    uint32_t least = UINT32_MAX;
    for (const Timer& t : timers_) {
        const uint32_t elapsed = elapsedMs(now, t.since);
        least = std::min(least, elapsed >= t.interval ? 0u : t.interval - elapsed);
    }
    return least;
}

bool WindowSystem::waitMessage(uint32_t timeoutMs) {
    const uint32_t start = clock_.milliseconds();
    Msg probe;
    for (;;) {
        // Looks without removing, so the message is still there for the caller's next peek. With a
        // timeout of 0 this runs once and the function returns.
        if (peekMessage(probe, nullptr, 0, 0, PM_NOREMOVE)) return true;
        const uint32_t elapsed = elapsedMs(clock_.milliseconds(), start);
        if (elapsed >= timeoutMs) return false;
        // Sleeps until the deadline or the next timer, whichever is nearer: with 50 ms left and a
        // timer due in 20, it blocks for 20. At least 1 ms keeps the loop from spinning, and
        // waking early is harmless because the loop peeks again.
        block(std::max<uint32_t>(1, std::min(timeoutMs - elapsed, msUntilNextTimer())));
    }
}

// Real time passes only on the system clock; with any other clock (a test's)
// time moves only through that clock, so the wait sleeps on it.
void WindowSystem::block(uint32_t ms) {
    if (&clock_ != &SystemClock::Instance()) {
        clock_.sleepMs(ms);
        return;
    }
    if (display_) {
        // With a null event SDL leaves what arrived in its queue, where pumpDisplay will find it.
        // The clamp keeps a large unsigned wait from becoming a negative int.
        SDL_WaitEventTimeout(nullptr, static_cast<int>(std::min<uint32_t>(ms, INT32_MAX)));
        return;
    }
    std::unique_lock<std::mutex> guard(queueLock_);
    // The condition is tested under the queue lock before sleeping, so a message posted just ahead
    // of the wait is noticed rather than slept through.
    queueSignal_.wait_for(guard, std::chrono::milliseconds(ms), [&] { return !posted_.empty() || quitPending_; });
}

void WindowSystem::wake() {
    // Must match the way block() waits: with a display the thread sleeps inside SDL and the
    // condition variable would not reach it.
    if (display_) {
        sdl_video::wake();
    } else {
        queueSignal_.notify_all();
    }
}

bool WindowSystem::translateMessage(const Msg& msg) {
    if (msg.message != WM_KEYDOWN && msg.message != WM_SYSKEYDOWN) return false;
    const int vk = static_cast<int>(msg.wParam);
    // Reads the state as of the messages taken, not the latest input. If Shift has been released
    // since but its message is still queued, the character still comes out shifted.
    const bool shift = keys_[VK_SHIFT] & 0x80, control = keys_[VK_CONTROL] & 0x80;
    const bool capsLock = keys_[VK_CAPITAL] & 0x01;
    const int c = charFromKey(vk, shift, control, capsLock);
    if (c == 0) return false;
    const UINT charMessage = msg.message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR;
    std::lock_guard<std::mutex> guard(queueLock_);
    // The character comes next, ahead of later input, as Windows delivers it.
    posted_.push_front({{msg.hwnd, charMessage, static_cast<WPARAM>(c), msg.lParam, msg.time, msg.pt}, false, 0});
    return true;
}

LRESULT WindowSystem::dispatchMessage(const Msg& msg) {
    // Messages without a window, such as a windowless timer's, have no procedure to go to and are
    // dropped here with 0.
    if (!msg.hwnd) return 0;
    return sendMessage(msg.hwnd, msg.message, msg.wParam, msg.lParam);
}

// ---- timers ----

uintptr_t WindowSystem::setTimer(HWND hwnd, uintptr_t id, uint32_t intervalMs) {
    if (hwnd && !find(hwnd)) return 0;
    // An interval of 0 becomes 1, otherwise the timer would be due again at the very moment it was
    // taken.
    const uint32_t interval = std::max<uint32_t>(intervalMs, 1);
    const uint32_t now = clock_.milliseconds();
    // Without a window the given id only serves to restart a timer that already has it. If none
    // matches, the id is replaced by a fresh one, and the caller must use the returned value.
    if (!hwnd) {
        for (Timer& t : timers_) {
            if (!t.hwnd && t.id == id && id != 0) {
                t.interval = interval;
                t.since = now;
                return id;
            }
        }
        id = nextThreadTimerId_++;
    } else {
        for (Timer& t : timers_) {
            // The same id on another window is a different timer, so both parts have to match. A
            // restart counts the full interval again from now.
            if (t.hwnd == hwnd && t.id == id) {
                t.interval = interval;
                t.since = now;
                return id ? id : 1;
            }
        }
    }
    timers_.push_back({hwnd, id, interval, now});
    return id ? id : 1;
}

bool WindowSystem::killTimer(HWND hwnd, uintptr_t id) {
    const auto before = timers_.size();
    timers_.erase(
        std::remove_if(timers_.begin(), timers_.end(), [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; }),
        timers_.end());
    // A timer message already queued for it is not delivered afterwards.
    return timers_.size() != before;
}

// ---- activation and capture ----

HWND WindowSystem::setActiveWindow(HWND hwnd) {
    // Null is allowed and means that no window is active; a handle that names no window changes
    // nothing.
    if (hwnd && !find(hwnd)) return nullptr;
    const HWND previous = active_;
    if (previous == hwnd) return previous;
    // Set before any message goes out, so a procedure that asks for the active window already sees
    // the new one.
    active_ = hwnd;
    if (find(previous)) {
        sendMessage(previous, WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<LPARAM>(hwnd));
        sendMessage(previous, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
    }
    // The old window's procedure may have activated another window or destroyed this one. In
    // either case the activation messages would be out of date and are not sent.
    if (find(hwnd) && active_ == hwnd) {
        sendMessage(hwnd, WM_ACTIVATE, WA_ACTIVE, reinterpret_cast<LPARAM>(previous));
        sendMessage(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(previous), 0);
    }
    return find(previous) ? previous : nullptr;
}

HWND WindowSystem::setCapture(HWND hwnd) {
    if (!find(hwnd)) return nullptr;
    const HWND previous = capture_;
    // Changed before the old holder is told, so its procedure already sees the new holder.
    // Capturing again for the same window sends nothing.
    capture_ = hwnd;
    if (display_) SDL_CaptureMouse(SDL_TRUE);
    if (previous && previous != hwnd) sendMessage(previous, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hwnd));
    return previous;
}

bool WindowSystem::releaseCapture() {
    const HWND previous = capture_;
    // Cleared before WM_CAPTURECHANGED goes out, so a procedure that releases the capture again in
    // response finds none and the calls do not recurse.
    capture_ = nullptr;
    if (display_) SDL_CaptureMouse(SDL_FALSE);
    if (previous) sendMessage(previous, WM_CAPTURECHANGED, 0, 0);
    return true;
}

// ---- key state and cursor ----

int16_t WindowSystem::keyState(int vk) const {
    if (vk < 0 || vk > 255) return 0;
    // Turns the stored byte into the Windows form: 0x81, held and toggled, becomes 0x8001. As an
    // int16_t a held key is negative, so testing the sign is enough.
    return static_cast<int16_t>(((keys_[vk] & 0x80) ? 0x8000 : 0) | (keys_[vk] & 0x01));
}

int16_t WindowSystem::asyncKeyState(int vk) const {
    if (vk < 0 || vk > 255) return 0;
    return static_cast<int16_t>((asyncKeys_[vk] & 0x80) ? 0x8000 : 0);
}

int WindowSystem::showCursor(bool show) {
    // Calls have to balance: two hides need two shows before the count is back at 0 and the cursor
    // appears.
    cursorCount_ += show ? 1 : -1;
    if (display_) SDL_ShowCursor(cursorCount_ >= 0 ? SDL_ENABLE : SDL_DISABLE);
    return cursorCount_;
}

bool WindowSystem::setCursorPos(int x, int y) {
    cursorPos_ = {x, y};
    // A virtual display may not move the pointer; the position is kept all the same.
    if (display_) SDL_WarpMouseGlobal(x, y);
    return true;
}

// The last position the mouse reported or the program set.
Point WindowSystem::cursorPos() const { return cursorPos_; }

void WindowSystem::setCursor(CursorShape shape) {
    cursor_ = shape;
    if (!display_) return;
    // Each cursor is made the first time its shape is asked for and then kept. A failed creation
    // leaves null here, so the next call tries again.
    static SDL_Cursor* cursors[4] = {};
    const int index = static_cast<int>(shape);
    if (!cursors[index]) {
        // Indexed by the numeric value of CursorShape, so this order has to follow that enum, and
        // a new shape needs an entry here and room in the cache above.
        const SDL_SystemCursor system[] = {SDL_SYSTEM_CURSOR_ARROW, SDL_SYSTEM_CURSOR_WAIT, SDL_SYSTEM_CURSOR_IBEAM,
                                           SDL_SYSTEM_CURSOR_HAND};
        cursors[index] = SDL_CreateSystemCursor(system[index]);
    }
    if (cursors[index]) SDL_SetCursor(cursors[index]);
}

bool WindowSystem::clipCursor(const Rect* rect) {
    if (!display_) return true;
    WindowData* w = find(active_);
    if (!rect) {
        // Freeing clears the limit on every window, not just the active one, since the window that
        // was active when it was set may not be active now.
        for (auto& [id, win] : windows_) {
            if (win->sdl) SDL_SetWindowMouseRect(win->sdl, nullptr);
        }
        return true;
    }
    if (!w || !w->sdl) return false;
    const Rect client = clientRectOnScreen(*w);
    // The caller gives screen coordinates, SDL wants them relative to the window's client area.
    // With the client area at 108, 131 a screen position of 200, 200 becomes 92, 69.
    const SDL_Rect r{rect->left - client.left, rect->top - client.top, rect->width(), rect->height()};
    return SDL_SetWindowMouseRect(w->sdl, &r) == 0;
}

// ---- input ----

void WindowSystem::feedInput(HWND target, const InputEvent& event) { handleInput(target, event); }

WPARAM WindowSystem::mouseKeyFlags() const {
    // Built from the state at arrival, because the message is being queued now; the state behind
    // keyState may lag behind it.
    WPARAM flags = 0;
    if (asyncKeys_[VK_LBUTTON] & 0x80) flags |= MK_LBUTTON;
    if (asyncKeys_[VK_RBUTTON] & 0x80) flags |= MK_RBUTTON;
    if (asyncKeys_[VK_MBUTTON] & 0x80) flags |= MK_MBUTTON;
    if (asyncKeys_[VK_SHIFT] & 0x80) flags |= MK_SHIFT;
    if (asyncKeys_[VK_CONTROL] & 0x80) flags |= MK_CONTROL;
    return flags;
}

void WindowSystem::queueInput(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, int sideVk) {
    std::lock_guard<std::mutex> guard(queueLock_);
    // Marked as input, so that taking the message updates the key state. sideVk carries the left
    // or right variant of a modifier, which the message itself does not name; 0 means none.
    posted_.push_back({{hwnd, message, wParam, lParam, clock_.milliseconds(), cursorPos_}, true, sideVk});
}

void WindowSystem::applyKeyMessage(const Posted& posted) {
    // Messages posted by the program or made by translateMessage do not count as real key presses.
    if (!posted.fromInput) return;
    const UINT m = posted.msg.message;
    auto set = [&](int vk, bool down) {
        if (vk <= 0 || vk > 255) return;
        // The toggle bit flips only on the change from up to down, so auto-repeat leaves it alone.
        // From 0x00 a press gives 0x81 and the release 0x01; the next press gives 0x80 and its
        // release 0x00.
        if (down && !(keys_[vk] & 0x80)) keys_[vk] ^= 0x01;
        keys_[vk] = static_cast<uint8_t>((keys_[vk] & 0x01) | (down ? 0x80 : 0));
    };
    if (isKeyMessage(m)) {
        const bool down = m == WM_KEYDOWN || m == WM_SYSKEYDOWN;
        set(static_cast<int>(posted.msg.wParam), down);
        set(posted.sideVk, down);
    } else if (m == WM_LBUTTONDOWN || m == WM_LBUTTONDBLCLK || m == WM_LBUTTONUP) {
        set(VK_LBUTTON, m != WM_LBUTTONUP);
    } else if (m == WM_RBUTTONDOWN || m == WM_RBUTTONDBLCLK || m == WM_RBUTTONUP) {
        set(VK_RBUTTON, m != WM_RBUTTONUP);
    } else if (m == WM_MBUTTONDOWN || m == WM_MBUTTONDBLCLK || m == WM_MBUTTONUP) {
        set(VK_MBUTTON, m != WM_MBUTTONUP);
    }
}

void WindowSystem::handleInput(HWND target, const InputEvent& event) {
    WindowData* w = find(target);
    if (!w) return;
    using Kind = InputEvent::Kind;
    switch (event.kind) {
        case Kind::Key: handleKey(target, event); break;
        case Kind::MouseMove:
        case Kind::MouseButton:
        case Kind::MouseWheel: handleMouse(target, event); break;
        case Kind::Resized: {
            // The event carries the client size, rect the outer one, so the frame is added: 800 x
            // 600 with a captioned, sizable frame proposes 816 x 639.
            const Rect f = frameInsets(w->style);
            Rect proposed{w->rect.left, w->rect.top, w->rect.left + event.width + f.left + f.right,
                          w->rect.top + event.height + f.top + f.bottom};
            if (proposed == w->rect) break;
            // The procedure may alter the proposed rectangle through the pointer, for example to
            // hold an aspect ratio. Whatever it leaves there becomes the window's rectangle.
            sendMessage(target, WM_SIZING, WMSZ_BOTTOMRIGHT, reinterpret_cast<LPARAM>(&proposed));
            // WM_SIZING may have destroyed the window, which would leave the old pointer dangling.
            if (!(w = find(target))) break;
            const bool refused = proposed.width() - f.left - f.right != event.width ||
                                 proposed.height() - f.top - f.bottom != event.height;
            w->rect = proposed;
            // The display already has the size the user dragged to, so it is set back only when
            // the procedure chose another one.
            if (refused) applyRectToDisplay(*w);
            sendSizeAndMove(*w, true, false);
            break;
        }
        case Kind::Moved: {
            const Rect f = frameInsets(w->style);
            // The size is read before the edges change, as the right and bottom edges are rebuilt
            // from it. The event gives the client corner, hence the frame is subtracted.
            const int width = w->rect.width(), height = w->rect.height();
            w->rect.left = event.x - f.left;
            w->rect.top = event.y - f.top;
            w->rect.right = w->rect.left + width;
            w->rect.bottom = w->rect.top + height;
            sendSizeAndMove(*w, false, true);
            break;
        }
        case Kind::FocusGained: setActiveWindow(target); break;
        case Kind::FocusLost:
            // A loss reported for a window that is no longer the active one must not deactivate
            // its successor.
            if (active_ == target) setActiveWindow(nullptr);
            break;
        // Posted rather than sent, so the window closes in its turn after input that is already
        // queued.
        case Kind::Close: postMessage(target, WM_CLOSE, 0, 0); break;
        case Kind::Exposed: w->paintPending = true; break;
    }
}

void WindowSystem::handleKey(HWND target, const InputEvent& event) {
    // Num Lock is taken from the arrival state, since the translation of this key must reflect
    // lock presses whose messages may still be waiting. Keys without a virtual key are ignored.
    const KeyCode key = keyFromSdl(event.scancode, event.keycode, asyncKeys_[VK_NUMLOCK] & 0x01);
    if (key.vk == 0) return;
    int side = 0;
    switch (event.scancode) {
        case SDL_SCANCODE_LSHIFT: side = VK_LSHIFT; break;
        case SDL_SCANCODE_RSHIFT: side = VK_RSHIFT; break;
        case SDL_SCANCODE_LCTRL: side = VK_LCONTROL; break;
        case SDL_SCANCODE_RCTRL: side = VK_RCONTROL; break;
        case SDL_SCANCODE_LALT: side = VK_LMENU; break;
        case SDL_SCANCODE_RALT: side = VK_RMENU; break;
        default: break;
    }
    // Has to be read before the state is updated below, otherwise each press would look like a
    // repeat.
    const bool wasDown = (asyncKeys_[key.vk] & 0x80) || event.repeat;
    auto setAsync = [&](int vk) {
        if (vk <= 0) return;
        if (event.down && !(asyncKeys_[vk] & 0x80)) asyncKeys_[vk] ^= 0x01;
        asyncKeys_[vk] = static_cast<uint8_t>((asyncKeys_[vk] & 0x01) | (event.down ? 0x80 : 0));
    };
    // Updated even for a disabled window, which gets no message: asyncKeyState then reports the
    // key while keyState does not.
    setAsync(key.vk);
    setAsync(side);
    const WindowData* w = find(target);
    if (!w || !w->enabled) return;
    const bool alt = asyncKeys_[VK_MENU] & 0x80;
    const bool control = asyncKeys_[VK_CONTROL] & 0x80;
    // Alt chords, F10 and Alt itself are system keys, as Windows sends them.
    const bool system = key.vk == VK_MENU || key.vk == VK_F10 || (alt && !control);
    const UINT message = event.down ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);
    const bool context = key.vk == VK_MENU ? event.down : (alt && system);
    // A release reports the key as previously down without consulting the state; a press does so
    // only when it repeats.
    const uint32_t l = keyLParam(1, key.scan, key.extended, context, event.down ? wasDown : true, !event.down);
    queueInput(target, message, static_cast<WPARAM>(key.vk), static_cast<LPARAM>(static_cast<int32_t>(l)), side);
}

void WindowSystem::handleMouse(HWND target, const InputEvent& event) {
    WindowData* w = find(target);
    if (!w) return;
    const Rect client = clientRectOnScreen(*w);
    // Mouse events come relative to the target's client area. Turning them into screen coordinates
    // lets them be re-expressed below for whichever window holds the capture.
    const Point screen{client.left + event.x, client.top + event.y};
    cursorPos_ = screen;
    using Kind = InputEvent::Kind;
    if (event.kind == Kind::MouseButton) {
        const int vk = event.button == 1 ? VK_LBUTTON : event.button == 3 ? VK_RBUTTON : VK_MBUTTON;
        // Done before the flags are gathered, so a button-down message includes its own button and
        // the matching up message no longer does.
        asyncKeys_[vk] = static_cast<uint8_t>((asyncKeys_[vk] & 0x01) | (event.down ? 0x80 : 0));
    }
    // The capturing window receives the event wherever the pointer is, and it is that window's
    // enabled flag that counts. Its client coordinates can then be negative or beyond its size.
    HWND receiver = capture_ && find(capture_) ? capture_ : target;
    WindowData* r = find(receiver);
    if (!r->enabled) return;
    const Rect rc = clientRectOnScreen(*r);
    const LPARAM clientPoint = makeLParam(screen.x - rc.left, screen.y - rc.top);
    switch (event.kind) {
        case Kind::MouseMove: queueInput(receiver, WM_MOUSEMOVE, mouseKeyFlags(), clientPoint); break;
        case Kind::MouseButton: {
            const UINT base = event.button == 1 ? WM_LBUTTONDOWN : event.button == 3 ? WM_RBUTTONDOWN : WM_MBUTTONDOWN;
            // Relies on the Windows numbering, where the up message follows the down message by
            // one and the double click by two. A double click replaces the second down message,
            // and only for classes with CS_DBLCLKS; others get a plain down.
            UINT message = event.down ? base : base + 1;
            if (event.down && event.clicks == 2 && (r->classStyle & CS_DBLCLKS)) message = base + 2;
            queueInput(receiver, message, mouseKeyFlags(), clientPoint);
            break;
        }
        case Kind::MouseWheel: {
            // The wheel goes to the active window, at the cursor's screen position.
            const HWND focus = find(active_) ? active_ : target;
            queueInput(focus, WM_MOUSEWHEEL, makeWParam(static_cast<int>(mouseKeyFlags()), event.wheelDelta),
                       makeLParam(screen.x, screen.y));
            break;
        }
        default: break;
    }
}

// ---- the display ----

void WindowSystem::pumpDisplay() {
    // Events are drained on the owning thread alone, because handling them calls window
    // procedures.
    if (!display_ || !onOwnerThread()) return;
    SDL_Event event;
    while (SDL_PollEvent(&event)) handleSdlEvent(event);
}

void WindowSystem::handleSdlEvent(const SDL_Event& event) {
    Uint32 windowId = 0;
    switch (event.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP: windowId = event.key.windowID; break;
        case SDL_TEXTINPUT: windowId = event.text.windowID; break;
        case SDL_MOUSEMOTION: windowId = event.motion.windowID; break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: windowId = event.button.windowID; break;
        case SDL_MOUSEWHEEL: windowId = event.wheel.windowID; break;
        case SDL_WINDOWEVENT: windowId = event.window.windowID; break;
        default: return;
    }
    WindowData* w = nullptr;
    // Events without a known SDL window, such as keys reported with no focus, go to the active
    // window instead.
    SDL_Window* sdl = windowId ? SDL_GetWindowFromID(windowId) : nullptr;
    for (auto& [id, candidate] : windows_) {
        if (sdl ? candidate->sdl == sdl : candidate->handle() == active_) {
            w = candidate.get();
            break;
        }
    }
    if (!w) return;
    const HWND hwnd = w->handle();
    // A sink takes keyboard, text and mouse events in place of the message queue, so they change
    // neither key state nor cursor position here. Window events still pass, which keeps size,
    // focus and closing working.
    if (w->rawSink && event.type != SDL_WINDOWEVENT) {
        w->rawSink(event);
        return;
    }
    using Kind = InputEvent::Kind;
    switch (event.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            handleInput(hwnd, InputEvent::key(event.key.keysym.scancode, event.type == SDL_KEYDOWN,
                                              event.key.repeat != 0, event.key.keysym.sym));
            break;
        case SDL_MOUSEMOTION: handleInput(hwnd, InputEvent::mouseMove(event.motion.x, event.motion.y)); break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            handleInput(hwnd, InputEvent::mouseButton(event.button.button, event.type == SDL_MOUSEBUTTONDOWN,
                                                      event.button.x, event.button.y, event.button.clicks));
            break;
        case SDL_MOUSEWHEEL: {
            float notches = event.wheel.preciseY;
            if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) notches = -notches;
            // handleMouse adds the client corner back, so the wheel message ends up at the last
            // known cursor position.
            const Point p = cursorPos_;
            const Rect client = clientRectOnScreen(*w);
            // Fractions of a notch from fine-grained wheels are kept: half a notch gives half of
            // WHEEL_DELTA, not nothing.
            handleInput(hwnd, InputEvent::wheel(static_cast<int>(std::lround(notches * WHEEL_DELTA)), p.x - client.left,
                                                p.y - client.top));
            break;
        }
        case SDL_WINDOWEVENT:
            switch (event.window.event) {
                case SDL_WINDOWEVENT_SIZE_CHANGED: {
                    const Rect client = clientRectOnScreen(*w);
                    // A size the stored rectangle already yields brings no news, typically the
                    // echo of the program's own resize, and is dropped. In full screen the event
                    // is passed on regardless.
                    if (w->fullScreen || client.width() != event.window.data1 ||
                        client.height() != event.window.data2) {
                        handleInput(hwnd, InputEvent::of(Kind::Resized, event.window.data1, event.window.data2));
                    }
                    break;
                }
                case SDL_WINDOWEVENT_MOVED: {
                    const Rect client = clientRectOnScreen(*w);
                    // Likewise drops the echo of a move the program made itself, which would
                    // otherwise send WM_MOVE a second time.
                    if (client.left != event.window.data1 || client.top != event.window.data2)
                        handleInput(hwnd, InputEvent::of(Kind::Moved, event.window.data1, event.window.data2));
                    break;
                }
                case SDL_WINDOWEVENT_FOCUS_GAINED: handleInput(hwnd, InputEvent::of(Kind::FocusGained)); break;
                case SDL_WINDOWEVENT_FOCUS_LOST: handleInput(hwnd, InputEvent::of(Kind::FocusLost)); break;
                case SDL_WINDOWEVENT_CLOSE: handleInput(hwnd, InputEvent::of(Kind::Close)); break;
                case SDL_WINDOWEVENT_EXPOSED: handleInput(hwnd, InputEvent::of(Kind::Exposed)); break;
                default: break;
            }
            break;
        default: break;
    }
}

}  // namespace mv2::window
