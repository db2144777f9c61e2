#pragma once

// The joystick as the library reads it: capabilities by number and a reading
// of X, Y, Z (0..65535, centre 32768) and the button bits. The system
// implementation rests on SDL2; tests install a fake.

#include "Ergolink/core/live_record.h"

namespace ergolink {

// Answers of the capability query, as the multimedia joystick service gives them.
inline constexpr int kJoyNoError = 0;
inline constexpr int kJoyNoDriver = 6;
inline constexpr int kJoyInvalidParam = 11;

class Joystick {
public:
    virtual ~Joystick() = default;
    // kJoyNoError when joystick `id` is there, kJoyNoDriver when there is no
    // joystick service, kJoyInvalidParam when no such joystick is attached.
    virtual int capabilities(int id) = 0;
    // False when the joystick cannot be read.
    virtual bool read(int id, JoyInfo& info) = 0;
};

Joystick& joystick();
// Null restores the SDL2 joystick.
void setJoystick(Joystick* joystick);

}  // namespace ergolink
