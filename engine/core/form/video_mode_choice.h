#pragma once

#include <functional>
#include <string>
#include <vector>

namespace mv2::core {

// The first entry of every adapter's mode list.
inline constexpr const char* kWindowedModeText = "* windowed *";

// The video mode a start opens, from the game record's code (adapter x 100 + mode
// index) and the rendering device's mode texts: "* windowed *", or a full-screen
// text such as "32bit: 1024 x  768 (Fullscreen)" with its size.
struct VideoModeChoice {
    std::string text;
    bool fullScreen = false;
    int width = 0, height = 0;
};

// The mode list of a usable adapter by its ordinal; null when it has none.
using ModeListOf = std::function<const std::vector<std::string>*(int adapter)>;

// Resolves the code against the lists. A mode index past its adapter's list falls
// back to that adapter's windowed entry (the code becomes 0 below 100, else 100);
// a code whose adapter has no list starts windowed, and then the code and
// `uiVideoMode` become 0. With `sixteenBitWindowed` a 16-bit mode starts windowed
// too. A negative code counts as 0.
VideoModeChoice ChooseVideoMode(int& screenRes, int& uiVideoMode, bool usableAdaptersExist, const ModeListOf& modesOf,
                                bool sixteenBitWindowed);

// Width and height of a full-screen mode text: the number after the six-character
// depth prefix, and the number two characters after the first "x". Zero for a text
// too short to hold them.
void FullScreenSize(const std::string& text, int& width, int& height);

}  // namespace mv2::core
