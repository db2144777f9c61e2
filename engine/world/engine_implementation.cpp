/*
 * Takes the render engine through its stages (init, plugins, open, adapter and mode, start,
 * camera) and back down again. The flags engineInitialized, engineOpened and engineStarted record
 * how far it has come, and Stop undoes only what they show. Listing the adapters fills
 * adapterUsable and videoModes, which InitializeAndStart uses to turn a chosen ordinal and mode
 * text into the adapter index and mode position that Start takes. A start also puts a texture
 * reader in front of the previous one, and releasing the resources gives that one back. Sizes and
 * frame requests are passed on to the camera and its 2D layer.
 */
#include "engine/world/engine_implementation.h"

#include "engine/core/debug_log.h"
#include "engine/core/mv2_game.h"
#include "engine/world/ei2d.h"
#include "engine/world/ei_camera.h"
#include "engine/world/video_mode_text.h"
#include "platform/scene/fs_manager.h"
#include "platform/scene/tex_dictionary.h"
#include "platform/window/window_api.h"

#include <cstring>

namespace {

using mv2::world::EnginePlugin;

constexpr const char* kSourcePath = ".\\ClassBuilder\\EngineImplementation";
// The engine's resource arena, as the device has always asked for it.
constexpr std::size_t kResourceArenaBytes = 8388608;
constexpr std::size_t kAdapterNameRoom = 500;
// The multisampling a start asks for; the device lowers it to what the adapter offers.
constexpr int kMultiSamplingLevels = 4;

// Initialize attaches these in the order listed and stops at the first failure. The World plugin
// is not among them because it is attached separately, even when these are skipped.
constexpr EnginePlugin kPluginsInOrder[] = {
    EnginePlugin::Spline,     EnginePlugin::Collision,
    EnginePlugin::Morph,      EnginePlugin::PotentiallyVisibleSets,
    EnginePlugin::Animation,  EnginePlugin::AnimationHierarchy,
    EnginePlugin::Skin,       EnginePlugin::UserData,
    EnginePlugin::Lightmaps,  EnginePlugin::MaterialEffects,
    EnginePlugin::NormalMaps, EnginePlugin::UVAnimation,
    EnginePlugin::Anisotropy,
};

// The constructor reads this once for hudLines, so game data that arrives after the object is made
// does not change the lines through this call.
int globalSport() {
    const _GameStruct* game = MV2Game::GetGameData();
    return game ? game->Sport : 0;
}

bool kardosaMode() {
    const _GlobalDataStruct* global = MV2Game::GetGlobalData();
    return global && global->KardosaMode;
}

}  // namespace

EngineImplementation* EngineImplementation::_instance = nullptr;

// The pointer from new is not lost: the constructor stores the object in _instance when that is
// still null.
EngineImplementation* EngineImplementation::Instance() {
    if (!_instance) new EngineImplementation();
    return _instance;
}

// Takes ownership of the engine passed in, or makes the GPU one when given null. The first object
// made becomes the shared instance, and later ones leave it in place.
EngineImplementation::EngineImplementation(std::unique_ptr<mv2::world::RenderEngine> engine)
    : hudLines(globalSport()), engine_(engine ? std::move(engine) : mv2::world::createGpuRenderEngine()) {
    if (!_instance) _instance = this;
}

// The pointer is cleared only by the object it names, so destroying a second object leaves the
// shared one reachable.
EngineImplementation::~EngineImplementation() {
    Stop(true);
    if (_instance == this) _instance = nullptr;
}

// The line is a parameter because __LINE__ must be expanded where the step happens; used in here,
// it would give the same number for each message.
void EngineImplementation::logStep(const char* text, int line) const {
    WriteDebugLog(text, kSourcePath, line, false, 0, true);
}

