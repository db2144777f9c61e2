#pragma once

// Steering and heart rate from devices beside the machine, read once per
// polling pass.

#include <cstdint>

namespace ergolink {

// The dead zone rule every loop applies: values inside (-D, D) are 0, values
// outside move toward 0 by D - 1, so D maps to 1 and the scale stays
// continuous. A dead zone of 0 or less leaves the value as it is.
int applyDeadZone(int value, int deadZone);

// The button code of the joystick's button bits: 1 and 2 together 255; else
// the last pressed of button 1 (4), 2 (1), 3 (8), 4 (16); 0 when none.
uint8_t joystickButtonCode(uint32_t buttons);

// The steering value of the external steering device, -128..128; 0 when
// steering is off or the device did not answer. The joystick also samples its
// buttons into byButton while a course is loaded.
int ReadExternalSteering();
// The heart rate of the external heart-rate device, 0 when none.
int ReadExternalHR();

// Result of the generic loop's joystick steering for one pass.
struct LoopJoystickReading {
    bool readOk = false;  // the joystick answered this pass
    int turn = 0;         // the pass's steering
};
// The generic loop's joystick steering (used with joystick steering on and for
// the joystick and GameBike codes): reads the joystick into JoyInfo; with
// joystick steering on, the X axis gives the pass's turn, otherwise the turn
// is 0.
LoopJoystickReading readLoopJoystick();

}  // namespace ergolink
