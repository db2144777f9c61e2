#pragma once

#include "platform/menuhost/dirty_area.h"
#include "platform/menuhost/draw_changes.h"
#include "platform/menuhost/flash_control.h"
#include "platform/menuhost/menu_movie.h"
#include "platform/menuhost/movie_raster.h"

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>

struct ImGuiContext;

namespace mv2::gpu {
class Camera;
}

namespace mv2::menuhost {

// One menu movie over the 3D view. The control owns a Dear ImGui context that its
// movie draws into; the window messages injected into it become that context's
// input, the movie's picture is drawn into a texture of the control's size where
// it changed, and the texture is laid over the frame of the camera it is attached
// to. Calls between the program and the movie are ExternalInterface XML.
//
// Drawing needs the GL context of the camera to be current: attaching, every
// update, the overlay and releasing the surfaces. User-interface thread only.
class RWFlashControl final : public IFlashControl {
public:
    // With a camera the control is attached at once (AttachToCamera).
    RWFlashControl(HikariManager& manager, std::string name, gpu::Camera* camera, int width, int height,
                   Position position);
    ~RWFlashControl() override;
    RWFlashControl(const RWFlashControl&) = delete;
    RWFlashControl& operator=(const RWFlashControl&) = delete;

    // Makes the control's picture and overlay for the camera: a width or height of 0
    // takes the camera raster's. True at once while attached at that size; false
    // when the picture cannot be made (the control then draws nothing).
    bool AttachToCamera(gpu::Camera* camera, int width, int height, Position position);
    // Lets go of the picture and the overlay and detaches from the camera (before
    // the engine lets go of its device).
    void ReleaseSurfaces();
    // Lays the picture over the frame being drawn, while visible and attached.
    void DrawOverlay();
    bool attached() const { return camera_ != nullptr; }
    // The picture as drawn (rows from the top, RGBA); empty while detached.
    std::vector<uint8_t> readPicture() const { return raster_.readPixels(); }
    const DirtyArea& dirtyArea() const { return dirty_; }
    // The area the last update drew again; none when nothing had changed.
    const std::optional<DirtyArea::Rect>& lastDrawnArea() const { return lastDrawn_; }
    bool hasMovie() const { return movie_ != nullptr; }

    // The item settings the program keeps on the control; the shift moves an in-game
    // item with the 3D view (none after an attachment).
    bool clickable = true;
    int verticalShift = 0;
    bool shifted = false;

    // ---- IFlashControl ----
    int toLocalX(int x) const override;
    int toLocalY(int y) const override;
    bool isPointOver(int x, int y) const override;
    void invalidateTotally() override;
    bool forwardWindowMessage(unsigned message, uintptr_t wParam, intptr_t lParam) override;
    std::optional<std::string> handleFlashCall(std::string_view request) override;
    void update(bool advance) override;
    bool load(const std::string& fileName, HikariManager& manager) override;
    void play() override { playing_ = true; }
    void stop() override { playing_ = false; }
    void rewind() override { seconds_ = 0; }
    void setTransparent(bool transparent, bool alphaOption) override;
    void setQuality(short quality) override;
    void storeFlag(bool flag) override { storedFlag_ = flag; }
    const std::string& getName() const override { return name_; }
    void bind(const std::string& name, FlashCallDelegate delegate) override;
    void unbind(const std::string& name) override;
    FlashValue callFunction(const std::string& name, const FlashArguments& arguments) override;
    void hide() override { visible_ = false; }
    void show() override { visible_ = true; }
    bool getVisibility() const override { return visible_; }
    void focus() override;
    void move(int dx, int dy) override;
    void getExtent(short& width, short& height) const override;
    void getUVScale(float& u, float& v) const override;
    bool injectMouseMove(int x, int y) override;
    bool injectMouseDown(int x, int y) override;
    bool injectMouseUp(int x, int y) override;
    bool injectMouseWheel(int delta) override;

    bool transparent() const { return transparent_; }
    bool alphaOption() const { return alphaOption_; }
    bool storedFlag() const { return storedFlag_; }
    short quality() const { return quality_; }

private:
    struct WindowMessage {
        unsigned message;
        uintptr_t wParam;
        intptr_t lParam;
    };
    struct Overlay {
        int x = 0, y = 0, width = 0, height = 0;
    };
    // Applies queued messages up to the first button or key change, which needs a frame of its own.
    void applyInput();
    void frame(float deltaTime);
    void drawChanges();
    bool overMovie(int x, int y) const;

    HikariManager& manager_;
    std::string name_;
    int width_, height_;
    ImGuiContext* imgui_ = nullptr;
    bool rendererStarted_ = false;
    std::unique_ptr<MenuMovie> movie_;
    std::map<std::string, FlashCallDelegate> callbacks_;
    std::deque<WindowMessage> pending_;

    gpu::Camera* camera_ = nullptr;
    std::optional<Overlay> overlay_;
    MovieRaster raster_;
    DirtyArea dirty_;
    DrawChanges changes_;
    bool firstFrame_ = true;
    std::optional<DirtyArea::Rect> lastDrawn_;

    bool visible_ = true, transparent_ = false, alphaOption_ = false, storedFlag_ = true, playing_ = true;
    short quality_ = 2;
    double seconds_ = 0;
    uint64_t lastUpdate_ = 0;
};

}  // namespace mv2::menuhost
