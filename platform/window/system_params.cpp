/*
 * Keeps three idle time-outs in one record shared by the whole process and hands them back on
 * request. The getter and the setter pick a field by action code under the record's lock. After an
 * accepted write the setter derives SDL's screen-saver inhibit from the screen-saver value, the
 * one that has an effect beyond being stored.
 */
#include "platform/window/system_params.h"

#include <SDL2/SDL.h>

#include <mutex>

namespace mv2::window {
namespace {

// Linux gives no portable reading of the desktop's own time-outs, so they start
// at common desktop values; what matters is that a value set comes back.
struct Timeouts {
    std::mutex lock;
    int screenSaver = 600, lowPower = 0, powerOff = 0;
    bool inhibited = false;
};

Timeouts& timeouts() {
    static Timeouts t;
    return t;
}

void applyInhibit(Timeouts& t) {
    const bool inhibit = t.screenSaver == 0;
    // SDL is called on a change between zero and non-zero, so 600 to 300 does nothing here. The
    // caller holds the lock.
    if (inhibit == t.inhibited) return;
    t.inhibited = inhibit;
    if (SDL_WasInit(SDL_INIT_VIDEO)) {
        if (inhibit) {
            SDL_DisableScreenSaver();
        } else {
            SDL_EnableScreenSaver();
        }
    }
}

}  // namespace

bool getSystemTimeout(unsigned getAction, int& seconds) {
    Timeouts& t = timeouts();
    std::lock_guard<std::mutex> guard(t.lock);
    switch (getAction) {
        case SPI_GETSCREENSAVETIMEOUT: seconds = t.screenSaver; return true;
        case SPI_GETLOWPOWERTIMEOUT: seconds = t.lowPower; return true;
        case SPI_GETPOWEROFFTIMEOUT: seconds = t.powerOff; return true;
        default: return false;
    }
}

bool setSystemTimeout(unsigned setAction, int seconds) {
    // Refused before any field is touched, so the earlier value stays.
    if (seconds < 0) return false;
    Timeouts& t = timeouts();
    std::lock_guard<std::mutex> guard(t.lock);
    switch (setAction) {
        case SPI_SETSCREENSAVETIMEOUT: t.screenSaver = seconds; break;
        case SPI_SETLOWPOWERTIMEOUT: t.lowPower = seconds; break;
        case SPI_SETPOWEROFFTIMEOUT: t.powerOff = seconds; break;
        default: return false;
    }
    applyInhibit(t);
    return true;
}

bool screenSaverInhibited() {
    Timeouts& t = timeouts();
    std::lock_guard<std::mutex> guard(t.lock);
    return t.inhibited;
}

}  // namespace mv2::window
