#pragma once

// A Hollmar ergometer: it takes "PW%04d\r\n" (a power) and "ST\r\n" and
// answers each with its record line, one of eight tab-separated fields (heart
// rate, cadence, speed, -, power A, -, text, power B) ending in CR LF; the
// Aquastride also answers "ES3\r\n" with its nine-field line. "CM\r\n" (and
// "CM \r\n") is answered "ACK\r\n" when the machine is set to.

#include "testing/machines/text_line_machine.h"

namespace mv2::testing {

class HollmarSim {
public:
    explicit HollmarSim(const Clock* clock)
        : machine_(clock, take, [this](const std::string& command) { return answer(command); }) {}
    PtyMachine& pty() { return machine_.pty(); }

    void setRecord(std::string fields) { set(record_, std::move(fields)); }
    void setEs3Record(std::string fields) { set(es3_, std::move(fields)); }
    // Which command mode request is acknowledged: 1 the first ("CM"), 2 only the second ("CM "), 0 none.
    void acknowledgeCommandMode(int which) {
        std::lock_guard lock(mutex_);
        ackCm_ = which;
    }
    std::vector<std::string> commands() const { return machine_.commands(); }
    // The powers of the PW commands received, in order.
    std::vector<int> powers() const {
        std::vector<int> out;
        for (const std::string& c : commands())
            if (c.rfind("PW", 0) == 0) out.push_back(std::stoi(c.substr(2, 4)));
        return out;
    }

private:
    // Commands are "PW" and four digits (with or without CR LF), or a line ending in CR LF.
    static bool take(std::string& pending, std::string& command) {
        if (pending.rfind("PW", 0) == 0) {
            if (pending.size() < 6) return false;
            command = pending.substr(0, 6);
            pending.erase(0, pending.compare(6, 2, "\r\n") == 0 ? 8 : 6);
            return true;
        }
        const size_t end = pending.find("\r\n");
        if (end == std::string::npos) return false;
        command = pending.substr(0, end);
        pending.erase(0, end + 2);
        return true;
    }
    std::string answer(const std::string& command) {
        std::lock_guard lock(mutex_);
        if (command == "CM") return ackCm_ == 1 ? "ACK\r\n" : "";
        if (command == "CM ") return ackCm_ >= 1 ? "ACK\r\n" : "";
        if (command == "ES3") return es3_ + "\r\n";
        if (command == "ST" || command.rfind("PW", 0) == 0) return record_ + "\r\n";
        return "";
    }
    void set(std::string& field, std::string value) {
        std::lock_guard lock(mutex_);
        field = std::move(value);
    }

    TextLineMachine machine_;
    std::mutex mutex_;
    std::string record_ = "0\t0\t0\t0\t0\t0\tx\t0";
    std::string es3_ = "0\t0\t0\t0\t0\t0\t0\t0\tx";
    int ackCm_ = 1;
};

}  // namespace mv2::testing
