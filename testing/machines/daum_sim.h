#pragma once

// A Daum ergometer on a pseudo-terminal, written from the machine's side:
// commands are a command byte, the bus address and their data, and every reply
// echoes the command and the address. 0x11 (address query) is answered with
// its address; 0x12, 0x23 and 0x21 set the machine up; 0x40 asks for the
// 19-byte run data (power / 5 at 5, cadence at 6, km/h at 7, heart rate at 14);
// 0x51 sets the power in steps of 5 W; 0x22 says goodbye.

#include "testing/pty_machine.h"

#include <mutex>
#include <vector>

namespace mv2::testing {

class DaumSim {
public:
    explicit DaumSim(const Clock* clock) : pty_(clock) {
        pty_.setHandler([this](const Bytes& chunk) { onBytes(chunk); });
    }
    ~DaumSim() { pty_.stop(); }
    PtyMachine& pty() { return pty_; }

    void setRunData(int watts, int cadence, int kmh, int heartRate) {
        std::lock_guard lock(mutex_);
        watts_ = watts;
        cadence_ = cadence;
        kmh_ = kmh;
        heartRate_ = heartRate;
    }
    // Run-data replies go out with another command byte than 0x40.
    void damageRunData(bool damage) {
        std::lock_guard lock(mutex_);
        damage_ = damage;
    }
    // The power steps (watts / 5) it was sent, in order.
    std::vector<int> powerSteps() const {
        std::lock_guard lock(mutex_);
        return powerSteps_;
    }
    std::vector<Bytes> commands() const {
        std::lock_guard lock(mutex_);
        return commands_;
    }
    static constexpr uint8_t kAddress = 5;

private:
    static size_t commandSize(uint8_t command) {
        switch (command) {
            case 0x11: return 1;
            case 0x23:
            case 0x51: return 3;
            default: return 2;
        }
    }
    void onBytes(const Bytes& chunk) {
        Bytes replies;
        {
            std::lock_guard lock(mutex_);
            pending_.insert(pending_.end(), chunk.begin(), chunk.end());
            while (!pending_.empty() && pending_.size() >= commandSize(pending_[0])) {
                const Bytes command(pending_.begin(), pending_.begin() + long(commandSize(pending_[0])));
                pending_.erase(pending_.begin(), pending_.begin() + long(command.size()));
                commands_.push_back(command);
                const Bytes reply = answer(command);
                replies.insert(replies.end(), reply.begin(), reply.end());
            }
        }
        if (!replies.empty()) pty_.send(replies);
    }
    Bytes answer(const Bytes& c) {
        const uint8_t a = kAddress;
        switch (c[0]) {
            case 0x11: return {0x11, a};
            case 0x12: return {0x12, a};
            case 0x23: return {0x23, a, 0x00, 0x00};
            case 0x21: return {0x21, a, 0x00};
            case 0x40: {
                Bytes r(19, 0);
                r[0] = damage_ ? 0x41 : 0x40;
                r[1] = a;
                r[5] = uint8_t(watts_ / 5);
                r[6] = uint8_t(cadence_);
                r[7] = uint8_t(kmh_);
                r[14] = uint8_t(heartRate_);
                return r;
            }
            case 0x51:
                powerSteps_.push_back(c[2]);
                watts_ = c[2] * 5;
                return {0x51, a, c[2]};
            default: return {};
        }
    }

    mutable std::mutex mutex_;
    PtyMachine pty_;
    Bytes pending_;
    std::vector<Bytes> commands_;
    std::vector<int> powerSteps_;
    int watts_ = 0, cadence_ = 0, kmh_ = 0, heartRate_ = 0;
    bool damage_ = false;
};

}  // namespace mv2::testing
