#pragma once

#include <memory>
#include <string>
#include <utility>

struct SDL_Window;

namespace mv2::gpu {

// An OpenGL 3.3 core context. Headless contexts come from EGL's surfaceless
// platform (Mesa renders them in software where there is no display); they draw
// only into framebuffers of their own.
class GlContext {
public:
    virtual ~GlContext() = default;
    virtual bool makeCurrent() = 0;
    // Shows what was drawn into the window; nothing for a headless context.
    virtual void present() {}
    virtual bool isHeadless() const = 0;

    std::string vendor() const;
    std::string renderer() const;
    std::string version() const;

    // The process's headless context, made current. It is made on the first call
    // and lives until the process ends: the GL driver does not give back all it
    // holds when a display is torn down, so it is set up once. Null, with `error`
    // set, when no context can be made.
    static GlContext* headless(std::string* error = nullptr);
    // Leaves no headless context current on the calling thread. A window's context
    // comes through another interface of the driver (GLX on X11), which refuses to be
    // made current while a surfaceless EGL context still is.
    static void releaseHeadless();

    // A window of its own (full screen when asked) with a context that draws into
    // it, through SDL2. Null, with the reason, where there is no display.
    static std::unique_ptr<GlContext> createWindowed(const std::string& title, int width, int height, bool fullScreen,
                                                     std::string* error = nullptr);
    // A context that draws into a window someone else made and keeps (the window
    // layer's); the window must outlive the context. Null, with the reason, when
    // the window takes no OpenGL 3.3 core context.
    static std::unique_ptr<GlContext> createOnWindow(SDL_Window* window, std::string* error = nullptr);
    // The window's drawable size (0 x 0 for a headless context).
    virtual std::pair<int, int> drawableSize() const { return {0, 0}; }
    // The window (null for a headless context) and its buffer swaps: 1 waits for
    // the display's vertical sync, 0 does not.
    virtual SDL_Window* window() const { return nullptr; }
    virtual void setSwapInterval(int /*interval*/) {}
};

}  // namespace mv2::gpu
