// The engine object's accessors of the rendering device and its camera, and the
// layouts that follow the camera's raster: the touch regions and the overlays.

#include "engine/core/mv2_game.h"
#include "engine/world/camera_control.h"
#include "engine/world/ei2d.h"
#include "engine/world/ei_camera.h"
#include "engine/world/ei_overlay.h"
#include "engine/world/engine_implementation.h"

namespace {

// Device and camera are both checked, so a null result means that either one is absent. The
// accessors that go through GetEI instead use the device without a check.
EICamera* deviceCamera() {
    EngineImplementation* device = EngineImplementation::GetInstance();
    return device ? device->camera.get() : nullptr;
}

// Deleting a null pointer does nothing, so this may run when there is no device. It takes no
// arguments so that GetEI can store it as the hook.
void deleteRenderingDevice() { delete EngineImplementation::GetInstance(); }

// The main camera's raster size, 0 x 0 without one.
std::pair<int, int> rasterSize() {
    EICamera* camera = deviceCamera();
    mv2::gpu::Camera* main = camera ? camera->GetMainRwCamera() : nullptr;
    if (!main || !main->raster) return {0, 0};
    return {main->raster->width(), main->raster->height()};
}

}  // namespace

// The hook is stored on every call, before the device is asked for, so any device obtained here
// already has its deleter in place.
EngineImplementation* MV2Game::GetEI() {
    DeleteRenderingDevice = deleteRenderingDevice;
    return EngineImplementation::Instance();
}

bool MV2Game::EnumDisplayAdaptersAndResolutions(bool terminateAfterListing, bool attachPlugins) {
    // The game data can overrule both arguments. Without game data, or with Sport at -1, plugins
    // are attached whatever the caller passed; Sport at -1 also turns off stopping after the
    // listing. Without game data the caller's terminateAfterListing stands.
    if (!GameData || GameData->Sport == -1) attachPlugins = true;
    if (GameData && GameData->Sport == -1) terminateAfterListing = false;
    return GetEI()->EnumDisplayAdaptersAndResolutions(terminateAfterListing, attachPlugins);
}

const std::vector<std::string>* MV2Game::GetDisplayAdapters() { return &GetEI()->usableAdapters; }

const std::vector<std::string>* MV2Game::GetVideoResolutions(int adapter) {
    return GetEI()->GetVideoResolutions(adapter);
}

bool MV2Game::PrepCamera(const mv2::scene::RGBA& colour) { return GetEI()->PrepCamera(colour); }

bool MV2Game::FinalizeCamera(float speed, const int32_t* statistics, void*) {
    // False also covers a device that has no camera yet. The unnamed last parameter is ignored.
    EngineImplementation* device = GetEI();
    return device->camera && device->camera->FinalizeCamera(device->window, speed, Terrain, statistics);
}

mv2::ui2d::Brush* MV2Game::Get2DBrush() {
    EICamera* camera = GetEI()->camera.get();
    return camera && camera->layer2D ? camera->layer2D->brush.get() : nullptr;
}

mv2::gpu::Camera* MV2Game::RWCamera() {
    EICamera* camera = GetEI()->camera.get();
    return camera ? camera->GetRwCamera() : nullptr;
}

int MV2Game::GetCameraHeight() {
    mv2::gpu::Camera* camera = RWCamera();
    return camera && camera->raster ? camera->raster->height() : 0;
}

int MV2Game::GetCameraWidth() {
    mv2::gpu::Camera* camera = RWCamera();
    const int width = camera && camera->raster ? camera->raster->width() : 0;
    // Reading the width can have a side effect: when it differs from the stored CameraWidth, the
    // touch regions are laid out again. Only the width is compared.
    if (width != CameraWidth) InternalGetCameraWidth();
    return width;
}

