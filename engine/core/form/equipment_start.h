#pragma once

// Opening the exercise machine through the equipment library for a ride: the
// library started on the render window with the data folder, every setting taken
// from the equipment, personal and game records, and the machine started by its
// kind. Both engine builds start a ride's machine so.

namespace mv2::core {

struct EquipmentStartResult {
    int status = 0;           // MovantrisComStart's result, 0 when nothing needed starting
    int capabilityClass = 0;  // the top four bits of the device type's capabilities
};

// Needs the game, equipment, personal and global records. Sets equipmentOpened.
EquipmentStartResult StartRideEquipment();

// After the machine started: the virtual gears, fixed for the exhibit or when the
// rider chose a fixed gear; otherwise the library shifts.
void SetUpGears();

// The multi-bike hub's start: the library on no window with the data folder, fixed
// rider values, `deviceType` on the hub's port from the global record, the start
// and, when it started, the gear buttons and gear 1. 1 when it started (the gear it
// set), else MovantrisComStart's nonzero status (-1 without the global record).
int StartHubEquipment(int deviceType);
// The group-training session's start: the same with the global record's device.
int StartDirectorEquipment();

// Device types that start with their steering calibration and wireless sensor numbers.
inline constexpr int kDeviceTypeCalibratedSteering[] = {38, 116, 205};
inline constexpr int kDeviceTypeOther = 601;
inline constexpr unsigned kCapabilityClassMask = 0xF000;
inline constexpr int kCapabilityClassTestFirst = 0;
inline constexpr int kCapabilityClassStartNow = 0x1000;

}  // namespace mv2::core
