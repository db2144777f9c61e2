#pragma once

#include "Ergolink/core/joystick.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace ergolink::fakes {

// A joystick whose position, buttons and presence the test sets. It can also
// hold a read for a while, to stand for a machine pass that hangs.
class FakeJoystick final : public Joystick {
public:
    FakeJoystick() { setJoystick(this); }
    ~FakeJoystick() override { setJoystick(nullptr); }

    int capabilities(int id) override { return id == attachedId.load() ? kJoyNoError : kJoyInvalidParam; }

    bool read(int id, JoyInfo& info) override {
        ++reads;
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(holdReadMs.load());
        while (holdReadMs.load() > 0 && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (id != attachedId.load() || failReads.load()) return false;
        std::lock_guard<std::mutex> guard(lock);
        info = state;
        return true;
    }

    void set(uint32_t x, uint32_t y, uint32_t buttons = 0) {
        std::lock_guard<std::mutex> guard(lock);
        state.x = x;
        state.y = y;
        state.buttons = buttons;
    }

    std::atomic<int> attachedId{0};  // -1: none attached
    std::atomic<bool> failReads{false};
    std::atomic<int> holdReadMs{0};
    std::atomic<int> reads{0};

private:
    std::mutex lock;
    JoyInfo state{32768, 32768, 32768, 0};
};

}  // namespace ergolink::fakes
