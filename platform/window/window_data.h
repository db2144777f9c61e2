#pragma once

// What the window system keeps of one window (internal to the layer).

#include "platform/window/win32_types.h"

#include <functional>
#include <string>

union SDL_Event;
struct SDL_Window;

namespace mv2::window {

class WindowSystem;
class Dialog;

struct WindowData {
    uintptr_t id = 0;
    WindowSystem* owner = nullptr;
    std::string className;
    WNDPROC proc = nullptr;
    uint32_t classStyle = 0;
    uint32_t style = 0;
    uint32_t exStyle = 0;
    std::string title;
    Rect rect;  // outer rectangle on the screen
    HWND ownerWindow = nullptr;
    bool visible = false;
    bool enabled = true;
    bool zoomed = false;
    bool minimized = false;
    bool fullScreen = false;
    bool paintPending = false;
    bool destroying = false;
    void* userData = nullptr;
    Dialog* dialog = nullptr;  // set while a dialog runs in this window
    SDL_Window* sdl = nullptr;
    std::function<void(const SDL_Event&)> rawSink;

    HWND handle() const { return reinterpret_cast<HWND>(id); }
};

// The frame around the client area a style gives: left, top, right, bottom widths.
Rect frameInsets(uint32_t style);
Rect clientRectOnScreen(const WindowData& w);

}  // namespace mv2::window
