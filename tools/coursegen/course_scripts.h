#pragma once

#include <filesystem>
#include <string>

namespace mv2::coursegen {

// A trigger script of `gates` gates ridden in order: gate i's prop is
// "Gate<i>.dff" and its sound "Gate<i>.wav" in the script's folder, the goal prop
// "Target.dff", the start sound "Start.wav"; each gate entered in turn sets the next
// one active with its goal text, the last one finishes the goals.
std::string gateTriggerScript(int gates);
// A pedestrian script of `objects` collision objects ("Obstacle<i>.dff", sound
// "Obstacle<i>.wav"): every hit holds the rider for `holdSeconds` while object
// (pedestrian mod objects) plays.
std::string pedestrianScript(int objects, float holdSeconds);

// Writes both as "Triggers.gm" and "Peds.gm" into a course folder; false when a
// file cannot be written.
bool writeCourseScripts(const std::filesystem::path& folder, int gates, int objects, float holdSeconds);

}  // namespace mv2::coursegen
