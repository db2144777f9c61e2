#pragma once

// The First Degree Fitness water rower, whose console is a USB serial port
// (code 308). One-letter commands switch the console into its connected mode;
// it then sends records of its 500-metre split, stroke rate and power, and
// heart-rate lines, each ended by CR LF.

#include "Ergolink/core/device_module.h"

#include <optional>
#include <string_view>

namespace ergolink {

int FirstDegreeOpen();
int FirstDegreeTest(int arg);
int FirstDegreeStart();
void FirstDegreeLoop();
void FirstDegreeClose();

// Decimal digits; any other character counts as the digit 0.
int FirstDegreeParse(std::string_view digits);

struct FirstDegreeRecord {
    int splitSeconds = 0;  // for 500 m
    float speed = 0;       // mph; 0 for a split of 0
    int strokeRate = 0;
    int watts = 0;
};
// An "A" record: characters 13..16 the split as mmss, 17..19 the stroke rate,
// 20..22 the power. None for a record too short to hold them.
std::optional<FirstDegreeRecord> decodeFirstDegreeRecord(std::string_view line);

extern const DeviceModule kFirstDegreeModule;  // 308

}  // namespace ergolink
