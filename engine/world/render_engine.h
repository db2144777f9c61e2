#pragma once

#include "platform/gpu/device.h"
#include "platform/window/win32_types.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

namespace mv2::world {

// The plug-ins the rendering device attaches after initialising the engine, in
// the order it attaches them.
enum class EnginePlugin {
    World,
    Spline,
    Collision,
    Morph,
    PotentiallyVisibleSets,
    Animation,
    AnimationHierarchy,
    Skin,
    UserData,
    Lightmaps,
    MaterialEffects,
    NormalMaps,
    UVAnimation,
    Anisotropy,
};

// The memory the engine keeps for instanced geometry, as the debug display shows it.
struct ResourceArena {
    std::size_t usage = 0;
    std::size_t size = 0;
};

// The life cycle of the 3D engine under the rendering device: initialised (memory
// and plug-ins), opened on a window (the adapters, "subsystems", become known),
// a subsystem and a video mode chosen, started (the device exists and draws), and
// back down through stop, close and terminate.
//
// One engine serves the process at a time, as the engine library did: the one
// that was initialised last and not yet terminated is current(), and the world's
// cameras, 2D layer and overlays draw with its device.
class RenderEngine {
public:
    virtual ~RenderEngine();

    // The initialised engine of the process, or null.
    static RenderEngine* current();

    // Initialises the engine with a resource arena of `arenaBytes`; it becomes current.
    bool init(std::size_t arenaBytes);
    // Terminates it; it is no longer current.
    void term();

    virtual bool attachPlugin(EnginePlugin plugin) = 0;
    // Opens the engine on the window (null, or a window without a display: headless).
    virtual bool open(window::HWND window) = 0;
    virtual void close() = 0;
    // Why the last open failed, in the words of the layer below; empty when it did not.
    virtual std::string openError() const { return {}; }

    virtual int numSubSystems() const = 0;
    // The adapter's name; nullopt when its information cannot be read.
    virtual std::optional<std::string> subSystemName(int index) const = 0;
    virtual int currentSubSystem() const = 0;
    virtual bool setSubSystem(int index) = 0;

    // The video modes of the current subsystem, in the engine's order.
    virtual int numVideoModes() const = 0;
    virtual std::optional<gpu::VideoMode> videoModeInfo(int index) const = 0;
    virtual int currentVideoMode() const = 0;
    virtual bool setVideoMode(int index) = 0;
    // The current mode's description (a windowed mode without one).
    gpu::VideoMode currentVideoModeInfo() const;
    bool fullScreen() const { return !currentVideoModeInfo().windowed(); }

    // The samples a pixel that cameras made after the start ask for; the device lowers
    // them to what the adapter offers.
    void setMultiSamplingLevels(int levels) { multiSamplingLevels_ = levels; }
    int multiSamplingLevels() const;

    virtual bool start() = 0;
    virtual void stop() = 0;
    // The device of the started engine; null before the start and after the stop.
    virtual gpu::Device* device() const = 0;

    virtual ResourceArena resourceArena() const = 0;

    // The focus request: with false the started device lets another window (a dialog
    // over it) have the screen and the input, and with true it takes them back. An
    // engine holds the focus until it gives it up.
    void setFocus(bool focus);
    bool focused() const { return focused_; }

protected:
    // What giving up or taking back the focus does to the device; nothing by default.
    virtual void applyFocus(bool /*focus*/) {}

    virtual bool doInit(std::size_t arenaBytes) = 0;
    virtual void doTerm() = 0;

private:
    int multiSamplingLevels_ = 1;
    bool focused_ = true;
};

// The engine of this machine: the GPU layer's device on the window's GL context,
// or the headless one when the window has no display. Every feature the plug-ins
// brought is built into the scene and GPU layers, so attaching them cannot fail.
std::unique_ptr<RenderEngine> createGpuRenderEngine();

}  // namespace mv2::world
