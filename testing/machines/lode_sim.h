#pragma once

// A Lode ergometer: commands "<unit>,<command>\r". The reset "0,RS\r" is
// answered with its unit number and a 0; "RM", "PM" and "HR" with the unit
// number, a comma and the cadence, power or heart rate; "SP<watts>" sets its
// power target and is not answered.

#include "testing/machines/text_line_machine.h"

namespace mv2::testing {

class LodeSim {
public:
    explicit LodeSim(const Clock* clock)
        : machine_(
              clock, [](std::string& p, std::string& c) { return takeUpTo(p, c, '\r'); },
              [this](const std::string& command) { return answer(command); }) {}
    PtyMachine& pty() { return machine_.pty(); }

    void set(int unit, int cadence, int watts, int heartRate) {
        std::lock_guard lock(mutex_);
        unit_ = unit;
        cadence_ = cadence;
        watts_ = watts;
        heartRate_ = heartRate;
    }
    // Every answer is this text instead (no CR unless it holds one).
    void answerWith(std::string text) {
        std::lock_guard lock(mutex_);
        garbage_ = std::move(text);
    }
    std::vector<std::string> commands() const { return machine_.commands(); }

private:
    std::string answer(const std::string& command) {
        std::lock_guard lock(mutex_);
        const size_t comma = command.find(',');
        if (comma == std::string::npos) return "";
        const std::string what = command.substr(comma + 1, 2);
        if (what == "SP") return "";
        if (!garbage_.empty()) return garbage_;
        const std::string unit = std::to_string(unit_) + ",";
        if (what == "RS") return unit + "0\r";
        if (what == "RM") return unit + std::to_string(cadence_) + "\r";
        if (what == "PM") return unit + std::to_string(watts_) + "\r";
        if (what == "HR") return unit + std::to_string(heartRate_) + "\r";
        return "";
    }

    TextLineMachine machine_;
    std::mutex mutex_;
    int unit_ = 1, cadence_ = 0, watts_ = 0, heartRate_ = 0;
    std::string garbage_;
};

}  // namespace mv2::testing
