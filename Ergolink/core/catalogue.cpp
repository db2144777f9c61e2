/*
 * Holds the device lists the menus show for each sport and looks them up by position or by code. A
 * position is simply the place in the array, so inserting or moving an entry changes what later
 * positions mean to a caller, while codes stay fixed. GetEquipmentID turns a position into a code
 * and records it with the sport in g_ComStuff; MovantrisGetEquipCaps turns a code into its mask
 * and records that there too. The name lookups change no state.
 */
#include "Ergolink/core/catalogue.h"

#include "Ergolink/Ergolink.h"
#include "Ergolink/core/live_record.h"

namespace ergolink {

namespace {

// Every list starts with the keyboard and the joystick. The joystick has the
// keyboard's capabilities: it runs inline without a port or load, and it is
// started later from the host's frame update just as the keyboard is.
constexpr CatalogueEntry kBikeList[] = {
    {0, "none (keyboard)", "none (keyboard)", 0x0000},
    {27, "joystick", "joystick", 0x0000},
    {2, "Korvane", "Korvane", 0x0007},
    {3, "Axiom PowerTrain", "Axiom PowerTrain", 0x1101},
    {31, "Axiom PowerTrain II", "Axiom PowerTrain II", 0x1101},
    {34, "Axiom PowerTrain 3", "Axiom PowerTrain 3", 0x1101},
    {23, "Blackburn Exerscape", "Blackburn Exerscape", 0x1007},
    {26, "Cateye w/ RS232C Kit", "Cateye w/ RS232C Kit", 0x1104},
    {49, "Christopeit Sport ET 6 VR (USB)", "Christopeit ET 6 VR (USB)", 0x1115},
    {1, "Computrainer 'Anytrainer'", "Computrnr 'Anytrainer'", 0x0028},
    {5, "Computrainer (v25.41 or v27.41)", "Computrnr (ver X.41)", 0x1101},
    {48, "Computrainer (v45.43)", "Computrnr (ver 45.43)", 0x1101},
    {6, "Computrainer (w/ PC1 upgrade)", "Computrnr (w/ PC1)", 0x1101},
    {11, "CSAFE bicycle", "CSAFE bicycle", 0x1004},
    {8, "CSAFE-2 bicycle", "CSAFE-2 bicycle", 0x1104},
    {9, "CycleFX ITS (PEAK Sensors)", "CycleFX ITS (PEAK)", 0x0007},
    {10, "CycleOps Electronic Trainer", "CycleOps", 0x0101},
    {12, "Daum Ergo Bike", "Daum Ergo", 0x0104},
    {38, "Dynastream USB Interface", "Dynastream (USB)", 0x1019},
    {32, "Brevix (USB prototype)", "Brevix (USB)", 0x0101},
    {28, "GameBike", "GameBike", 0x1028},
    {35, "Inside Ride Bike Treadmill", "Inside Ride", 0x0101},
    {33, "Hollmar Vantor R", "Hollmar Vantor", 0x1104},
    {13, "Hollmar QB-3/QD-3", "Hollmar QB-3/QD-3", 0x1104},
    {42, "Kinetics Trainer w/ built-in sensors", "Kinetics", 0x110A},
    {44, "Kinetics Trainer w/ PEAK sensors", "Kinetics + PEAK", 0x0007},
    {39, "LAT Magnetic Trainer", "LAT Trainer", 0x1101},
    {15, "Lode", "Lode", 0x1104},
    {45, "MagneTrainer (Zavrik-enabled bike)", "MagneTrainer (USB)", 0x1114},
    {16, "Minoura ICE", "Minoura ICE", 0x1101},
    {46, "PCGamerBike (Zavrik-enabled bike)", "PCGamerBike (USB)", 0x1114},
    {40, "Reference Protocol for Bike", "Ref. Protocol", 0x1101},
    {50, "SportsArt CSAFE Bike", "SportsArt CSAFE Bike", 0x1104},
    {41, "Tacx Fortius Trainer (USB)", "Tacx Fortius Trainer (USB)", 0x1111},
    {29, "Tacx i-Magic Trainer (USB)", "Tacx i-Magic (USB)", 0x1111},
    {30, "Tacx i-Magic Sensorset (USB)", "Tacx Sensorset (USB)", 0x1017},
    {47, "TherapyTrainer (Zavrik-enabled bike)", "TherapyTrainer (USB)", 0x1114},
    {36, "Tunturi (T4, T6 or E Series)", "Tunturi T4, T6, E-Series", 0x0105},
    {37, "Tunturi T8", "Tunturi T8", 0x0105},
    {49, "UCHEER (USB)", "UCHEER (USB)", 0x1115},
    {43, "USB Sensor set w/ steering", "USB Sensor", 0x1017},
    {24, "Velodyne", "Velodyne", 0x0101},
    {51, "Trelvan 16-to-1", "Trelvan 16-to-1", 0x0101},
    {52, "Trelvan USB Sensors", "Trelvan USB Sensors", 0x0007},
};

// Codes may repeat, within a list under two product names (117 here) or across lists (9 and 49 are
// also in the bike list). A lookup by code stops at the first match, so entries sharing a code
// must carry the same mask, as 49 does with 0x1115.
constexpr CatalogueEntry kRunList[] = {
    {0, "none (keyboard)", "none (keyboard)", 0x0000},
    {27, "joystick", "joystick", 0x0000},
    {49, "Christopeit Sport CX 6 VR (USB)", "Christopeit CX 6 VR (USB)", 0x1115},
    {117, "Christopeit Treadmill (USB)", "Christopeit Treadmill", 0x1112},
    {102, "CSAFE treadmill", "CSAFE treadmill", 0x1102},
    {111, "CSAFE-2 stepper", "CSAFE-2 stepper", 0x1106},
    {9, "CycleFX ITS", "CycleFX ITS", 0x0007},
    {114, "Daum ergo_lyps", "Daum ergo_lyps", 0x0102},
    {116, "Dynastream USB Interface", "Dynastream (USB)", 0x1019},
    {112, "H-P-Cosmos", "H-P-Cosmos", 0x1102},
    {113, "Hollmar Ergometer TM7", "Hollmar TM7", 0x1102},
    {115, "Nury Tec VR3000", "Nury Tec VR3000", 0x0102},
    {107, "Powerjog J Series", "Powerjog J Series", 0x1102},
    {118, "RA Sports Skate", "RA Sports Skate", 0x1012},
    {119, "Reference Protocol for Run", "Ref. Protocol", 0x1102},
    {121, "SportsArt Treadmill", "SportsArt Treadmill", 0x1102},
    {122, "SportsArt Elliptical", "SportsArt Elliptical", 0x1002},
    {109, "True Fitness Treadmill", "True Treadmill", 0x0102},
    {117, "UCHEER Treadmill (USB)", "UCHEER Treadmill (USB)", 0x1112},
    {123, "Trelvan USB Sensors", "Trelvan USB Sensors", 0x0007},
    {120, "Woodway Curve", "Woodway Curve", 0x1002},
};

// A mask reads by hex digits from the top: start mode, load, connection, class. 0x1013 of code 302
// gives 1, 0, 1 and 3, while 0x0003 of code 301 gives 0, 0, 0 and 3.
constexpr CatalogueEntry kRowList[] = {
    {0, "none (keyboard)", "none (keyboard)", 0x0000},
    {27, "joystick", "joystick", 0x0000},
    {301, "Concept II PM2+", "Concept II PM2+", 0x0003},
    {302, "Concept II PM3/PM4 (USB)", "Concept II PM3/PM4 (USB)", 0x1013},
    {303, "CycleFX ITS / PEAK Sensors", "CycleFX / PEAK", 0x0007},
    {308, "First Degree Fitness rower (USB)", "First Degree rower (USB)", 0x1003},
    {306, "Sculmare (USB)", "Sculmare (USB)", 0x1013},
    {304, "Hollmar Aquastride", "Hollmar", 0x1003},
    {310, "Remvaro", "Remvaro", 0x0007},
    {309, "SportsArt XT", "SportsArt XT", 0x1003},
    {305, "Waterrower", "Waterrower", 0x0003},
    {307, "Waterrower USB", "Waterrower USB", 0x1003},
    {311, "Trelvan USB Sensors", "Trelvan USB Sensors", 0x0007},
};

constexpr CatalogueEntry kOtherList[] = {
    {0, "none (keyboard)", "none (keyboard)", 0x0000},
    {27, "joystick", "joystick", 0x0000},
    {601, "Dynastream USB Interface", "Dynastream (USB)", 0x1019},
};

// Host-pushed codes are in no list.
constexpr CatalogueEntry kHostPushed[] = {
    {99, "", "", 0x1100},
    {199, "", "", 0x1100},
    {399, "", "", 0x1000},
    {499, "", "", 0x1100},
};

// Names of a list position: null one past the last entry (and anywhere outside
// the lists), empty for positions the menus reserve (index mod 100 of 90 up).
const char* nameAt(int sport, int index, const char* CatalogueEntry::*field) {
    // Tested before the list is fetched, so it holds for an unknown sport too: 95 and 190 give an
    // empty string, while 100 goes on to the size check and gives null.
    if (index >= 0 && index % 100 >= 90) return "";
    std::span<const CatalogueEntry> list = deviceList(sport);
    // The run list has 21 entries, so position 20 gives the last name and 21 gives null, which
    // tells a caller walking the list where to stop.
    if (index < 0 || static_cast<size_t>(index) >= list.size()) return nullptr;
    return list[static_cast<size_t>(index)].*field;
}

}  // namespace

// The spans view constant arrays that live as long as the program, so callers may keep them. An
// unknown sport gives an empty span, which loops and size checks handle without a special case.
std::span<const CatalogueEntry> deviceList(int sport) {
    switch (sport) {
        case 0: return kBikeList;
        case 1: return kRunList;
        case 2: return kRowList;
        case 3: return kOtherList;
        default: return {};
    }
}

// Searches bike, run, row and other in that order and takes the first match. When nothing matches,
// caps is left as the caller set it, so the return value must be checked.
bool capsOf(int code, uint16_t& caps) {
    for (int sport = 0; sport < kSportCount; ++sport) {
        for (const CatalogueEntry& entry : deviceList(sport)) {
            if (entry.code == code) {
                caps = entry.caps;
                return true;
            }
        }
    }
    // Host-pushed codes are found only here, so they have a mask but no position or name.
    for (const CatalogueEntry& entry : kHostPushed) {
        if (entry.code == code) {
            caps = entry.caps;
            return true;
        }
    }
    return false;
}

}  // namespace ergolink

