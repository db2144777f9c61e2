#pragma once

// The USB sensor set with steering (device type 43): a HID box that reports, in each
// input report, the periods of the wheel sensor, the crank sensor and the heart beat
// and the position of a steering potentiometer. The same box serves as external
// steering device 3 beside another machine.

#include "Ergolink/core/device_module.h"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace ergolink {

extern const DeviceModule kHidSensorSetModule;  // code 43

inline constexpr uint16_t kSensorSetVendorId = 0x0461;
inline constexpr uint16_t kSensorSetProductId = 0x0020;

// One input report as read (report ID first), little-endian 16-bit values.
struct SensorSetReport {
    uint16_t wheelPeriodMs = 0;
    uint16_t crankPeriodMs = 0;
    uint16_t beatPeriodMs = 0;
    uint16_t steeringRaw = 0;  // centre near 511
};
inline constexpr size_t kSensorSetReportLength = 9;
// Nullopt for a report shorter than its nine bytes.
std::optional<SensorSetReport> parseSensorSetReport(const uint8_t* report, size_t length);

// A period of 0, or of 65000 ms and more, is no signal.
float sensorSetSpeedMph(uint16_t wheelPeriodMs, float wheelCircMm);  // before the smoothing
int sensorSetHeartRate(uint16_t beatPeriodMs);                       // before the ring; 30..236 or 0
int sensorSetCadence(uint16_t crankPeriodMs);                        // 10..200 or 0
// The steering potentiometer as a turn (centre, dead zone, multiplier, reverse).
int sensorSetTurn(uint16_t steeringRaw);

int HidSensorSetOpen();
int HidSensorSetTest();
bool HidSensorSetStart();
void HidSensorSetLoop();

// The box as external steering device 3. Opening looks for it once per session
// (MovantrisComStart); reading gives the turn from its next report, or 0 (straight
// ahead) when it is not open, the session is not running or no report came within
// 300 ms; close closes it.
bool HidSteeringOpen();
int HidReadSteering(bool close);

}  // namespace ergolink
