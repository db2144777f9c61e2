#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace ergolink {

// The loop-stopped flag. Loops set it as they end; the stop handshake waits
// for it in steps, and is woken the moment it is set, so a stop never waits
// longer than the loop takes to finish its pass.
class LoopStoppedFlag {
public:
    explicit LoopStoppedFlag(bool value) : value_(value) {}

    LoopStoppedFlag& operator=(bool value) {
        {
            std::lock_guard<std::mutex> guard(lock_);
            value_ = value;
        }
        if (value) changed_.notify_all();
        return *this;
    }
    operator bool() const {
        std::lock_guard<std::mutex> guard(lock_);
        return value_;
    }
    // Waits at most `step` for the flag; true when it is set.
    bool waitFor(std::chrono::milliseconds step) {
        std::unique_lock<std::mutex> guard(lock_);
        return changed_.wait_for(guard, step, [this] { return value_; });
    }

private:
    mutable std::mutex lock_;
    std::condition_variable changed_;
    bool value_;
};

}  // namespace ergolink
