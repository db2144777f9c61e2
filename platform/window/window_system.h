#pragma once

// The window system of one user-interface thread: its windows and window
// classes, its message queue, timers, activation, key state and cursor. With a
// display it rests on SDL2 windows and events; headless it keeps windows as
// message queues only, and tests feed their input with feedInput().
//
// The calls a window procedure makes are the free functions of window_api.h;
// they find the system through the window handle, or through the calling
// thread (the system made on a thread is that thread's until it is destroyed).

#include "platform/clock/clock.h"
#include "platform/window/input_event.h"
#include "platform/window/win32_types.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

union SDL_Event;
struct SDL_Window;

namespace mv2::window {

class DialogScript;
struct WindowData;

struct WindowClass {
    std::string name;  // compared without regard to case
    WNDPROC proc = nullptr;
    uint32_t style = 0;  // CS_DBLCLKS
};

constexpr int CW_USEDEFAULT = static_cast<int>(0x80000000);

struct CreateWindowParams {
    std::string className;
    std::string title;
    uint32_t style = 0;
    uint32_t exStyle = 0;
    // The window's outer rectangle; CW_USEDEFAULT centres it on the first monitor.
    int x = CW_USEDEFAULT, y = CW_USEDEFAULT;
    int width = 640, height = 480;
    HWND owner = nullptr;
    void* createParam = nullptr;  // handed to WM_CREATE in lParam (a pointer to these parameters)
};

struct Monitor {
    Rect rect;
    Rect work;  // the part windows are placed in (without the desktop's panels)
};

// What WM_WINDOWPOSCHANGED's lParam points to.
struct WindowPos {
    HWND hwnd = nullptr;
    HWND insertAfter = nullptr;
    int x = 0, y = 0, cx = 0, cy = 0;
    UINT flags = 0;
};

enum class CursorShape { Arrow, Wait, IBeam, Hand };

class WindowSystem {
public:
    enum class Mode {
        Auto,      // a display when SDL's video starts, headless otherwise
        Headless,  // never a display
        Display,   // a display or nothing: hasDisplay() tells
    };
    explicit WindowSystem(Mode mode = Mode::Auto, Clock& clock = SystemClock::Instance());
    ~WindowSystem();
    WindowSystem(const WindowSystem&) = delete;
    WindowSystem& operator=(const WindowSystem&) = delete;

    // The system of the calling thread, or null.
    static WindowSystem* current();
    // The system a window belongs to, or null for a handle that names no window.
    static WindowSystem* of(HWND hwnd);

    bool hasDisplay() const { return display_; }
    Clock& clock() { return clock_; }

    // Log lines (choosers and message boxes without a display, refused handles)
    // go to standard error unless a sink is set.
    void setLogSink(std::function<void(const std::string&)> sink) { logSink_ = std::move(sink); }
    void log(const std::string& line);

    // Headless input, as the display would deliver it, to `target` (keys and the
    // wheel to the window given, mouse input to the capturing window when there is one).
    void feedInput(HWND target, const InputEvent& event);
    // The monitors a headless system reports (one of 1920 x 1080 until set).
    void setHeadlessMonitors(std::vector<Monitor> monitors);
    std::vector<Monitor> monitors() const;

    // The replies that dialogs, message boxes and choosers take instead of a user.
    DialogScript& script() { return *script_; }

    // The SDL window behind a window (null headless), for a GL context on it.
    SDL_Window* sdlWindow(HWND hwnd) const;
    // Routes the SDL events of a window (keys, mouse, text) to `sink` instead of
    // turning them into messages; the dialogs drawn with Dear ImGui take them so.
    void setRawEventSink(HWND hwnd, std::function<void(const SDL_Event&)> sink);

    // ---- the calls behind window_api.h ----
    bool registerClass(const WindowClass& windowClass);
    bool unregisterClass(const std::string& name);
    HWND createWindow(const CreateWindowParams& params);
    bool destroyWindow(HWND hwnd);

    bool postMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);  // any thread
    LRESULT sendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    bool peekMessage(Msg& msg, HWND hwnd, UINT first, UINT last, UINT remove);
    bool waitMessage(uint32_t timeoutMs);
    void postQuitMessage(int exitCode);
    bool translateMessage(const Msg& msg);
    LRESULT dispatchMessage(const Msg& msg);

    uintptr_t setTimer(HWND hwnd, uintptr_t id, uint32_t intervalMs);
    bool killTimer(HWND hwnd, uintptr_t id);

    HWND setActiveWindow(HWND hwnd);
    HWND activeWindow() const { return active_; }
    HWND setCapture(HWND hwnd);
    bool releaseCapture();
    HWND capture() const { return capture_; }

    int16_t keyState(int vk) const;
    int16_t asyncKeyState(int vk) const;
    int showCursor(bool show);
    bool setCursorPos(int x, int y);
    Point cursorPos() const;
    void setCursor(CursorShape shape);
    CursorShape cursorShape() const { return cursor_; }
    bool clipCursor(const Rect* rect);

    // Window state, used by window_api.cpp.
    WindowData* find(HWND hwnd) const;
    void sendSizeAndMove(WindowData& w, bool size, bool move);
    void applyRectToDisplay(WindowData& w);
    void applyStyleToDisplay(WindowData& w);
    void setFullScreenOnDisplay(WindowData& w, bool on);
    void showOnDisplay(WindowData& w, int command);
    void markPaint(HWND hwnd);

private:
    struct Posted {
        Msg msg;
        bool fromInput = false;
        int sideVk = 0;  // VK_LSHIFT and the like, for the key state
    };
    struct Timer {
        HWND hwnd;
        uintptr_t id;
        uint32_t interval;
        uint32_t since;  // clock reading the interval counts from
    };

    void pumpDisplay();
    void handleSdlEvent(const SDL_Event& event);
    void handleInput(HWND target, const InputEvent& event);
    void handleKey(HWND target, const InputEvent& event);
    void handleMouse(HWND target, const InputEvent& event);
    void queueInput(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, int sideVk = 0);
    void applyKeyMessage(const Posted& posted);
    bool takeTimer(Msg& msg, HWND hwnd, UINT first, UINT last, bool remove);
    uint32_t msUntilNextTimer() const;
    void block(uint32_t ms);
    void wake();
    WPARAM mouseKeyFlags() const;
    bool onOwnerThread() const { return std::this_thread::get_id() == thread_; }

    Clock& clock_;
    bool display_ = false;
    std::thread::id thread_;
    WindowSystem* previousCurrent_ = nullptr;
    std::function<void(const std::string&)> logSink_;
    std::unique_ptr<DialogScript> script_;

    std::map<std::string, WindowClass> classes_;  // by lower-case name
    std::map<uintptr_t, std::unique_ptr<WindowData>> windows_;

    mutable std::mutex queueLock_;
    std::condition_variable queueSignal_;
    std::deque<Posted> posted_;
    bool quitPending_ = false;
    int quitCode_ = 0;
    std::vector<Timer> timers_;
    uintptr_t nextThreadTimerId_ = 0x7F00;

    HWND active_ = nullptr;
    HWND capture_ = nullptr;
    uint8_t keys_[256] = {};       // as of the messages taken so far: 0x80 down, 0x01 toggled
    uint8_t asyncKeys_[256] = {};  // as of the input that arrived
    int cursorCount_ = 0;
    Point cursorPos_{};
    CursorShape cursor_ = CursorShape::Arrow;
    std::vector<Monitor> headlessMonitors_;
};

}  // namespace mv2::window
