#pragma once

// The Velodyne trainer (code 24): an inline machine of the generic loop. It is
// sent the rider's weight, started with "S\r" and asked with "R\r"; it answers
// either 14 ASCII bytes (heart rate from position 0, speed as a decimal from
// position 4, power from position 9) or 5 binary bytes (heart rate, speed x 10
// and power as 16-bit big-endian values). Its first answer decides the form.
// The grade goes out as "G 5.0\r" / "G-3.4\r".

#include "Ergolink/core/inline_machine.h"

#include <optional>
#include <string>
#include <string_view>

namespace ergolink {

struct VelodyneReading {
    int heartRate = 0;
    float speed = 0.0f;
    int watts = 0;
};
// The 14 ASCII bytes of an answer: each field a number (leading blanks
// allowed) at its position; none when a field holds no number.
std::optional<VelodyneReading> parseVelodyneAscii(std::string_view answer);

// The grade command: tenths of a percent within -15.0 .. 15.0.
std::string velodyneGradeCommand(float grade);

// The speed window: five values (zeros to begin with); a fourth value more
// than 20 % below both neighbours is their mean; the speed is the mean of
// the three oldest.
class VelodyneSpeedWindow {
public:
    float add(float speed);
    void reset() { *this = VelodyneSpeedWindow{}; }

private:
    float values_[5] = {};
    int count_ = 0;
};

extern const InlineMachine kVelodyneMachine;  // 24

}  // namespace ergolink
