#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

// The equipment library as the engine's start and teardown call it, standing in
// for libErgolink in the engine's tests. It keeps every call with its arguments,
// in order, as text ("ComStuffSetSport(0)"), and answers as the test told it.
// Window handles are written "window" or "null"; floats with %g.
namespace mv2::testing {

struct RecordingEquipment {
    std::vector<std::string> calls;

    // Answers.
    int equipmentId = 0;                   // GetEquipmentID
    std::map<int, uint16_t> capabilities;  // MovantrisGetEquipCaps by device type; 0 otherwise
    std::deque<int> comStartResults;       // MovantrisComStart, in turn; 0 once they are used up
    std::string deviceName = "Keyboard";
    std::map<int, std::string> deviceShortNames;  // GetDeviceShortName by index; null for any other
    // The hub: Get_16_to_1_Config's result and the block it copies out (at most
    // the 268 bytes of the hub's configuration); what the other hub exports return.
    int hubConfigResult = 0;
    std::vector<uint8_t> hubConfig;
    int hubResult = 0;
    // What the machine reports to the frame tick's reads.
    float speed = 0;  // mph
    int heartRate = 0, cadence = 0, watts = 0, turn = 0, gear = 1;
    std::deque<int> buttons;  // HLDXGetButton, in turn (a code stays until HLDXSetButton clears it)
    int newDataFlag = 1;
    bool okToStartCountdown = true;
    int steeringCalibration[4] = {};  // what MovantrisGetSteeringCalibration hands out
    float speedFromWatts = 0;         // MovantrisGetSpeedFromWatts
    // Only these calls are kept when not empty (prefixes, e.g. "HLDXSetGradeValue").
    std::vector<std::string> keepOnly;
    // What the library was handed last.
    uint16_t calibration[4] = {};

    void reset() { *this = RecordingEquipment{}; }
    // The calls that begin with `prefix`, in order.
    std::vector<std::string> callsStartingWith(const std::string& prefix) const;
    bool called(const std::string& call) const;
};

RecordingEquipment& recordingEquipment();

}  // namespace mv2::testing
