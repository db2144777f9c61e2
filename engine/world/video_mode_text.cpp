/*
 * Builds the text that names a video mode and decides which of two list groups the mode belongs
 * to.
 */
#include "engine/world/video_mode_text.h"

#include <cstdio>

namespace mv2::world {

std::string VideoModeText(const gpu::VideoMode& mode) {
    if (mode.windowed()) return "* windowed *";
    // Any depth but 32 is labelled 16bit, though neither group lists a full-screen mode of another
    // depth.
    const bool deep = mode.depth == 32;
    // The prefix pads the width to four places, so 640 gets one space more than 1024.
    const char* prefix = mode.width < 100    ? (deep ? "32bit:   " : "16bit:   ")
                         : mode.width < 1000 ? (deep ? "32bit:  " : "16bit:  ")
                                             : (deep ? "32bit: " : "16bit: ");
    char text[64];
    std::snprintf(text, sizeof text, mode.height >= 1000 ? "%s%d x %d (Fullscreen)" : "%s%d x  %d (Fullscreen)", prefix,
                  mode.width, mode.height);
    return text;
}

bool ListedInFirstGroup(const gpu::VideoMode& mode) { return mode.windowed() || mode.depth == 16; }

bool ListedInSecondGroup(const gpu::VideoMode& mode) { return !mode.windowed() && mode.depth == 32; }

}  // namespace mv2::world
