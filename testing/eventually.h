#pragma once

#include "testing/thread_presence.h"

#include <chrono>
#include <functional>
#include <thread>

namespace mv2::testing {

// Waits in real time, bounded, for a condition that another thread brings about
// (a polling loop on a fake clock, a simulated machine). True when it came.
inline bool eventually(const std::function<bool()>& done, int timeoutMs = 5000) {
    const TestWait waiting;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace mv2::testing
