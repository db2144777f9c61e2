#pragma once

// A Minoura ICE trainer on a pseudo-terminal, written from the trainer's side
// of its protocol: it answers "MINOURA" with "OK" (from a chosen attempt on),
// takes the rider's weight in kilograms as the next byte and every byte after
// that as a load byte. The test sends its records.

#include "testing/pty_machine.h"

#include <mutex>
#include <string>
#include <vector>

namespace mv2::testing {

class MinouraSim {
public:
    explicit MinouraSim(const Clock* clock) : pty_(clock) {
        pty_.setHandler([this](const Bytes& chunk) { onBytes(chunk); });
    }
    ~MinouraSim() { pty_.stop(); }
    PtyMachine& pty() { return pty_; }

    // The hand-shake that is answered first (1 = the first); 0 answers none.
    void answerAttempt(int attempt) {
        std::lock_guard lock(mutex_);
        answerAttempt_ = attempt;
    }
    int handshakes() const {
        std::lock_guard lock(mutex_);
        return handshakes_;
    }
    int weightKg() const {
        std::lock_guard lock(mutex_);
        return weightKg_;
    }
    std::vector<uint8_t> loads() const {
        std::lock_guard lock(mutex_);
        return loads_;
    }
    void sendRecord(const Bytes& record) { pty_.send(record); }

private:
    void onBytes(const Bytes& chunk) {
        bool answer = false;
        {
            std::lock_guard lock(mutex_);
            for (uint8_t byte : chunk) {
                if (!connected_) {
                    text_ += char(byte);
                    if (text_.size() >= 7 && text_.compare(text_.size() - 7, 7, "MINOURA") == 0) {
                        text_.clear();
                        ++handshakes_;
                        if (answerAttempt_ != 0 && handshakes_ >= answerAttempt_) {
                            connected_ = true;
                            answer = true;
                        }
                    }
                } else if (weightKg_ < 0) {
                    weightKg_ = byte;
                } else {
                    loads_.push_back(byte);
                }
            }
        }
        if (answer) pty_.send("OK");
    }

    mutable std::mutex mutex_;
    PtyMachine pty_;
    std::string text_;
    int answerAttempt_ = 1;
    int handshakes_ = 0;
    bool connected_ = false;
    int weightKg_ = -1;
    std::vector<uint8_t> loads_;
};

}  // namespace mv2::testing
