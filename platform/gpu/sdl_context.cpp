/*
 * Opens an SDL window with an OpenGL 3.3 core context and wraps both in one object that owns them.
 * The factory works in a fixed order: video subsystem, GL attributes, window, context. When a
 * later step fails, it undoes the earlier ones in reverse, then returns null with SDL's error text
 * appended to the reason. On success the object takes over that duty, and its destructor does the
 * same unwinding.
 */
#include "platform/gpu/gl_context.h"

#include "platform/gpu/gl.h"

#include <SDL2/SDL.h>

namespace mv2::gpu {
namespace {

// A window drawn by GL. The window's own framebuffer shows what a camera drew when
// the device copies a raster into it and presents.
class SdlContext : public GlContext {
public:
    SdlContext(SDL_Window* window, SDL_GLContext context) : window_(window), context_(context) {}
    // The context goes before the window it draws to, and the last call gives back the video
    // subsystem start made in createWindowed.
    ~SdlContext() override {
        SDL_GL_DeleteContext(context_);
        SDL_DestroyWindow(window_);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    bool makeCurrent() override {
        releaseHeadless();
        return SDL_GL_MakeCurrent(window_, context_) == 0;
    }
    void present() override { SDL_GL_SwapWindow(window_); }
    bool isHeadless() const override { return false; }
    SDL_Window* window() const override { return window_; }
    void setSwapInterval(int interval) override { SDL_GL_SetSwapInterval(interval); }
    // Measured in pixels, the unit GL viewports use, and asked afresh because the window is
    // resizable.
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

std::unique_ptr<GlContext> GlContext::createWindowed(const std::string& title, int width, int height, bool fullScreen,
                                                     std::string* error) {
    auto fail = [&](const char* what) -> std::unique_ptr<GlContext> {
        if (error) *error = std::string(what) + ": " + SDL_GetError();
        return nullptr;
    };
    if (width < 1 || height < 1) return fail("no window size");
    // SDL counts these starts, so each exit below must give back exactly one.
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return fail("no display");
    // SDL reads these attributes when it creates the window and context, so they have to be set
    // before either.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    const Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | (fullScreen ? SDL_WINDOW_FULLSCREEN : 0);
    SDL_Window* window =
        SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, flags);
    if (!window) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return fail("no window");
    }
    GlContext::releaseHeadless();  // the new context is made current on the window
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (!context) {
        SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return fail("no OpenGL 3.3 core context");
    }
    return std::make_unique<SdlContext>(window, context);
}

}  // namespace mv2::gpu
