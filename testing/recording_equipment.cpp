#include "testing/recording_equipment.h"

#include "Ergolink/Ergolink.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace mv2::testing {

// Built on first use and shared by the whole process, so calls and answers carry over from one
// test to the next until reset().
RecordingEquipment& recordingEquipment() {
    static RecordingEquipment state;
    return state;
}

std::vector<std::string> RecordingEquipment::callsStartingWith(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const std::string& c : calls)
        if (c.rfind(prefix, 0) == 0) out.push_back(c);
    return out;
}

// Compares the whole text, arguments included: "ComStuffSetSport(0)" can match, "ComStuffSetSport"
// alone cannot. Use callsStartingWith() for a name without its arguments.
bool RecordingEquipment::called(const std::string& call) const {
    return std::find(calls.begin(), calls.end(), call) != calls.end();
}

}  // namespace mv2::testing

namespace {

using mv2::testing::recordingEquipment;

// Filters the record only. With keepOnly holding "HLDXSetGradeValue", a call to HLDXGetSpeed
// leaves no text but still returns its answer.
bool kept(const char* line) {
    const auto& only = recordingEquipment().keepOnly;
    if (only.empty()) return true;
    return std::any_of(only.begin(), only.end(),
                       [&](const std::string& p) { return std::string_view(line).starts_with(p); });
}
// The arguments go through C varargs, so their types must fit the format. Text beyond 511
// characters is cut off.
void record(const char* format, auto... args) {
    char line[512];
    std::snprintf(line, sizeof line, format, args...);
    if (kept(line)) recordingEquipment().calls.push_back(line);
}
// Chosen over the template when there are no arguments, so the text is stored as it is and never
// read as a format.
void record(const char* text) {
    if (kept(text)) recordingEquipment().calls.push_back(text);
}

// An address differs from run to run; a fixed word lets a test compare the whole line.
const char* handle(const void* window) { return window ? "window" : "null"; }
int flag(bool on) { return on ? 1 : 0; }

}  // namespace

// A null folder is written as "null", because %s must not be given a null pointer.
void InitErgolink(void* ownerWindow, const char* logFolder) {
    record("InitErgolink(%s, %s)", handle(ownerWindow), logFolder ? logFolder : "null");
}
void ShutdownErgolink() { record("ShutdownErgolink()"); }
// Each call takes one result off the queue: {2, 1} gives 2, then 1, then 0. This happens even when
// keepOnly drops the text.
int MovantrisComStart(bool test, bool start) {
    record("MovantrisComStart(%d, %d)", flag(test), flag(start));
    auto& results = recordingEquipment().comStartResults;
    if (results.empty()) return 0;
    const int result = results.front();
    results.pop_front();
    return result;
}
void MovantrisComStop() { record("MovantrisComStop()"); }

// The comma operator records first and then yields the argument, as if the library had accepted
// the value unchanged. The setters below work the same way.
int ComStuffSetSport(int sport) { return record("ComStuffSetSport(%d)", sport), sport; }
int ComStuffSetDeviceID(int deviceType) { return record("ComStuffSetDeviceID(%d)", deviceType), deviceType; }
bool ComStuffSetJoystickSteering(bool on) { return record("ComStuffSetJoystickSteering(%d)", flag(on)), on; }
bool ComStuffSetSteering(bool on) { return record("ComStuffSetSteering(%d)", flag(on)), on; }
bool ComStuffSetReverseSteering(bool on) { return record("ComStuffSetReverseSteering(%d)", flag(on)), on; }
int ComStuffSetCOMPort(int port) { return record("ComStuffSetCOMPort(%d)", port), port; }
// %g keeps six significant digits and drops trailing zeros, so 2096.0 is recorded as "2096" and
// 2096.5 as "2096.5".
float ComStuffSetWheelCir(float mm) { return record("ComStuffSetWheelCir(%g)", static_cast<double>(mm)), mm; }
float ComStuffSetTurnMultiplier(float gain) {
    return record("ComStuffSetTurnMultiplier(%g)", static_cast<double>(gain)), gain;
}
int ComStuffSetDeadZone(int deadZone) { return record("ComStuffSetDeadZone(%d)", deadZone), deadZone; }
int ComStuffSetBodyWeight(int weight, bool inKg) {
    return record("ComStuffSetBodyWeight(%d, %d)", weight, flag(inKg)), weight;
}
int ComStuffSetAge(int years) { return record("ComStuffSetAge(%d)", years), years; }
int ComStuffSetMaxHR(int bpm) { return record("ComStuffSetMaxHR(%d)", bpm), bpm; }
int ComStuffSetHeightInCM(int cm) { return record("ComStuffSetHeightInCM(%d)", cm), cm; }
int ComStuffSetGender(int gender) { return record("ComStuffSetGender(%d)", gender), gender; }
int ComStuffSetActivityLevel(int level) { return record("ComStuffSetActivityLevel(%d)", level), level; }
bool ComStuffEnableFirstbeat(bool on) { return record("ComStuffEnableFirstbeat(%d)", flag(on)), on; }
int ComStuffSetExternalSteeringDevice(int device) {
    return record("ComStuffSetExternalSteeringDevice(%d)", device), device;
}
int ComStuffSetExternalHRDevice(int device) { return record("ComStuffSetExternalHRDevice(%d)", device), device; }
bool ComStuffSetHasGearButtons(bool on) { return record("ComStuffSetHasGearButtons(%d)", flag(on)), on; }
// The second value is written in hexadecimal: 256 appears as 0x100.
void ComStuffSetKeyDownEvent(int key, int down) { record("ComStuffSetKeyDownEvent(%d, 0x%X)", key, down); }

