#pragma once

// The Inside Ride bike treadmill (code 35): a motor-driven belt on which the
// rider cycles, at 9600 baud, even parity, 7 data bits. Commands and replies
// are ASCII hexadecimal text between STX and ETX with a two-digit hexadecimal
// checksum; a command is acknowledged with ACK. The loop polls the belt
// speed and sends the grade as the incline every 250 ms.
//
// The belt is a safety matter. It is switched on only by the session's start;
// the connection test only switches it off. It is switched off when the
// session stops or the library is initialised again, when the loop ends for
// any reason, and when the treadmill has given no valid speed reply for a
// second (silence, garbled or cut-off replies); once stopped so, it stays
// off for the rest of the session, and the switch-off is repeated every
// second until the treadmill acknowledges it.

#include "Ergolink/core/device_module.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace ergolink {

int InsideRideOpen();
int InsideRideTest(int arg);
int InsideRideStart();
void InsideRideLoop();
void InsideRideSetLoad();
void InsideRideClose();

inline constexpr uint8_t kInsideRideAck = 0x06;
inline constexpr uint32_t kInsideRideSilenceMs = 1000;

// 1 plus the sum of every byte from the STX to the last text byte, low 8 bits.
uint8_t InsideRideChecksum(std::string_view fromStx);
// STX, text, ETX, the checksum as two upper-case hexadecimal digits.
std::string insideRideFrame(std::string_view text);
// The set-incline command: the grade in tenths of a percent, 0 to 255.
std::string insideRideInclineFrame(float grade);
// A reply: 0 for a lone ACK, -1 for nothing that reads (no ETX, a wrong
// checksum, no hexadecimal digits where the speed's are), else the 12-bit
// value of the speed reply (STX h1 h0 - h2 ETX c c: h2 h1 h0).
int insideRideDecode(const uint8_t* bytes, int count);

// Whether the module has the belt running (switched on and not off since).
bool insideRideBeltRunning();

extern const DeviceModule kInsideRideModule;  // 35

}  // namespace ergolink
