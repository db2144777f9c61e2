#pragma once

#include "engine/world/hud_text.h"
#include "platform/scene/color.h"

#include <string>

// What the display lays out before it draws: the statistic lines and the rows of the
// rider list, so that a frame's texts can be read back without reading pixels.

// A statistic line: its row (from 1), its label and its value (empty while the engine
// has no riders).
struct EIHudLine {
    int row = 0;
    std::string label, value;
};

// A row of the rider list: whose it is, its texts, boxes and colours, and whether it
// shows this frame (a lagging network rider's row blinks).
struct EIRiderListRow {
    int slot = 0;
    std::string label, value;
    mv2::world::TextBox labelBox, valueBox;
    mv2::scene::RGBA labelColour, valueColour;
    bool visible = true;
};
