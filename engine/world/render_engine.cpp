/*
 * Takes a GPU device through the engine's life cycle and keeps the process-wide pointer to the
 * current engine. The base class's init and term wrap the doInit and doTerm hooks and move that
 * pointer, while the derived class holds the device and two flags that decide what a call may do.
 * The steps build on each other: init permits open, open creates the device, and start lets
 * device() hand it out. Closing undoes the last two, and terminating closes first.
 */
#include "engine/world/render_engine.h"

#include "platform/window/window_system.h"

#include <algorithm>

namespace mv2::world {
namespace {

// Not an owner. Initialising a second engine replaces the first here, and terminating the second
// leaves null rather than bringing the first back.
RenderEngine* currentEngine = nullptr;

class GpuRenderEngine final : public RenderEngine {
public:
    // Nothing is recorded per plug-in; the answer is true just between init and a successful open.
    bool attachPlugin(EnginePlugin) override { return initialised_ && !device_; }

    bool open(window::HWND window) override {
        if (!initialised_ || device_) return false;
        SDL_Window* sdl = nullptr;
        // A handle that no window system knows leaves sdl null, which selects the headless device
        // below.
        if (window::WindowSystem* system = window::WindowSystem::of(window)) sdl = system->sdlWindow(window);
        std::string error;
        device_ = sdl ? gpu::Device::createOnWindow(sdl, &error) : gpu::Device::createHeadless(&error);
        error_ = device_ ? std::string() : error;
        return device_ != nullptr;
    }
    void close() override {
        started_ = false;
        device_.reset();
    }

    int numSubSystems() const override { return device_ ? device_->numSubSystems() : 0; }
    std::optional<std::string> subSystemName(int index) const override {
        if (!device_ || index < 0 || index >= device_->numSubSystems()) return std::nullopt;
        return device_->subSystemName(index);
    }
    int currentSubSystem() const override { return 0; }
    bool setSubSystem(int index) override { return device_ && device_->selectSubSystem(index); }

    int numVideoModes() const override { return device_ ? static_cast<int>(device_->videoModes().size()) : 0; }
    std::optional<gpu::VideoMode> videoModeInfo(int index) const override {
        // Without a device the count is 0, so this range test also guards the dereference below.
        if (index < 0 || index >= numVideoModes()) return std::nullopt;
        return device_->videoModes()[static_cast<std::size_t>(index)];
    }
    int currentVideoMode() const override { return device_ ? device_->currentVideoMode() : 0; }
    bool setVideoMode(int index) override { return device_ && device_->selectVideoMode(index); }

    bool start() override {
        started_ = device_ != nullptr;
        return started_;
    }
    void stop() override { started_ = false; }
    // An opened engine that is not started keeps its device hidden here, though the subsystem and
    // video mode calls already use it.
    gpu::Device* device() const override { return started_ ? device_.get() : nullptr; }
    std::string openError() const override { return error_; }

    // The GPU layer keeps no arena of its own: geometry and textures live in GL
    // buffers that the driver places, so nothing is counted as used.
    ResourceArena resourceArena() const override { return {0, arenaBytes_}; }

protected:
    bool doInit(std::size_t arenaBytes) override {
        arenaBytes_ = arenaBytes;
        initialised_ = true;
        return true;
    }
    void doTerm() override {
        close();
        initialised_ = false;
    }
    void applyFocus(bool focus) override {
        if (device_ && started_) device_->setFocus(focus);
    }

private:
    std::unique_ptr<gpu::Device> device_;
    std::string error_;
    std::size_t arenaBytes_ = 0;
    bool initialised_ = false, started_ = false;
};

}  // namespace

// The derived part is already destroyed here, so doTerm can no longer be called; clearing the
// pointer keeps current() from returning a dead engine.
RenderEngine::~RenderEngine() {
    if (currentEngine == this) currentEngine = nullptr;
}

void RenderEngine::setFocus(bool focus) {
    focused_ = focus;
    applyFocus(focus);
}

RenderEngine* RenderEngine::current() { return currentEngine; }

bool RenderEngine::init(std::size_t arenaBytes) {
    // A failed doInit leaves the previous current engine in place.
    if (!doInit(arenaBytes)) return false;
    currentEngine = this;
    return true;
}

void RenderEngine::term() {
    doTerm();
    if (currentEngine == this) currentEngine = nullptr;
}

gpu::VideoMode RenderEngine::currentVideoModeInfo() const {
    return videoModeInfo(currentVideoMode()).value_or(gpu::VideoMode{});
}

int RenderEngine::multiSamplingLevels() const {
    const gpu::Device* d = device();
    const int offered = d ? d->caps().maxSamples : 1;
    // A request for 8 on a device that offers 4 gives 4, and a request for 0 gives 1. The inner
    // max keeps the upper bound from falling below the lower one, which std::clamp does not allow.
    return std::clamp(multiSamplingLevels_, 1, std::max(1, offered));
}

std::unique_ptr<RenderEngine> createGpuRenderEngine() { return std::make_unique<GpuRenderEngine>(); }

}  // namespace mv2::world
