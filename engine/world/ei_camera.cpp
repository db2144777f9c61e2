/*
 * Makes pairs of cameras with their rasters and carries a frame from the clear to the screen. Add
 * appends a node to the list owned by nodes_ and makes it current; the frame methods work through
 * that pointer, so Add comes first. The second camera starts without rasters and gets views into
 * the main camera's from ResizeRwCamera. PrepCamera clears the main raster and begins the render
 * camera, the scene is drawn, and FinalizeCamera moves to the main camera for the 2D drawing, ends
 * it and shows its raster.
 */
#include "engine/world/ei_camera.h"

#include "engine/core/debug_log.h"
#include "engine/core/debug_output.h"
#include "engine/core/mv2_game.h"
#include "engine/world/device_file_systems.h"
#include "engine/world/ei2d.h"
#include "engine/world/engine_services.h"
#include "engine/world/render_engine.h"
#include "engine/world/screenshot_name.h"
#include "platform/scene/fs_manager.h"

#include <cstdio>

namespace {

// The host program's drawing over the frame (its menus), into the camera's raster
// before the frame is shown.
void drawHostOverlay() {
    MV2Game* engine = MV2Game::GetInstance();
    if (engine && engine->PostRenderSceneCallback) engine->PostRenderSceneCallback(engine->PostRenderSceneUserData());
}

using mv2::gpu::Camera;
using mv2::gpu::Raster;
using mv2::gpu::RasterType;

constexpr const char* kSourcePath = ".\\ClassBuilder\\EICamera";
void logCamera(const char* text, int line) { WriteDebugLog(text, kSourcePath, line, false, 0, true); }

// The size of the main camera's raster when a camera was first resized, kept for the
// life of the process.
struct FirstRasterSize {
    // `known` lets only the first resize record a size; the destructor clears the record, so a
    // camera made later records again.
    bool known = false;
    int width = 0, height = 0;
} firstRasterSize;

mv2::world::RenderEngine* engine() { return mv2::world::RenderEngine::current(); }

bool kardosaMode() {
    const _GlobalDataStruct* global = MV2Game::GetGlobalData();
    return global && global->KardosaMode;
}

// A camera on a frame of its own, with a colour and a depth raster of the size (none
// yet for a camera of no size, which is given sub-rasters later). Null when the
// rasters cannot be made.
std::unique_ptr<Camera> createRwCamera(int width, int height, std::unique_ptr<mv2::scene::Frame>& frame) {
    auto camera = Camera::create();
    // The camera gets a bare pointer to the frame, which the caller owns through the reference, so
    // the frame must outlive the camera's use of it.
    frame = mv2::scene::Frame::create();
    camera->setFrame(frame.get());
    if (width > 0 && height > 0) {
        mv2::gpu::RasterOptions options;
        options.samples = engine() ? engine()->multiSamplingLevels() : 1;
        camera->raster = Raster::create(width, height, RasterType::Camera, options);
        camera->zRaster = Raster::create(width, height, RasterType::ZBuffer, options);
        if (!camera->raster || !camera->zRaster) {
            EICamera::DestroyRwCamera(camera, frame);
            return nullptr;
        }
    }
    return camera;
}

}  // namespace

EICamera::EICamera() {
    if (mv2::world::RenderEngine* e = engine()) fullScreen = e->fullScreen();
}

EICamera::~EICamera() {
    // The layer holds a pointer to the main camera, so it goes before the nodes. `current` and
    // `first` point into the list and must not outlive it.
    layer2D.reset();
    current = first = nullptr;
    nodes_.reset();
    firstRasterSize = {};
}

void EICamera::DestroyRwCamera(std::unique_ptr<Camera>& camera, std::unique_ptr<mv2::scene::Frame>& frame) {
    if (camera) {
        // The camera is detached from world and frame before anything is freed. A null camera is
        // accepted, and the frame is still dropped.
        camera->setWorld(nullptr);
        camera->setFrame(nullptr);
        camera->raster.reset();
        camera->zRaster.reset();
        camera.reset();
    }
    frame.reset();
}

