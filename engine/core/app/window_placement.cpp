/*
 * Works out a rectangle from its arguments alone; it touches no window and asks for no monitors,
 * which the caller must supply.
 */
#include "engine/core/app/window_placement.h"

namespace mv2::core {
namespace {

using mv2::window::Rect;

Rect sized(int left, int top, int width, int height) { return {left, top, left + width, top + height}; }

// Both edges must fall short, so a monitor of exactly 800 x 600 is not small.
bool smallScreen(const Rect& monitor) { return monitor.bottom < 600 && monitor.right < 800; }

}  // namespace

Rect PlaceStartWindow(bool fullScreen, int width, int height, int screenRes, bool exhibit,
                      const std::vector<Rect>& monitors) {
    if (fullScreen) return {0, 0, width, height};
    const int wideHeight = exhibit ? 500 : 600;
    const int count = static_cast<int>(monitors.size());
    // The hundreds select the monitor: 203 gives index 2, and an index outside the list becomes 0.
    int m = screenRes / 100;
    if (m < 0 || m >= count) m = 0;
    if (count == 0) return sized(0, 0, 640, 480);
    const Rect& monitor = monitors[static_cast<std::size_t>(m)];
    if (m > 0) {
        // Between the right edges of this monitor and the one before it, halfway down.
        const Rect& previous = monitors[static_cast<std::size_t>(m - 1)];
        // With right edges at 1920 and 3840 this is 3840 - 1920 / 2 = 2880.
        const int centreX = monitor.right - (monitor.right - previous.right) / 2;
        const int centreY = monitor.bottom - monitor.bottom / 2;
        if (smallScreen(monitor)) return sized(centreX - 320, centreY - 240, 640, 480);
        return sized(centreX - 400, centreY - 300, 800, wideHeight);
    }
    if (!smallScreen(monitor)) return sized(monitor.right / 2 - 400, monitor.bottom / 2 - 300, 800, wideHeight);
    return sized(monitor.right / 2 - 320, monitor.bottom / 2 - 240, 640, 480);
}

}  // namespace mv2::core
