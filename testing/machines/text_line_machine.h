#pragma once

// The frame of the simulated text-command machines: a pseudo-terminal whose
// arrivals are gathered into a text, from which the machine takes one command
// at a time by its own rules, and answers through `reply`.

#include "testing/pty_machine.h"

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace mv2::testing {

class TextLineMachine {
public:
    // Takes one command off the front of `pending` (and returns its text), or
    // returns false while none is whole.
    using Taker = std::function<bool(std::string& pending, std::string& command)>;
    using Answerer = std::function<std::string(const std::string& command)>;

    TextLineMachine(const Clock* clock, Taker taker, Answerer answerer)
        : pty_(clock), taker_(std::move(taker)), answerer_(std::move(answerer)) {
        pty_.setHandler([this](const Bytes& chunk) { onBytes(chunk); });
    }
    ~TextLineMachine() { pty_.stop(); }
    PtyMachine& pty() { return pty_; }

    std::vector<std::string> commands() const {
        std::lock_guard lock(mutex_);
        return commands_;
    }
    size_t count(const std::string& command) const {
        size_t n = 0;
        for (const std::string& c : commands()) n += c == command;
        return n;
    }

private:
    void onBytes(const Bytes& chunk) {
        std::string answer;
        {
            std::lock_guard lock(mutex_);
            pending_.append(chunk.begin(), chunk.end());
            std::string command;
            while (taker_(pending_, command)) {
                commands_.push_back(command);
                answer += answerer_(command);
            }
        }
        if (!answer.empty()) pty_.send(answer);
    }

    PtyMachine pty_;
    Taker taker_;
    Answerer answerer_;
    mutable std::mutex mutex_;
    std::string pending_;
    std::vector<std::string> commands_;
};

// Takes everything up to and including the first `end` character.
inline bool takeUpTo(std::string& pending, std::string& command, char end) {
    const size_t at = pending.find(end);
    if (at == std::string::npos) return false;
    command = pending.substr(0, at + 1);
    pending.erase(0, at + 1);
    return true;
}

}  // namespace mv2::testing
