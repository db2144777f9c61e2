#pragma once

// A Cateye trainer with its RS232C kit. "r\r" is acknowledged with "A\r";
// from its start ("g\r") on, and after each load command "I" + three digits,
// it sends a record: 'B', nineteen digits with the power at positions 9-11,
// the heart rate at 14-16 and the cadence at 17-19, two check digits (the sum
// of the nineteen digits modulo 100) and CR.

#include "testing/machines/text_line_machine.h"

#include <cstdio>

namespace mv2::testing {

class CateyeSim {
public:
    explicit CateyeSim(const Clock* clock)
        : machine_(
              clock, [](std::string& p, std::string& c) { return takeUpTo(p, c, '\r'); },
              [this](const std::string& command) { return answer(command); }) {}
    PtyMachine& pty() { return machine_.pty(); }

    enum class Fault { None, WrongCheck, NoLineEnd };
    void set(int watts, int heartRate, int cadence, Fault fault = Fault::None) {
        std::lock_guard lock(mutex_);
        watts_ = watts;
        heartRate_ = heartRate;
        cadence_ = cadence;
        fault_ = fault;
    }
    std::vector<std::string> commands() const { return machine_.commands(); }
    // The loads of the I commands received, in order.
    std::vector<int> loads() const {
        std::vector<int> out;
        for (const std::string& c : commands())
            if (c.size() == 5 && c[0] == 'I') out.push_back(std::stoi(c.substr(1, 3)));
        return out;
    }

    static std::string record(int watts, int heartRate, int cadence, int checkOffset = 0) {
        char digits[32];
        std::snprintf(digits, sizeof digits, "12345678%03u12%03u%03u", unsigned(watts) % 1000u,
                      unsigned(heartRate) % 1000u, unsigned(cadence) % 1000u);
        int sum = 0;
        for (const char* d = digits; *d; ++d) sum += *d - '0';
        char check[8];
        std::snprintf(check, sizeof check, "%02u", unsigned(sum + checkOffset) % 100u);
        return std::string("B") + digits + check + "\r";
    }

private:
    std::string answer(const std::string& command) {
        std::lock_guard lock(mutex_);
        if (command == "r\r") return "A\r";
        if (command != "g\r" && !(command.size() == 5 && command[0] == 'I')) return "";
        switch (fault_) {
            case Fault::WrongCheck: return record(watts_, heartRate_, cadence_, 1);
            case Fault::NoLineEnd: {
                std::string cut = record(watts_, heartRate_, cadence_);
                cut.pop_back();
                return cut;
            }
            case Fault::None: break;
        }
        return record(watts_, heartRate_, cadence_);
    }

    TextLineMachine machine_;
    std::mutex mutex_;
    int watts_ = 0, heartRate_ = 0, cadence_ = 0;
    Fault fault_ = Fault::None;
};

}  // namespace mv2::testing