bool EICamera::Add(int w, int h, float aspect, HudLines* lines, int /*unused*/, bool noLayer2D) {
    auto node = std::make_unique<EICameraNode>();
    EICameraNode* added = node.get();
    int index = 0;
    if (!nodes_) {
        nodes_ = std::move(node);
    } else {
        EICameraNode* last = nodes_.get();
        // `index` counts along with the walk: with two nodes in the list the loop steps once and
        // ends at index 2, the new node's number counted from 0.
        for (index = 1; last->next; ++index) last = last->next.get();
        last->next = std::move(node);
    }
    first = nodes_.get();
    current = added;
    currentIndex = index;
    lines_ = lines;

    added->mainCamera = createRwCamera(w, h, added->mainFrame);
    // A size of 0 gives a camera without rasters. It is the render camera from here on all the
    // same, so the clip planes below go to it and not to the main camera.
    added->secondCamera = createRwCamera(0, 0, added->secondFrame);
    logCamera("EICamera::Add() 1. after CreateRwCamera()", __LINE__);
    if (Camera* render = added->renderCamera()) {
        render->farClip = 500;
        render->nearClip = 0.1f;
    }
    added->aspect = aspect != 0 ? aspect : static_cast<float>(w) / static_cast<float>(h);
    if (added->mainCamera) {
        // Both branches keep x over y equal to the aspect; at scale 1 an aspect of 1.6 gives 0.8
        // by 0.5.
        if (viewWindowScale == 1.0f)
            added->mainCamera->setViewWindow(added->aspect * 0.5f, 0.5f);
        else
            added->mainCamera->setViewWindow(added->aspect * viewWindowScale, viewWindowScale);
    }
    logCamera("EICamera::Add() 2. after RwCameraSetViewWindow()", __LINE__);
    // A layer that could not be made is no failure here: ResizeRwCamera tries again while layer2D
    // is null.
    if (!noLayer2D) makeLayer2D(*added, lines);
    return true;
}

bool EICamera::makeLayer2D(EICameraNode& node, HudLines* lines) {
    layer2D = EI2D::Create(node.mainCamera.get(), node.aspect, lines);
    return layer2D != nullptr;
}

void EICamera::ResizeRwCamera(const mv2::gpu::Rect* given, int top, int bottom) {
    EICameraNode* node = current;
    if (!node || !node->mainCamera || !node->mainCamera->raster) return;
    Camera& main = *node->mainCamera;
    // Zero marks the sizes as stale, and the next PrepCamera fills them from the new rasters.
    node->viewWidth = node->viewHeight = 0;
    if (!firstRasterSize.known) firstRasterSize = {true, main.raster->width(), main.raster->height()};

    mv2::gpu::Rect rect = given ? *given : mv2::gpu::Rect{0, 0, main.raster->width(), main.raster->height()};
    if (mv2::world::RenderEngine* e = engine(); e && e->fullScreen()) {
        const mv2::gpu::VideoMode mode = e->currentVideoModeInfo();
        rect = {0, 0, mode.width, mode.height};
        char text[128];
        std::snprintf(text, sizeof text, "EICamera::ResizeRwCamera( () video mode dimensions w:%d, h:%d\n", mode.width,
                      mode.height);
        mv2::core::OutputDebugText(text);
    }
    // An empty rectangle leaves the rasters and the view window as they are, which also keeps zero
    // out of the divisions below.
    if (rect.w > 0 && rect.h > 0) {
        // New storage only for a new size: a raster resized in place loses its pixels.
        if (main.raster->width() != rect.w || main.raster->height() != rect.h) {
            main.raster->resize(rect.w, rect.h);
            if (main.zRaster) main.zRaster->resize(rect.w, rect.h);
        }
        const float s = viewWindowScale, vx = main.viewWindowX, vy = main.viewWindowY;
        const float w = static_cast<float>(rect.w), h = static_cast<float>(rect.h);
        // The longer side is derived from the shorter so that pixels stay square. With s = 1, 1600
        // by 800 and vy 0.5 give 1600 * 0.5 / 800 = 1.0 by 0.5; 600 by 800 and vx 0.6 give 0.6 by
        // 0.8.
        const float nx = rect.w > rect.h ? w * vy * s / h : s * vx;
        const float ny = rect.w > rect.h ? s * vy : h * vx * s / w;
        if (nx != vx || ny != vy) {
            main.setViewWindow(nx, ny);
            logCamera("EICamera::ResizeRwCamera() 5. after RwCameraSetViewWindow()", __LINE__);
        }
    }
    if (top >= 0) topBorder = top;
    if (bottom >= 0) bottomBorder = bottom;
    // Comes after the steps above because it reads the main camera's new rasters and view window
    // and the new borders.
    if (node->secondCamera) placeSecondCamera(*node, rect);

    if (!layer2D) {
        if (!mv2::world::DefaultFileSystemInstalled() || !makeLayer2D(*node, lines_)) return;
    }
    // SelectNode may have changed the current node since the layer was made, so the layer is
    // pointed at this node's camera again.
    layer2D->camera = node->mainCamera.get();
    layer2D->canvas().setIdentity();
    logCamera("EICamera::ResizeRwCamera() after resetting 2D stuff", __LINE__);
    layer2D->Resize(top, bottom, node->mainCamera.get());
}

