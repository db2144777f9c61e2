#pragma once

// A First Degree Fitness rower console on its USB serial port (a
// pseudo-terminal here), written from the console's side: "C" is answered
// with its connect line, which ends in its mode digit and CR LF; "R" and "D"
// are taken as they come. The test sends the records and heart-rate lines.

#include "testing/pty_machine.h"

#include <cstdio>
#include <mutex>
#include <string>

namespace mv2::testing {

class FirstDegreeSim {
public:
    explicit FirstDegreeSim(const Clock* clock) : pty_(clock) {
        pty_.setHandler([this](const Bytes& chunk) { onBytes(chunk); });
    }
    ~FirstDegreeSim() { pty_.stop(); }
    PtyMachine& pty() { return pty_; }

    void setConnectAnswer(const std::string& answer) {
        std::lock_guard lock(mutex_);
        connectAnswer_ = answer;
    }
    std::string commands() const {
        std::lock_guard lock(mutex_);
        return commands_;
    }
    // An "A" record: twelve characters the library does not read, then the split
    // as mmss, the stroke rate and the power.
    void sendRecord(const char* split, int strokeRate, int watts) {
        char line[64];
        std::snprintf(line, sizeof line, "A000000000000%s%03d%03d\r\n", split, strokeRate, watts);
        pty_.send(std::string(line));
    }
    void sendLine(const std::string& text) { pty_.send(text + "\r\n"); }

private:
    void onBytes(const Bytes& chunk) {
        std::string reply;
        {
            std::lock_guard lock(mutex_);
            for (uint8_t byte : chunk) {
                commands_ += char(byte);
                if (byte == 'C') reply += connectAnswer_;
            }
        }
        if (!reply.empty()) pty_.send(reply);
    }

    mutable std::mutex mutex_;
    PtyMachine pty_;
    std::string connectAnswer_ = "FDF V1.2 mode 5\r\n";
    std::string commands_;
};

}  // namespace mv2::testing
