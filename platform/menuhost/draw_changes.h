#pragma once

#include "platform/menuhost/dirty_area.h"

#include <cstdint>
#include <map>
#include <string>

struct ImDrawData;

namespace mv2::menuhost {

// Finds where a movie's picture changed between two Dear ImGui frames: every draw
// list (one a window) whose vertices, indices or commands differ from the frame
// before, or that appeared or went, marks the area it covered then and covers now.
class DrawChanges {
public:
    // Adds this frame's changes to `dirty`.
    void compare(const ImDrawData& frame, DirtyArea& dirty);
    // The next frame is compared with nothing (after the picture was lost).
    void forget() { lists_.clear(); }

private:
    struct Seen {
        uint64_t signature = 0;
        DirtyArea::Rect bounds;
    };
    std::map<std::string, Seen> lists_;
};

}  // namespace mv2::menuhost
