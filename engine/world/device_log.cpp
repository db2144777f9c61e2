/*
 * Writes one device message to the debug log under a fixed source path, with the calling line's
 * own number.
 */
#include "engine/world/device_log.h"

#include "engine/core/debug_log.h"

namespace mv2::world {

namespace {
constexpr const char* kDeviceSource = ".\\ClassBuilder\\EngineImplementation";
}  // namespace

void LogDeviceMessage(const char* text, std::source_location where) {
    WriteDebugLog(text, kDeviceSource, static_cast<int>(where.line()), false, 0, true);
}

}  // namespace mv2::world
