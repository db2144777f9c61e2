#pragma once

// A Trelvan USB Sensors box on a pseudo-terminal, from the box's side: each
// command (the characters alone, no terminator: one write each) is answered
// with a line ending in a line feed: "R" with the run state ("R1" while it
// sends measurements), "A" with its A setting, the others with "OK". Once
// running it sends the measurement lines the test gives it:
// "A<channel>,<tag>:<value>".

#include "testing/pty_machine.h"

#include <mutex>
#include <string>
#include <vector>

namespace ergolink::fakes {

class TrelvanSensorsBox {
public:
    explicit TrelvanSensorsBox(const mv2::Clock* clock) : pty_(clock) {
        pty_.setHandler([this](const mv2::testing::Bytes& chunk) { onBytes(chunk); });
    }
    ~TrelvanSensorsBox() { pty_.stop(); }
    mv2::testing::PtyMachine& pty() { return pty_; }

    // A box left running (and with its A setting on) by an earlier program.
    void leftRunning() {
        std::lock_guard<std::mutex> guard(lock_);
        running_ = true;
        aSetting_ = true;
    }
    void measure(int channel, long value) {
        pty_.send("A" + std::to_string(channel) + ",v:" + std::to_string(value) + "\n");
    }
    std::vector<std::string> commands() const {
        std::lock_guard<std::mutex> guard(lock_);
        return commands_;
    }
    bool running() const {
        std::lock_guard<std::mutex> guard(lock_);
        return running_;
    }

private:
    void onBytes(const mv2::testing::Bytes& chunk) {
        std::string reply;
        {
            std::lock_guard<std::mutex> guard(lock_);
            const std::string command(chunk.begin(), chunk.end());
            commands_.push_back(command);
            if (command == "R") {
                reply = running_ ? "R1\n" : "R0\n";
            } else if (command == "A") {
                reply = aSetting_ ? "A1\n" : "A0\n";
            } else {
                if (command == "R0") running_ = false;
                if (command == "R1") running_ = true;
                if (command == "A0") aSetting_ = false;
                reply = "OK\n";
            }
        }
        pty_.send(reply);
    }

    mutable std::mutex lock_;
    mv2::testing::PtyMachine pty_;
    std::vector<std::string> commands_;
    bool running_ = false;
    bool aSetting_ = false;
};

}  // namespace ergolink::fakes