// Returns true only once the engine is open. A failure after init leaves engineInitialized set,
// and the callers in this class then use Stop(true) to undo the partial work; without that, the
// next listing would take the engine as ready.
bool EngineImplementation::Initialize(bool attachPlugins) {
    adapterName.clear();
    if (window) {
        mv2::window::Rect client;
        if (mv2::window::getClientRect(window, client)) width = client.width(), height = client.height();
    }
    logStep("EI->Initialize() 1. before RwEngineInit()", __LINE__);
    if (!engineInitialized) {
        if (!engine_->init(kResourceArenaBytes)) return false;
        engineInitialized = true;
    }
    const bool worldAttached = engine_->attachPlugin(EnginePlugin::World);
    if (attachPlugins) {
        logStep("EI->Initialize() 2. before RsEventHandler(rsPLUGINATTACHED, NULL)", __LINE__);
        if (!worldAttached) return false;
        for (const EnginePlugin plugin : kPluginsInOrder)
            if (!engine_->attachPlugin(plugin)) return false;
    } else {
        logStep("EI->Initialize() 2. ** attaching plugins skipped", __LINE__);
    }
    // Catches a failed World plugin on the path that skipped the others, where it has not been
    // tested yet.
    if (!worldAttached) return false;
    logStep("EI->Initialize() 3. before RwEngineOpen()", __LINE__);
    if (!engine_->open(window)) {
        logStep("EI->Initialize() *** RwEngineOpen() FAILED!", __LINE__);
        if (const std::string why = engine_->openError(); !why.empty()) logStep(why.c_str(), __LINE__);
        return false;
    }
    engineOpened = true;
    return true;
}

// The lists and adaptersListed_ survive the Stop(true) at the end, so a caller may list, let the
// engine go, and start later without listing again.
bool EngineImplementation::EnumDisplayAdaptersAndResolutions(bool terminateAfterListing, bool attachPlugins) {
    bool result = engineInitialized || Initialize(attachPlugins);
    const int n = result ? engine_->numSubSystems() : 0;
    if (result && n < 1) {
        logStep("EI->EnumDisplayAdaptersAndResolutions() *** no display adapters!", __LINE__);
        result = false;
    }
    if (result) {
        allAdapters.clear();
        usableAdapters.clear();
        // One entry per engine adapter, so positions here match the engine's indices. The two name
        // lists leave entries out and must not be indexed that way; an adapter without a name
        // stays 0 and is in neither.
        adapterUsable.assign(static_cast<std::size_t>(n), 0);
        for (int i = 0; i < n; ++i) {
            const auto name = engine_->subSystemName(i);
            if (!name) continue;
            // The engine's own software rasteriser is never offered; a GL driver that
            // renders in software (Mesa's llvmpipe) is a real adapter here.
            const bool usable = name->find("S/W") == std::string::npos;
            adapterUsable[static_cast<std::size_t>(i)] = usable ? 1 : 0;
            if (usable) usableAdapters.push_back(*name);
            allAdapters.push_back(*name);
            logStep("EI->EnumDisplayAdaptersAndResolutions() found adapter:", __LINE__);
            logStep(name->c_str(), __LINE__);
        }
        // Slots are emptied first, so a new listing that finds fewer adapters leaves no modes
        // behind from the last one.
        for (auto& list : videoModes) list.reset();
        mode800x600Index[0] = mode800x600Index[1] = 0;
        mode1680x1050Index[0] = mode1680x1050Index[1] = 0;
        const int listed = std::min(n, kMaxAdapters);
        if (n > kMaxAdapters) {
            const std::string line = "EI->EnumDisplayAdaptersAndResolutions() adapters past " +
                                     std::to_string(kMaxAdapters) + " get no video modes: " + std::to_string(n) +
                                     " found";
            logStep(line.c_str(), __LINE__);
        }
        for (int k = 0; k < listed; ++k)
            videoModes[static_cast<std::size_t>(k)] = std::make_unique<std::vector<std::string>>();
        const int running = engine_->currentSubSystem();
        for (int k = 0; k < listed; ++k) {
            // On a started engine only the running adapter is read, since reading another would
            // mean switching away from it; the others keep empty lists. On a stopped engine each
            // is selected in turn, and one that cannot be set is skipped.
            if (engineStarted ? k != running : !engine_->setSubSystem(k)) continue;
            std::vector<std::string>& list = *videoModes[static_cast<std::size_t>(k)];
            const int modes = engine_->numVideoModes();
            // The first group goes in whole before the second. findMode counts in this same order,
            // so a change to one must be made in the other, or a chosen text would start a
            // different mode.
            for (int m = 0; m < modes; ++m)
                if (const auto mode = engine_->videoModeInfo(m); mode && mv2::world::ListedInFirstGroup(*mode))
                    list.push_back(mv2::world::VideoModeText(*mode));
            logStep("EI->EnumDisplayAdaptersAndResolutions() 32 bit adapters:", __LINE__);
            for (int m = 0; m < modes; ++m) {
                const auto mode = engine_->videoModeInfo(m);
                if (!mode || !mv2::world::ListedInSecondGroup(*mode)) continue;
                // The size before the push is the index the mode is about to get. When several
                // modes match, the last one stays. An index of 0 can also mean that none was
                // found.
                if (k < 2 && mode->width == 800 && mode->height == 600)
                    mode800x600Index[k] = static_cast<int>(list.size());
                if (k < 2 && mode->width == 1680 && mode->height == 1050)
                    mode1680x1050Index[k] = static_cast<int>(list.size());
                list.push_back(mv2::world::VideoModeText(*mode));
                logStep(list.back().c_str(), __LINE__);
            }
        }
        adaptersListed_ = true;
    }
    if (engineInitialized && (terminateAfterListing || !result)) Stop(true);
    return result;
}

