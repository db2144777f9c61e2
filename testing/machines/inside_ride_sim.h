#pragma once

// An Inside Ride bike treadmill. Commands come as STX, ASCII text, ETX and two
// upper-case hexadecimal digits of 1 plus the sum of the bytes from the STX to
// the last text byte. "76E08" switches the belt on and "86E08" off, "116A402"
// with two hexadecimal digits of tenths of a percent and "00" sets the
// incline; each is acknowledged with ACK (0x06) (a treadmill can be told to
// leave inclines unacknowledged). The speed query "0164002" is
// answered with STX, the speed's low two hexadecimal digits (tenths of a mph),
// one unused character, its high digit, ETX and the checksum; a belt that is
// off has speed 0.

#include "testing/machines/text_line_machine.h"

#include <cstdio>

namespace mv2::testing {

class InsideRideSim {
public:
    explicit InsideRideSim(const Clock* clock)
        : machine_(
              clock, [](std::string& p, std::string& c) { return takeFrame(p, c); },
              [this](const std::string& command) { return answer(command); }) {}
    PtyMachine& pty() { return machine_.pty(); }

    enum class Replies { Good, Silent, Garbled, CutOff };
    void setSpeedTenths(int tenths) {
        std::lock_guard lock(mutex_);
        speed_ = tenths;
    }
    // How the speed queries are answered; commands are acknowledged but while silent.
    void setReplies(Replies replies) {
        std::lock_guard lock(mutex_);
        replies_ = replies;
    }
    // Incline commands are taken but never acknowledged.
    void acknowledgeInclines(bool on) {
        std::lock_guard lock(mutex_);
        ackInclines_ = on;
    }
    bool beltOn() const {
        std::lock_guard lock(mutex_);
        return belt_;
    }
    std::vector<std::string> commands() const { return machine_.commands(); }
    size_t count(const std::string& command) const { return machine_.count(command); }
    std::vector<std::string> inclines() const {
        std::vector<std::string> out;
        for (const std::string& c : commands())
            if (c.rfind("116A402", 0) == 0) out.push_back(c.substr(7, 2));
        return out;
    }

    static std::string frame(const std::string& text, int checkOffset = 0) {
        std::string f = "\x02" + text;
        unsigned sum = 1;
        for (char c : f) sum += uint8_t(c);
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02X", (sum + unsigned(checkOffset)) & 0xFF);
        return f + "\x03" + digits;
    }

private:
    static bool takeFrame(std::string& pending, std::string& command) {
        for (;;) {
            const size_t stx = pending.find('\x02');
            if (stx == std::string::npos) {
                pending.clear();
                return false;
            }
            const size_t etx = pending.find('\x03', stx);
            if (etx == std::string::npos || pending.size() < etx + 3) return false;
            const std::string text = pending.substr(stx + 1, etx - stx - 1);
            const bool good = pending.compare(stx, etx + 3 - stx, frame(text)) == 0;
            pending.erase(0, etx + 3);
            if (!good) continue;
            command = text;
            return true;
        }
    }
    std::string answer(const std::string& command) {
        std::lock_guard lock(mutex_);
        if (replies_ == Replies::Silent) return "";
        if (command == "76E08") belt_ = true;
        if (command == "86E08") belt_ = false;
        if (command.rfind("116A402", 0) == 0 && !ackInclines_) return "";
        if (command != "0164002") return "\x06";
        char digits[8];
        std::snprintf(digits, sizeof digits, "%03X", belt_ ? speed_ & 0xFFF : 0);
        const std::string text = std::string{digits[1], digits[2], '0', digits[0]};
        switch (replies_) {
            case Replies::Garbled: return frame(text, 1);
            case Replies::CutOff: return frame(text).substr(0, 5);
            default: return frame(text);
        }
    }

    TextLineMachine machine_;
    mutable std::mutex mutex_;
    int speed_ = 0;
    bool belt_ = false;
    Replies replies_ = Replies::Good;
    bool ackInclines_ = true;
};

}  // namespace mv2::testing
