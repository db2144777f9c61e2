#pragma once

// The Brevix trainer (code 32): seven brake levels behind a virtual serial
// port over USB at 115200 baud. The test finds the unit by asking the COM
// ports that exist for its identity ("V"); commands go out as SOH, text, two
// hexadecimal digits of 1 XOR the text and CR, replies come as STX, text, two
// hexadecimal digits of the XOR from the STX on and CR. The loop reads a
// 48-byte report and steps the brake level toward the level the power table
// asks for at the rider's speed, one step per decision.

#include "Ergolink/core/device_module.h"

#include <optional>
#include <string>
#include <string_view>

namespace ergolink {

int BrevixTest(int flag);
int BrevixOpen();
int BrevixStart();
void BrevixLoop();
void BrevixSetLoad();
void BrevixClose();

// The frame of a command text.
std::string brevixCommandFrame(std::string_view text);
// Whether a reply (STX .. CR) is whole and its check digits match.
bool brevixReplyIsGood(std::string_view reply);

// The report fields, counted from 1 after the STX: level (2-3), speed in
// tenths of km/h (14-17), heart rate (38-40), power (41-44). Only a good
// reply of 48 bytes is a report.
struct BrevixReport {
    int level = 0;
    float speedMph = 0.0f;
    int heartRate = 0;
    int watts = 0;
};
std::optional<BrevixReport> parseBrevixReport(std::string_view reply);

// The level (1 to 8) whose table power at this speed is the first not below
// the target (limited to 1039 W); 1 when the rider stands.
int brevixDesiredLevel(float speedMph, int targetWatts);

// The unit identifier the scan found (characters 3 to 10 of its identity).
const std::string& brevixUnitId();

extern const DeviceModule kBrevixModule;  // 32

}  // namespace ergolink