// Turns a place among the usable adapters into the engine's index. With adapterUsable 1, 0, 1,
// ordinal 1 passes over the middle entry and gives 2. A negative ordinal, or one past the last
// usable adapter, gives nullopt.
std::optional<int> EngineImplementation::usableAdapterIndex(int ordinal) const {
    const int count = std::min(static_cast<int>(adapterUsable.size()), kMaxAdapters);
    for (int i = 0, seen = 0; i < count; ++i) {
        if (adapterUsable[static_cast<std::size_t>(i)] != 1) continue;
        if (seen++ == ordinal) return i;
    }
    return std::nullopt;
}

// Each step runs only while ok holds, so a failure falls through to the single Stop(true) at the
// end.
bool EngineImplementation::InitializeAndStart(int usableAdapter, const char* videoModeText, bool installResources) {
    bool ok =
        (adaptersListed_ || EnumDisplayAdaptersAndResolutions(false, true)) && (engineInitialized || Initialize(true));
    // An ordinal with no usable adapter behind it fails: taken as an adapter index it
    // could pick the engine's software rasteriser, which is never to be used.
    const std::optional<int> adapter = ok ? usableAdapterIndex(usableAdapter) : std::nullopt;
    if (ok && !adapter) logStep("EI->Start() *** Can't find requested vid mode!", __LINE__);
    ok = ok && adapter;
    int position = -1;
    if (ok) {
        const auto* list = videoModes[static_cast<std::size_t>(*adapter)].get();
        // Takes the first entry with exactly this text. A null text or missing list skips the
        // loop, and the position stays at -1, which counts as not found.
        for (std::size_t i = 0; list && videoModeText && i < list->size(); ++i)
            if ((*list)[i] == videoModeText) {
                position = static_cast<int>(i);
                break;
            }
        if (position < 0) logStep("EI->Start() *** Can't find requested vid mode!", __LINE__);
        ok = position >= 0;
    }
    if (ok) return Start(*adapter, position, installResources);
    Stop(true);
    return false;
}

// Finds the engine's mode index for a position in the list, asking the adapter now selected, so
// Start sets the adapter first. If modes 0 and 2 are in the second group and 1 in the first,
// positions 0, 1 and 2 give modes 1, 0 and 2.
bool EngineImplementation::findMode(int modePosition, int& modeIndex) const {
    // Positions count the windowed and 16-bit modes first, then the full-screen 32-bit ones.
    const int modes = engine_->numVideoModes();
    int position = 0;
    for (const auto listed : {mv2::world::ListedInFirstGroup, mv2::world::ListedInSecondGroup}) {
        for (int m = 0; m < modes; ++m) {
            const auto mode = engine_->videoModeInfo(m);
            if (!mode || !listed(*mode)) continue;
            if (position++ == modePosition) {
                modeIndex = m;
                return true;
            }
        }
    }
    return false;
}

