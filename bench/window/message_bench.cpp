// The cost of one pumped message (post, peek with removal, translate, dispatch to
// a window procedure) against the bare queue underneath measured in the same run:
// SDL's own event queue, one push and one removal. A frame of 10 ms must never
// notice the pump: the figure to keep is under 5 µs a message.
#include "platform/window/window_api.h"

#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>

namespace {

using namespace mv2::window;

LRESULT countingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    static volatile uintptr_t sum = 0;
    if (message == WM_USER) {
        sum = sum + wParam;
        return 0;
    }
    return defWindowProc(hwnd, message, wParam, lParam);
}

// Nanoseconds of one SDL push and removal, over `rounds`.
double sdlPushPopNs(int rounds) {
    SDL_Event event{};
    event.type = SDL_USEREVENT;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i) {
        event.user.code = i;
        SDL_PushEvent(&event);
        SDL_Event out;
        SDL_PeepEvents(&out, 1, SDL_GETEVENT, SDL_USEREVENT, SDL_USEREVENT);
        benchmark::DoNotOptimize(out.user.code);
    }
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() / rounds;
}

void pumpedMessage(benchmark::State& state, WindowSystem::Mode mode) {
    SDL_InitSubSystem(SDL_INIT_EVENTS);
    WindowSystem system(mode);
    if (mode == WindowSystem::Mode::Display && !system.hasDisplay()) {
        state.SkipWithError("no SDL video here");
        return;
    }
    registerClass({"BenchWindow", countingProc, 0});
    CreateWindowParams params;
    params.className = "BenchWindow";
    const HWND hwnd = createWindow(params);
    const double reference = sdlPushPopNs(200000);
    uintptr_t n = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        postMessage(hwnd, WM_USER, ++n, 0);
        Msg msg;
        peekMessage(msg, nullptr, 0, 0, PM_REMOVE);
        translateMessage(msg);
        dispatchMessage(msg);
    }
    const double ours =
        std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() / state.iterations();
    state.counters["message_ns"] = ours;
    state.counters["sdl_push_pop_ns"] = reference;
    state.counters["ratio"] = ours / reference;
    state.counters["under_5us"] = ours < 5000 ? 1 : 0;
    destroyWindow(hwnd);
}

void BM_PumpedMessageHeadless(benchmark::State& state) { pumpedMessage(state, WindowSystem::Mode::Headless); }
BENCHMARK(BM_PumpedMessageHeadless);

// With SDL's video running, every peek also polls SDL for input.
void BM_PumpedMessageWithDisplay(benchmark::State& state) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    pumpedMessage(state, WindowSystem::Mode::Display);
}
BENCHMARK(BM_PumpedMessageWithDisplay);

}  // namespace
