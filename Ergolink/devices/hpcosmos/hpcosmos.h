#pragma once

// The h/p/cosmos treadmill (code 112): short ASCII frames, SOH, a command
// letter and its parameter, two decimal digits of the sum of the bytes after
// the SOH modulo 100, and ETB; each frame is acknowledged with ACK (0x06) by
// the side that receives it. The loop polls the belt speed three times for
// each heart-rate query and, when the treadmill can elevate, sends the grade
// as its incline (0.0 to 9.9 %).

#include "Ergolink/core/device_module.h"

#include <optional>
#include <string>
#include <string_view>

namespace ergolink {

int HPCosmosOpen();
int HPCosmosTest(int arg);
int HPCosmosStart();
void HPCosmosLoop();
void HPCosmosSetLoad();
void HPCosmosClose();

inline constexpr uint8_t kHPCosmosAck = 0x06;

// The frame of a command and its parameter ("V00", "S01", "E03" + "4.2").
std::string hpCosmosFrame(std::string_view text);
// The incline frame for a grade: tenths of a percent, 0 to 99 (a negative
// grade is the flat: the incline has no sign).
std::string hpCosmosInclineFrame(float grade);

// A reply SOH, "S01" or "P01" (either case), the value as decimal text (read
// as far as it goes), further characters, ETB: which query it answers and its
// value. Two digits before the ETB that equal the frame's checksum are its
// check digits, not part of the value.
struct HPCosmosReply {
    char query = 0;  // 'S' or 'P'
    float value = 0.0f;
};
std::optional<HPCosmosReply> parseHPCosmosReply(std::string_view frame);

extern const DeviceModule kHPCosmosModule;  // 112

}  // namespace ergolink