// Takes the size from the current camera's view, cut to whole pixels, and rewrites every touch
// region from it. Without a current camera the layout still runs with 0 x 0, so the old regions
// are replaced then too.
int MV2Game::InternalGetCameraWidth() {
    EICamera* camera = deviceCamera();
    const int w = camera && camera->current ? static_cast<int>(camera->current->viewWidth) : 0;
    const int h = camera && camera->current ? static_cast<int>(camera->current->viewHeight) : 0;
    CameraWidth = w;
    const auto regions = mv2::world::LayOutTouchRegions(w, h, camera ? camera->topBorder : 0);
    for (std::size_t i = 0; i < regions.size(); ++i)
        TouchRegions[i] = {regions[i].x, regions[i].y, regions[i].width, regions[i].height};
    return CameraWidth;
}

int MV2Game::GetTouchscreenRegion(mv2::window::LPARAM point) const {
    // The stored rectangles are copied back into the layout's own type for the search. Nothing is
    // laid out here, so the answer rests on the regions left by the last InternalGetCameraWidth.
    std::array<mv2::world::TouchRegion, 9> regions;
    for (std::size_t i = 0; i < regions.size(); ++i)
        regions[i] = {TouchRegions[i].x, TouchRegions[i].y, TouchRegions[i].width, TouchRegions[i].height};
    return mv2::world::FindTouchRegion(regions, mv2::window::xFromLParam(point), mv2::window::yFromLParam(point));
}

void MV2Game::GetRW2DScales(float* x, float* y) { GetEI()->GetRW2DScales(x, y); }

std::shared_ptr<mv2::ui2d::Font>* MV2Game::GetRWFonts(int* count) { return GetEI()->GetRWFonts(count); }

void MV2Game::OrientCameraViaMouse(int dx, int dy) {
    if (EICamera* camera = GetEI()->camera.get()) camera->OrientCameraViaMouse(dx, dy);
}

void MV2Game::MoveCameraViaSpeed(float mph) {
    EICamera* camera = deviceCamera();
    // Past this check the distance advances even when no map world is loaded. With mph 15 and a
    // frameDelta of 0.02 it grows by 0.02 * 15 * 1.4666667, about 0.44.
    if (!camera || !GameData) return;
    // The free camera flies at the speed; without a frame clock it stays at the start.
    GameData->FreeCameraDistance =
        FrameTimer ? GameData->FreeCameraDistance + FrameTimer->frameDelta * mph * 1.4666667f : 0.0f;
    const auto& worlds = GameData->MapWorlds;
    if (worlds.empty()) return;
    // An index outside the list gives a null world rather than an early return, so the camera is
    // still moved.
    const int current = GameData->ActiveMapIndex;
    const mv2::scene::World* world = current >= 0 && static_cast<std::size_t>(current) < worlds.size()
                                         ? worlds[std::size_t(current)].get()
                                         : nullptr;
    // Following the course, the camera rides the course world at that distance; else it flies along its view.
    camera->MoveCameraViaSpeed(mph, world, GameData->FreeCamera ? Terrain : nullptr);
}

void MV2Game::SetMVSessionWindowHandle(mv2::window::HWND window) {
    // The handle is kept in the device, where FinalizeCamera reads it. Without a device it is
    // dropped, so the device has to exist before this is called.
    if (EngineImplementation* device = EngineImplementation::GetInstance()) device->window = window;
}

void MV2Game::ResizeWindow() {
    const auto [w, h] = rasterSize();
    const EICamera* camera = deviceCamera();
    // One border, top or bottom, is enough to choose the bordered layout.
    const bool verticalBorder = camera && (camera->topBorder != 0 || camera->bottomBorder != 0);
    const mv2::world::RideOverlayLayout layout =
        mv2::world::LayOutRideOverlays(w, h, GameData ? GameData->CourseID : 0, verticalBorder);
    // The overlay's index picks its rectangle, so layout.countdown must have at least as many
    // entries as CountdownOverlays. Empty slots are skipped without shifting the others.
    for (std::size_t i = 0; i < CountdownOverlays.size(); ++i)
        if (CountdownOverlays[i]) CountdownOverlays[i]->Resize(&layout.countdown[i]);
    if (CircleLogo) CircleLogo->Resize(&layout.circleLogo);
    // The course map panel takes layout.courseMapPercent with the course world.
}
