#pragma once

// The handle and parameter types of the window message model, with the widths
// the message tables assume: wParam unsigned and lParam signed, both as wide as a
// pointer, so that a rectangle's address fits in lParam as the sizing message
// carries it.

#include <cstdint>

namespace mv2::window {

// A window handle. It names a window by number, never by address: a handle of a
// destroyed window stays invalid (numbers are not reused), so every call checks
// it against the windows that exist.
struct WindowTag;
using HWND = WindowTag*;
using UINT = uint32_t;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;

struct Point {
    int x = 0, y = 0;
    bool operator==(const Point&) const = default;
};

// Edges, right and bottom exclusive.
struct Rect {
    int left = 0, top = 0, right = 0, bottom = 0;
    int width() const { return right - left; }
    int height() const { return bottom - top; }
    bool contains(Point p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
    bool operator==(const Rect&) const = default;
};

// One message as the queue hands it out.
struct Msg {
    HWND hwnd = nullptr;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    uint32_t time = 0;  // clock milliseconds when it was queued
    Point pt;           // cursor position in screen coordinates at that moment
};

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);

constexpr uint16_t loWord(uintptr_t v) { return static_cast<uint16_t>(v & 0xFFFF); }
constexpr uint16_t hiWord(uintptr_t v) { return static_cast<uint16_t>((v >> 16) & 0xFFFF); }
constexpr LPARAM makeLParam(int lo, int hi) {
    return static_cast<LPARAM>(static_cast<int32_t>((static_cast<uint32_t>(hi & 0xFFFF) << 16) | (lo & 0xFFFF)));
}
constexpr WPARAM makeWParam(int lo, int hi) {
    return static_cast<WPARAM>((static_cast<uint32_t>(hi & 0xFFFF) << 16) | (lo & 0xFFFF));
}
// Signed coordinates of a mouse message's lParam.
constexpr int xFromLParam(LPARAM l) { return static_cast<int16_t>(loWord(static_cast<uintptr_t>(l))); }
constexpr int yFromLParam(LPARAM l) { return static_cast<int16_t>(hiWord(static_cast<uintptr_t>(l))); }
// The signed wheel delta in the high word of a wheel message's wParam.
constexpr int wheelDeltaFromWParam(WPARAM w) { return static_cast<int16_t>(hiWord(w)); }

}  // namespace mv2::window