bool EngineImplementation::Start(int adapterIndex, int modePosition, bool installResources) {
    if ((!adaptersListed_ && !EnumDisplayAdaptersAndResolutions(false, true)) ||
        (!engineInitialized && !Initialize(true))) {
        Stop(true);
        return false;
    }
    logStep("EI->Start() 1. Got list of adapters/vid modes and engine initialized.", __LINE__);
    // A start on a started engine begins from a stopped one, so the resources of the
    // earlier start are never installed twice.
    if (engineStarted) Stop(false);
    auto notFound = [this] {
        logStep("EI->Start() *** Can't find requested vid mode!", __LINE__);
        Stop(true);
        return false;
    };
    const int n = engine_->numSubSystems();
    if (n <= 0) return notFound();
    // An index out of range, such as -1, means the adapter already selected.
    if (adapterIndex < 0 || adapterIndex >= n) adapterIndex = engine_->currentSubSystem();
    if (adapterIndex != engine_->currentSubSystem() && !engine_->setSubSystem(adapterIndex)) return notFound();
    adapterName.clear();
    // Keeps at most 499 characters, one less than the room.
    if (const auto name = engine_->subSystemName(adapterIndex)) adapterName = name->substr(0, kAdapterNameRoom - 1);

    int modeIndex = 0;
    if (!findMode(modePosition, modeIndex)) return notFound();
    logStep("EI->Start() 2. found selected vid mode", __LINE__);
    // The result can be dereferenced because findMode has just read this same index and accepts
    // only modes that have information.
    const mv2::gpu::VideoMode mode = *engine_->videoModeInfo(modeIndex);
    if (!mode.windowed()) {
        width = mode.width;
        height = mode.height;
        mv2::window::setWindowStyle(window, mv2::window::WS_POPUP);
        // The position moves to the screen's corner and the size is left alone. In Win32 a changed
        // style shows its new frame only after a call with SWP_FRAMECHANGED, so this must follow
        // the style change.
        mv2::window::setWindowPos(window, nullptr, 0, 0, 0, 0,
                                  mv2::window::SWP_NOSIZE | mv2::window::SWP_NOZORDER | mv2::window::SWP_FRAMECHANGED);
    } else {
        width = 800;
        height = kardosaMode() ? 500 : 600;
    }
    // A refused mode is fatal only if it is not already the current one.
    if (!engine_->setVideoMode(modeIndex) && engine_->currentVideoMode() != modeIndex) {
        logStep("EI->Start() *** RwEngineSetVideoMode() failed!", __LINE__);
        Stop(true);
        return false;
    }
    engine_->setMultiSamplingLevels(kMultiSamplingLevels);
    if (!engine_->start()) {
        logStep("EI->Start() *** RwEngineStart() failed!", __LINE__);
        Stop(true);
        return false;
    }
    takeDeviceAndResources(installResources);
    if (!engineStarted) return true;
    if (!createCamera(installResources)) {
        Stop(true);
        return false;
    }
    finishCameraStart();
    return true;
}

// Shared by both ways of starting. engineStarted is set last, after the resources are in, so the
// callers can tell from it whether to go on to the camera.
void EngineImplementation::takeDeviceAndResources(bool installResources) {
    d3dDevice = engine_->device();
    direct3D = d3dDevice ? &d3dDevice->caps() : nullptr;
    if (direct3D) {
        const float version = direct3D->vertexShaderVersion;
        // Version 3.0 gives level 2.0, while one between the two, such as 1.4, leaves the level as
        // it was.
        if (version == 1.1f) shaderLevel = 1.1f;
        if (version >= 2.0f) shaderLevel = 2.0f;
    }
    if (!installResources) {
        engineStarted = true;
        return;
    }
    if (!InstallFileSystems()) return;
    // The image readers (png, bmp, dds) are part of the scene layer and need no
    // registration; the reader of textures by name goes in front of the one in place.
    if (!previousReadCallback_)
        previousReadCallback_ = mv2::scene::setTextureReadCallback(
            [this](std::string_view name, std::string_view mask) { return TextureReadCB(name, mask); });
    engineStarted = true;
}

