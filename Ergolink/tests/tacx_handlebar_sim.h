#pragma once

// A Tacx i-Magic handlebar controller behind the driver interface, as the
// trainer presents itself: every report read returns its keys, speed,
// cadence, heart rate, the last brake value it was sent (its echo) and the
// steering position; command writes are logged as they arrive. It reads the
// driver's buffers by the sizes the driver defines, not through the module.

#include "Ergolink/devices/tacx/tacx_driver.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace ergolink::fakes {

class TacxHandlebarSim final : public TacxDriver {
public:
    TacxHandlebarSim() { setTacxDriver(this); }
    ~TacxHandlebarSim() override {
        setTacxDriver(nullptr);
        std::lock_guard<std::mutex> guard(lock_);
        for (int fd : open_) ::close(fd);
    }

    struct State {
        uint8_t keys = 0xFF;  // active low: bit 7 toggle, 6 next, 5 previous, 4 select
        int rawSpeed = 0;     // x 0.82 = tenths of km/h
        uint8_t cadence = 0;
        uint8_t heartRate = 0;
        uint8_t steering = 127;
    };
    void set(const State& state) {
        std::lock_guard<std::mutex> guard(lock_);
        state_ = state;
    }
    void pressKeys(uint8_t keys) {
        std::lock_guard<std::mutex> guard(lock_);
        state_.keys = keys;
    }
    // Unplugged: the driver device does not open (error 2).
    void unplug() {
        std::lock_guard<std::mutex> guard(lock_);
        unplugged_ = true;
    }
    // A unit that stops answering: every read fails with a device error.
    void setFailing(bool failing) {
        std::lock_guard<std::mutex> guard(lock_);
        failing_ = failing;
    }
    std::vector<std::vector<uint8_t>> commands() const {
        std::lock_guard<std::mutex> guard(lock_);
        return commands_;
    }
    // The brake values of the one-byte commands, in order.
    std::vector<int> brakes() const {
        std::vector<int> out;
        for (const auto& c : commands()) {
            if (c.size() == 1) out.push_back(c[0]);
        }
        return out;
    }
    int recoveries() const {
        std::lock_guard<std::mutex> guard(lock_);
        return recoveries_;
    }
    int reads() const {
        std::lock_guard<std::mutex> guard(lock_);
        return reads_;
    }
    int openDevices() const {
        std::lock_guard<std::mutex> guard(lock_);
        return static_cast<int>(open_.size());
    }
    // The devices opened so far, closed or not.
    int opens() const {
        std::lock_guard<std::mutex> guard(lock_);
        return opens_;
    }
    // A driver that takes a moment to open the device, as a USB driver can: a
    // second caller meanwhile finds nothing open yet.
    void setOpenTime(std::chrono::milliseconds time) {
        std::lock_guard<std::mutex> guard(lock_);
        openTime_ = time;
    }

    intptr_t open(uint32_t& error) override {
        std::this_thread::sleep_for(openTime());
        std::lock_guard<std::mutex> guard(lock_);
        if (unplugged_) {
            error = 2;
            return -1;
        }
        const int fd = ::eventfd(0, EFD_CLOEXEC);
        open_.push_back(fd);
        ++opens_;
        error = 0;
        return fd;
    }
    bool control(intptr_t device, uint32_t code, const void* in, size_t inSize, void* out, size_t outSize,
                 uint32_t& error) override {
        std::lock_guard<std::mutex> guard(lock_);
        error = 6;  // not a device of ours
        if (!isOpen(device)) return false;
        int32_t request = 0;
        if (inSize >= sizeof request) std::memcpy(&request, in, sizeof request);
        switch (code) {
            case kTacxReadReport: {
                ++reads_;
                if (failing_ || request != 1 || outSize < kTacxReportSize) {
                    error = 31;
                    return false;
                }
                uint8_t report[kTacxReportSize] = {};
                report[0] = state_.keys;
                report[1] = static_cast<uint8_t>(state_.rawSpeed & 0xFF);
                report[2] = static_cast<uint8_t>(state_.rawSpeed >> 8);
                report[3] = state_.cadence;
                report[4] = state_.heartRate;
                report[9] = static_cast<uint8_t>(brake_);
                report[12] = state_.steering;
                std::memcpy(out, report, sizeof report);
                break;
            }
            case kTacxWriteCommand: {
                if (request != 2 || (outSize != 1 && outSize != 6)) return false;
                const auto* bytes = static_cast<const uint8_t*>(out);
                commands_.emplace_back(bytes, bytes + outSize);
                brake_ = bytes[0];
                break;
            }
            case kTacxRecover: ++recoveries_; break;
            default: return false;
        }
        error = 0;
        return true;
    }
    void close(intptr_t device) override {
        std::lock_guard<std::mutex> guard(lock_);
        for (auto it = open_.begin(); it != open_.end(); ++it) {
            if (*it == device) {
                ::close(*it);
                open_.erase(it);
                return;
            }
        }
    }

private:
    std::chrono::milliseconds openTime() const {
        std::lock_guard<std::mutex> guard(lock_);
        return openTime_;
    }
    bool isOpen(intptr_t device) const {
        for (int fd : open_) {
            if (fd == device) return true;
        }
        return false;
    }

    mutable std::mutex lock_;
    State state_;
    bool unplugged_ = false;
    bool failing_ = false;
    int brake_ = 0;
    int recoveries_ = 0;
    int reads_ = 0;
    int opens_ = 0;
    std::chrono::milliseconds openTime_{0};
    std::vector<int> open_;
    std::vector<std::vector<uint8_t>> commands_;
};

}  // namespace ergolink::fakes
