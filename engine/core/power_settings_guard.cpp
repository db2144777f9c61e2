/*
 * Zeroes three system time-outs for the guard's lifetime and restores them from kept_, whose keys
 * are the set actions, so the destructor does not need the table.
 */
#include "engine/core/power_settings_guard.h"

#include "platform/window/system_params.h"

namespace {

struct TimeoutActions {
    unsigned get, set;
};
constexpr TimeoutActions kTimeouts[] = {
    {mv2::window::SPI_GETLOWPOWERTIMEOUT, mv2::window::SPI_SETLOWPOWERTIMEOUT},
    {mv2::window::SPI_GETPOWEROFFTIMEOUT, mv2::window::SPI_SETPOWEROFFTIMEOUT},
    {mv2::window::SPI_GETSCREENSAVETIMEOUT, mv2::window::SPI_SETSCREENSAVETIMEOUT},
};

}  // namespace

PowerSettingsGuard::PowerSettingsGuard() {
    for (const TimeoutActions& t : kTimeouts) {
        int seconds = 0;
        // A time-out that cannot be read is left alone, as there would be no value to restore.
        if (!mv2::window::getSystemTimeout(t.get, seconds)) continue;
        kept_[t.set] = seconds;
        mv2::window::setSystemTimeout(t.set, 0);
    }
}

PowerSettingsGuard::~PowerSettingsGuard() {
    for (const auto& [action, seconds] : kept_) mv2::window::setSystemTimeout(action, seconds);
    kept_.clear();
}
