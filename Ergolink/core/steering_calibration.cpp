// Steering calibration of the raw-steering modules, and the radio device
// numbers of the ANT channels.

#include "Ergolink/Ergolink.h"
#include "Ergolink/core/live_record.h"
#include "Ergolink/core/optional_services.h"

using namespace ergolink;

namespace {

bool isAntCode(int code) { return code == 38 || code == 116 || code == 205 || code == 601; }

constexpr int kNoAntModule = -1;

}  // namespace

// Switching calibration off leaves the four values alone, so the range found so far stays in
// force.
bool MovantrisSetCalibratingSteering(bool on) {
    g_bCalibratingSteering = on;
    if (on) {
        // The next readings widen the range from scratch.
        g_usRawSteeringMaxLeft = 65000;
        g_usRawSteeringCenter = 0x8000;
        g_usRawSteeringMaxRight = 0;
        g_usRawSteeringScale = 0x7FFF;
    }
    return on;
}

// A null pointer skips its value, so the host can ask for just the ones it needs.
void MovantrisGetSteeringCalibration(int* maxLeft, int* centre, int* maxRight, int* scale) {
    if (maxLeft) *maxLeft = g_usRawSteeringMaxLeft;
    if (centre) *centre = g_usRawSteeringCenter;
    if (maxRight) *maxRight = g_usRawSteeringMaxRight;
    if (scale) *scale = g_usRawSteeringScale;
}

// Values whose pointer is null keep their current setting; the others are stored without a check
// of their order. Starting a calibration afterwards overwrites all four.
void MovantrisSetSteeringCalibration(const uint16_t* maxLeft, const uint16_t* centre, const uint16_t* maxRight,
                                     const uint16_t* scale) {
    if (maxLeft) g_usRawSteeringMaxLeft = *maxLeft;
    if (centre) g_usRawSteeringCenter = *centre;
    if (maxRight) g_usRawSteeringMaxRight = *maxRight;
    if (scale) g_usRawSteeringScale = *scale;
}

// For a device type without ANT channels the result is its distance from 601: type 118 gives -483.
// It is never 0, because 601 itself takes the other path.
int MovantrisClearHardwareID(int channel) {
    const int code = g_ComStuff.nDeviceType;
    if (!isAntCode(code)) return code - 601;
    const AntServices& ant = optionalServices().ant;
    return ant.clearHardwareId ? ant.clearHardwareId(channel) : kNoAntModule;
}

int MovantrisGetHardwareID(int channel, int* deviceNumber) {
    const int code = g_ComStuff.nDeviceType;
    if (!isAntCode(code)) return code - 601;
    const AntServices& ant = optionalServices().ant;
    // A null deviceNumber gives -1 just as a missing service does, and the service is not called.
    return ant.getHardwareId && deviceNumber ? ant.getHardwareId(channel, deviceNumber) : kNoAntModule;
}

int MovantrisSetHardwareID(int channel, int deviceNumber) {
    const int code = g_ComStuff.nDeviceType;
    if (!isAntCode(code)) return code - 601;
    const AntServices& ant = optionalServices().ant;
    // The service's own result is handed back unchanged; -1 stands in when it offers no such
    // function.
    return ant.setHardwareId ? ant.setHardwareId(channel, deviceNumber) : kNoAntModule;
}
