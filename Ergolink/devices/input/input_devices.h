#pragma once

// Riding without an exercise machine: the keyboard (code 0; the host sets the
// speed and the library derives cadence, heart rate and power), the joystick
// (code 27; the forward axis is a throttle) and the GameBike (code 28; a pedal
// controller seen as a joystick). All three run in the generic loop and open
// no port.

#include "Ergolink/core/inline_machine.h"

namespace ergolink {

struct GenericLoop;

void KeyboardPass(GenericLoop& loop);
void JoystickPass(GenericLoop& loop);
void GameBikePass(GenericLoop& loop);

// The keyboard's derived values, for a speed (mph) and sport.
int keyboardCadence(float speed, int sport);
// The heart rate the keyboard rider walks toward at a speed and grade.
int keyboardHeartRateTarget(float speed, float grade);

extern const InlineMachine kKeyboardMachine;
extern const InlineMachine kJoystickMachine;
extern const InlineMachine kGameBikeMachine;

}  // namespace ergolink
