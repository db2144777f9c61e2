#pragma once

#include <cstdint>

namespace mv2::audio {

// Result codes of the audio layer. They keep the numbers of the sound interface of
// the system's first platform, so the engine's error names translate one to one.
enum Result : int32_t {
    Ok = 0,
    Unsupported = static_cast<int32_t>(0x80004001),  // not available on this device
    Generic = static_cast<int32_t>(0x80004005),
    NoAggregation = static_cast<int32_t>(0x80040110),
    OutOfMemory = static_cast<int32_t>(0x8007000E),
    InvalidParam = static_cast<int32_t>(0x80070057),
    Allocated = static_cast<int32_t>(0x8878000A),  // the device is in use
    ControlUnavailable = static_cast<int32_t>(0x8878001E),
    InvalidCall = static_cast<int32_t>(0x88780032),
    PriorityLevelNeeded = static_cast<int32_t>(0x88780046),
    BadFormat = static_cast<int32_t>(0x88780064),  // a wave format the device cannot play
    NoDriver = static_cast<int32_t>(0x88780078),   // no such device
    AlreadyInitialized = static_cast<int32_t>(0x88780082),
    BufferLost = static_cast<int32_t>(0x88780096),
    OtherAppHasPriority = static_cast<int32_t>(0x887800A0),
    Uninitialized = static_cast<int32_t>(0x887800AA),
};

}  // namespace mv2::audio
