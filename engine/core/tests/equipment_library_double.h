#pragma once

// The part of the equipment library that the settings readers call, standing in for
// libErgolink in the engine core's tests.
namespace mv2::core::testing {

struct EquipmentLibraryDouble {
    // GetEquipmentID returns the list index itself, so a test picks a device type
    // code by storing it as EquipID; the last arguments are kept.
    int lastSport = -99;
    int lastIndex = -99;
    int calls = 0;
};

EquipmentLibraryDouble& equipmentLibraryDouble();

}  // namespace mv2::core::testing
