#pragma once

#include "engine/world/clump_instancing.h"
#include "engine/world/device_file_systems.h"
#include "engine/world/hud_lines.h"
#include "engine/world/lod_blocks.h"
#include "engine/world/render_engine.h"
#include "platform/scene/color.h"
#include "platform/scene/texture.h"
#include "platform/ui2d/font.h"
#include "platform/window/win32_types.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class EICamera;
struct _GameStruct;
namespace mv2::scene {
class Spline;
}

// The rendering device: one object per process that brings the 3D engine up inside
// the engine's window, lists the display adapters and their video modes, starts one,
// installs the file systems and the texture reader every later load relies on, owns
// the camera and carries the statistic-line record the 2D layer lays out.
//
// Three flags tell where the engine stands: initialised, opened, started. A start
// that fails at any step stops and terminates the engine again, so a failed start
// leaves nothing running. Everything runs on the user-interface thread.
class EngineImplementation {
public:
    // At most this many adapters get a mode list.
    static constexpr int kMaxAdapters = 20;

    // The device of the process, made on first use. A device a test constructs
    // itself stands in as that object for as long as it lives.
    static EngineImplementation* Instance();
    static EngineImplementation* GetInstance() { return _instance; }

    explicit EngineImplementation(std::unique_ptr<mv2::world::RenderEngine> engine = nullptr);
    virtual ~EngineImplementation();
    EngineImplementation(const EngineImplementation&) = delete;
    EngineImplementation& operator=(const EngineImplementation&) = delete;

    // Fills the adapter and mode lists, initialising the engine first when needed;
    // afterwards, when asked or on failure, stops and terminates it again.
    bool EnumDisplayAdaptersAndResolutions(bool terminateAfterListing, bool attachPlugins);
    // Initialises and opens the engine on `window`.
    bool Initialize(bool attachPlugins);
    // The start course preparation uses: the ordinal-th usable adapter and the mode
    // of that exact text. Fails, leaving the engine terminated, when either is missing.
    bool InitializeAndStart(int usableAdapter, const char* videoModeText, bool installResources);
    // Starts on an adapter (an index past the adapters takes the current one) in the
    // mode at a position of that adapter's mode list.
    bool Start(int adapterIndex, int modePosition, bool installResources);
    // For an engine already started on its device: the device, the resources and the camera.
    bool StartOnCurrentDevice(bool installResources);
    // Ends what a start made; with terminate also closes and terminates the engine.
    void Stop(bool terminate);
    // Releases the 2D layer, the loaded textures, the texture reader and the file
    // systems; the engine and the camera stay (a ride's end).
    void ReleaseResources();
    bool InstallFileSystems();

    // The mode texts of a usable adapter; null when there is none or it lies past the lists.
    const std::vector<std::string>* GetVideoResolutions(int usableAdapter) const;
    void SetWideAspectRatio() { aspectRatio = 16.0f / 9.0f; }
    // The render size follows the window's client area.
    void ResizeToWindow(int topBorder, int bottomBorder);
    // The camera keeps its raster's size with new bands (the bottom one made to fit
    // the 2D layer's lines).
    void ResizeCamera(int topBorder, int bottomBorder);
    // Starts a frame: false without a camera.
    bool PrepCamera(mv2::scene::RGBA clearColour);
    // The 2D layer's scales, 0 and 0 without one.
    void GetRW2DScales(float* x, float* y) const;
    // The 2D layer's fonts (null and 0 without one).
    mv2::ui2d::FontPtr* GetRWFonts(int* count);

    // The texture reader of a started device: no texture for a course's lightmaps
    // when the course switches them off, else the ".dds" file, else the reader that
    // was in place before the start.
    mv2::scene::TexturePtr TextureReadCB(std::string_view name, std::string_view maskName);