void EICamera::placeSecondCamera(EICameraNode& node, const mv2::gpu::Rect& rect) {
    Camera& main = *node.mainCamera;
    Camera& second = *node.secondCamera;
    // The height left for the 3D view: 900 with borders of 100 and 200 leaves 600.
    const int band = rect.h - topBorder - bottomBorder;
    mv2::gpu::Rect view{rect.x, topBorder, rect.w, band};
    // The exhibit panels take the right of the screen; the 3D view keeps the left part.
    if (kardosaMode() && topBorder > 0)
        view = {9 * rect.w / 200, topBorder, 249 * rect.w / 400 - 9 * rect.w / 200, band};
    // Same rule as for the main camera, starting from its view window: a band of 1600 by 600 with
    // viewWindowY 0.5 gives about 1.33 by 0.5.
    if (view.w > view.h)
        second.setViewWindow(static_cast<float>(view.w) * main.viewWindowY / static_cast<float>(view.h),
                             main.viewWindowY);
    else if (view.w > 0)
        second.setViewWindow(main.viewWindowX,
                             static_cast<float>(view.h) * main.viewWindowX / static_cast<float>(view.w));
    // Sub-rasters are views into the main camera's storage, so they are made anew after a resize,
    // and what the second camera draws lands in the raster that is shown.
    second.raster = Raster::createSubRaster(main.raster, view);
    second.zRaster = main.zRaster ? Raster::createSubRaster(main.zRaster, view) : nullptr;
}

bool EICamera::SelectNode(int index) {
    EICameraNode* node = first;
    // An index past the end runs the pointer to null; the first node then becomes current and the
    // result is false.
    for (int i = 0; node && i < index; ++i) node = node->next.get();
    if (node) {
        current = node;
        currentIndex = index;
        return true;
    }
    current = first;
    currentIndex = 0;
    return false;
}

mv2::scene::Frame* EICamera::renderFrame() const {
    Camera* render = GetRwCamera();
    return render ? render->frame() : nullptr;
}

mv2::scene::Matrix EICamera::GetCameraMatrix() const {
    const mv2::scene::Frame* frame = renderFrame();
    return frame ? frame->matrix() : mv2::scene::Matrix::identity();
}

mv2::scene::V3d EICamera::GetCameraPosition() const { return GetCameraMatrix().pos; }

void EICamera::StartLookBack(bool on) {
    lookBack = on;
    // The swing starts from the orbit angle, which is used up here. From 90 degrees
    // UpdateRiderViewCamera turns on to 180 when `on` is true and back to 0 when it is false.
    swingAngle = orbitAngle;
    orbitAngle = 0;
    orbiting = orbitHeld = false;
}

// ---- frames ----

