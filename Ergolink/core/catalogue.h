#pragma once

#include <cstdint>
#include <span>

namespace ergolink {

// Device type codes that are not in any list: the host measures the rider itself.
inline bool isHostPushedCode(int code) { return code == 99 || code == 199 || code == 399 || code == 499; }

inline constexpr int kKeyboardCode = 0;
inline constexpr int kJoystickCode = 27;
inline constexpr int kGameBikeCode = 28;
inline constexpr int kNoDevice = -1;
inline constexpr int kSportCount = 4;

// One entry of a sport's device list, as the menus show it.
struct CatalogueEntry {
    int code;
    const char* name;
    const char* shortName;
    uint16_t caps;
};

// The device list of a sport (0 bike, 1 run, 2 row, 3 other); empty for other sports.
std::span<const CatalogueEntry> deviceList(int sport);

// The capability mask of a code, or false when no list names it and it is not
// a host-pushed code.
bool capsOf(int code, uint16_t& caps);

// Nibble helpers of the capability mask.
inline int capsStartMode(uint16_t caps) { return (caps >> 12) & 0xF; }
inline int capsLoad(uint16_t caps) { return (caps >> 8) & 0xF; }
inline int capsConnection(uint16_t caps) { return (caps >> 4) & 0xF; }
inline int capsClass(uint16_t caps) { return caps & 0xF; }

}  // namespace ergolink
