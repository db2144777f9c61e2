/*
 * Answers joystick capability and position queries, by default from SDL. The free functions at the
 * end go through source(), which picks the installed JoystickSource or else one shared SDL-backed
 * object. That object starts SDL's joystick support on the first query, opens a device when its id
 * is first asked for and keeps it in a map. One mutex is held through each of its queries, because
 * the start flags and the map are shared between threads.
 */
#include "platform/window/joystick.h"

#include <SDL2/SDL.h>

#include <atomic>
#include <map>
#include <mutex>

namespace mv2::window {
namespace {

class SdlJoysticks final : public JoystickSource {
public:
    unsigned caps(int id, JoyCaps& caps) override {
        std::lock_guard<std::mutex> guard(lock_);
        // Must come before the test of started_, which open() sets on the first query; started_
        // then tells a missing service from a missing device.
        Device* d = open(id);
        if (!started_) return MMSYSERR_NODRIVER;
        if (!d) return MMSYSERR_INVALPARAM;
        if (d->controller) {
            caps = {SDL_CONTROLLER_AXIS_MAX, SDL_CONTROLLER_BUTTON_MAX};
        } else {
            caps = {SDL_JoystickNumAxes(d->joystick), SDL_JoystickNumButtons(d->joystick)};
        }
        return JOYERR_NOERROR;
    }

    unsigned position(int id, JoyInfo& info) override {
        std::lock_guard<std::mutex> guard(lock_);
        Device* d = open(id);
        if (!started_) return MMSYSERR_NODRIVER;
        if (!d) return MMSYSERR_INVALPARAM;
        if (!SDL_JoystickGetAttached(d->joystick)) {
            // Dropping the entry means the next query looks the id up afresh: it opens whatever
            // device is there now or gives MMSYSERR_INVALPARAM.
            close(id);
            return JOYERR_UNPLUGGED;
        }
        // Axes the device lacks keep the rest value 32768 from this reset.
        info = {};
        if (d->controller) {
            SDL_GameController* c = d->controller;
            info.x = scaled(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTX));
            info.y = scaled(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTY));
            info.z = scaled(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_RIGHTX));
            for (int b = 0; b < SDL_CONTROLLER_BUTTON_MAX && b < 32; ++b) {
                if (SDL_GameControllerGetButton(c, static_cast<SDL_GameControllerButton>(b))) info.buttons |= 1u << b;
            }
        } else {
            SDL_Joystick* j = d->joystick;
            const int axes = SDL_JoystickNumAxes(j);
            if (axes > 0) info.x = scaled(SDL_JoystickGetAxis(j, 0));
            if (axes > 1) info.y = scaled(SDL_JoystickGetAxis(j, 1));
            if (axes > 2) info.z = scaled(SDL_JoystickGetAxis(j, 2));
            // Stops at 32 because info.buttons has 32 bits and a wider shift would be undefined.
            for (int b = 0; b < SDL_JoystickNumButtons(j) && b < 32; ++b) {
                if (SDL_JoystickGetButton(j, b)) info.buttons |= 1u << b;
            }
        }
        return JOYERR_NOERROR;
    }

private:
    // When controller is set it owns joystick, so close() releases the controller alone.
    struct Device {
        SDL_Joystick* joystick = nullptr;
        SDL_GameController* controller = nullptr;
    };

    // The sum is done in int, so -32768 gives 0, 0 gives 32768 and 32767 gives 65535.
    static uint32_t scaled(int16_t value) { return static_cast<uint32_t>(value + 32768); }

    Device* open(int id) {
        if (!tried_) {
            tried_ = true;
            // Read without a window of ours in front as well.
            SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
            started_ = SDL_InitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER) == 0;
        }
        if (!started_) return nullptr;
        SDL_JoystickUpdate();
        SDL_GameControllerUpdate();
        auto it = devices_.find(id);
        if (it != devices_.end()) return &it->second;
        // The range is checked after the map, so an open device that has since been unplugged is
        // still found and position() can report it.
        if (id < 0 || id >= SDL_NumJoysticks()) return nullptr;
        Device d;
        if (SDL_IsGameController(id)) {
            d.controller = SDL_GameControllerOpen(id);
            d.joystick = d.controller ? SDL_GameControllerGetJoystick(d.controller) : nullptr;
        }
        if (!d.joystick) d.joystick = SDL_JoystickOpen(id);
        if (!d.joystick) return nullptr;
        return &devices_.emplace(id, d).first->second;
    }

    void close(int id) {
        auto it = devices_.find(id);
        if (it == devices_.end()) return;
        if (it->second.controller) {
            SDL_GameControllerClose(it->second.controller);
        } else {
            SDL_JoystickClose(it->second.joystick);
        }
        devices_.erase(it);
    }

    std::mutex lock_;
    bool tried_ = false, started_ = false;
    std::map<int, Device> devices_;
};

std::atomic<JoystickSource*> g_source{nullptr};

JoystickSource& source() {
    static SdlJoysticks sdl;
    // Loaded once, so a concurrent reset to null cannot fall between the test and the use.
    JoystickSource* installed = g_source.load();
    return installed ? *installed : sdl;
}

}  // namespace

unsigned joyGetDevCaps(int id, JoyCaps& caps) { return source().caps(id, caps); }
unsigned joyGetPos(int id, JoyInfo& info) { return source().position(id, info); }
void setJoystickSource(JoystickSource* s) { g_source.store(s); }

}  // namespace mv2::window
