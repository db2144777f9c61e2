#pragma once

#include <optional>

namespace mv2::mainapp {

// One video mode of an adapter.
struct MenuVideoMode {
    int width = 0, height = 0, depth = 32;
    bool windowed = false;
};

// The rendering engine's adapters ("subsystems") and their video modes, as the
// settings pages list them and the adapter request chooses them.
class VideoModeList {
public:
    virtual ~VideoModeList() = default;

    virtual int numSubSystems() const = 0;
    virtual int currentSubSystem() const = 0;
    virtual bool setSubSystem(int index) = 0;
    // The modes of the current subsystem, in the engine's order.
    virtual int numVideoModes() const = 0;
    virtual std::optional<MenuVideoMode> videoModeInfo(int index) const = 0;
    virtual int currentVideoMode() const = 0;
    virtual bool setVideoMode(int index) = 0;
};

}  // namespace mv2::mainapp
