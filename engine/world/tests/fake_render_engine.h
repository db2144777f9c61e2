#pragma once

#include "engine/world/render_engine.h"

#include <optional>
#include <string>
#include <vector>

namespace mv2::world::testing {

struct FakeAdapter {
    std::string name;
    std::vector<gpu::VideoMode> modes;
};

// An engine with the adapters and video modes a test gives it, in the order given,
// that can be told to fail at any step of its life cycle and records every call.
// It draws, once started, on the machine's real headless device, so cameras and
// the 2D layer make real rasters.
class FakeRenderEngine final : public RenderEngine {
public:
    explicit FakeRenderEngine(std::vector<FakeAdapter> adapters);

    bool failInit = false, failOpen = false, failStart = false, failSetVideoMode = false;
    std::optional<EnginePlugin> failPlugin;
    // A subsystem whose information cannot be read.
    int unreadableSubSystem = -1;
    std::vector<std::string> calls;

    bool attachPlugin(EnginePlugin plugin) override;
    bool open(window::HWND window) override;
    void close() override;
    int numSubSystems() const override { return static_cast<int>(adapters_.size()); }
    std::optional<std::string> subSystemName(int index) const override;
    int currentSubSystem() const override { return subSystem_; }
    bool setSubSystem(int index) override;
    int numVideoModes() const override;
    std::optional<gpu::VideoMode> videoModeInfo(int index) const override;
    int currentVideoMode() const override { return videoMode_; }
    bool setVideoMode(int index) override;
    bool start() override;
    void stop() override;
    gpu::Device* device() const override { return started_ ? device_.get() : nullptr; }
    ResourceArena resourceArena() const override { return {1234, 8388608}; }

protected:
    bool doInit(std::size_t arenaBytes) override;
    void doTerm() override;
    void applyFocus(bool focus) override { calls.push_back(focus ? "focus" : "focus off"); }

private:
    std::vector<FakeAdapter> adapters_;
    std::unique_ptr<gpu::Device> device_;
    int subSystem_ = 0, videoMode_ = 0;
    bool started_ = false;
};

// The modes of a typical adapter: a window, then full-screen modes of both depths.
std::vector<gpu::VideoMode> typicalModes();

}  // namespace mv2::world::testing