// Keeps the four values in `calibration` as well as in the text, so they can be read even when
// keepOnly drops the line. A null pointer is stored as 0 and looks the same as a real 0.
// MovantrisGetSteeringCalibration() answers from a different field and does not see them.
void MovantrisSetSteeringCalibration(const uint16_t* maxLeft, const uint16_t* centre, const uint16_t* maxRight,
                                     const uint16_t* scale) {
    auto& state = recordingEquipment();
    const uint16_t* values[4] = {maxLeft, centre, maxRight, scale};
    for (int i = 0; i < 4; ++i) state.calibration[i] = values[i] ? *values[i] : 0;
    record("MovantrisSetSteeringCalibration(%d, %d, %d, %d)", state.calibration[0], state.calibration[1],
           state.calibration[2], state.calibration[3]);
}
int MovantrisSetHardwareID(int channel, int deviceNumber) {
    return record("MovantrisSetHardwareID(%d, %d)", channel, deviceNumber), deviceNumber;
}

// The answer is the same for every sport and index; only the recorded text tells the calls apart.
int GetEquipmentID(int sport, int index) {
    record("GetEquipmentID(%d, %d)", sport, index);
    return recordingEquipment().equipmentId;
}
uint16_t MovantrisGetEquipCaps(int deviceType) {
    record("MovantrisGetEquipCaps(%d)", deviceType);
    const auto& caps = recordingEquipment().capabilities;
    auto it = caps.find(deviceType);
    return it == caps.end() ? 0 : it->second;
}
// The pointer leads into the shared state, so it holds only until the test changes deviceName or
// calls reset().
const char* GetDeviceName(int sport, int index) {
    record("GetDeviceName(%d, %d)", sport, index);
    return recordingEquipment().deviceName.c_str();
}
// As with GetDeviceName(), the pointer lasts only as long as the map entry stays unchanged.
const char* GetDeviceShortName(int sport, int index) {
    record("GetDeviceShortName(%d, %d)", sport, index);
    const auto& names = recordingEquipment().deviceShortNames;
    auto it = names.find(index);
    return it == names.end() ? nullptr : it->second.c_str();
}

// These three leave no record and have no answer to set.
int HLDXGetPowerRatio() { return 0; }
int HLDXGetPedalingEfficiency() { return 0; }
int HLDXGetUserPosition() { return 0; }

// Copies only when the result is nonzero and a buffer is given. The buffer must have room for up
// to 268 bytes: a 300-byte hubConfig copies 268, while a 10-byte one copies 10 and leaves the rest
// of the buffer untouched.
int Get_16_to_1_Config(void* buffer) {
    record("Get_16_to_1_Config()");
    const mv2::testing::RecordingEquipment& r = recordingEquipment();
    if (r.hubConfigResult && buffer) std::memcpy(buffer, r.hubConfig.data(), std::min<size_t>(r.hubConfig.size(), 268));
    return r.hubConfigResult;
}
// Returns a fixed 1; hubResult has no effect here or in StartPollingBikes16_to_1().
int Set_16_to_1_Config(bool us, int network, bool pounds) {
    record("Set_16_to_1_Config(%d, %d, %d)", flag(us), network, flag(pounds));
    return 1;
}
// The ids go straight to %s, so none may be null.
int Add_16_to_1_BikeUsingAsciiID(const char* id1, const char* id2, const char* id3) {
    record("Add_16_to_1_BikeUsingAsciiID(%s, %s, %s)", id1, id2, id3);
    return recordingEquipment().hubResult;
}
int Add_16_to_1_BikeUsingHexID(int b1, int b2, int b3) {
    record("Add_16_to_1_BikeUsingHexID(%d, %d, %d)", b1, b2, b3);
    return recordingEquipment().hubResult;
}
int Remove_16_to_1_Bike(int slot) { return record("Remove_16_to_1_Bike(%d)", slot), recordingEquipment().hubResult; }
int Set16_to_1_BikeEnabled(int slot, bool enabled) {
    record("Set16_to_1_BikeEnabled(%d, %d)", slot, flag(enabled));
    return recordingEquipment().hubResult;
}
// Answers with hubResult, whatever Set16_to_1_BikeEnabled() was told before.
int Get16_to_1_BikeEnabled(int slot) {
    return record("Get16_to_1_BikeEnabled(%d)", slot), recordingEquipment().hubResult;
}
int StartPollingBikes16_to_1() { return record("StartPollingBikes16_to_1()"), 1; }
int Stop16_to_1() { return record("Stop16_to_1()"), recordingEquipment().hubResult; }

