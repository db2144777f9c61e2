#pragma once

// A Waterrower monitor on its USB serial port (a pseudo-terminal here),
// written from the monitor's side: it reads the host's lines (text, CR LF and
// a NUL), answers "USB" with its ready line "_WR_" and the register reads
// ("IRS" single byte, "IRD" double byte) with "IDS"/"IDD" lines of upper-case
// hexadecimal values. The test sends the stroke and key lines itself.

#include "testing/pty_machine.h"

#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace mv2::testing {

class WaterrowerUsbSim {
public:
    explicit WaterrowerUsbSim(const Clock* clock) : pty_(clock) {
        pty_.setHandler([this](const Bytes& chunk) { onBytes(chunk); });
    }
    ~WaterrowerUsbSim() { pty_.stop(); }
    PtyMachine& pty() { return pty_; }

    // A register's value; registers the monitor was not given are not answered.
    void setRegister(const std::string& address, int value) {
        std::lock_guard lock(mutex_);
        registers_[address] = value;
    }
    void forgetRegister(const std::string& address) {
        std::lock_guard lock(mutex_);
        registers_.erase(address);
    }
    void answerUsb(bool ready) {
        std::lock_guard lock(mutex_);
        answerUsb_ = ready;
    }
    void sendLine(const std::string& text) { pty_.send(text + "\r\n"); }
    // Every line the host sent, in order, and whether each ended in CR LF NUL.
    std::vector<std::string> lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    int count(const std::string& line) const {
        int n = 0;
        for (const std::string& l : lines()) n += l == line;
        return n;
    }
    bool allTerminated() const {
        std::lock_guard lock(mutex_);
        return badEndings_ == 0;
    }

private:
    void onBytes(const Bytes& chunk) {
        std::string replies;
        {
            std::lock_guard lock(mutex_);
            pending_.append(chunk.begin(), chunk.end());
            for (size_t end; (end = pending_.find("\r\n")) != std::string::npos;) {
                const std::string line = pending_.substr(0, end);
                const bool nul = pending_.size() > end + 2 && pending_[end + 2] == '\0';
                if (!nul && pending_.size() <= end + 2) break;  // its NUL is still on the way
                badEndings_ += nul ? 0 : 1;
                pending_.erase(0, end + (nul ? 3 : 2));
                lines_.push_back(line);
                replies += answer(line);
            }
        }
        if (!replies.empty()) pty_.send(replies);
    }
    std::string answer(const std::string& line) {
        if (line == "USB") return answerUsb_ ? "_WR_\r\n" : "";
        if (line.size() != 6 || line.compare(0, 2, "IR") != 0) return "";
        const bool dbl = line[2] == 'D';
        const auto it = registers_.find(line.substr(3));
        if (it == registers_.end()) return "";
        char text[32];
        std::snprintf(text, sizeof text, dbl ? "IDD%s%04X\r\n" : "IDS%s%02X\r\n", line.substr(3).c_str(), it->second);
        return text;
    }

    mutable std::mutex mutex_;
    PtyMachine pty_;
    std::string pending_;
    std::vector<std::string> lines_;
    std::map<std::string, int> registers_;
    bool answerUsb_ = true;
    int badEndings_ = 0;
};

}  // namespace mv2::testing
