#pragma once

#include "platform/gpu/device.h"

#include <string>
#include <vector>

namespace mv2::world {

// The text a video mode is listed, stored and asked for by: "* windowed *" for a
// windowed mode, else the depth and size in columns that line up,
// "32bit: 1024 x  768 (Fullscreen)", "32bit:  640 x  480 (Fullscreen)",
// "16bit: 1280 x 1024 (Fullscreen)". A start looks its mode up by exact text, so the
// form is fixed.
std::string VideoModeText(const gpu::VideoMode& mode);

// Whether a mode is listed at all, and in which group: windowed and 16-bit modes
// come first, then the full-screen 32-bit modes; full-screen modes of other depths
// are left out.
bool ListedInFirstGroup(const gpu::VideoMode& mode);
bool ListedInSecondGroup(const gpu::VideoMode& mode);

}  // namespace mv2::world