    // Frame and clump helpers (frame_helpers.h, clump_helpers.h say what each does);
    // none of them touches the device.
    static bool PositionFrameOnSpline(mv2::scene::Frame* frame, const mv2::scene::Spline* spline, float length,
                                      float distance, float lateralOffset, bool reverse, bool setHeight);
    static void TranslateFrameAlongAxis(mv2::scene::Frame* frame, float distance, int axis);
    static void RotateFrameAboutOwnAxis(mv2::scene::Frame* frame, float degrees, int axis);
    static bool GetClumpBoundingBox(const mv2::scene::Clump* clump, mv2::scene::V3d& cornerA, mv2::scene::V3d& cornerB);
    static mv2::scene::Atomic* GetFirstAtomic(const mv2::scene::Clump* clump);
    static void RemoveClumpFromWorld(mv2::scene::Clump* clump);

    // The course world files (world_files.h, lod_blocks.h). Instanced copies and
    // blocks are prepared on the started device inside its render camera's update,
    // when _GlobalDataStruct.InstanceAtomics asks for it.
    std::unique_ptr<mv2::scene::World> LoadWorld(const std::string& path, const std::string& textureFolder,
                                                 _GameStruct* settings);
    int LoadExtraClumps(mv2::scene::World& world, _GameStruct& settings, const std::string& extraPath,
                        const std::string& folder);
    std::unique_ptr<mv2::scene::Clump> LoadDFF(const std::string& path, const std::string& textureFolder,
                                               bool instanced);
    std::unique_ptr<mv2::scene::Clump> InstanceClump(std::unique_ptr<mv2::scene::Clump> clump);
    bool DffLODBlocksLoad(const mv2::scene::Toc& toc, const std::string& streamPath, int blockCount,
                          std::span<const std::int32_t> present, std::span<const std::int32_t> counts0,
                          std::span<std::int32_t> counts1, std::span<std::shared_ptr<mv2::scene::Clump>> clumps,
                          const mv2::world::SectorTree* tree, int levelLimit, bool noInstancing,
                          const mv2::scene::V3d* point, float loadDistance, int progressTarget,
                          mv2::world::LoadingProgress& progress);
    // What instancing takes from the device now: the render camera, the renderer and the switch.
    mv2::world::AtomicInstancer atomicInstancer() const;

    // The engine under the device; a test hands in its own.
    mv2::world::RenderEngine& renderEngine() { return *engine_; }

    mv2::window::HWND window = nullptr;              // the render window, set by the host before a start
    mv2::gpu::Device* d3dDevice = nullptr;           // the started engine's device
    float shaderLevel = 2.0f;                        // vertex-shader level: 1.1 or 2.0
    const mv2::gpu::DeviceCaps* direct3D = nullptr;  // what the device offers
    bool engineInitialized = false;
    std::vector<std::string> allAdapters;
    std::array<std::unique_ptr<std::vector<std::string>>, kMaxAdapters> videoModes;
    bool engineStarted = false;
    std::vector<uint8_t> adapterUsable;  // 1 usable, 0 not, per adapter
    std::vector<std::string> usableAdapters;
    float aspectRatio = 0;  // 0: width / height of the render size
    int mode800x600Index[2] = {0, 0};
    bool engineOpened = false;
    int mode1680x1050Index[2] = {0, 0};
    std::unique_ptr<EICamera> camera;
    int width = 0, height = 0;
    HudLines hudLines;
    std::string adapterName;  // of the last start, at most 499 characters
    bool cameraFrameFlag = false;

private:
    static EngineImplementation* _instance;

    // The resources of a start (steps 8 and 9): the device, its shader level, the
    // file systems and the texture reader. Leaves engineStarted false when the file
    // systems cannot be installed.
    void takeDeviceAndResources(bool installResources);
    // Creates and sizes the camera (step 10); false when it cannot be added.
    bool createCamera(bool installResources);
    void finishCameraStart();
    // Stop's first step: the camera, the textures, the reader and the file systems.
    void releaseStartResources(bool keepCamera);
    void releaseDictionaryTextures();
    bool findMode(int modePosition, int& modeIndex) const;
    std::optional<int> usableAdapterIndex(int ordinal) const;
    void logStep(const char* text, int line) const;

    std::unique_ptr<mv2::world::RenderEngine> engine_;
    mv2::world::DeviceFileSystems fileSystems_;
    std::optional<mv2::scene::TextureReadCallback> previousReadCallback_;
    bool adaptersListed_ = false;
};
