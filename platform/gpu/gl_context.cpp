/*
 * Provides an OpenGL context without a window, through EGL's surfaceless platform, and reports the
 * driver's description strings. One such context is created on demand and shared by the process;
 * asking for it also makes it current on the calling thread. releaseHeadless detaches it again
 * without destroying it, so a later request can bring it back.
 */
#include "platform/gpu/gl_context.h"

#include "platform/gpu/gl.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <SDL2/SDL.h>

#include <mutex>

namespace mv2::gpu {
namespace {

class EglContext : public GlContext {
public:
    EglContext(EGLDisplay display, EGLContext context) : display_(display), context_(context) {}
    // With no draw or read surface there is no default framebuffer to draw to, so rendering has to
    // go into framebuffer objects.
    bool makeCurrent() override { return eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_); }
    bool isHeadless() const override { return true; }

private:
    EGLDisplay display_;
    EGLContext context_;
};

// Returns false for plain use; createEglContext discards that with the comma operator and returns
// nullptr in the same statement.
bool fail(std::string* error, const char* what) {
    if (error) *error = what;
    return false;
}

}  // namespace

namespace {
// Empty when GL gives nothing (no context is current).
std::string glText(GLenum name) {
    const auto* text = reinterpret_cast<const char*>(glGetString(name));
    return text ? text : "";
}
}  // namespace

std::string GlContext::vendor() const { return glText(GL_VENDOR); }
std::string GlContext::renderer() const { return glText(GL_RENDERER); }
std::string GlContext::version() const { return glText(GL_VERSION); }

namespace {

std::unique_ptr<GlContext> createEglContext(std::string* error) {
    const auto getDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!getDisplay) return fail(error, "EGL has no platform displays"), nullptr;
    EGLDisplay display = getDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    EGLint major = 0, minor = 0;
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor))
        return fail(error, "no surfaceless EGL display"), nullptr;
    // EGL creates OpenGL ES contexts unless told otherwise, so the API is chosen before
    // eglCreateContext.
    if (!eglBindAPI(EGL_OPENGL_API)) {
        eglTerminate(display);
        return fail(error, "EGL cannot bind OpenGL"), nullptr;
    }
    const EGLint attributes[] = {
        EGL_CONTEXT_MAJOR_VERSION,           3,       EGL_CONTEXT_MINOR_VERSION, 3, EGL_CONTEXT_OPENGL_PROFILE_MASK,
        EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
    // No config is needed because the context is never paired with a surface.
    EGLContext context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
    if (context == EGL_NO_CONTEXT) {
        eglTerminate(display);
        return fail(error, "no OpenGL 3.3 core context"), nullptr;
    }
    auto result = std::make_unique<EglContext>(display, context);
    if (!result->makeCurrent()) return fail(error, "the context cannot be made current"), nullptr;
    return result;
}

}  // namespace

void GlContext::releaseHeadless() {
    const EGLContext current = eglGetCurrentContext();
    if (current == EGL_NO_CONTEXT) return;
    // SDL's own context (an EGL one under its offscreen driver) stays current: any
    // other EGL context is a headless one, whichever copy of this layer made it.
    if (current == static_cast<EGLContext>(SDL_GL_GetCurrentContext())) return;
    // Affects only the calling thread, as a current context belongs to a thread.
    eglMakeCurrent(eglGetCurrentDisplay(), EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

GlContext* GlContext::headless(std::string* error) {
    static std::mutex mutex;
    static GlContext* shared = nullptr;
    static std::string why;
    // Guards creation and the statics, not the use of the context after the return.
    std::lock_guard lock(mutex);
    // A failed attempt leaves shared null, so the next call tries again.
    if (!shared) {
        shared = createEglContext(&why).release();  // kept for the life of the process
        if (!shared && error) *error = why;
    }
    // EGL refuses while the context is current on another thread, and the caller then gets null.
    if (shared && !shared->makeCurrent()) return nullptr;
    return shared;
}

}  // namespace mv2::gpu
