#pragma once

// The Concept2 PM3 and PM4 rowing monitors over USB (type 302), through the kit's
// driver-interface and USB libraries and the CSAFE bridge (pm3_kit_api.h). The
// module finds the monitor, starts the CSAFE protocol, then asks the monitor command
// by command for pace, stroke state, work time, cadence and heart rate, from which it
// derives speed and power. Source unit "PM3".

#include "Ergolink/core/device_module.h"

#include <cstdint>
#include <vector>

namespace ergolink {

extern const DeviceModule kPm3Module;  // code 302

// The steps of the command cycle: pace, stroke state, work time, cadence, pace,
// stroke state, work time, heart rate, and again.
enum class Pm3Step { Pace, StrokeState, WorkTime, Cadence, HeartRate };
Pm3Step pm3CycleStep(int position);  // position 0..7
std::vector<uint32_t> pm3CommandWords(Pm3Step step);

// What one answer says. The data of a plain command's answer stand from word 2, those
// of a command wrapped in 0x1A from word 4; each word holds one byte.
struct Pm3Reading {
    uint16_t pace = 0;  // seconds per kilometre
    uint8_t strokeState = 0;
    uint8_t workTime[5] = {};
    uint16_t cadence = 0;
    uint8_t heartRate = 0;
};
// False for an answer too short for the step's data or with a word that is no byte;
// the other fields of `reading` are left as they were.
bool pm3ReadAnswer(Pm3Step step, const uint32_t* words, uint16_t count, Pm3Reading& reading);

// Speed (mph) and power (W) of a pace in seconds per kilometre: 0 for paces of
// 70 s/km or less, which no rower rows.
struct Pm3Motion {
    float speed = 0;
    int watts = 0;
};
Pm3Motion pm3Motion(uint16_t pace);

// The stroke mark of a stroke-state reading: 999 when the state has just become 3
// (the drive), else 0; `lastState` becomes the reading.
int pm3StrokeMark(uint8_t state, uint8_t& lastState);

int PM3Open();
int PM3Test(int open);
int PM3Start();
void PM3Loop();
// Binds the functions of the three loaded libraries; false when one is missing.
bool PM3Resolve();
// With all three libraries loaded, shuts the USB library and the driver down; then
// unloads the bridge, the USB library and the driver library, each that is loaded.
void PM3FreeLibraries();

}  // namespace ergolink
