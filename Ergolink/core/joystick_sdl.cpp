/*
 * Reads joysticks through SDL2 and hands out the Joystick that the rest of the library uses.
 * joystick() gives the installed object if there is one, else the SDL reader. That reader starts
 * SDL and opens each stick on first need, and one lock serialises its calls.
 */
#include "Ergolink/core/joystick.h"

#include <SDL.h>

#include <atomic>
#include <mutex>

namespace ergolink {

namespace {

// SDL's joystick subsystem, opened on first use. The library polls from its
// own thread and has no window, so background events are allowed and the
// state is pumped on every read.
class SdlJoystick final : public Joystick {
public:
    int capabilities(int id) override {
        std::lock_guard<std::mutex> guard(lock_);
        if (!ensureInit()) return kJoyNoDriver;
        // Lets SDL notice sticks plugged in or removed before they are counted.
        SDL_JoystickUpdate();
        if (id < 0 || id >= SDL_NumJoysticks()) return kJoyInvalidParam;
        return kJoyNoError;
    }

    bool read(int id, JoyInfo& info) override {
        std::lock_guard<std::mutex> guard(lock_);
        if (id < 0 || id >= kMaxSticks || !ensureInit()) return false;
        if (!sticks_[id]) {
            if (id >= SDL_NumJoysticks()) return false;
            sticks_[id] = SDL_JoystickOpen(id);
            if (!sticks_[id]) return false;
        }
        SDL_JoystickUpdate();
        SDL_Joystick* stick = sticks_[id];
        // An unplugged stick is closed and its slot emptied, so a later read can open it afresh.
        if (!SDL_JoystickGetAttached(stick)) {
            SDL_JoystickClose(stick);
            sticks_[id] = nullptr;
            return false;
        }
        info.x = axis(stick, 0);
        info.y = axis(stick, 1);
        info.z = axis(stick, 2);
        info.buttons = 0;
        const int buttons = SDL_JoystickNumButtons(stick);
        // The button word has 32 bits, and a shift by 32 or more would be undefined.
        for (int b = 0; b < buttons && b < 32; ++b) {
            if (SDL_JoystickGetButton(stick, b)) info.buttons |= 1u << b;
        }
        return true;
    }

private:
    static constexpr int kMaxSticks = 2;

    // Tries once and remembers the outcome, so a failed start is not repeated on every poll. Call
    // it with lock_ held.
    bool ensureInit() {
        if (initTried_) return initOk_;
        initTried_ = true;
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        initOk_ = SDL_InitSubSystem(SDL_INIT_JOYSTICK) == 0;
        return initOk_;
    }

    // SDL gives -32768..32767; the library works in 0..65535 with 32768 at centre.
    static uint32_t axis(SDL_Joystick* stick, int index) {
        // A missing axis reads as centred: a stick with two axes reports Z as 32768.
        if (index >= SDL_JoystickNumAxes(stick)) return 32768;
        return static_cast<uint32_t>(SDL_JoystickGetAxis(stick, index) + 32768);
    }

    std::mutex lock_;
    bool initTried_ = false;
    bool initOk_ = false;
    SDL_Joystick* sticks_[kMaxSticks] = {};
};

std::atomic<Joystick*> g_installed{nullptr};

}  // namespace

Joystick& joystick() {
    static SdlJoystick system;
    Joystick* installed = g_installed.load();
    return installed ? *installed : system;
}

// Only the pointer is stored, so the installed object must outlive its use.
void setJoystick(Joystick* joystick) { g_installed.store(joystick); }

}  // namespace ergolink
