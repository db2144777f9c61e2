#pragma once

// The equipment library's interface: every function the engine builds and the
// menus call. The library talks to the exercise machine in a polling thread of
// its own, keeps the live statistics in one record and turns the grade that the
// host sets into load commands for the machine.
//
// Units: speed in miles per hour, grade in percent, weight in pounds (or
// kilograms where a flag says so), power in watts, heart rate in beats per
// minute, steering -128 (left) to 128 (right). A "bike" argument is 0 for the
// main machine and 1 to 15 for the bikes of the 16-to-1 hub.
//
// The Windows build of this library was bound by ordinal. A Linux shared
// library has no ordinals: every export is bound by name. The ordinals the
// engine builds were linked against are kept here for reference:
//
//   1 GetVersionInfo                      42 Add_16_to_1_BikeUsingHexID
//   3 InitErgolink                        43 Remove_16_to_1_Bike
//   4 ShutdownErgolink                    44 Set16_to_1_BikeEnabled
//   6 MovantrisComStart                   45 Get16_to_1_BikeEnabled
//   7 MovantrisComRestart                 46 Start16_to_1
//   8 MovantrisComStop                    47 StartPollingBikes16_to_1
//   9 MovantrisGetEquipOKToStartCountdown 48 Stop16_to_1
//  10 MovantrisSetCalibratingSteering     49 GetEquipmentID
//  11 MovantrisGetSteeringCalibration     50 MovantrisGetEquipCaps
//  12 MovantrisSetSteeringCalibration     51 GetDeviceName
//  13 MovantrisClearHardwareID            52 GetDeviceShortName
//  14 MovantrisGetHardwareID              53 HLDXGetCommPorts
//  15 MovantrisSetHardwareID              54 HLDXSetGradeValue
//  16 ComStuffSetParentHWND               55 HLDXGetGradeValue
//  17 ComStuffSetSport                    56 HLDXSetSpeed
//  18 ComStuffSetDeviceID                 57 HLDXGetNewDataFlag
//  19 ComStuffSetJoystickSteering         58 HLDXGetSpeed
//  20 ComStuffSetSteering                 59 HLDXGetCadence
//  21 ComStuffSetReverseSteering          60 HLDXGetHR
//  22 ComStuffSetCOMPort                  61 HLDXGetWatts
//  23 ComStuffSetWheelCir                 62 HLDXGetNoFeedbackLoopDebugWatts
//  24 ComStuffSetTurnMultiplier           63 HLDXGetSmoothedWatts
//  25 ComStuffSetDeadZone                 64 HLDXGetTurn
//  26 ComStuffSetBodyWeight               65 HLDXSetTurn
//  27 ComStuffSetAge                      66 HLDXGetGear
//  28 ComStuffSetMaxHR                    67 HLDXSetGear
//  29 ComStuffSetHeightInCM               68 HLDXSetLeadRiderDist
//  30 ComStuffSetGender                   69 HLDXGetPowerRatio
//  31 ComStuffSetActivityLevel            70 HLDXGetPedalingEfficiency
//  32 ComStuffEnableFirstbeat             71 HLDXGetUserPosition
//  33 ComStuffSetExternalSteeringDevice   72 HLDXGetFirstBeatData
//  34 ComStuffSetExternalHRDevice         73 HLDXGetButton
//  35 ComStuffSetHasGearButtons           74 HLDXSetButton
//  36 ComStuffSetKeyDownEvent             75 HLDXSetCourseIsLoaded
//  37 ProcessExternalEquipStats           76 HLDXGetTestNUGSWatts
//  38 NoDialogsContinueConnecting         77 MovantrisGetSpeedFromWatts
//  39 Get_16_to_1_Config                  78 MovantrisGetDraftingGrade
//  40 Set_16_to_1_Config                  79 GetComMsg
//  41 Add_16_to_1_BikeUsingAsciiID        80 SetComMsg
//
// Ordinals 2, 5 and 81 to 95 were unused. Data items followed from 96 (the live
// record g_ComStuff 96, the hub table g_MultiComStuff 97, ...); they are
// exported by name too (Ergolink/core/live_record.h) but no host reads them.

#include "platform/base/export.h"

#include <cstdint>

