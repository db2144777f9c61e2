#pragma once

// The Tacx i-Magic trainer (type 29, with its brake) and sensor set (type 30,
// no brake control), both reached through the handlebar controller's driver
// (tacx_driver.h). The handlebar reports speed, cadence, heart rate, the brake
// echo, steering and keys in 64-byte reports; for type 29 the module drives the
// brake from a model of the ride ten times a second. The same handlebar also
// serves as the external steering device 2 of another machine. Source unit
// "TacxIMagic".

#include "Ergolink/core/device_module.h"

#include <cstdint>

namespace ergolink {

inline constexpr int kTacxIMagicTrainer = 29;
inline constexpr int kTacxIMagicSensorSet = 30;

// Status text of a unit that is not plugged in (no dialogs), and the message
// box's text and caption with dialogs.
inline constexpr const char* kTacxNotPluggedText = "Cannot connect to the Tacx unit on the USB port.";
inline constexpr const char* kTacxNotPluggedBox =
    "The Tacx unit does not appear to be plugged into the USB port.  please check the USB connection and try again.";
inline constexpr const char* kTacxErrorCaption = "Movantris Communication Error";
inline constexpr const char* kTacxWindowsErrorCaption =
    "Movantris Communication Error: Windows returns the following...";

int TacxIMagicOpen();
// 0 when the driver opened, -1 otherwise.
int TacxIMagicTest(int open);
int TacxIMagicStart();
void TacxIMagicLoop();
void TacxIMagicSetLoad();
void TacxIMagicClose();

// The handlebar beside another machine (external steering device 2).
int TacxReadSteering();
void TacxCloseHandlebar();

// Writes a command: length 1 is the brake value alone; length 6 the start
// command (brake value, flag byte, four zero bytes).
bool TacxWriteCommand(int length, uint8_t value, uint8_t flag = 0);

// Key code of a report's key byte (active-low bits), with the toggle key
// reporting 1 and 2 in turn through bButtonToggle.
uint8_t tacxKeyCode(uint8_t keys);
// The brake value last commanded.
int tacxBrakeValue();

extern const DeviceModule kTacxIMagicModule;  // 29, 30

}  // namespace ergolink
