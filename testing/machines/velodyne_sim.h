#pragma once

// A Velodyne trainer: "W%03d\r" (the rider's weight), "S\r" (start), "T\r"
// (stop) and "G 5.0\r" / "G-3.4\r" (the grade) are taken without a word;
// "R\r" is answered with 14 ASCII bytes (heart rate from position 0, speed
// from position 4, power from position 9, CR) or, in its binary form, 5 bytes
// (heart rate, speed x 10 and power as 16-bit values, high byte first).

#include "testing/machines/text_line_machine.h"

#include <cmath>
#include <cstdio>

namespace mv2::testing {

class VelodyneSim {
public:
    explicit VelodyneSim(const Clock* clock)
        : machine_(
              clock, [](std::string& p, std::string& c) { return takeUpTo(p, c, '\r'); },
              [this](const std::string& command) { return answer(command); }) {}
    PtyMachine& pty() { return machine_.pty(); }

    void set(int heartRate, float speed, int watts, bool binary = false) {
        std::lock_guard lock(mutex_);
        heartRate_ = heartRate;
        speed_ = speed;
        watts_ = watts;
        binary_ = binary;
    }
    std::vector<std::string> commands() const { return machine_.commands(); }
    std::vector<std::string> grades() const {
        std::vector<std::string> out;
        for (const std::string& c : commands())
            if (!c.empty() && c[0] == 'G') out.push_back(c);
        return out;
    }

private:
    std::string answer(const std::string& command) {
        std::lock_guard lock(mutex_);
        if (command != "R\r") return "";
        if (binary_) {
            const int tenths = int(std::lround(speed_ * 10.0f));
            return {char(heartRate_), char(tenths >> 8), char(tenths & 0xFF), char(watts_ >> 8), char(watts_ & 0xFF)};
        }
        char text[16];
        std::snprintf(text, sizeof text, "%3d %4.1f %04d\r", heartRate_, speed_, watts_);
        return text;
    }

    TextLineMachine machine_;
    std::mutex mutex_;
    int heartRate_ = 0, watts_ = 0;
    float speed_ = 0.0f;
    bool binary_ = false;
};

}  // namespace mv2::testing
