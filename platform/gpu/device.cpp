/*
 * Brings up a rendering device on a GL context, copies finished rasters into its window and
 * switches that window between windowed and full-screen modes. Both factories set context_ first
 * and then run finishCreation, which fills the capabilities and a default mode list; a windowed
 * device afterwards replaces that list with what its display reports. currentMode_ indexes modes_
 * and links selectVideoMode to setFocus, which uses it to decide whether full screen has to be
 * left or restored.
 */
#include "platform/gpu/device.h"

#include "platform/gpu/gl.h"
#include "platform/gpu/gl_state.h"

#include <SDL2/SDL.h>

#include <algorithm>

namespace mv2::gpu {

// Needs context_ to be set already. The renderer comes before the immediate drawer, which is built
// on the renderer's textures. On false the caller drops the half-built device.
bool Device::finishCreation(std::string* error) {
    // The shadowed GL state starts afresh for this device's context.
    GlState::current().reset(context_);
    renderer_ = Renderer::create(error);
    if (!renderer_) return false;
    immediate_ = Immediate::create(renderer_->textures(), error);
    if (!immediate_) return false;
    // GLSL 3.30 does all that shader model 3 did.
    caps_.vertexShaderVersion = caps_.pixelShaderVersion = 3.0f;
    const GlLimits& limits = glLimits();
    caps_.maxAnisotropy = static_cast<int>(limits.maxAnisotropy);
    caps_.maxTextureSize = limits.maxTextureSize;
    caps_.maxSamples = limits.maxSamples;
    caps_.floatTextures = caps_.floatRenderTargets = true;
    GLint vertexUnits = 0;
    glGetIntegerv(GL_MAX_VERTEX_TEXTURE_IMAGE_UNITS, &vertexUnits);
    caps_.vertexTextureFetch = vertexUnits > 0;
    // The smaller of the driver's limit and kMaxClipPlanes, so callers never count on more planes
    // than either allows.
    caps_.maxClipPlanes = std::min(limits.maxClipDistances, kMaxClipPlanes);
    GLint attributes = 0;
    glGetIntegerv(GL_MAX_VERTEX_ATTRIBS, &attributes);
    caps_.vertexStreams = attributes >= 2 ? 2 : 1;  // what a vertex binding takes
    // Every size can be drawn into rasters; these are the sizes riders pick.
    modes_ = {{0, 0, 32, 0},
              {800, 600, 16, video_mode_flag::Exclusive},
              {640, 480, 32, video_mode_flag::Exclusive},
              {800, 600, 32, video_mode_flag::Exclusive},
              {1024, 768, 32, video_mode_flag::Exclusive},
              {1280, 720, 32, video_mode_flag::Exclusive},
              {1280, 1024, 32, video_mode_flag::Exclusive},
              {1680, 1050, 32, video_mode_flag::Exclusive},
              {1920, 1080, 32, video_mode_flag::Exclusive}};
    return true;
}

std::unique_ptr<Device> Device::createHeadless(std::string* error) {
    auto device = std::unique_ptr<Device>(new Device());
    // ownedContext_ stays empty here, so destroying the device leaves the headless context alone.
    device->context_ = GlContext::headless(error);
    if (!device->context_ || !device->finishCreation(error)) return nullptr;
    return device;
}

std::unique_ptr<Device> Device::createWindowed(const std::string& title, int width, int height, bool fullScreen,
                                               std::string* error) {
    auto device = std::unique_ptr<Device>(new Device());
    device->ownedContext_ = GlContext::createWindowed(title, width, height, fullScreen, error);
    // context_ is a plain pointer into ownedContext_; a failed creation makes it null, which the
    // next check catches.
    device->context_ = device->ownedContext_.get();
    if (!device->context_ || !device->finishCreation(error)) return nullptr;
    // Must follow finishCreation, which assigns the default list and would overwrite the display's
    // modes.
    device->listDisplayModes();
    return device;
}

void Device::listDisplayModes() {
    SDL_Window* window = context_->window();
    const int display = window ? SDL_GetWindowDisplayIndex(window) : -1;
    // Covers both a missing window and SDL failing to name the display; the default list then
    // stays.
    if (display < 0) return;
    // The window first, then the display's own full-screen modes; a display that
    // reports none (a virtual one) keeps the common sizes.
    std::vector<VideoMode> modes{{0, 0, 32, 0}};
    for (int i = 0; i < SDL_GetNumDisplayModes(display); ++i) {
        SDL_DisplayMode mode{};
        if (SDL_GetDisplayMode(display, i, &mode) != 0 || mode.w < 1 || mode.h < 1) continue;
        // Depth is reduced to the two values the mode list uses: a 15 or 16 bit format counts as
        // 16, a 24 bit one as 32.
        const int depth = SDL_BITSPERPIXEL(mode.format) <= 16 ? 16 : 32;
        const VideoMode m{mode.w, mode.h, depth, video_mode_flag::Exclusive};
        // SDL lists a size once per refresh rate; the device chooses the rate itself.
        if (std::none_of(modes.begin(), modes.end(), [&](const VideoMode& o) {
                return o.width == m.width && o.height == m.height && o.depth == m.depth && o.flags == m.flags;
            }))
            modes.push_back(m);
    }
    // The list starts with the windowed entry, so a size of 1 means the display gave no usable
    // mode. Index 0 is windowed in either list, which keeps the initial currentMode_ valid.
    if (modes.size() > 1) modes_ = std::move(modes);
}

bool Device::copyToWindow(const Raster& raster) {
    const auto [w, h] = context_->drawableSize();
    // A window without drawable area has nothing to receive the picture, and a depth raster has no
    // colour to copy.
    if (context_->isHeadless() || w == 0 || h == 0 || raster.type() == RasterType::ZBuffer) return false;
    // Rasters keep their top row first; the window's framebuffer counts from the bottom.
    const Rect& r = raster.rect();
    const unsigned source = raster.glReadFramebuffer();
    // This query returns the draw framebuffer. It is bound again after the blit so that the
    // camera's drawing can go on where it was.
    GLint drawing = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &drawing);
    const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
    // Blits obey the scissor test on the framebuffer they draw to.
    glDisable(GL_SCISSOR_TEST);  // a camera's band must not clip the copy
    glBindFramebuffer(GL_READ_FRAMEBUFFER, source);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    // The destination runs from h down to 0, which turns the picture over: source row r.y lands at
    // the window's top edge. Linear filtering smooths the result when raster and window differ in
    // size.
    glBlitFramebuffer(r.x, r.y, r.x + r.w, r.y + r.h, 0, h, w, 0, GL_COLOR_BUFFER_BIT, GL_LINEAR);
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(drawing));
    if (scissor) glEnable(GL_SCISSOR_TEST);
    return true;
}

