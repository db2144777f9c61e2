#pragma once

// The Sculmare kayak ergometer (type 306). Its console sits behind a USB bridge that
// the library drives through the bridge's vendor library (si_usb_xp_api.h). The
// module speaks the console's fixed-length messages: a status byte with the paddle
// strokes and their side, then heart rate, stroke rate and boat speed; and it keeps
// the console's five-digit display at 99999. Source unit "Sculmare".
//
// Messages (checksum: the low 8 bits of the sum of bytes 3..6):
//   command  00 55 code d0 d1 d2 d3 checksum
//   query    00 55 code
//   reply    8 bytes, r0..r3 in bytes 3..6, their checksum in byte 7

#include "Ergolink/core/device_module.h"

#include <array>
#include <cstdint>
#include <optional>

namespace ergolink {

extern const DeviceModule kSculmareModule;  // code 306

using SculmareData = std::array<uint8_t, 4>;

std::array<uint8_t, 8> sculmareCommandBytes(uint8_t code, const SculmareData& data);
// r0..r3 of a reply; nullopt unless it is 8 bytes with the right checksum.
std::optional<SculmareData> sculmareReplyData(const uint8_t* reply, uint32_t count);
// Command 3's data: n (held to 0..99999) as five packed BCD digits and 0xFF.
SculmareData sculmareDisplayData(int n);
// The number a status reply says the console shows (r1..r3, five BCD digits); -1
// when a digit is no decimal digit.
int sculmareDisplayedNumber(const SculmareData& status);
// Boat speed in m/s from the speed reply: (r0 x 256 + r1 + 10) x 0.01.
float sculmareBoatSpeed(const SculmareData& speedReply);
// Power of a boat speed: 2.8 x v cubed, formed from the single-precision values in
// double precision and truncated (5.00 m/s gives 349).
int sculmarePower(float boatSpeed);

int SculmareOpen();
// 0, -1 when the write or the read failed, -2 when the reply was not 8 bytes or its
// checksum is wrong.
int SculmareSendCommand(uint8_t code, const SculmareData& data);
int SculmareQuery(uint8_t code, SculmareData& reply);
int SculmareTest(int open);
bool SculmareStart();
int SculmareClose();
void SculmareLoop();

}  // namespace ergolink
