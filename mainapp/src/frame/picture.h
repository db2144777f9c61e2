#pragma once

#include "platform/window/win32_types.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace mv2::window {
class Dialog;
}

namespace mv2::mainapp {

// A picture file (PNG) kept as its bytes and drawn into a window, whole or a crop
// of it given as fractions of the picture, stretched over the window's client area.
class CGdiPlusPicture {
public:
    CGdiPlusPicture();
    ~CGdiPlusPicture();
    CGdiPlusPicture(const CGdiPlusPicture&) = delete;
    CGdiPlusPicture& operator=(const CGdiPlusPicture&) = delete;

    // Takes the file's bytes; false, keeping the picture it had, when they are no
    // picture this reader decodes.
    bool SetImageData(const std::vector<uint8_t>& bytes);
    void Clear();
    bool hasImage() const { return !pixels_.empty(); }
    int width() const { return width_; }
    int height() const { return height_; }
    // Left, top, width and height as fractions of the picture (0, 0, 1, 1 at first).
    void SetCrop(float left, float top, float width, float height);
    std::array<float, 4> crop() const { return {cropLeft_, cropTop_, cropWidth_, cropHeight_}; }
    // Draws the crop into the window and shows it; false without a picture, a
    // display or a GL context on the window.
    bool PaintInto(mv2::window::HWND window);
    // Hands the crop to a picture control of a dialog, which draws it from then on;
    // without a picture the control is cleared. False when the dialog has no such
    // control or refuses the crop.
    bool PaintInto(mv2::window::Dialog& dialog, int control) const;
    // The decoded pixels, rows from the top, RGBA.
    const std::vector<uint8_t>& pixels() const { return pixels_; }

private:
    std::vector<uint8_t> pixels_;
    int width_ = 0, height_ = 0;
    float cropLeft_ = 0, cropTop_ = 0, cropWidth_ = 1, cropHeight_ = 1;
};

}  // namespace mv2::mainapp