bool EICamera::PrepCamera(mv2::scene::RGBA colour) {
    Camera* render = GetRwCamera();
    if (!render) return false;
    if (mv2::scene::Frame* frame = render->frame()) {
        savedFrame = frame->matrix();
        frame->updateObjects();
    }
    const EIEngineServices* services = EIEngineServices::Get();
    // The main camera is cleared, not the render camera, so the bands are wiped too. Once the
    // interface has ended nothing is cleared, and FinalizeCamera does not show the raster either.
    if (current->mainCamera && !(services && services->InterfaceEnded()))
        current->mainCamera->clear(colour, mv2::gpu::clear_flag::Image | mv2::gpu::clear_flag::Z);
    const bool began = render->beginUpdate();
    if (render->raster) {
        if (current->viewWidth == 0) current->viewWidth = static_cast<float>(render->raster->width());
        if (current->viewHeight == 0)
            current->viewHeight = static_cast<float>(topBorder + bottomBorder + render->raster->height());
    }
    return began;
}

void EICamera::sampleArenaStatistics() {
    const _GameStruct* game = MV2Game::GetGameData();
    if (!game || !game->DebugDisplay || !sampleArena || !engine()) return;
    const mv2::world::ResourceArena arena = engine()->resourceArena();
    arenaUsage = static_cast<int>(arena.usage);
    arenaSize = static_cast<int>(arena.size);
}

void EICamera::ShowRaster(mv2::window::HWND /*window*/, bool waitVSync) {
    sampleArenaStatistics();
    mv2::gpu::Device* device = engine() ? engine()->device() : nullptr;
    Camera* main = GetMainRwCamera();
    if (!device || !main || !main->raster) return;
    // The wait for vertical sync counts only in full screen; in a window the request is dropped.
    device->showRaster(*main->raster, fullScreen && waitVSync);
}

void EICamera::drawDebugAxes(Camera& camera) {
    mv2::gpu::Device* device = engine() ? engine()->device() : nullptr;
    const mv2::scene::Frame* frame = camera.frame();
    if (!device || !frame) return;
    // A marker 3 feet ahead of the camera and a foot below it: +y green, +x red, +z blue.
    const mv2::scene::Matrix& m = frame->ltm();
    const mv2::scene::V3d o = m.pos + m.at * 3.0f - m.up * 1.0f;
    const float l = 0.25f;
    // The lines run along the world axes from a point that moves with the camera, so the marker
    // shows which way the view is turned.
    const mv2::gpu::Im3DVertex lines[] = {
        {o, {0, 255, 0, 255}}, {o + mv2::scene::V3d{0, l, 0}, {0, 255, 0, 255}},
        {o, {255, 0, 0, 255}}, {o + mv2::scene::V3d{l, 0, 0}, {255, 0, 0, 255}},
        {o, {0, 0, 255, 255}}, {o + mv2::scene::V3d{0, 0, l}, {0, 0, 255, 255}},
    };
    device->immediate().render3D(mv2::gpu::PrimitiveType::LineList, lines);
}

bool EICamera::FinalizeCamera(mv2::window::HWND window, float speed, EITerrain* terrain,
                              const int32_t* trainingEffect) {
    // Expects the render camera still begun by PrepCamera; both paths below end it.
    Camera* render = GetRwCamera();
    if (!render) return false;
    _GameStruct* game = MV2Game::GetGameData();
    EIEngineServices* services = EIEngineServices::Get();
    const bool interfaceEnded = services && services->InterfaceEnded();
    if (!game || game->Sport == -1 || interfaceEnded) {
        drawHostOverlay();
        render->endUpdate();
        if (!interfaceEnded) ShowRaster(window, game && game->VSync);
        return true;
    }
    if (game->DebugDisplay) drawDebugAxes(*render);

    const bool exhibitVideo = services && services->ExhibitVideoRunning();
    float distance = game->FreeCameraDistance;
    if (exhibitVideo) {
        distance = 0;
    } else if (game->FollowedRider > 0 && services) {
        // FollowedRider counts from 1 and the sessions from 0, so rider 3 is session 2. A session
        // without a distance leaves the free camera's distance in place.
        if (const auto followed = services->RiderSessionDistance(game->FollowedRider - 1)) distance = *followed;
    }

    Camera* main = current->mainCamera ? current->mainCamera.get() : render;
    // The 2D drawing covers the whole raster, the bands included.
    if (main != render) {
        // One camera is ended before the other begins; only `main` is open afterwards, so the end
        // below is called on it.
        render->endUpdate();
        main->beginUpdate();
    }
    if (game->HUDMode != 2 && layer2D && services) {
        if (terrain) {
            services->RenderCourseMap(*terrain);
            if (game->HUDMode == 1 || kardosaMode()) services->DrawProfileMarkers(*layer2D);
        }
        services->DrawRiderTags(*layer2D, *render);
        const float grade = game->CurrentGrade, altitude = static_cast<float>(game->Altitude);
        // In the exhibit layout the display draws the exhibit screens as its first step,
        // with the companion video over it or without.
        if (exhibitVideo) layer2D->Set2DRenderStates();
        services->DrawHud(*layer2D, speed, distance, grade, altitude, trainingEffect);
        if (exhibitVideo) services->RenderExhibitVideo();
    }
    drawHostOverlay();
    main->endUpdate();
    ShowRaster(window, game->VSync);
    // Taken after the frame has ended, so the pixels read back include the display and the host's
    // drawing.
    if (game->ScreenshotRequest) saveScreenshot();
    return true;
}

