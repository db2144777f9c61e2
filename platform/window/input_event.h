#pragma once

// One piece of user input, as the display delivers it or as a test feeds it in
// headless mode. Keys are named by SDL scancode and key symbol (the key table
// turns them into virtual keys and scan codes); positions are in the target
// window's client pixels.

#include <cstdint>

namespace mv2::window {

struct InputEvent {
    enum class Kind {
        Key,
        MouseMove,
        MouseButton,
        MouseWheel,
        Resized,  // the user resized the window to width x height (client)
        Moved,    // the window's client area moved to x, y on the screen
        FocusGained,
        FocusLost,
        Close,    // the user asked to close the window
        Exposed,  // the window must be painted again
    };
    Kind kind = Kind::Key;
    // Key
    int scancode = 0;  // SDL scancode
    int keycode = 0;   // SDL key symbol of the user's layout (0: take the US one)
    bool down = false;
    bool repeat = false;
    // Mouse: 1 left, 2 middle, 3 right; clicks 2 for the second press of a double click
    int button = 0;
    int clicks = 1;
    int x = 0, y = 0;
    int wheelDelta = 0;  // in 1/120 of a notch, positive away from the user
    int width = 0, height = 0;

    static InputEvent key(int scancode, bool down, bool repeat = false, int keycode = 0) {
        InputEvent e;
        e.kind = Kind::Key;
        e.scancode = scancode;
        e.keycode = keycode;
        e.down = down;
        e.repeat = repeat;
        return e;
    }
    static InputEvent mouseMove(int x, int y) {
        InputEvent e;
        e.kind = Kind::MouseMove;
        e.x = x;
        e.y = y;
        return e;
    }
    static InputEvent mouseButton(int button, bool down, int x, int y, int clicks = 1) {
        InputEvent e;
        e.kind = Kind::MouseButton;
        e.button = button;
        e.down = down;
        e.x = x;
        e.y = y;
        e.clicks = clicks;
        return e;
    }
    static InputEvent wheel(int delta, int x = 0, int y = 0) {
        InputEvent e;
        e.kind = Kind::MouseWheel;
        e.wheelDelta = delta;
        e.x = x;
        e.y = y;
        return e;
    }
    static InputEvent of(Kind kind, int a = 0, int b = 0) {
        InputEvent e;
        e.kind = kind;
        e.x = e.width = a;
        e.y = e.height = b;
        return e;
    }
};

}  // namespace mv2::window
