/*
 * Bytes from the library reach onBytes through the port's handler, which joins them into frames,
 * records each with its arrival time and picks the replies from the current settings. A test
 * changes those settings and reads the record through the public methods. One mutex guards
 * settings, record and unfinished input, so replies can be changed in the middle of a session.
 */
#pragma once

// A machine that speaks the reference protocol, on a pseudo-terminal: it answers
// identify with its capabilities, start with ACK, request data with its current data
// reply and set grade with ACK, and keeps every frame it was sent.

#include "Ergolink/devices/reference/reference_frames.h"
#include "testing/pty_machine.h"

#include <mutex>
#include <string>
#include <vector>

namespace ergolink::testing {

// The checksum covers STX to ETX, so it is worked out before its digits are appended.
inline std::string referenceFrame(const std::string& body) {
    std::string f = std::string(1, kStx) + body + std::string(1, kEtx);
    AppendHexByte(f, ReferenceChecksum(f));
    return f;
}

class ReferenceMachineSim {
public:
    explicit ReferenceMachineSim(const mv2::Clock* clock) : port(clock) {
        port.setHandler([this](const mv2::testing::Bytes& chunk) { onBytes(chunk); });
    }
    // Stops the port first: the handler uses members declared after port, and these are destroyed
    // before it.
    ~ReferenceMachineSim() { port.stop(); }

    struct Frame {
        uint32_t atMs;
        std::string text;
    };

    // Capability byte and speed unit of the identify reply.
    void setIdentify(int caps, bool metric) {
        std::lock_guard lock(mutex_);
        char body[16];
        std::snprintf(body, sizeof body, "00%02X00%02X", caps, metric ? 1 : 0);
        identify_ = referenceFrame(body);
    }
    // The text is sent exactly as given, so it may carry noise or a wrong checksum. While it is
    // empty, data requests are recorded but get no answer.
    void setDataReply(const std::string& frameText) {
        std::lock_guard lock(mutex_);
        data_ = frameText;
    }
    void setAcknowledgeStart(bool ack) {
        std::lock_guard lock(mutex_);
        ackStart_ = ack;
    }
    std::vector<Frame> frames() const {
        std::lock_guard lock(mutex_);
        return frames_;
    }
    // Calls frames(), which takes the mutex itself, so it must not be called with the mutex held.
    // The command is the two characters after STX.
    std::vector<Frame> framesWithCommand(const std::string& command) const {
        std::vector<Frame> out;
        for (const auto& f : frames())
            if (f.text.compare(1, 2, command) == 0) out.push_back(f);
        return out;
    }

    mv2::testing::PtyMachine port;

private:
    void onBytes(const mv2::testing::Bytes& chunk) {
        std::vector<std::string> replies;
        {
            std::lock_guard lock(mutex_);
            pending_.append(chunk.begin(), chunk.end());
            for (;;) {
                size_t stx = pending_.find(kStx);
                if (stx == std::string::npos) {
                    pending_.clear();
                    break;
                }
                size_t etx = pending_.find(kEtx, stx);
                // A frame needs two checksum digits after ETX. With STX at 0 and ETX at 3 it is
                // whole at 6 characters; until then it stays in pending_ for the next chunk.
                if (etx == std::string::npos || pending_.size() < etx + 3) break;
                std::string frame = pending_.substr(stx, etx + 3 - stx);
                // Erasing from 0 also drops any noise before the STX.
                pending_.erase(0, etx + 3);
                frames_.push_back({clockMs(), frame});
                const std::string command = frame.substr(1, 2);
                if (command == "00") replies.push_back(identify_);
                // Without the ACK the start frame is still recorded, so a test can see that it
                // came.
                if (command == "01" && ackStart_) replies.emplace_back(1, char(kAck));
                if (command == "03" && !data_.empty()) replies.push_back(data_);
                if (command == "04") replies.emplace_back(1, char(kAck));
            }
        }
        // Sent after the lock is released, so the mutex is not held during port output.
        for (const auto& r : replies) port.send(mv2::testing::textBytes(r));
    }
    // The time of the port's latest arrival. A frame split over chunks therefore gets the time of
    // the chunk that completed it.
    uint32_t clockMs() const {
        auto arrivals = port.arrivals();
        return arrivals.empty() ? 0 : arrivals.back().atMs;
    }

    mutable std::mutex mutex_;
    std::string pending_;
    std::string identify_ = referenceFrame(
        "00"
        "1E"
        "00"
        "00");
    std::string data_;
    bool ackStart_ = true;
    std::vector<Frame> frames_;
};

}  // namespace ergolink::testing
