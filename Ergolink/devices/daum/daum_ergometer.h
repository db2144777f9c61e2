#pragma once

// The Daum ergometers on a serial port: the Ergo Bike (code 12) and the
// ergo_lyps (code 114, a running machine). Every command is a command byte and
// the machine's bus address, and the machine echoes both in its reply. The
// library asks for the run data and sends a power target in steps of 5 W.

#include "Ergolink/core/device_module.h"

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace ergolink {

// The machine's bus address; 0xFF while unknown (learned from the first reply).
extern uint8_t g_byDaumAddress;
extern int g_nDaumTargetWatts;
extern int g_nDaumLastWatts;
// The profile's course is the constant-power course: the bike takes its power
// from the machine and the grade value carries the watts.
extern bool g_bCourseId17;

// Waits for one reply of `length` bytes: 0 when its first `compare` bytes
// equal `expected` (the address at `addressAt` is learned while unknown), 1
// when nothing came or they differ, 2 when the reply stayed incomplete.
int DaumTransact(int length, int compare, int addressAt, std::vector<uint8_t> expected);

int DaumOpen();
int DaumTest(int arg);
int DaumStart();
void DaumLoop();
void DaumSetLoad();
void DaumClose();

// The set-power command for a target in watts, in steps of 5 W: held to 25 ..
// 800 W, or on the constant-power course (where the host sets the watts) only to
// 800 W.
std::vector<uint8_t> daumSetPowerCommand(uint8_t address, int watts, bool constantPowerCourse = false);
// The ergo_lyps' load for a grade: 100 W on the flat, 25 W from -3 % down, 400 W above 12 %.
int daumLypsLoad(float grade);

struct DaumRunData {
    int watts = 0;
    int cadence = 0;
    int speedKmh = 0;
    int heartRate = 0;
};
// The run-data reply (19 bytes): power / 5 at 5, cadence at 6, km/h at 7, heart rate at 14.
DaumRunData decodeDaumRunData(const uint8_t* reply);

extern const DeviceModule kDaumModule;  // 12, 114

}  // namespace ergolink
