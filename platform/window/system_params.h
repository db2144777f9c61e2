#pragma once

// The system's idle time-outs as the system-parameter calls read and set them:
// the screen saver's, the display's low-power and power-off time-outs, in
// seconds. A screen-saver time-out of 0 keeps the screen saver and the display's
// power saving away (SDL's screen-saver inhibit) until a time-out is set again;
// the two power time-outs are kept for the caller that reads them back.

#include <cstdint>

namespace mv2::window {

constexpr unsigned SPI_GETSCREENSAVETIMEOUT = 0x000E;
constexpr unsigned SPI_SETSCREENSAVETIMEOUT = 0x000F;
constexpr unsigned SPI_GETLOWPOWERTIMEOUT = 0x004F;
constexpr unsigned SPI_GETPOWEROFFTIMEOUT = 0x0050;
constexpr unsigned SPI_SETLOWPOWERTIMEOUT = 0x0051;
constexpr unsigned SPI_SETPOWEROFFTIMEOUT = 0x0052;

// False for an action this layer does not know.
bool getSystemTimeout(unsigned getAction, int& seconds);
bool setSystemTimeout(unsigned setAction, int seconds);
bool screenSaverInhibited();

}  // namespace mv2::window
