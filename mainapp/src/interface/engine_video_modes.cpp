/*
 * Answers the settings pages by asking the engine for its mode texts afresh on each call. Only a
 * selection that differs from the running adapter or mode is stored. The current adapter decides
 * which list the mode count and mode indexes refer to, so an adapter has to be selected before a
 * mode on it.
 */
#include "mainapp/src/interface/engine_video_modes.h"

#include "engine/core/app/MV2_Engine.h"

#include <array>
#include <cstdio>

namespace mv2::mainapp {

namespace {
// The engine offers its first two usable adapters.
constexpr int kMostAdapters = 2;
}  // namespace

std::optional<MenuVideoMode> EngineVideoModes::ReadModeText(const std::string& text) {
    MenuVideoMode mode;
    if (text.rfind("* windowed", 0) == 0) {
        mode.windowed = true;
        return mode;
    }
    // Text after the height is ignored: "32bit: 1280 x 1024 (Fullscreen)" gives depth 32, width
    // 1280 and height 1024.
    if (std::sscanf(text.c_str(), "%dbit: %d x %d", &mode.depth, &mode.width, &mode.height) != 3) return std::nullopt;
    if (mode.width <= 0 || mode.height <= 0) return std::nullopt;
    return mode;
}

std::vector<std::string> EngineVideoModes::modes(int adapter) const {
    // The engine's list: a buffer of its mode-text size for each mode it has.
    const int listed = engine_.GetNumResolutions(adapter);
    if (listed <= 0) return {};
    std::vector<std::array<char, kMV2ModeTextSize>> texts(static_cast<std::size_t>(listed));
    // The pointers stay valid because texts is not resized after this. The copy loop stops at the
    // smaller of the two counts, so it stays inside the buffers.
    std::vector<char*> list;
    for (auto& text : texts) list.push_back(text.data());
    const int count = engine_.GetVidList(adapter, 0, list.data(), false);
    std::vector<std::string> result;
    for (int i = 0; i < count && i < listed; ++i) result.emplace_back(texts[size_t(i)].data());
    return result;
}

int EngineVideoModes::numSubSystems() const {
    // Every usable adapter lists at least its windowed mode.
    int adapters = 0;
    while (adapters < kMostAdapters && !modes(adapters).empty()) ++adapters;
    return adapters;
}

int EngineVideoModes::currentSubSystem() const { return subsystem_ ? *subsystem_ : running().first; }

bool EngineVideoModes::setSubSystem(int index) {
    if (index < 0 || index >= numSubSystems()) return false;
    // With adapter 0 running, selecting 1 stores 1; selecting 0 again clears it, and
    // currentSubSystem follows the engine once more.
    subsystem_ = index;
    if (index == running().first) subsystem_.reset();
    return true;
}

std::optional<MenuVideoMode> EngineVideoModes::videoModeInfo(int index) const {
    const std::vector<std::string> texts = modes(currentSubSystem());
    if (index < 0 || index >= static_cast<int>(texts.size())) return std::nullopt;
    return ReadModeText(texts[size_t(index)]);
}

int EngineVideoModes::currentVideoMode() const { return mode_ ? *mode_ : running().second; }

bool EngineVideoModes::setVideoMode(int index) {
    if (index < 0 || index >= numVideoModes()) return false;
    mode_ = index;
    if (index == running().second) mode_.reset();
    return true;
}

}  // namespace mv2::mainapp
