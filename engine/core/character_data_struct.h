#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace mv2::scene {
struct Matrix;
}

// One rider of a ride: record 0 is the local rider's appearance, records 1 to 31
// the computer riders beside them.
struct _CharacterDataStruct {
    bool Pacer = false;  // record in use
    int32_t Speed = 0;   // tenths of a mph; 999 or more keeps pace with the user
    int32_t Power = 0;   // watts
    std::string File;    // ride history replayed by a pacer
    std::string Name;
    std::string TextureDir;
    int32_t Gender = 0;
    int32_t BikeType = 0;  // index into the course's vehicle types
    int32_t Loaded = 0;    // 1 once course loading made the rider
    // Where the rider is this frame (its vehicle's matrix; record 0 the render camera's
    // without a course world), set by the frame's drawing; not stored.
    const mv2::scene::Matrix* RiderMatrix = nullptr;
};

inline constexpr int kCharacterCount = 32;
using CharacterBlock = std::array<_CharacterDataStruct, kCharacterCount>;