using namespace ergolink;

// Positions 0 and 1 are the keyboard and the joystick whatever the sport, even one without a list.
// Sport 1 with index 3 gives 117; a negative index or one past the end gives kNoDevice.
int GetEquipmentID(int sport, int index) {
    int code = kNoDevice;
    if (index == 0) {
        code = kKeyboardCode;
    } else if (index == 1) {
        code = kJoystickCode;
    } else {
        std::span<const CatalogueEntry> list = deviceList(sport);
        if (index >= 0 && static_cast<size_t>(index) < list.size()) code = list[static_cast<size_t>(index)].code;
    }
    // As ComStuffSetSport and ComStuffSetDeviceID would, but the hub's
    // configuration stays as it was read.
    g_ComStuff.nSport = sport;
    // Stored even when it is kNoDevice, so a failed lookup replaces the previous device type.
    // wCaps is not updated here; that takes a call of MovantrisGetEquipCaps.
    g_ComStuff.nDeviceType = code;
    return code;
}

// Code 3 gives 0x1101: start mode 1, load 1, connection 0, class 1. Even a plain query replaces
// the shared wCaps.
uint16_t MovantrisGetEquipCaps(int deviceType) {
    uint16_t caps = 0;
    // A code that no list names has no capabilities (it is not a machine the
    // library can drive); answering with the previous device's mask would make
    // the host start or load a machine that is not there.
    if (!capsOf(deviceType, caps)) caps = 0;
    g_ComStuff.wCaps = caps;
    return caps;
}

// The result points to a string literal, so the caller must not free it and must expect null past
// the end.
const char* GetDeviceName(int sport, int index) { return nameAt(sport, index, &CatalogueEntry::name); }

const char* GetDeviceShortName(int sport, int index) { return nameAt(sport, index, &CatalogueEntry::shortName); }
