// The configuration setters the host calls before a session starts. Each
// stores its argument into the live record and returns it.

#include "Ergolink/Ergolink.h"
#include "Ergolink/core/hub_config.h"
#include "Ergolink/core/live_record.h"
#include "Ergolink/core/optional_services.h"

#include <cstring>

using namespace ergolink;

namespace {

constexpr int kSkateCode = 118;

// T is deduced from both arguments, so a field whose type differs from the setter's parameter does
// not compile. The value goes in without a range check.
template <class T>
T store(T& field, T value) {
    field = value;
    return value;
}

}  // namespace

void* ComStuffSetParentHWND(void* ownerWindow) { return store(g_ComStuff.hParentWnd, ownerWindow); }

int ComStuffSetSport(int sport) { return store(g_ComStuff.nSport, sport); }

int ComStuffSetDeviceID(int deviceType) {
    // Another device: the hub's configuration must be read again.
    g_Hub16_to_1Config.configRead = 0;
    return store(g_ComStuff.nDeviceType, deviceType);
}

bool ComStuffSetJoystickSteering(bool on) { return store(g_ComStuff.bJoystickSteering, on); }

bool ComStuffSetSteering(bool on) { return store(g_ComStuff.bSteering, on); }

bool ComStuffSetReverseSteering(bool on) { return store(g_ComStuff.bReverseSteering, on); }

int ComStuffSetCOMPort(int port) {
    // Wipes the whole hub configuration, configRead included, where ComStuffSetDeviceID resets
    // only that flag. This happens even when the same port number is set again.
    std::memset(&g_Hub16_to_1Config, 0, sizeof g_Hub16_to_1Config);
    return store(g_ComStuff.nComPort, port);
}

float ComStuffSetWheelCir(float millimetres) { return store(g_ComStuff.fWheelCirc, millimetres); }

float ComStuffSetTurnMultiplier(float gain) { return store(g_ComStuff.fTurnMultiplier, gain); }

int ComStuffSetDeadZone(int deadZone) { return store(g_ComStuff.nDeadZone, deadZone); }

// Keeps the weight in both units at 2.2 lb to the kg, whichever one the host passes. The result is
// the argument itself, still in the host's unit.
int ComStuffSetBodyWeight(int weight, bool inKg) {
    g_ComStuff.bWeightInKg = inKg;
    if (inKg) {
        // Multiplying first keeps the fraction in integer arithmetic: 75 kg gives 1650 / 10 = 165
        // lb, while 75 * (22 / 10) would give 150.
        g_ComStuff.nWeightLb = weight * 22 / 10;
        g_ComStuff.nWeightKg = weight;
    } else {
        g_ComStuff.nWeightLb = weight;
        // The division drops the remainder: 150 lb gives 1500 / 22 = 68 kg, and 68 kg converted
        // back gives 149 lb.
        g_ComStuff.nWeightKg = weight * 10 / 22;
    }
    return weight;
}

int ComStuffSetAge(int years) { return store(g_ComStuff.nAge, years); }

int ComStuffSetMaxHR(int bpm) { return store(g_ComStuff.nMaxHR, bpm); }

int ComStuffSetHeightInCM(int centimetres) { return store(g_ComStuff.nHeightCm, centimetres); }

int ComStuffSetGender(int gender) { return store(g_ComStuff.nGender, gender); }

int ComStuffSetActivityLevel(int levelTimes10) { return store(g_ComStuff.nActivityLevel, levelTimes10); }

bool ComStuffEnableFirstbeat(bool on) { return store(g_ComStuff.bFirstbeat, on); }

int ComStuffSetExternalSteeringDevice(int device) { return store(g_ComStuff.nExtSteeringDevice, device); }

int ComStuffSetExternalHRDevice(int device) { return store(g_ComStuff.nExtHRDevice, device); }

bool ComStuffSetHasGearButtons(bool on) { return store(g_ComStuff.bHasGearButtons, on); }

// Stores nothing: the event goes straight to the skate service, and is dropped when that has no
// handler or another device type is set. ComStuffSetDeviceID therefore has to come first.
void ComStuffSetKeyDownEvent(int key, int down) {
    const SkateServices& skate = optionalServices().skate;
    if (g_ComStuff.nDeviceType == kSkateCode && skate.keyEvent) skate.keyEvent(key, down);
}
