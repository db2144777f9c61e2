/*
 * Makes an OpenGL 3.3 core context on a window the caller already has and builds a Device on it.
 * GlContext::createOnWindow wraps the new context in an object that owns it;
 * Device::createOnWindow keeps that object in ownedContext_, works through the plain pointer
 * context_, and hands the device out only once finishCreation has succeeded.
 */
#include "platform/gpu/device.h"
#include "platform/gpu/gl_context.h"

#include <SDL2/SDL.h>

namespace mv2::gpu {
namespace {

// A GL context on a window that belongs to someone else: the context goes with
// this object, the window stays.
class BorrowedWindowContext : public GlContext {
public:
    BorrowedWindowContext(SDL_Window* window, SDL_GLContext context) : window_(window), context_(context) {}
    ~BorrowedWindowContext() override {
        // A context that is still current is unbound first, so that the thread is not left with a
        // deleted one.
        if (SDL_GL_GetCurrentContext() == context_) SDL_GL_MakeCurrent(nullptr, nullptr);
        SDL_GL_DeleteContext(context_);
    }
    bool makeCurrent() override {
        releaseHeadless();
        return SDL_GL_MakeCurrent(window_, context_) == 0;
    }
    void present() override { SDL_GL_SwapWindow(window_); }
    bool isHeadless() const override { return false; }
    SDL_Window* window() const override { return window_; }
    void setSwapInterval(int interval) override { SDL_GL_SetSwapInterval(interval); }
    // The size is in pixels, which on a high-DPI display can exceed the window's own size.
    std::pair<int, int> drawableSize() const override {
        int w = 0, h = 0;
        SDL_GL_GetDrawableSize(window_, &w, &h);
        return {w, h};
    }

private:
    SDL_Window* window_;
    SDL_GLContext context_;
};

}  // namespace

std::unique_ptr<GlContext> GlContext::createOnWindow(SDL_Window* window, std::string* error) {
    if (!window) {
        if (error) *error = "no window to draw into";
        return nullptr;
    }
    // SDL reads these attributes while it creates a context, so they have to be set before
    // SDL_GL_CreateContext.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    GlContext::releaseHeadless();  // the new context is made current on the window
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (!context) {
        if (error) *error = std::string("no OpenGL 3.3 core context on the window: ") + SDL_GetError();
        return nullptr;
    }
    return std::make_unique<BorrowedWindowContext>(window, context);
}

std::unique_ptr<Device> Device::createOnWindow(SDL_Window* window, std::string* error) {
    auto device = std::unique_ptr<Device>(new Device());
    device->ownedContext_ = GlContext::createOnWindow(window, error);
    device->context_ = device->ownedContext_.get();
    // Without a context the test stops before finishCreation, and the reason
    // GlContext::createOnWindow wrote stays in *error.
    if (!device->context_ || !device->finishCreation(error)) return nullptr;
    device->listDisplayModes();
    return device;
}

}  // namespace mv2::gpu
