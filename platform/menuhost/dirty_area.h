#pragma once

#include <cstdint>

namespace mv2::menuhost {

// The part of a menu control that waits to be drawn again. Invalidations before a
// draw add up to their union; one that reaches past the control's edge, or names
// no rectangle, makes the whole control dirty, and while it is wholly dirty
// further invalidations change nothing.
class DirtyArea {
public:
    struct Rect {
        int left = 0, top = 0, right = 0, bottom = 0;
        bool operator==(const Rect&) const = default;
    };

    DirtyArea(int width, int height) : width_(width), height_(height) {}

    void invalidate(const Rect& rect);
    void invalidateTotally();
    // After a draw.
    void markClean();
    void resize(int width, int height);

    bool clean() const { return clean_; }
    bool totallyDirty() const { return totallyDirty_; }
    const Rect& rect() const { return rect_; }

private:
    int width_, height_;
    Rect rect_;
    bool clean_ = true;
    bool totallyDirty_ = false;
};

// The alpha of a pixel drawn once over black and once over white, from its blue
// channel on each: what the white shows through is what the pixel lets through.
constexpr uint8_t AlphaFromBlackAndWhite(uint8_t blueOnBlack, uint8_t blueOnWhite) {
    return static_cast<uint8_t>(blueOnBlack - blueOnWhite - 1);
}

}  // namespace mv2::menuhost
