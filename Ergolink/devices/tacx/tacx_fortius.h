#pragma once

// The Tacx Fortius motor-brake trainer (type 41), driven through Tacx's brake
// library (tacx_usb_api.h): the module allocates the brake, reads its data record
// every 100 ms, and sets the brake's resisting force from the rider's speed and the
// course grade. Source unit "TacxFortius".

#include "Ergolink/core/device_module.h"

#include <cstdint>

namespace ergolink {

extern const DeviceModule kTacxFortiusModule;  // code 41

// One brake-data record read.
struct FortiusData {
    float speedMph = 0;  // from the downhill field when the grade is below 0
    int power = 0;
    uint16_t buttons = 0;
    int cadence = 0;
    int heartRate = 0;
    int steeringRaw = 0;  // already signed: 101..255 read as value - 255
};
FortiusData fortiusData(const uint8_t* record, float grade);

// The force sent to the brake for a road-load force in newtons: x 10, held to
// -200..1000 before it is cut to 16 bits.
int16_t fortiusBrakeForce(float newtons);

int TacxFortiusOpen();
int TacxFortiusTest(int open);
bool TacxFortiusStart();
void TacxFortiusSetLoad();
void TacxFortiusClose();
void TacxFortiusLoop();

}  // namespace ergolink
