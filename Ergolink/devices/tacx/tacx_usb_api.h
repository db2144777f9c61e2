#pragma once

// The Tacx Fortius brake library (TacxUSB) as this system calls it: loaded by name,
// all eight functions bound by name; the module calls four of them.

#include <cstddef>
#include <cstdint>

namespace ergolink::tacxusb {

inline constexpr const char* kLibrary = "TacxUSB";

// 1..20 is a brake; anything else (100 and above included) is none.
using AllocBrakeFn = uint16_t (*)(int, int, int);
// 0 when the record was filled.
using GetBrakeDataFn = int (*)(uint16_t brake, uint8_t* record);
using SetBrakeForceFn = void (*)(uint16_t brake, int16_t force);
using FreeBrakeFn = void (*)(uint16_t brake);

// The brake-data record as the module reads it (little-endian).
inline constexpr size_t kSpeedAtOrAboveZeroGrade = 8;  // u16, x 0.0621 gives mph
inline constexpr size_t kSpeedBelowZeroGrade = 12;     // u16, same unit
inline constexpr size_t kPower = 14;                   // u16, watts
inline constexpr size_t kButtons = 22;                 // u16: 0x10, 0x20, 0x40, 0x80
inline constexpr size_t kCadence = 26;                 // u8, rpm
inline constexpr size_t kHeartRate = 27;               // u8, bpm
inline constexpr size_t kSteering = 28;                // u8: 0..100 one way, 101..255 as value - 255
// The library fills at most this much; the module gives it that room.
inline constexpr size_t kRecordSize = 256;

}  // namespace ergolink::tacxusb
