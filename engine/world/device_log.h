#pragma once

#include <source_location>

namespace mv2::world {

// A line of the rendering device's loaders in "debug.txt", tagged with the device's
// source path and the line it comes from.
void LogDeviceMessage(const char* text, std::source_location where = std::source_location::current());

}  // namespace mv2::world
