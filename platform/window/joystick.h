#pragma once

// Joysticks as the multimedia joystick calls report them: X, Y and Z from 0 to
// 65535 (32768 at rest) and the buttons as bits (button 1 is bit 0). Game
// controllers SDL knows are read through its controller mapping, so their sticks
// and buttons keep the same places whatever the make; other devices by their raw
// axes and buttons. Safe from any thread.

#include <cstdint>

namespace mv2::window {

constexpr unsigned JOYERR_NOERROR = 0;
constexpr unsigned MMSYSERR_NODRIVER = 6;     // no joystick service
constexpr unsigned MMSYSERR_INVALPARAM = 11;  // no such joystick
constexpr unsigned JOYERR_UNPLUGGED = 167;    // it was there and is gone

struct JoyCaps {
    int axes = 0;
    int buttons = 0;
};

struct JoyInfo {
    uint32_t x = 32768, y = 32768, z = 32768;
    uint32_t buttons = 0;
};

class JoystickSource {
public:
    virtual ~JoystickSource() = default;
    virtual unsigned caps(int id, JoyCaps& caps) = 0;
    virtual unsigned position(int id, JoyInfo& info) = 0;
};

unsigned joyGetDevCaps(int id, JoyCaps& caps);
unsigned joyGetPos(int id, JoyInfo& info);
// Tests put a fake in the place of SDL's joysticks; null puts SDL back.
void setJoystickSource(JoystickSource* source);

}  // namespace mv2::window