// An aspect ratio set beforehand is kept, and only a zero one is worked out from the size: 800 by
// 600 gives about 1.33. If Add fails the camera is dropped, so a non-null camera is one that was
// added.
bool EngineImplementation::createCamera(bool installResources) {
    logStep("EI->Start() 3. engine started", __LINE__);
    camera = std::make_unique<EICamera>();
    if (aspectRatio == 0 && height > 0) aspectRatio = static_cast<float>(width) / static_cast<float>(height);
    if (!camera->Add(width, height, aspectRatio, &hudLines, 1, !installResources)) {
        logStep("EI->Start() *** pCamera->Add() failed!", __LINE__);
        camera.reset();
        return false;
    }
    logStep("EI->Start() 4. camera created", __LINE__);
    return true;
}

void EngineImplementation::finishCameraStart() {
    const mv2::gpu::Rect whole{0, 0, width, height};
    camera->ResizeRwCamera(&whole, 0, 0);
    logStep("EI->Start() 5. pCamera->ResizeRwCamera()", __LINE__);
    // The centre is in client coordinates, 400 and 300 for an 800 by 600 window, and must become
    // screen coordinates before the cursor is moved. If that fails the cursor stays put.
    mv2::window::Point centre{width / 2, height / 2};
    if (mv2::window::clientToScreen(window, centre)) mv2::window::setCursorPos(centre.x, centre.y);
}

// Skips the adapter, mode and engine start steps and uses the device as it is. A camera kept by
// ReleaseResources is used again; one is made only when there is none.
bool EngineImplementation::StartOnCurrentDevice(bool installResources) {
    takeDeviceAndResources(installResources);
    if (!engineStarted) return true;
    if (!camera) {
        if (!createCamera(installResources)) return false;
    } else {
        logStep("EI->Start() 3. engine started", __LINE__);
        logStep("EI->Start() 4. camera created", __LINE__);
    }
    finishCameraStart();
    return true;
}

bool EngineImplementation::InstallFileSystems() { return fileSystems_.Install(); }

mv2::scene::TexturePtr EngineImplementation::TextureReadCB(std::string_view name, std::string_view maskName) {
    const _CourseDataStruct* course = MV2Game::GetCourseData();
    // Returning null here ends the search, so the previous reader cannot bring in the lightmap
    // either.
    if (course && (course->NoLightmaps || course->ShaderShadows) && name.find("LightingMap") != std::string_view::npos)
        return nullptr;
    // The ".dds" file of the name first, in every folder of the image path.
    for (const std::string& folder : mv2::scene::imagePathFolders()) {
        const std::string file = folder + std::string(name) + ".dds";
        if (!mv2::scene::FileSystemManager::instance().exists(file)) continue;
        // A file that exists but cannot be read does not end the search; the next folder is tried.
        if (auto image = mv2::scene::readImage(file)) {
            auto texture = mv2::scene::Texture::create(std::string(name), std::move(image));
            texture->setMaskName(std::string(maskName));
            return texture;
        }
    }
    // Two tests, because the optional may hold a callback that is itself empty when no reader was
    // in place before.
    if (previousReadCallback_ && *previousReadCallback_) return (*previousReadCallback_)(name, maskName);
    return mv2::scene::readTextureFromImagePath(name, maskName);
}

void EngineImplementation::releaseDictionaryTextures() {
    // The dictionary lets go of its textures. A texture that materials still hold
    // lives on until they go: freeing it under them would leave them drawing freed
    // memory.
    const auto dictionary = mv2::scene::TexDictionary::current();
    if (!dictionary) return;
    dictionary->forAllTextures([&](const mv2::scene::TexturePtr& texture) {
        dictionary->remove(*texture);
        return true;
    });
}

