#pragma once

// An h/p/cosmos treadmill. Frames come as SOH, a command letter and its
// parameter, two decimal digits of the sum of the bytes after the SOH modulo
// 100, ETB. It acknowledges each good frame with ACK (0x06) and answers:
// "V00" with its version, "E00" with "E001" when it can elevate (else "E000"),
// "S01" with the belt speed in km/h and "P01" with the heart rate, each
// SOH, the query, the value as decimal text, further characters (here the
// check digits, or none), ETB; "E03" and an incline ("4.2") sets its incline
// and is only acknowledged. It takes the ACKs of its replies without a word.

#include "testing/machines/text_line_machine.h"

#include <algorithm>
#include <cstdio>

namespace mv2::testing {

class HPCosmosSim {
public:
    explicit HPCosmosSim(const Clock* clock)
        : machine_(
              clock, [](std::string& p, std::string& c) { return takeFrame(p, c); },
              [this](const std::string& command) { return answer(command); }) {}
    PtyMachine& pty() { return machine_.pty(); }

    void set(const std::string& speedKmh, int heartRate) {
        std::lock_guard lock(mutex_);
        speed_ = speedKmh;
        heartRate_ = heartRate;
    }
    void canElevate(bool on) {
        std::lock_guard lock(mutex_);
        elevates_ = on;
    }
    // Queries are acknowledged but not answered.
    void answerQueries(bool on) {
        std::lock_guard lock(mutex_);
        answer_ = on;
    }
    // How speed and heart-rate replies are sent: with check digits after the
    // value, with the value alone, or as 62 bytes that never reach an ETB.
    enum class Replies { Checked, ValueOnly, NoEtb };
    void setReplies(Replies replies) {
        std::lock_guard lock(mutex_);
        replies_ = replies;
    }
    int repliesWithoutEtb() const {
        std::lock_guard lock(mutex_);
        return withoutEtb_;
    }
    // ACKs the treadmill has received.
    size_t acks() {
        const Bytes all = machine_.pty().received();
        return size_t(std::count(all.begin(), all.end(), uint8_t{0x06}));
    }
    std::vector<std::string> commands() const { return machine_.commands(); }
    std::vector<std::string> inclines() const {
        std::vector<std::string> out;
        for (const std::string& c : commands())
            if (c.rfind("E03", 0) == 0) out.push_back(c.substr(3));
        return out;
    }

    static std::string frame(const std::string& text) {
        int sum = 0;
        for (char c : text) sum += uint8_t(c);
        char digits[8];
        std::snprintf(digits, sizeof digits, "%02u", unsigned(sum) % 100u);
        return "\x01" + text + digits + "\x17";
    }

private:
    static bool takeFrame(std::string& pending, std::string& command) {
        for (;;) {
            const size_t soh = pending.find('\x01');
            if (soh == std::string::npos) {
                pending.clear();  // ACKs and noise
                return false;
            }
            const size_t etb = pending.find('\x17', soh);
            if (etb == std::string::npos) return false;
            const std::string body = pending.substr(soh + 1, etb - soh - 1);
            pending.erase(0, etb + 1);
            if (body.size() < 3) continue;
            const std::string text = body.substr(0, body.size() - 2);
            if (frame(text) != "\x01" + body + "\x17") continue;
            command = text;
            return true;
        }
    }
    std::string answer(const std::string& command) {
        std::lock_guard lock(mutex_);
        std::string out(1, '\x06');
        if (command == "V00") out += frame("V001.20");
        if (command == "E00") out += frame(elevates_ ? "E001" : "E000");
        if (answer_ && command == "S01") out += reply("S01" + speed_);
        if (answer_ && command == "P01") out += reply("P01" + std::to_string(heartRate_));
        return out;
    }
    std::string reply(const std::string& text) {
        switch (replies_) {
            case Replies::ValueOnly: return "\x01" + text + "\x17";
            case Replies::NoEtb: ++withoutEtb_; return "\x01" + text + std::string(61 - text.size(), '0');
            default: return frame(text);
        }
    }

    TextLineMachine machine_;
    mutable std::mutex mutex_;
    std::string speed_ = "0.0";
    int heartRate_ = 0;
    bool elevates_ = true;
    bool answer_ = true;
    Replies replies_ = Replies::Checked;
    int withoutEtb_ = 0;
};

}  // namespace mv2::testing
