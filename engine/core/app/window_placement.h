#pragma once

#include "platform/window/win32_types.h"

#include <vector>

namespace mv2::core {

// Where a start puts the engine's window (client area, screen pixels): the whole
// mode at the origin in full screen; windowed, 800 x 600 (800 x 500 in the exhibit
// mode) or 640 x 480 on a small screen, on the monitor of the mode's adapter
// (the first one when there is no such monitor).
mv2::window::Rect PlaceStartWindow(bool fullScreen, int width, int height, int screenRes, bool exhibit,
                                   const std::vector<mv2::window::Rect>& monitors);

}  // namespace mv2::core
