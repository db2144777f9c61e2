#pragma once

#include "platform/gpu/gl_context.h"
#include "platform/gpu/immediate.h"
#include "platform/gpu/renderer.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace mv2::gpu {

namespace video_mode_flag {
constexpr unsigned Exclusive = 0x1;  // full screen
}

// What the GPU offers, in the terms shader and water code choose their paths by.
struct DeviceCaps {
    float vertexShaderVersion = 0;  // 3.0 on an OpenGL 3.3 core context
    float pixelShaderVersion = 0;
    int maxAnisotropy = 1;
    int maxTextureSize = 0;
    // Samples a pixel the device can draw with (1: no multisampling).
    int maxSamples = 1;
    // R32F and RGBA32F textures, and targets of those formats (GL 3.3 has both).
    bool floatTextures = false;
    bool floatRenderTargets = false;
    // Textures read by the vertex stage (the shader-model-3 water's heightmap).
    bool vertexTextureFetch = false;
    int maxClipPlanes = 0;
    int vertexStreams = 0;
};

// The multisampling a camera's rasters ask for: Direct3D's device asked for four
// samples and took what the adapter offered.
constexpr int kRequestedSamples = 4;

struct VideoMode {
    int width = 0, height = 0, depth = 32;
    unsigned flags = 0;
    bool windowed() const { return !(flags & video_mode_flag::Exclusive); }
};

// The rendering device: a GL context, the adapters ("subsystems") it can run on
// with their video modes, and the renderer. A headless device renders on the
// software rasteriser into rasters only; its window mode takes any size.
class Device {
public:
    // Null, with the reason, when no GL context can be made.
    static std::unique_ptr<Device> createHeadless(std::string* error = nullptr);
    // A device drawing into a window of its own; null, with the reason, without a display.
    static std::unique_ptr<Device> createWindowed(const std::string& title, int width, int height, bool fullScreen,
                                                  std::string* error = nullptr);

    // A device drawing into a window the window layer owns (it outlives the device).
    static std::unique_ptr<Device> createOnWindow(SDL_Window* window, std::string* error = nullptr);

    int numSubSystems() const { return 1; }
    // Only the adapter the context runs on can be chosen.
    bool selectSubSystem(int index) const { return index == 0; }
    // The adapter's name, as the GL driver reports it.
    std::string subSystemName(int index) const;
    // Windowed first, then the full-screen modes.
    const std::vector<VideoMode>& videoModes() const { return modes_; }
    bool selectVideoMode(int index);
    int currentVideoMode() const { return currentMode_; }

    const DeviceCaps& caps() const { return caps_; }
    // The samples a pixel for camera rasters: four where the device offers them, else
    // as many as it offers (RasterOptions::samples of both rasters of a camera).
    int multisampleLevels() const { return std::min(kRequestedSamples, caps_.maxSamples); }
    GlContext& context() { return *context_; }
    Renderer& renderer() { return *renderer_; }
    Immediate& immediate() { return *immediate_; }
    // Copies a camera's raster into the window and shows it, after the display's
    // vertical sync when asked (nothing to show when headless).
    void showRaster(const Raster& raster, bool waitVSync = false);
    // The copy alone: the raster fills the window's back buffer, the right way up.
    bool copyToWindow(const Raster& raster);
    // Gives the screen and the input to another window (false) or takes them back
    // (true): in a full-screen mode the window leaves full screen meanwhile, so that
    // a dialog over it is seen, and returns to the mode; taking them back raises the
    // window with the input focus. Headless there is nothing to hand over.
    void setFocus(bool focus);

private:
    Device() = default;
    bool finishCreation(std::string* error);
    void listDisplayModes();
    std::unique_ptr<GlContext> ownedContext_;  // a window's context; the headless one is shared
    GlContext* context_ = nullptr;
    std::unique_ptr<Renderer> renderer_;
    std::unique_ptr<Immediate> immediate_;
    std::vector<VideoMode> modes_;
    DeviceCaps caps_;
    int currentMode_ = 0;
};

}  // namespace mv2::gpu
