#pragma once

// An Axiom PowerTrain trainer on a pseudo-terminal, written from the trainer's
// side: it answers each hand-shake byte 0x01 with 0x02 and, from the third on,
// sends one status byte every 10 ms of the clock it is given (its own thread
// sleeps on that clock, so the bytes keep their spacing in fake time too).
// Status bits: 0x40 wheel pulse, 0x10 crank pulse, 0x20 heart beat, 0x01,
// 0x02, 0x04 and 0x08 the console buttons. Every byte after the hand-shake is
// a brake byte, kept in order.

#include "testing/pty_machine.h"

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace mv2::testing {

class AxiomSim {
public:
    explicit AxiomSim(Clock* clock) : clock_(clock), pty_(clock) {
        pty_.setHandler([this](const Bytes& chunk) { onBytes(chunk); });
        thread_ = std::thread([this] { stream(); });
    }
    ~AxiomSim() {
        stop_ = true;
        thread_.join();
        pty_.stop();
    }
    PtyMachine& pty() { return pty_; }

    // A pulse every n status bytes (every n x 10 ms); 0 for none.
    void setPulses(int wheelEvery, int crankEvery, int beatEvery) {
        std::lock_guard lock(mutex_);
        wheelEvery_ = wheelEvery;
        crankEvery_ = crankEvery;
        beatEvery_ = beatEvery;
    }
    // Button bits held in the next `count` status bytes.
    void press(uint8_t bits, int count) {
        std::lock_guard lock(mutex_);
        buttons_ = bits;
        buttonBytes_ = count;
    }
    void answerHandshake(bool answer) {
        std::lock_guard lock(mutex_);
        answer_ = answer;
    }
    std::vector<uint8_t> brakes() const {
        std::lock_guard lock(mutex_);
        return brakes_;
    }

private:
    void onBytes(const Bytes& chunk) {
        int answers = 0;
        {
            std::lock_guard lock(mutex_);
            for (uint8_t byte : chunk) {
                if (handshakes_ < 3) {
                    if (byte == 0x01 && answer_) ++handshakes_, ++answers;
                } else {
                    brakes_.push_back(byte);
                }
            }
        }
        for (int i = 0; i < answers; ++i) pty_.send(Bytes{0x02});
    }
    void stream() {
        while (!stop_) {
            clock_->sleepMs(10);
            uint8_t status = 0;
            {
                std::lock_guard lock(mutex_);
                if (handshakes_ < 3) continue;
                ++index_;
                if (wheelEvery_ > 0 && index_ % wheelEvery_ == 0) status |= 0x40;
                if (crankEvery_ > 0 && index_ % crankEvery_ == 0) status |= 0x10;
                if (beatEvery_ > 0 && index_ % beatEvery_ == 0) status |= 0x20;
                if (buttonBytes_ > 0) {
                    status |= buttons_;
                    --buttonBytes_;
                }
            }
            pty_.send(Bytes{status});
        }
    }

    Clock* clock_;
    mutable std::mutex mutex_;
    PtyMachine pty_;
    std::atomic<bool> stop_{false};
    bool answer_ = true;
    int handshakes_ = 0;
    long index_ = 0;
    int wheelEvery_ = 0, crankEvery_ = 0, beatEvery_ = 0;
    uint8_t buttons_ = 0;
    int buttonBytes_ = 0;
    std::vector<uint8_t> brakes_;
    std::thread thread_;
};

}  // namespace mv2::testing