// With keepCamera only the 2D layer goes, so the camera can serve the next start on the same
// device. The rest is released either way.
void EngineImplementation::releaseStartResources(bool keepCamera) {
    if (keepCamera) {
        if (camera) camera->layer2D.reset();
    } else {
        camera.reset();
    }
    releaseDictionaryTextures();
    if (previousReadCallback_) {
        mv2::scene::setTextureReadCallback(*previousReadCallback_);
        // Emptying this is what lets the next start install the reader again.
        previousReadCallback_.reset();
    }
    fileSystems_.UninstallDefault();
}

// With false it undoes a start and leaves the engine open for another; with true it also closes
// and terminates it. Each flag is cleared along with its stage, so a repeated call finds nothing
// to undo.
void EngineImplementation::Stop(bool terminate) {
    if (engineStarted) {
        // The camera and textures are let go while the device still exists, before the engine
        // stops.
        releaseStartResources(false);
        engine_->stop();
        d3dDevice = nullptr;
        direct3D = nullptr;
        engineStarted = false;
    }
    if (terminate && engineInitialized) {
        // A camera made on an engine whose resources failed goes with the device.
        camera.reset();
        if (engineOpened) {
            engine_->close();
            engineOpened = false;
        }
        engine_->term();
        engineInitialized = false;
        d3dDevice = nullptr;
        direct3D = nullptr;
    }
}

// Unlike Stop, this leaves engineStarted and the device pointers set, so the engine keeps running
// without its resources until StartOnCurrentDevice installs them again.
void EngineImplementation::ReleaseResources() {
    if (engineStarted) releaseStartResources(true);
}

// Gives null when no usable adapter has this ordinal. The list belongs to this object and is freed
// by the next listing, so the pointer must not be kept across one.
const std::vector<std::string>* EngineImplementation::GetVideoResolutions(int usableAdapter) const {
    const std::optional<int> adapter = usableAdapterIndex(usableAdapter);
    if (!adapter || *adapter >= kMaxAdapters) return nullptr;
    return videoModes[static_cast<std::size_t>(*adapter)].get();
}

void EngineImplementation::ResizeToWindow(int topBorder, int bottomBorder) {
    mv2::window::Rect client;
    if (!mv2::window::getClientRect(window, client)) return;
    width = client.width();
    height = client.height();
    // A window with no height, as when minimised, keeps the last ratio instead of dividing by
    // zero.
    if (height > 0) aspectRatio = static_cast<float>(width) / static_cast<float>(height);
    const mv2::gpu::Rect whole{0, 0, width, height};
    if (camera) camera->ResizeRwCamera(&whole, topBorder, bottomBorder);
}

void EngineImplementation::ResizeCamera(int topBorder, int bottomBorder) {
    if (aspectRatio == 0 && height > 0) aspectRatio = static_cast<float>(width) / static_cast<float>(height);
    if (!camera) return;
    // With a 2D layer a positive border only says that one is wanted; its size becomes three and a
    // half line steps, so a step of 20 gives 70 whatever was passed.
    if (camera->layer2D && bottomBorder > 0) bottomBorder = static_cast<int>(camera->layer2D->lineStep * 3.5f);
    camera->ResizeRwCamera(nullptr, topBorder, bottomBorder);
}

bool EngineImplementation::PrepCamera(mv2::scene::RGBA clearColour) {
    if (!camera) return false;
    const bool began = camera->PrepCamera(clearColour);
    // Copied after the camera's call so that the flag describes this frame.
    cameraFrameFlag = camera->stackOverflowCaught;
    return began;
}

// Either pointer may be null. Without a layer the scales are 0, so a caller must check before
// dividing by them.
void EngineImplementation::GetRW2DScales(float* x, float* y) const {
    const EI2D* layer = camera ? camera->layer2D.get() : nullptr;
    if (x) *x = layer ? layer->scaleX : 0;
    if (y) *y = layer ? layer->scaleY : 0;
}

mv2::ui2d::FontPtr* EngineImplementation::GetRWFonts(int* count) {
    EI2D* layer = camera ? camera->layer2D.get() : nullptr;
    if (!layer) {
        if (count) *count = 0;
        return nullptr;
    }
    return layer->GetFonts(count);
}
