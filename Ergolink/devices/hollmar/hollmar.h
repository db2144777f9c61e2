#pragma once

// The Hollmar ergometers (13 QB-3/QD-3, 33 Vantor R, 113 TM7 treadmill, 304
// Aquastride rower): inline machines of the generic loop that take a power
// command "PW%04d\r\n" and answer with one line of tab-separated fields ending
// in CR LF. The Aquastride is asked "ST\r\n" and "ES3\r\n" in turn and takes
// no load. The Vantor R's cable buttons are its CTS and DSR lines.

#include "Ergolink/core/inline_machine.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace ergolink {

// One record of an answer line, read as the layout's pattern reads it with
// sscanf: "%d\t%d\t%d\t%d\t%d\t%d\t%s\t%d" (heart rate, cadence, speed, -,
// power A, -, text, power B), or after "ES3" "%d\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%s"
// (-, -, cadence, -, -, power, -, -, text). A number may have blanks before it
// and a sign; a tab of the pattern takes any white space. A record that does
// not fill every field, or has more than white space after them, is none.
struct HollmarRecord {
    int heartRate = 0, cadence = 0, speedField = 0, powerA = 0, powerB = 0;  // ST and PW layout
    int es3Cadence = 0, es3Power = 0;                                        // ES3 layout
};
std::optional<HollmarRecord> parseHollmarRecord(std::string_view record, bool afterEs3);

// Where the record begins in an answer line (without its CR LF): the layout's
// tabs are counted back from the line's end, then the first field's digits (and
// blanks after them); the record begins at the character before the digits (a
// blank, a sign), and what comes before it belongs to no record. npos when the
// line has fewer tabs.
size_t hollmarRecordStart(std::string_view line, bool afterEs3);

// The TM7's power for a grade in percent: 100 on the flat, 25 per percent up
// to 400 at 12 %, down to 25 at -3 %.
int hollmarInclineWatts(float grade);

// The Vantor R's cable buttons through their 250 ms window: returns the code
// to store (0x40 CTS, 0x20 DSR, DSR winning), or 0 when none is to be stored.
struct HollmarButtonWindow {
    bool open = true;
    uint8_t take(uint32_t& buttonTimer, uint32_t elapsedMs, uint8_t currentButton, bool cts, bool dsr);
};

extern const InlineMachine kHollmarMachine;  // 13, 33, 113, 304

}  // namespace ergolink