void Device::showRaster(const Raster& raster, bool waitVSync) {
    // Without a copy nothing is presented, so the window keeps its previous picture.
    if (!copyToWindow(raster)) return;
    context_->setSwapInterval(waitVSync ? 1 : 0);
    context_->present();
}

std::string Device::subSystemName(int index) const {
    if (index != 0) return {};
    return context_->renderer();
}

// Without a window a valid index is simply recorded. With one, the switch has to succeed first.
bool Device::selectVideoMode(int index) {
    if (index < 0 || index >= static_cast<int>(modes_.size())) return false;
    const VideoMode& mode = modes_[static_cast<std::size_t>(index)];
    if (SDL_Window* window = context_->window()) {
        // A window goes full screen at the mode's size, or back to a window.
        if (mode.windowed()) {
            // The desktop variant of SDL's full-screen flag contains this bit too, so the test
            // catches both kinds.
            if (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) SDL_SetWindowFullscreen(window, 0);
        } else {
            // Format and refresh rate stay zero, which lets SDL fall back on the desktop's values
            // when it searches for the closest mode. The mode is set on the window before it goes
            // full screen, since that is the mode SDL then switches to.
            SDL_DisplayMode wanted{}, closest{};
            wanted.w = mode.width;
            wanted.h = mode.height;
            const int display = SDL_GetWindowDisplayIndex(window);
            if (display < 0 || !SDL_GetClosestDisplayMode(display, &wanted, &closest) ||
                SDL_SetWindowDisplayMode(window, &closest) != 0 ||
                SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN) != 0)
                return false;
        }
    }
    // Reached only on success; after a failure the former index stays and setFocus keeps following
    // it.
    currentMode_ = index;
    return true;
}

void Device::setFocus(bool focus) {
    SDL_Window* window = context_ ? context_->window() : nullptr;
    if (!window) return;
    const bool fullScreenMode = currentMode_ >= 0 && currentMode_ < static_cast<int>(modes_.size()) &&
                                !modes_[std::size_t(currentMode_)].windowed();
    // In a windowed mode the window's state is left as it is, and giving up the focus does
    // nothing.
    if (fullScreenMode) SDL_SetWindowFullscreen(window, focus ? SDL_WINDOW_FULLSCREEN : 0);
    if (focus) SDL_RaiseWindow(window);
}

}  // namespace mv2::gpu
