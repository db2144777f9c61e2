#include "platform/window/sdl_video.h"

#include <SDL2/SDL.h>

#include <mutex>

namespace mv2::window::sdl_video {
namespace {

struct Video {
    bool running = false;
    Uint32 wakeEvent = 0;
};

Video& video() {
    static Video v;
    static std::once_flag started;
    std::call_once(started, [] {
        // A click on an inactive dialog presses its button at once, as on Windows.
        SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
        SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
        if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return;
        if (SDL_GL_LoadLibrary(nullptr) != 0) {
            SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
            return;
        }
        // Every window can carry an OpenGL 3.3 core context (the render window's,
        // a dialog's); the visual is chosen when the window is made.
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        v.wakeEvent = SDL_RegisterEvents(1);
        v.running = true;
    });
    return v;
}

}  // namespace

bool acquire() { return video().running; }

void wake() {
    Video& v = video();
    if (!v.running || v.wakeEvent == static_cast<Uint32>(-1)) return;
    SDL_Event event{};
    event.type = v.wakeEvent;
    SDL_PushEvent(&event);
}

}  // namespace mv2::window::sdl_video
