#pragma once

#include "mainapp/src/engine/engine_library.h"
#include "mainapp/src/settings/video_modes.h"

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace mv2::mainapp {

// The engine's adapters and their video modes as the settings pages list them: the
// adapters the engine can use, each with its mode texts ("* windowed *",
// "32bit: 1280 x 1024 (Fullscreen)") in the engine's order, so a mode's index is
// the one a screen resolution stores. The current adapter and mode are the ones the
// engine runs in, unless another was selected (for listing it); selecting the
// running ones again ends that. The change itself is the menu frame's.
class EngineVideoModes final : public VideoModeList {
public:
    // `running` gives the adapter and mode the engine runs in now.
    EngineVideoModes(EngineLibrary& engine, std::function<std::pair<int, int>()> running)
        : engine_(engine), running_(std::move(running)) {}

    int numSubSystems() const override;
    int currentSubSystem() const override;
    bool setSubSystem(int index) override;
    int numVideoModes() const override { return static_cast<int>(modes(currentSubSystem()).size()); }
    std::optional<MenuVideoMode> videoModeInfo(int index) const override;
    int currentVideoMode() const override;
    bool setVideoMode(int index) override;

    // A mode text of the engine; none when it does not read as one.
    static std::optional<MenuVideoMode> ReadModeText(const std::string& text);

private:
    std::vector<std::string> modes(int adapter) const;
    std::pair<int, int> running() const { return running_ ? running_() : std::pair<int, int>{0, 0}; }

    EngineLibrary& engine_;
    std::function<std::pair<int, int>()> running_;
    std::optional<int> subsystem_, mode_;  // selected other than the running ones
};

}  // namespace mv2::mainapp
