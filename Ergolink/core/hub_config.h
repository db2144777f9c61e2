#pragma once

// The 16-to-1 hub's configuration block. The engine receives it as a copy of
// exactly these 268 bytes and reads it by offset, so the layout is fixed
// (little-endian, packed).

#include <cstdint>

namespace ergolink {

#pragma pack(push, 1)
struct Hub16_to_1Slot {
    uint8_t present;
    uint8_t enabled;
    char idText[10];  // "AB CD EF", NUL-terminated; "FF FF FF" for an empty slot
    uint8_t id[3];    // FF FF FF marks an empty slot
};

struct Hub16_to_1Config {
    uint8_t configRead;  // 1 once the block holds the hub's configuration
    uint8_t polling;     // 1 while the hub polls its bikes
    uint8_t reserved0[2];
    int32_t version;
    uint8_t location;  // 1 = US
    uint8_t reserved1[3];
    int32_t network;  // 0..9
    uint8_t pounds;   // 1 = weights in pounds
    uint8_t reserved2[3];
    int32_t numBikes;
    int32_t lastUsedSlot;  // -1 when none
    Hub16_to_1Slot slots[16];
};
#pragma pack(pop)

static_assert(sizeof(Hub16_to_1Slot) == 15);
static_assert(sizeof(Hub16_to_1Config) == 268);

// The library's one hub configuration block (zeroed at InitComStuff and by
// ComStuffSetCOMPort; written otherwise only by the hub module).
extern Hub16_to_1Config g_Hub16_to_1Config;

}  // namespace ergolink