void EICamera::saveScreenshot() {
    _GameStruct* game = MV2Game::GetGameData();
    // The whole frame as the rider sees it: the 3D band and the display around it.
    Camera* main = GetMainRwCamera();
    // Cleared before anything can fail, so a failed screenshot is not tried again on the following
    // frames.
    game->ScreenshotRequest = false;
    const std::optional<std::string> name = mv2::world::NextScreenshotName(game->CourseFolder, game->CourseFileName);
    const auto image = main && main->raster ? main->raster->readPixels() : nullptr;
    if (!name || !image) return;
    EIEngineServices* services = EIEngineServices::Get();
    // The terrain's memory file system is suspended only around the write. Both outcomes must
    // reach the call that resumes it, so no early return belongs in between.
    if (services) services->SuspendTerrainMemFileSystem(true);
    if (!mv2::scene::writeImage(*image, *name))
        logCamera(("EICamera: the screenshot " + *name + " was not written").c_str(), __LINE__);
    if (services) services->SuspendTerrainMemFileSystem(false);
}

void EICamera::DisplayLoadingScreenStatus(int percent, const char* text, EIOverlay* overlay, mv2::scene::RGBA colour,
                                          mv2::window::HWND /*window*/) {
    if (!PrepCamera(colour)) return;
    if (overlay) overlay->Render();
    // From 200 percent up, and in the exhibit layout, the overlay is drawn without the status.
    if (layer2D && percent < 200 && !kardosaMode()) layer2D->DrawLoadingScreenStatus(percent, text);
    GetRwCamera()->endUpdate();
    if (current->secondCamera && current->mainCamera) {
        current->mainCamera->beginUpdate();
        current->mainCamera->endUpdate();
    }
    sampleArenaStatistics();
    mv2::gpu::Device* device = engine() ? engine()->device() : nullptr;
    if (device && current->mainCamera && current->mainCamera->raster)
        device->showRaster(*current->mainCamera->raster, false);
}

bool EICamera::DrawBackdropBand(float bandHeight, float bandLength) {
    // With a top border nothing is drawn, and that counts as success.
    if (topBorder > 0) return true;
    if (!layer2D || !layer2D->brush || !current) return false;
    mv2::ui2d::Canvas& canvas = layer2D->canvas();
    if (current->viewWidth > 0 && current->viewHeight > 0)
        canvas.setMetric(0, 0, current->viewWidth, current->viewHeight);
    layer2D->brush->setRGBA({0, 0, 0, 127});
    // The line runs along the middle of the band with a margin of 10: a view 900 high and a band
    // of 100 give 900 - 60 = 840.
    const float y = current->viewHeight - (bandHeight / 2 + 10);
    mv2::ui2d::Path band;
    band.moveTo(0, y);
    band.lineTo(bandLength + 20, y);
    layer2D->brush->width = (bandLength + 20) / 2;
    canvas.stroke(band, *layer2D->brush);
    return true;
}