// The gear is recorded but not stored, so HLDXGetGear() keeps returning the test's value.
int HLDXSetGear(int gear, int bike) { return record("HLDXSetGear(%d, %d)", gear, bike), gear; }
void HLDXSetCourseIsLoaded(bool loaded) { record("HLDXSetCourseIsLoaded(%d)", flag(loaded)); }

// The frame tick's reads and what it sends.
float HLDXGetSpeed(int bike) { return record("HLDXGetSpeed(%d)", bike), recordingEquipment().speed; }
void HLDXSetSpeed(float speed, int bike) { record("HLDXSetSpeed(%g, %d)", static_cast<double>(speed), bike); }
int HLDXGetHR(int bike) { return record("HLDXGetHR(%d)", bike), recordingEquipment().heartRate; }
int HLDXGetCadence(int bike) { return record("HLDXGetCadence(%d)", bike), recordingEquipment().cadence; }
int HLDXGetWatts(int bike) { return record("HLDXGetWatts(%d)", bike), recordingEquipment().watts; }
int HLDXGetTurn(int bike) { return record("HLDXGetTurn(%d)", bike), recordingEquipment().turn; }
int HLDXGetGear(int bike) { return record("HLDXGetGear(%d)", bike), recordingEquipment().gear; }
// Looks at the first code without removing it, so repeated reads see the same button until it is
// cleared; 0 means none is waiting.
int HLDXGetButton(int bike) {
    record("HLDXGetButton(%d)", bike);
    const auto& buttons = recordingEquipment().buttons;
    return buttons.empty() ? 0 : buttons.front();
}
// Writing 0 clears the current code and uncovers the next: with {3, 5}, a read gives 3, and after
// a 0 is written the next read gives 5. Other values are only recorded.
void HLDXSetButton(uint8_t value, int bike) {
    record("HLDXSetButton(%d, %d)", value, bike);
    auto& buttons = recordingEquipment().buttons;
    if (value == 0 && !buttons.empty()) buttons.pop_front();
}
int HLDXGetNewDataFlag() { return record("HLDXGetNewDataFlag()"), recordingEquipment().newDataFlag; }
// Fills the array with 1 to 7, so each position can be recognised. The caller must provide room
// for seven values.
int HLDXGetFirstBeatData(int32_t* values) {
    record("HLDXGetFirstBeatData()");
    for (int i = 0; i < 7; ++i) values[i] = i + 1;
    return 1;
}
void HLDXSetGradeValue(float grade, int bike) { record("HLDXSetGradeValue(%g, %d)", static_cast<double>(grade), bike); }
void HLDXSetLeadRiderDist(unsigned distance) { record("HLDXSetLeadRiderDist(%u)", distance); }
bool MovantrisGetEquipOKToStartCountdown() {
    return record("MovantrisGetEquipOKToStartCountdown()"), recordingEquipment().okToStartCountdown;
}
void MovantrisComRestart() { record("MovantrisComRestart()"); }
bool MovantrisSetCalibratingSteering(bool on) { return record("MovantrisSetCalibratingSteering(%d)", flag(on)), on; }
// Hands out the test's steeringCalibration, in the order left, centre, right, scale. All four
// pointers are written without a check, so none may be null.
void MovantrisGetSteeringCalibration(int* maxLeft, int* centre, int* maxRight, int* scale) {
    record("MovantrisGetSteeringCalibration()");
    const int* v = recordingEquipment().steeringCalibration;
    *maxLeft = v[0];
    *centre = v[1];
    *maxRight = v[2];
    *scale = v[3];
}
// Nothing is calculated: the inputs are recorded and the result is the value the test set.
float MovantrisGetSpeedFromWatts(int watts, float speed, float grade, int extraMassLb) {
    record("MovantrisGetSpeedFromWatts(%d, %g, %g, %d)", watts, static_cast<double>(speed), static_cast<double>(grade),
           extraMassLb);
    return recordingEquipment().speedFromWatts;
}