// Session result codes of MovantrisComStart and NoDialogsContinueConnecting.
enum ErgolinkResult {
    ERGOLINK_CONNECTED = 0,          // connected (and started, when asked)
    ERGOLINK_AWAITING_USER_ID = 1,   // a CSAFE machine waits for its user ID at the console
    ERGOLINK_CONSOLE_WAIT = 99,      // waits at the console; call NoDialogsContinueConnecting
    ERGOLINK_USER_ID_PENDING = 100,  // CSAFE user ID pending; starting was still tried
    ERGOLINK_NO_CONNECTION = 102,    // no connection with these settings
    ERGOLINK_CONTINUE_FAILED = -1,   // (continuation only) the console step failed
};

// ---- session ------------------------------------------------------------

MV2_EXPORT int GetVersionInfo();
// ownerWindow: the window that owns the library's message boxes (may be null).
// logFolder: prefix of the debug-log path "COMDebug.txt" (may be null).
MV2_EXPORT void InitErgolink(void* ownerWindow, const char* logFolder);
MV2_EXPORT void ShutdownErgolink();
// Opens, tests and starts the selected machine (ErgolinkResult). 102: the port
// did not open (COMDebug.txt has the port and the system's reason), the machine
// did not answer its hand-shake or its start, or its module is not built yet
// (logged as such); nothing runs and the port is closed. 1 and 100: a CSAFE
// machine that answers waits for its user ID. 99: call
// NoDialogsContinueConnecting. Other values: the console course selection did
// not complete.
MV2_EXPORT int MovantrisComStart(bool test, bool start);
MV2_EXPORT void MovantrisComRestart();
MV2_EXPORT void MovantrisComStop();
MV2_EXPORT bool MovantrisGetEquipOKToStartCountdown();
// One step of a connect that waits at the console: 99 still waiting, 0 connected
// and running, -1 the console step failed (nothing runs), any other value the
// failed test's result.
MV2_EXPORT int NoDialogsContinueConnecting();

// ---- configuration setters (each returns what it stored) -----------------

MV2_EXPORT void* ComStuffSetParentHWND(void* ownerWindow);
MV2_EXPORT int ComStuffSetSport(int sport);
MV2_EXPORT int ComStuffSetDeviceID(int deviceType);
MV2_EXPORT bool ComStuffSetJoystickSteering(bool on);
MV2_EXPORT bool ComStuffSetSteering(bool on);
MV2_EXPORT bool ComStuffSetReverseSteering(bool on);
MV2_EXPORT int ComStuffSetCOMPort(int port);
MV2_EXPORT float ComStuffSetWheelCir(float millimetres);
MV2_EXPORT float ComStuffSetTurnMultiplier(float gain);
MV2_EXPORT int ComStuffSetDeadZone(int deadZone);
// Returns the weight as given.
MV2_EXPORT int ComStuffSetBodyWeight(int weight, bool inKg);
MV2_EXPORT int ComStuffSetAge(int years);
MV2_EXPORT int ComStuffSetMaxHR(int bpm);
MV2_EXPORT int ComStuffSetHeightInCM(int centimetres);
MV2_EXPORT int ComStuffSetGender(int gender);
MV2_EXPORT int ComStuffSetActivityLevel(int levelTimes10);
MV2_EXPORT bool ComStuffEnableFirstbeat(bool on);
MV2_EXPORT int ComStuffSetExternalSteeringDevice(int device);
MV2_EXPORT int ComStuffSetExternalHRDevice(int device);
MV2_EXPORT bool ComStuffSetHasGearButtons(bool on);
// A key press of the ride window: the virtual-key code and the key message's
// parameter word masked with 0xFFF0.
MV2_EXPORT void ComStuffSetKeyDownEvent(int key, int down);

// Statistics measured by the host itself (device codes 99, 199, 399, 499); other
// codes ignore the call. A speed that is not a finite number keeps the last one.
MV2_EXPORT void ProcessExternalEquipStats(float speed, int cadence, int heartRate, int watts, int turn, int gear);

// ---- steering calibration and radio device numbers ------------------------

MV2_EXPORT bool MovantrisSetCalibratingSteering(bool on);
MV2_EXPORT void MovantrisGetSteeringCalibration(int* maxLeft, int* centre, int* maxRight, int* scale);
MV2_EXPORT void MovantrisSetSteeringCalibration(const uint16_t* maxLeft, const uint16_t* centre,
                                                const uint16_t* maxRight, const uint16_t* scale);
