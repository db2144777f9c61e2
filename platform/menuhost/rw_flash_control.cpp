/*
 * Turns window messages into the input of a private Dear ImGui context, runs the movie's frames in
 * it and redraws the changed part of the picture into a texture. Injected messages wait in
 * pending_ until update(), which alternates applyInput() and frame() and then calls drawChanges();
 * DrawOverlay() later lays the texture over the camera's frame without redrawing it. Reasons to
 * redraw meet in dirty_: changes found between frames, and whole invalidations after loading,
 * attaching or a change of settings. Calls from the movie come in through the callback given in
 * load() and end in handleFlashCall().
 */
#include "platform/menuhost/rw_flash_control.h"

#include "platform/gpu/camera.h"
#include "platform/menuhost/external_interface.h"
#include "platform/menuhost/hikari_manager.h"
#include "platform/window/messages.h"
#include "platform/window/virtual_keys.h"

#include <imgui.h>
#include <imgui_impl_opengl3.h>

#include <algorithm>

namespace mv2::menuhost {

namespace {

using namespace mv2::window;

// Given to the log with the missing-movie message; the control test compares both exactly. The
// line is a fixed number rather than __LINE__, so it stays 335 when code moves.
constexpr const char* kSource = ".\\src\\RWFlashControl";
constexpr int kMissingMovieLine = 335;
// Frames one update runs at most to take the input queued since the last.
constexpr int kMaxFramesPerUpdate = 64;

// The keys a movie reads: its navigation, editing and confirming keys.
constexpr std::pair<ImGuiKey, int> kKeyMap[] = {
    {ImGuiKey_Tab, VK_TAB},
    {ImGuiKey_LeftArrow, VK_LEFT},
    {ImGuiKey_RightArrow, VK_RIGHT},
    {ImGuiKey_UpArrow, VK_UP},
    {ImGuiKey_DownArrow, VK_DOWN},
    {ImGuiKey_PageUp, VK_PRIOR},
    {ImGuiKey_PageDown, VK_NEXT},
    {ImGuiKey_Home, VK_HOME},
    {ImGuiKey_End, VK_END},
    {ImGuiKey_Insert, VK_INSERT},
    {ImGuiKey_Delete, VK_DELETE},
    {ImGuiKey_Backspace, VK_BACK},
    {ImGuiKey_Space, VK_SPACE},
    {ImGuiKey_Enter, VK_RETURN},
    {ImGuiKey_Escape, VK_ESCAPE},
    {ImGuiKey_A, 'A'},
    {ImGuiKey_C, 'C'},
    {ImGuiKey_V, 'V'},
    {ImGuiKey_X, 'X'},
    {ImGuiKey_Y, 'Y'},
    {ImGuiKey_Z, 'Z'},
};

// The control's ImGui context for a scope; the one current before is put back.
class ImGuiScope {
public:
    explicit ImGuiScope(ImGuiContext* context) : before_(ImGui::GetCurrentContext()) {
        ImGui::SetCurrentContext(context);
    }
    ~ImGuiScope() { ImGui::SetCurrentContext(before_); }
    ImGuiScope(const ImGuiScope&) = delete;
    ImGuiScope& operator=(const ImGuiScope&) = delete;

private:
    ImGuiContext* before_;
};

// The cast to int16_t brings back the sign, since a point left of or above the control is
// negative: pointParam(-5, 10) packs 0x000AFFFB, from which lowWord gives -5 and highWord 10.
int16_t lowWord(intptr_t value) { return static_cast<int16_t>(value & 0xFFFF); }
int16_t highWord(intptr_t value) { return static_cast<int16_t>((value >> 16) & 0xFFFF); }
intptr_t pointParam(int x, int y) { return intptr_t((uint32_t(uint16_t(y)) << 16) | uint16_t(x)); }

bool isMouseMessage(unsigned message) {
    return message == WM_MOUSEMOVE || message == WM_LBUTTONDOWN || message == WM_LBUTTONUP;
}
bool isKeyMessage(unsigned message) { return message == WM_KEYDOWN || message == WM_KEYUP || message == WM_CHAR; }

}  // namespace

RWFlashControl::RWFlashControl(HikariManager& manager, std::string name, gpu::Camera* camera, int width, int height,
                               Position position)
    : manager_(manager), name_(std::move(name)), width_(width), height_(height), dirty_(width, height) {
    imgui_ = ImGui::CreateContext();
    ImGuiScope scope(imgui_);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    // ImGui looks a key up in KeysDown through this map. Storing virtual-key codes lets
    // applyInput() index KeysDown with wParam directly.
    for (const auto& [key, virtualKey] : kKeyMap) io.KeyMap[key] = virtualKey;
    lastUpdate_ = manager_.clock().microseconds();
    if (camera) AttachToCamera(camera, width, height, position);
}

RWFlashControl::~RWFlashControl() {
    // The order matters: shutting down the renderer needs the ImGui context, so the context goes
    // last. With the callbacks cleared first, a call the movie makes while it is destroyed finds
    // nothing bound.
    ReleaseSurfaces();
    callbacks_.clear();
    movie_.reset();
    ImGui::DestroyContext(imgui_);
}

bool RWFlashControl::AttachToCamera(gpu::Camera* camera, int width, int height, Position position) {
    if (!camera) return false;
    if (width == 0 && camera->raster) width = camera->raster->width();
    if (height == 0 && camera->raster) height = camera->raster->height();
    if (camera_) {
        // A new size (the window was resized) needs a new picture.
        if (overlay_ && overlay_->width == width && overlay_->height == height && overlay_->x == position.x &&
            overlay_->y == position.y)
            return true;
        ReleaseSurfaces();
    }
    camera_ = camera;
    width_ = width;
    height_ = height;
    dirty_.resize(width, height);
    overlay_ = Overlay{position.x, position.y, width, height};
    verticalShift = 0;
    shifted = false;
    // On failure the camera and overlay stay set, but update() and DrawOverlay() both test
    // raster_.exists() and draw nothing.
    if (!raster_.create(width, height)) return false;
    {
        ImGuiScope scope(imgui_);
        rendererStarted_ = ImGui_ImplOpenGL3_Init("#version 330 core");
    }
    changes_.forget();
    firstFrame_ = true;
    invalidateTotally();
    return true;
}

void RWFlashControl::ReleaseSurfaces() {
    if (rendererStarted_) {
        ImGuiScope scope(imgui_);
        ImGui_ImplOpenGL3_Shutdown();
        rendererStarted_ = false;
    }
    raster_.release();
    overlay_.reset();
    camera_ = nullptr;
}

void RWFlashControl::DrawOverlay() {
    if (visible_ && overlay_ && raster_.exists()) raster_.drawOverlay(overlay_->x, overlay_->y);
}

int RWFlashControl::toLocalX(int x) const { return overlay_ ? x - overlay_->x : 0; }
int RWFlashControl::toLocalY(int y) const { return overlay_ ? y - overlay_->y : 0; }

// Both edges count: a control 160 wide at x = 100 covers 100 to 260, end included. It must be
// visible and attached, but need not have a movie.
bool RWFlashControl::isPointOver(int x, int y) const {
    return camera_ && overlay_ && visible_ && x >= overlay_->x && x <= overlay_->x + overlay_->width &&
           y >= overlay_->y && y <= overlay_->y + overlay_->height;
}

void RWFlashControl::invalidateTotally() { dirty_.invalidateTotally(); }

bool RWFlashControl::overMovie(int x, int y) const { return movie_ && visible_ && movie_->isPointOver(x, y); }

bool RWFlashControl::forwardWindowMessage(unsigned message, uintptr_t wParam, intptr_t lParam) {
    if (isMouseMessage(message)) {
        // Queued even when the point is off the movie, since ImGui has to see the pointer leave a
        // button to end its hover. The return value tells separately whether the movie lies there.
        pending_.push_back({message, wParam, lParam});
        return overMovie(lowWord(lParam), highWord(lParam));
    }
    if (isKeyMessage(message)) {
        pending_.push_back({message, wParam, lParam});
        return movie_ && visible_;
    }
    return false;
}

std::optional<std::string> RWFlashControl::handleFlashCall(std::string_view text) {
    const std::optional<FlashRequest> request = ReadRequest(text);
    if (!request) {
        manager_.log("Refused a call of the menu movie '" + name_ + "' that does not read: " + std::string(text),
                     kSource, __LINE__);
        return std::nullopt;
    }
    const auto bound = callbacks_.find(request->name);
    if (bound == callbacks_.end()) return std::nullopt;
    // The delegate may unbind itself: it runs from a copy.
    const FlashCallDelegate delegate = bound->second;
    return WriteValue(delegate(*this, request->arguments));
}

bool RWFlashControl::load(const std::string& fileName, HikariManager& manager) {
    const std::string path = manager.path() + fileName;
    // The library is asked by the bare file name; the path serves the log message alone. The
    // callback can hold this because the control owns the movie and cannot be copied. A failed
    // load leaves no movie, even if there was one before.
    movie_ = manager.movies().create(
        fileName, [this](std::string_view invoke) { return handleFlashCall(invoke).value_or("<null/>"); });
    if (!movie_) {
        manager.log("Could not load '" + path + "', the file was not found.", kSource, kMissingMovieLine);
        return false;
    }
    seconds_ = 0;
    firstFrame_ = true;
    changes_.forget();
    invalidateTotally();
    return true;
}

void RWFlashControl::setTransparent(bool transparent, bool alphaOption) {
    transparent_ = transparent;
    // drawChanges() clears by this flag, so transparent without the alpha option still gives
    // opaque black. The movie's draw commands do not depend on it, so comparing frames would miss
    // the switch; hence the whole invalidation.
    alphaOption_ = transparent && alphaOption;
    invalidateTotally();
}

void RWFlashControl::setQuality(short quality) {
    if (quality < 0 || quality > 5) return;
    quality_ = quality;
    // The low qualities draw without smoothing edges.
    const bool smooth = quality != 0 && quality != 4;
    ImGuiScope scope(imgui_);
    ImGuiStyle& style = ImGui::GetStyle();
    style.AntiAliasedLines = style.AntiAliasedLinesUseTex = style.AntiAliasedFill = smooth;
    invalidateTotally();
}

void RWFlashControl::bind(const std::string& name, FlashCallDelegate delegate) {
    // An empty name or delegate is ignored and leaves an earlier binding in place; a name bound
    // again takes the new delegate.
    if (!name.empty() && delegate) callbacks_[name] = std::move(delegate);
}

void RWFlashControl::unbind(const std::string& name) { callbacks_.erase(name); }

FlashValue RWFlashControl::callFunction(const std::string& name, const FlashArguments& arguments) {
    if (!movie_) return FlashValue(std::string("failed"));
    return ReadValue(movie_->callFunction(WriteInvoke(name, arguments)));
}

void RWFlashControl::focus() { manager_.focusControl(0, 0, this); }

void RWFlashControl::move(int dx, int dy) {
    // The texture does not depend on the position, so nothing is invalidated. While detached the
    // step is dropped, not remembered.
    if (!overlay_) return;
    overlay_->x += dx;
    overlay_->y += dy;
}

void RWFlashControl::getExtent(short& width, short& height) const {
    width = static_cast<short>(width_);
    height = static_cast<short>(height_);
}

void RWFlashControl::getUVScale(float& u, float& v) const {
    // The texture always has the control's size.
    u = v = 1;
}

bool RWFlashControl::injectMouseMove(int x, int y) { return forwardWindowMessage(WM_MOUSEMOVE, 0, pointParam(x, y)); }
bool RWFlashControl::injectMouseDown(int x, int y) { return forwardWindowMessage(WM_LBUTTONDOWN, 1, pointParam(x, y)); }
bool RWFlashControl::injectMouseUp(int x, int y) { return forwardWindowMessage(WM_LBUTTONUP, 0, pointParam(x, y)); }

bool RWFlashControl::injectMouseWheel(int delta) {
    const uintptr_t key = delta > 0 ? VK_UP : VK_DOWN;
    const intptr_t lParam = delta > 0 ? intptr_t(0xC1480001u) : intptr_t(0xC1500001u);
    // Both calls run before the results are joined; inside the || expression a taken key-down
    // would skip the key-up and leave the arrow held. A delta of 0 gives the down arrow.
    const bool down = forwardWindowMessage(WM_KEYDOWN, key, lParam);
    const bool up = forwardWindowMessage(WM_KEYUP, key, lParam);
    return down || up;
}

// Moves and characters run together into one frame, while a button or key change ends the call.
// ImGui compares held state between frames, so a press and release applied together would cancel
// out. With move, down, up queued, the first call takes move and down, the next takes up.
void RWFlashControl::applyInput() {
    ImGuiIO& io = ImGui::GetIO();
    while (!pending_.empty()) {
        const WindowMessage m = pending_.front();
        pending_.pop_front();
        switch (m.message) {
            case WM_MOUSEMOVE: io.MousePos = ImVec2(lowWord(m.lParam), highWord(m.lParam)); break;
            case WM_LBUTTONDOWN:
            case WM_LBUTTONUP:
                io.MousePos = ImVec2(lowWord(m.lParam), highWord(m.lParam));
                io.MouseDown[0] = m.message == WM_LBUTTONDOWN;
                return;
            case WM_CHAR:
                if (m.wParam >= 0x20 && m.wParam < 0x10000) io.AddInputCharacter(static_cast<unsigned>(m.wParam));
                break;
            case WM_KEYDOWN:
            case WM_KEYUP: {
                const bool down = m.message == WM_KEYDOWN;
                if (m.wParam == uintptr_t(VK_SHIFT)) io.KeyShift = down;
                if (m.wParam == uintptr_t(VK_CONTROL)) io.KeyCtrl = down;
                if (m.wParam < uintptr_t(IM_ARRAYSIZE(io.KeysDown))) io.KeysDown[m.wParam] = down;
                return;
            }
            default: break;
        }
    }
}

void RWFlashControl::frame(float deltaTime) {
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(float(width_), float(height_));
    io.DisplayFramebufferScale = ImVec2(1, 1);
    // ImGui needs a time step above zero, and the repeated frames of an update come in with 0.
    io.DeltaTime = std::max(deltaTime, 1e-4f);
    ImGui_ImplOpenGL3_NewFrame();
    ImGui::NewFrame();
    if (movie_) movie_->draw({width_, height_, seconds_});
    ImGui::Render();
    changes_.compare(*ImGui::GetDrawData(), dirty_);
}

void RWFlashControl::update(bool advance) {
    const uint64_t now = manager_.clock().microseconds();
    const float elapsed = float(double(now - lastUpdate_) / 1e6);
    // Set before the early return, so time spent hidden or detached is not added to seconds_
    // later. The clock counts microseconds: a step of 16000 gives 0.016 s.
    lastUpdate_ = now;
    if (!visible_ || !camera_ || !overlay_ || !raster_.exists() || !rendererStarted_) return;
    if (advance && playing_) seconds_ += elapsed;
    ImGuiScope scope(imgui_);
    // A new ImGui window is hidden on its first frame: the first update draws twice.
    int frames = firstFrame_ ? 2 : 1;
    firstFrame_ = false;
    // Goes on until the wanted frames are drawn and the queue is empty, at most 64 times; messages
    // left over wait for the next update. A new control without input starts with frames = 2 and
    // stops after n = 1.
    for (int n = 0; n < kMaxFramesPerUpdate && (frames > 0 || !pending_.empty()); ++n) {
        applyInput();
        frame(n == 0 && advance ? elapsed : 0);
        if (frames > 0) --frames;
        // One more frame after the input, for what it changed (hover, a pressed look).
        if (pending_.empty() && frames == 0 && n == 0) frames = 1;
    }
    drawChanges();
}

void RWFlashControl::drawChanges() {
    lastDrawn_.reset();
    if (dirty_.clean()) return;
    const DirtyArea::Rect area = dirty_.rect();
    lastDrawn_ = area;
    // drawInto() clears the area first, so whatever overlaps it must be drawn again, not just what
    // changed. GetDrawData() reads the context that update() made current and gives its last
    // frame.
    raster_.drawInto(area, alphaOption_, [&area] {
        // Only the dirty area is drawn again: every command is clipped to it.
        ImDrawData* data = ImGui::GetDrawData();
        if (!data) return;
        for (int i = 0; i < data->CmdListsCount; ++i) {
            for (ImDrawCmd& cmd : data->CmdLists[i]->CmdBuffer) {
                // Clip rectangles are in control pixels, as the framebuffer scale is 1, so the
                // area can cut them directly: x 150 to 400 against 200 to 300 leaves 200 to 300.
                // The lists are altered in place after frame() has compared them; the next frame
                // builds new ones.
                cmd.ClipRect =
                    ImVec4(std::max(cmd.ClipRect.x, float(area.left)), std::max(cmd.ClipRect.y, float(area.top)),
                           std::min(cmd.ClipRect.z, float(area.right)), std::min(cmd.ClipRect.w, float(area.bottom)));
            }
        }
        ImGui_ImplOpenGL3_RenderDrawData(data);
    });
    dirty_.markClean();
}

}  // namespace mv2::menuhost
