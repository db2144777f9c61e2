#pragma once

// A Brevix trainer on its virtual serial port. Commands come as SOH, text,
// two hexadecimal digits of 1 XOR every text byte, CR; it answers each good
// one with STX, text, two hexadecimal digits of the XOR of every byte from
// the STX on, CR. "V" is answered with its identity ("V0" and an 8-character
// unit name), "A" with its 44-character report (level at characters 2-3,
// speed in tenths of km/h at 14-17, heart rate at 38-40, power at 41-44),
// "BP0000" and "BL000<n>" (set level n) with their own text.

#include "testing/machines/text_line_machine.h"

#include <cstdio>

namespace mv2::testing {

class BrevixSim {
public:
    explicit BrevixSim(const Clock* clock)
        : machine_(
              clock, [](std::string& p, std::string& c) { return takeFrame(p, c); },
              [this](const std::string& command) { return answer(command); }) {}
    PtyMachine& pty() { return machine_.pty(); }

    void set(int speedTenthsKmh, int heartRate, int watts) {
        std::lock_guard lock(mutex_);
        speed_ = speedTenthsKmh;
        heartRate_ = heartRate;
        watts_ = watts;
    }
    void setLevel(int level) {
        std::lock_guard lock(mutex_);
        level_ = level;
    }
    int level() const {
        std::lock_guard lock(mutex_);
        return level_;
    }
    // Every report is sent with a wrong check.
    void spoilReports(bool on) {
        std::lock_guard lock(mutex_);
        spoil_ = on;
    }
    // The texts of the good commands received, in order.
    std::vector<std::string> commands() const { return machine_.commands(); }
    // Bytes that arrived, frames or not.
    Bytes received() { return pty().received(); }

    static std::string reply(const std::string& text, int checkOffset = 0) {
        std::string frame = "\x02" + text;
        unsigned x = 0;
        for (char c : frame) x ^= uint8_t(c);
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02X", (x + unsigned(checkOffset)) & 0xFF);
        return frame + digits + "\r";
    }

private:
    // SOH .. CR; a frame with a wrong check is taken and dropped.
    static bool takeFrame(std::string& pending, std::string& command) {
        for (;;) {
            const size_t soh = pending.find('\x01');
            if (soh == std::string::npos) {
                pending.clear();
                return false;
            }
            const size_t cr = pending.find('\r', soh);
            if (cr == std::string::npos) return false;
            const std::string frame = pending.substr(soh + 1, cr - soh - 1);
            pending.erase(0, cr + 1);
            if (frame.size() < 3) continue;
            const std::string text = frame.substr(0, frame.size() - 2);
            unsigned x = 1;
            for (char c : text) x ^= uint8_t(c);
            char digits[3];
            std::snprintf(digits, sizeof digits, "%02X", x);
            if (frame.compare(frame.size() - 2, 2, digits) != 0) continue;
            command = text;
            return true;
        }
    }
    std::string answer(const std::string& command) {
        std::lock_guard lock(mutex_);
        if (command == "V") return reply("V0BRX00042");
        if (command == "A") {
            char text[48];
            std::snprintf(text, sizeof text, "R%02d0000000000%04d00000000000000000000%3d%4d", level_, speed_,
                          heartRate_, watts_);
            return reply(text, spoil_ ? 1 : 0);
        }
        if (command.size() == 6 && command.rfind("BL000", 0) == 0) level_ = command[5] - '0';
        return reply(command);
    }

    TextLineMachine machine_;
    mutable std::mutex mutex_;
    int speed_ = 0, heartRate_ = 0, watts_ = 0, level_ = 1;
    bool spoil_ = false;
};

}  // namespace mv2::testing
