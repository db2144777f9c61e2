#pragma once

#include "platform/menuhost/flash_value.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace mv2::menuhost {

class HikariManager;
class IFlashControl;

// Where a control lies, in window pixels from the top left.
struct Position {
    short x = 0, y = 0;
};

// A program function a movie calls by name: it gets the control and the call's
// arguments and answers with one value.
using FlashCallDelegate = std::function<FlashValue(IFlashControl& control, const FlashArguments& arguments)>;

// What the manager drives a menu control through: every frame's update, input,
// focus and hit tests, and the calls between the program and the control's movie.
// Coordinates passed to the inject operations are the control's own pixels.
class IFlashControl {
public:
    virtual ~IFlashControl() = default;

    // Window pixels to the control's own (0 without an overlay).
    virtual int toLocalX(int x) const = 0;
    virtual int toLocalY(int y) const = 0;
    // True when the control is drawn and the window point lies on its rectangle.
    virtual bool isPointOver(int x, int y) const = 0;
    virtual void invalidateTotally() = 0;
    // A window message for the movie (mouse, key or character); true when the movie took it.
    virtual bool forwardWindowMessage(unsigned message, uintptr_t wParam, intptr_t lParam) = 0;
    // A call of the movie's (an <invoke> text): the bound function's answer as a value's
    // XML; none for a call that does not read or names no bound function.
    virtual std::optional<std::string> handleFlashCall(std::string_view request) = 0;
    // One frame: the movie takes its input and is drawn where it changed. Its time
    // passes only with `advance`.
    virtual void update(bool advance) = 0;
    // The movie of that file name from the manager's library; false (and a log line) when there is none.
    virtual bool load(const std::string& fileName, HikariManager& manager) = 0;
    // The movie's time runs, stands, or starts again from 0.
    virtual void play() = 0;
    virtual void stop() = 0;
    virtual void rewind() = 0;
    // Opaque, or see-through where the movie draws nothing; with the alpha option the
    // movie's own translucency shows too.
    virtual void setTransparent(bool transparent, bool alphaOption) = 0;
    // 0 low, 1 medium, 2 high, 3 best, 4 autolow, 5 autohigh; other values change nothing.
    virtual void setQuality(short quality) = 0;
    virtual void storeFlag(bool flag) = 0;
    virtual const std::string& getName() const = 0;
    // An empty name or an empty delegate binds nothing; a bound name is replaced.
    virtual void bind(const std::string& name, FlashCallDelegate delegate) = 0;
    virtual void unbind(const std::string& name) = 0;
    // Calls a function of the movie; the string "failed" when the call could not be made.
    virtual FlashValue callFunction(const std::string& name, const FlashArguments& arguments) = 0;
    virtual void hide() = 0;
    virtual void show() = 0;
    virtual bool getVisibility() const = 0;
    // Gives the control the keyboard (through the manager).
    virtual void focus() = 0;
    // Moves the drawn rectangle by (dx, dy); nothing without an overlay.
    virtual void move(int dx, int dy) = 0;
    virtual void getExtent(short& width, short& height) const = 0;
    virtual void getUVScale(float& u, float& v) const = 0;
    // Left button input at a point of the control, and a wheel step as an arrow key.
    virtual bool injectMouseMove(int x, int y) = 0;
    virtual bool injectMouseDown(int x, int y) = 0;
    virtual bool injectMouseUp(int x, int y) = 0;
    virtual bool injectMouseWheel(int delta) = 0;
};

}  // namespace mv2::menuhost