MV2_EXPORT int MovantrisClearHardwareID(int channel);
MV2_EXPORT int MovantrisGetHardwareID(int channel, int* deviceNumber);
MV2_EXPORT int MovantrisSetHardwareID(int channel, int deviceNumber);

// ---- catalogue -----------------------------------------------------------

// The device type code at a position of a sport's list; -1 past the list.
MV2_EXPORT int GetEquipmentID(int sport, int index);
MV2_EXPORT uint16_t MovantrisGetEquipCaps(int deviceType);
// Null one past the last device of the list.
MV2_EXPORT const char* GetDeviceName(int sport, int index);
MV2_EXPORT const char* GetDeviceShortName(int sport, int index);

// ---- live statistics -----------------------------------------------------

MV2_EXPORT float HLDXGetSpeed(int bike);
// A speed that is not a finite number, or a bike outside 0..31, is ignored.
MV2_EXPORT void HLDXSetSpeed(float speed, int bike);
MV2_EXPORT int HLDXGetCadence(int bike);
MV2_EXPORT int HLDXGetHR(int bike);
MV2_EXPORT int HLDXGetWatts(int bike);
MV2_EXPORT int HLDXGetTurn(int bike);
MV2_EXPORT void HLDXSetTurn(int turn, int ignored);
MV2_EXPORT int HLDXGetGear(int bike);
MV2_EXPORT int HLDXSetGear(int gear, int bike);
MV2_EXPORT int HLDXGetButton(int bike);
MV2_EXPORT void HLDXSetButton(uint8_t value, int bike);
MV2_EXPORT int HLDXGetNewDataFlag();
// A grade that is not a finite number, or a bike outside 0..31, is ignored (the
// last good grade stays); a grade beyond what a machine takes goes out as its limit.
MV2_EXPORT void HLDXSetGradeValue(float grade, int bike);
MV2_EXPORT float HLDXGetGradeValue(int bike);
// Centimetres to the rider ahead; 65535 when there is none.
MV2_EXPORT void HLDXSetLeadRiderDist(unsigned distance);
MV2_EXPORT int HLDXGetPowerRatio();
MV2_EXPORT int HLDXGetPedalingEfficiency();
MV2_EXPORT int HLDXGetUserPosition();
// Seven 32-bit values of the heart-beat analysis; non-zero when copied.
MV2_EXPORT int HLDXGetFirstBeatData(int32_t* values);
MV2_EXPORT void HLDXSetCourseIsLoaded(bool loaded);
MV2_EXPORT int HLDXGetSmoothedWatts(int ignored);
MV2_EXPORT int HLDXGetNoFeedbackLoopDebugWatts(int bike);
// Fills the caller's zeroed array of 16 ints with the numbers of the serial
// ports that open, in ascending order.
MV2_EXPORT int HLDXGetCommPorts(int* ports);

// ---- equipment physics ---------------------------------------------------

MV2_EXPORT int HLDXGetTestNUGSWatts(float speed, float grade, int previousWatts, unsigned elapsedMs, int extraMassLb);
MV2_EXPORT float MovantrisGetSpeedFromWatts(int watts, float speed, float grade, int extraMassLb);
MV2_EXPORT float MovantrisGetDraftingGrade(float speed, float grade, int extraMassLb);

// ---- status text ---------------------------------------------------------

// The status text stays empty: the library passes its messages to SetComMsg,
// which keeps none (the host shows a status of its own); COMDebug.txt has them.
MV2_EXPORT const char* GetComMsg();
MV2_EXPORT void SetComMsg(const char* text);

// ---- 16-to-1 multi-bike hub (device type 51) -----------------------------

// Copies the hub's 268-byte configuration block into the caller's buffer.
MV2_EXPORT int Get_16_to_1_Config(void* buffer);
MV2_EXPORT int Set_16_to_1_Config(bool usUnits, int network, bool pounds);
MV2_EXPORT int Add_16_to_1_BikeUsingAsciiID(const char* id1, const char* id2, const char* id3);
MV2_EXPORT int Add_16_to_1_BikeUsingHexID(int b1, int b2, int b3);
MV2_EXPORT int Remove_16_to_1_Bike(int slot);
MV2_EXPORT int Set16_to_1_BikeEnabled(int slot, bool enabled);
MV2_EXPORT int Get16_to_1_BikeEnabled(int slot);
MV2_EXPORT int Start16_to_1();
MV2_EXPORT int StartPollingBikes16_to_1();
MV2_EXPORT int Stop16_to_1();
